// SPDX-License-Identifier: MIT
// Options at the front of a command line, parsed from a table. An argument
// is an option only when it is '-' or "--" followed by a letter, so that
// selections such as "-5" stay arguments; "--" ends the options. Short
// options group ("-qv") and take their value attached or as the next
// argument ("-j4", "-j 4"); long ones take "--name=value" or "--name value"
// and are never abbreviated. Of a repeated option the last one counts.
#ifndef IIWGSTRIP_COMMAND_OPTION_PARSER_H_
#define IIWGSTRIP_COMMAND_OPTION_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/name_template.h"

struct OptionSpec {
  char letter;            // 0 for none
  std::string_view name;  // the long name without "--"; empty for none
  bool takesValue;
};

struct GivenOption {
  std::string value;     // empty for an option without a value
  std::string spelling;  // as written, "-j" or "--jobs", for messages
};

struct ParsedOptions {
  std::vector<std::optional<GivenOption>> given;  // one entry per table row
  std::size_t firstOperand = 0;                   // index in the arguments of the first non-option
  bool endedByDashDash = false;

  bool Has(std::size_t row) const { return given[row].has_value(); }
};

// Parses the options at the front of `args`, the arguments after the
// program's (or a subcommand's) name. On an error it writes the error line
// and the "Try" line on the standard error stream and returns nothing: the
// caller ends with status 1.
std::optional<ParsedOptions> ParseOptions(std::string_view program,
                                          std::span<const char* const> args,
                                          std::span<const OptionSpec> table);

// "PROGRAM: TEXT" and "Try "PROGRAM --help" for help." on the standard
// error stream: every usage error of a command is written so.
void ReportUsageError(std::string_view program, std::string_view text);

// "PROGRAM: bad value "VALUE" for option "OPT"." and the "Try" line.
void ReportBadValue(std::string_view program, const GivenOption& option);

// The value of `option` as a number from `lowest` to `highest`; otherwise
// the bad-value report and nothing.
std::optional<std::int32_t> CountValue(std::string_view program, const GivenOption& option,
                                       std::int32_t lowest, std::int32_t highest);

// The value of `option` as a name template; otherwise the bad-value report
// and nothing.
std::optional<NameTemplate> TemplateValue(std::string_view program, const GivenOption& option);

#endif  // IIWGSTRIP_COMMAND_OPTION_PARSER_H_
