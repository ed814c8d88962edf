/*
 * Checks operands for repeated standard input, reporting a usage error.
 */
#include "strip/input_operands.h"

#include <algorithm>

#include "io/input_file.h"
#include "strip/option_parser.h"

bool StandardInputOnce(std::string_view program, std::span<const char* const> inputs) {
  // None or one passes; a second read would find the stream already consumed.
  if (std::count_if(inputs.begin(), inputs.end(), IsStandardInput) < 2) return true;
  ReportUsageError(program, "standard input named twice.");
  return false;
}
