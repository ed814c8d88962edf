// SPDX-License-Identifier: MIT
#include "inspect/command_line.h"

#include <span>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "inspect/commands.h"
#include "inspect/standard_output.h"
#include "inspect/usage.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(std::string_view program, std::span<const char* const> args, StandardOutput& out);
};
constexpr Command kCommands[] = {{"list", RunList}, {"check", RunCheck}, {"csv", RunCsv},
                                 {"plot", RunPlot}, {"codes", RunCodes}, {"netcdf", RunNetcdf}};

constexpr OptionSpec kOptions[] = {kHelpOption, kVersionOption};

int Dispatch(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  // Only the options ahead of the command name are handled here. For "list --tsv a.txt",
  // firstOperand is the index of "list", and RunList gets the two arguments after it.
  std::optional<ParsedOptions> parsed = ParseOptions(program, args, kOptions);
  if (!parsed) return 1;
  // Tested before the operand, so that "--help" alone is not reported as a missing command. Help
  // wins if both options are given.
  if (parsed->Has(kHelpRow) || parsed->Has(kVersionRow)) {
    out.Text() += parsed->Has(kHelpRow) ? HelpText() : VersionLine();
    return 0;
  }
  if (parsed->firstOperand >= args.size()) {
    ReportUsageError(program, "missing command.");
    return 1;
  }
  std::string_view name = args[parsed->firstOperand];
  for (const Command& command : kCommands) {
    if (command.name == name)
      return command.run(program, args.subspan(parsed->firstOperand + 1), out);
  }
  ReportUsageError(program, "unknown command \"" + std::string(name) + "\".");
  return 1;
}

}  // namespace

int RunInspect(int argc, const char* const* argv, int output) {
  std::string_view program = argc > 0 ? argv[0] : "iiwg";
  // With argc 0 both ends are argv, which gives an empty span.
  std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    StandardOutput out(program, output);
    int status = 0;
    // The inner try lies within the lifetime of `out`, so text gathered before a fatal report is
    // still flushed below. That flush can itself throw OutputClosed, hence the outer try.
    try {
      status = Dispatch(program, args, out);
    } catch (const Unwind&) {
      // A fatal report (a malformed selection, a station file that cannot be
      // read) has been written.
      status = 1;
    }
    out.Flush();
    return status;
  } catch (const OutputClosed&) {
    return 1;
  }
}
