// SPDX-License-Identifier: MIT
#include "inspect/file_scan.h"

#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

ScanResult ScanFile(const char* name, BlockVisitor& visitor, BlockChecks* checks) {
  ScanResult result;
  TextInputFile input(name, InputName::kOperand);
  if (input.OpenError()) {
    ReportIo("Cannot open input file", name, input.OpenError());
    return result;
  }
  BlockScanner scanner(visitor);
  scanner.CheckWith(checks);
  try {
    while (true) {
      {
        InputReadingContext context(name, input);
        if (!scanner.Next(input)) break;
      }
      ++result.blocks;
    }
  } catch (const InputUnwind&) {
    // The report has been written, unless a failed read cut the block short;
    // this file ends here, the run goes on.
    if (input.ReadError()) ReportIo("Cannot read input file", name, input.ReadError());
    return result;
  }
  if (input.ReadError()) {
    ReportIo("Cannot read input file", name, input.ReadError());
    return result;
  }
  result.ok = true;
  return result;
}
