// SPDX-License-Identifier: MIT
#include "inspect/usage.h"

#include <string>

#include "command/input_operands.h"
#include "command/selection.h"
#include "foundation/exception.h"
#include "foundation/string.h"

namespace {

// One literal, printed as it stands. It is not built from the option tables, so a change to a
// command's options has to be made here as well.
constexpr std::string_view kHelp =
    "Usage: iiwg COMMAND [OPTIONS] FILE...\n"
    "Shows what IIWG files hold, checks them and turns them into tables and pictures.\n"
    "\n"
    "Commands:\n"
    "  list [--tsv|--json] [--catalogue FILE] FILE...\n"
    "      One row per block: file, line of its station line, station, station code,\n"
    "      latitude and longitude (* when taken from the catalogue), year, month, days,\n"
    "      characteristics with their URSI codes, keys and the share of values present\n"
    "      and of those with a number.\n"
    "      --tsv: a header row, then one tab-separated row per block.\n"
    "      --json: one JSON array of objects.\n"
    "      --catalogue FILE: the station catalogue instead of iondcat.srt.\n"
    "  check [--strict] FILE...\n"
    "      Reads every block as iiwgstrip does and prints \"FILE: N blocks, ok\" or the\n"
    "      warnings as \"FILE:LINE: warning: TEXT\". Status 1 when a file does not read;\n"
    "      with --strict also when there is a warning.\n"
    "  csv [-c CODES] [-m MONTHS] [--stats] FILE...\n"
    "      One CSV row per value: station, station_code, meridian, year, month, day,\n"
    "      time, ursi_code, characteristic, units, value, qualifier, descriptor, raw,\n"
    "      time_utc (UT, from the meridian), physical_value (the value times the\n"
    "      units' scale) and physical_units.\n"
    "      --stats: the six statistics lines of each characteristic instead.\n"
    "  plot -c CODES [-m MONTHS] [-o DIR] [--full-names] [--with-year]\n"
    "       [--names TEMPLATE] [--no-curve] FILE...\n"
    "      One SVG map of days by keys per characteristic and month, named as\n"
    "      iiwgstrip names its files, plus \".svg\", beside the input or in DIR;\n"
    "      below it the month's median, quartiles and deciles by key.\n"
    "  plot --coverage [-c CODES] [-o DIR] [--names NAME] FILE...\n"
    "      One SVG map of stations by months, coloured by the share of values with\n"
    "      a number: coverage.svg (or NAME) in the working directory or in DIR.\n"
    "  codes [--tsv|--json]\n"
    "      The standard characteristics: URSI code, name and units.\n"
    "  netcdf [-c CODES] [-m MONTHS] [-o DIR] [--catalogue FILE] FILE...\n"
    "      One netCDF file per station, {station}.nc (CF-1.8 time series in UT, the\n"
    "      values in their units, the letters beside them), beside the first input\n"
    "      that holds the station or in DIR.\n"
    "\n"
    "CODES and MONTHS: \"all\", or numbers and ranges such as 0,3-5 (as for iiwgstrip);\n"
    "  in CODES a name from \"iiwg codes\", in any case, may stand for its code\n"
    "  (foF2,M3000F2,16).\n"
    "  -c, --codes CODES     URSI codes of the characteristics\n"
    "  -m, --months MONTHS   months\n"
    "  -o, --output DIR      directory for the pictures or netCDF files\n"
    "      --full-names      keep the input's whole base name in the pictures' names\n"
    "      --with-year       put the block's year in them (implies --full-names)\n"
    "      --names TEMPLATE  name them by TEMPLATE below DIR: the fields {short}\n"
    "                        {base} {station} {year} {month} {code} {name} of\n"
    "                        iiwgstrip's --names, then \".svg\"\n"
    "      --no-curve        leave out the curve below the map\n"
    "      --coverage        the archive's coverage instead of the maps\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version\n"
    "\n"
    "Input files are read as iiwgstrip reads them; a file that does not read is\n"
    "reported as iiwgstrip reports it, and the next file is read. Only plot and\n"
    "netcdf write files. FILE \"-\" is the standard input; gzip-compressed files\n"
    "are read decompressed. Status: 0 when every file was read, 1 otherwise.\n";

}  // namespace

std::string_view HelpText() {
  return kHelp;
}

std::string_view VersionLine() {
  // IIWG_VERSION must be a macro that expands to a string literal: the three literals join at
  // compile time, so the view refers to static storage and stays valid after the return.
  return "iiwg " IIWG_VERSION "\n";
}

namespace {

// The options, or nothing after the help text or the version line (status
// 0) or a usage error (status 1).
std::optional<ParsedOptions> ParseWithHelp(std::string_view program,
                                           std::span<const char* const> args,
                                           std::span<const OptionSpec> table, StandardOutput& out,
                                           int& status) {
  std::optional<ParsedOptions> parsed = ParseOptions(program, args, table);
  // Set before the first return, so that the usage errors found later by ParseCommandLine and
  // ParseCommandOptions also end with status 1; those two set 0 only once everything has passed.
  status = 1;
  if (!parsed) return std::nullopt;
  // Looks at rows 0 and 1 of the table, which is why every table has to begin with the help and
  // version options. This comes before the callers look at the operands, so asking for help
  // without naming a file gives the text and not "no input file."
  if (parsed->Has(kHelpRow) || parsed->Has(kVersionRow)) {
    // With both options given, the help text wins and the version line is left out.
    out.Text() += parsed->Has(kHelpRow) ? HelpText() : VersionLine();
    status = 0;
    return std::nullopt;
  }
  // The status is still 1 here; the caller replaces it after its own checks.
  return parsed;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(std::string_view program,
                                            std::span<const char* const> args,
                                            std::span<const OptionSpec> table, StandardOutput& out,
                                            int& status) {
  std::optional<ParsedOptions> parsed = ParseWithHelp(program, args, table, out, status);
  if (!parsed) return std::nullopt;
  // The options are moved out of `parsed` here, so the code below reads firstOperand from
  // `line.options`.
  CommandLine line{std::move(*parsed), {}};
  // Operands run from firstOperand to the end: with 3 arguments and firstOperand 1, the last two
  // are the files. Only the pointers are copied, so the argument strings must outlive the
  // CommandLine.
  line.files.assign(args.begin() + static_cast<std::ptrdiff_t>(line.options.firstOperand),
                    args.end());
  // An empty list is refused here, so a caller that gets a CommandLine can count on at least one
  // file.
  if (line.files.empty()) {
    ReportUsageError(program, "no input file.");
    return std::nullopt;
  }
  // A refusal here leaves the status at 1, as set in ParseWithHelp.
  if (!StandardInputOnce(program, line.files)) return std::nullopt;
  status = 0;
  return line;
}

std::optional<ParsedOptions> ParseCommandOptions(std::string_view program,
                                                 std::span<const char* const> args,
                                                 std::span<const OptionSpec> table,
                                                 StandardOutput& out, int& status) {
  std::optional<ParsedOptions> parsed = ParseWithHelp(program, args, table, out, status);
  if (!parsed) return std::nullopt;
  // firstOperand equals args.size() when nothing follows the options. Otherwise there is at least
  // one operand, and the message names just the first.
  if (parsed->firstOperand < args.size()) {
    ReportUsageError(program,
                     "unexpected argument \"" + std::string(args[parsed->firstOperand]) + "\".");
    return std::nullopt;
  }
  status = 0;
  return parsed;
}

std::optional<TableFormat> ChooseTableFormat(std::string_view program, const ParsedOptions& options,
                                             std::size_t tsvRow, std::size_t jsonRow) {
  // Checked before the choice below, which would otherwise let JSON win silently when both options
  // are given.
  if (options.Has(tsvRow) && options.Has(jsonRow)) {
    ReportUsageError(program, "options \"--tsv\" and \"--json\" exclude each other.");
    return std::nullopt;
  }
  // With neither option given, the result is the table for people.
  return options.Has(jsonRow)  ? TableFormat::kJson
         : options.Has(tsvRow) ? TableFormat::kTsv
                               : TableFormat::kTable;
}

List<std::int16_t> Selection(const std::optional<GivenOption>& option,
                             List<std::int16_t> (*parse)(String)) {
  // No option gives the empty list, which Selects takes as everything; the two functions have to
  // agree on this.
  if (!option) return List<std::int16_t>();
  try {
    return parse(String(option->value.c_str()));
  } catch (const Unwind&) {
    Report("  in the value \"" + option->value + "\" of option \"" + option->spelling + "\"");
    throw;
  }
}

bool Selects(const List<std::int16_t>& selection, std::int16_t value) {
  // With 3, 4 and 5 selected, 4 passes and 6 does not; with an empty list every value passes. A
  // caller therefore cannot use an empty list to mean "nothing".
  return selection.IsEmpty() || selection.Contains(value);
}
