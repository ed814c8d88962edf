// SPDX-License-Identifier: MIT
#include "command/input_operands.h"

#include <algorithm>

#include "command/option_parser.h"
#include "io/input_file.h"

// Counts the operands that name the standard input and reports a usage error from two on; an empty
// list passes.
bool StandardInputOnce(std::string_view program, std::span<const char* const> inputs) {
  if (std::count_if(inputs.begin(), inputs.end(), IsStandardInput) < 2) return true;
  ReportUsageError(program, "standard input named twice.");
  return false;
}
