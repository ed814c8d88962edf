// SPDX-License-Identifier: MIT
// What every iiwg command shares on its command line: the help text, the
// version, the common options and the usage error lines.
#ifndef IIWGSTRIP_INSPECT_USAGE_H_
#define IIWGSTRIP_INSPECT_USAGE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "command/option_parser.h"
#include "foundation/list.h"
#include "foundation/string.h"
#include "inspect/standard_output.h"

// The whole help text, for "iiwg --help" and "iiwg COMMAND --help".
std::string_view HelpText();

// "iiwg VERSION".
std::string_view VersionLine();

// Rows every command's option table begins with.
inline constexpr OptionSpec kHelpOption{'h', "help", false};
inline constexpr OptionSpec kVersionOption{'V', "version", false};
inline constexpr std::size_t kHelpRow = 0;
inline constexpr std::size_t kVersionRow = 1;

// The options of one command and its input files.
struct CommandLine {
  ParsedOptions options;
  std::vector<const char*> files;
};

// Parses the arguments after the command's name with `table`, whose first
// rows are kHelpOption and kVersionOption. Nothing when the run should end
// at once with `status`: after the help text or the version line, written
// to `out` (0), or after a usage error, reported (1).
std::optional<CommandLine> ParseCommandLine(std::string_view program,
                                            std::span<const char* const> args,
                                            std::span<const OptionSpec> table, StandardOutput& out,
                                            int& status);

// The options before any file, for a command that takes none: as
// ParseCommandLine, where an argument after the options is a usage error.
std::optional<ParsedOptions> ParseCommandOptions(std::string_view program,
                                                 std::span<const char* const> args,
                                                 std::span<const OptionSpec> table,
                                                 StandardOutput& out, int& status);

// A table for people, or, by options "--tsv" and "--json" (rows `tsvRow`
// and `jsonRow` of the command's table), for programs. Both at once is a
// usage error: nothing then, reported.
enum class TableFormat { kTable, kTsv, kJson };
std::optional<TableFormat> ChooseTableFormat(std::string_view program, const ParsedOptions& options,
                                             std::size_t tsvRow, std::size_t jsonRow);

// A selection option's value in the splitter's syntax, read by `parse`
// (ParseCharacteristicList or ParseStringToList); the empty list
// (everything) when the option is not given. A malformed one is the
// splitter's fatal report, followed by "  in the value "VALUE" of option
// "OPT"".
List<std::int16_t> Selection(const std::optional<GivenOption>& option,
                             List<std::int16_t> (*parse)(String));
bool Selects(const List<std::int16_t>& selection, std::int16_t value);

#endif  // IIWGSTRIP_INSPECT_USAGE_H_
