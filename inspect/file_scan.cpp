#include "inspect/file_scan.h"

#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "iiwg/text_file.h"

ScanResult ScanFile(const char* name, BlockVisitor& visitor) {
  ScanResult result;
  TextInputFile input(name);
  if (input.OpenError() != 0) {
    Report(std::string("Cannot open input file ") + name + ": " + std::strerror(input.OpenError()));
    return result;
  }
  BlockScanner scanner(input, visitor);
  try {
    while (true) {
      {
        FileReadingContext context(name, input);
        if (!scanner.Next(input)) break;
      }
      ++result.blocks;
    }
  } catch (const Unwind&) {
    // The report has been written; this file ends here, the run goes on.
    return result;
  }
  if (input.ReadError() != 0) {
    Report(std::string("Cannot read input file ") + name + ": " + std::strerror(input.ReadError()));
    return result;
  }
  result.ok = true;
  return result;
}
