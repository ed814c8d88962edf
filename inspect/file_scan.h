// SPDX-License-Identifier: MIT
// The reading of one input file for an inspecting command: every block with
// the splitter's reader, its values handed to a visitor. Failures are
// reported as the splitter reports them ("Cannot open input file NAME:
// REASON", "Cannot read input file NAME: REASON", or the reader's report and
// its "  while reading NAME, line N" line), and then the next file may be
// read: iiwg goes on after a damaged file, as the splitter does with
// --keep-going. Other failures (a station file that cannot be read, an
// output file that cannot be written) end the run.
#ifndef IIWGSTRIP_INSPECT_FILE_SCAN_H_
#define IIWGSTRIP_INSPECT_FILE_SCAN_H_

#include <cstdint>

#include "iiwg/block_checks.h"
#include "inspect/block_scanner.h"

struct ScanResult {
  std::int32_t blocks = 0;  // blocks read whole
  bool ok = false;          // the file was read to its end without a report
};

// Every block goes through `checks` too, unless it is null.
ScanResult ScanFile(const char* name, BlockVisitor& visitor, BlockChecks* checks = nullptr);

#endif  // IIWGSTRIP_INSPECT_FILE_SCAN_H_
