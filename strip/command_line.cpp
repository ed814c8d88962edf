// SPDX-License-Identifier: MIT
#include "strip/command_line.h"

#include <sched.h>

#include <cstring>
#include <span>
#include <string>

#include "command/input_operands.h"
#include "command/option_parser.h"
#include "foundation/exception.h"
#include "strip/driver.h"

#ifndef IIWGSTRIP_VERSION
#error "IIWGSTRIP_VERSION must be defined by the build"
#endif

namespace {

// Turns the argument vector into either a help text, the version, a usage error or a call to
// Drive. RunCommandLine parses the options first, answers help and version before it checks any
// option's value, then fills a SplitOptions and looks at the operands. The tables here belong
// together: kOptions says what is accepted, Option gives each entry its index, and kOptionHelp
// describes it to the user. A change to one usually needs the others changed too.
const char* const kHelpBody[] = {
    "For each input file given, this program splits up the data",
    "into separate IIWG files, each one containing only",
    "the data for one characteristic and one month.",
    "Only the data for the specified characteristics and",
    "months are extracted into new files.  The new file-",
    "names have the format nameMM.CC, where MM is the month",
    "contained in the file, CC is the characteristic",
    "code, and name is the name of the original IIWG file",
    "from which the data was taken.  Both characteristic",
    "and month specifications take the form of a list of",
    "integers separated by commas, or a range of two",
    "integers separated by a hyphen, or any combinations of",
    "these two forms.  The word \"all\" can be substituted",
    "for either specification.",
};

// Printed by --help only, after kHelpBody, which the short description shares. The limits in this
// text are written out by hand: 256 repeats kMostJobs and 16 the cap in DefaultJobs.
const char* const kOptionHelp[] = {
    "",
    "A characteristic may also be named, in any case, as one element of the",
    "list (foF2,M3000F2,16); \"iiwg codes\" lists the names. Quote a name with",
    "a quote or a blank for the shell: \"h'F\", \"Types Es\".",
    "",
    "Options (before the characteristics; \"--\" ends them):",
    "  -o, --output-dir DIR  write every output into DIR (which must exist)",
    "      --full-names      keep the input's whole base name: NAMEMM.CC",
    "      --with-year       put the block's year in the name: NAMEYYYYMM.CC",
    "                        (implies --full-names)",
    "      --names TEMPLATE  name each output by TEMPLATE below the output",
    "                        directory, with the fields {short} {base} {station}",
    "                        {year} {month} {code} {name}; \"/\" makes directories",
    "                        (overrides --full-names and --with-year)",
    "  -k, --keep-going      a broken input ends only itself; status 1 at the end",
    "  -q, --quiet           no \"Stripping characteristics from\" lines",
    "  -v, --verbose         \"Wrote NAME\" on standard output for each file,",
    "                        and a summary at the end",
    "  -n, --dry-run         read and check everything, write nothing;",
    "                        \"Would write NAME\" for each file",
    "      --strict          a block that \"iiwg check\" warns about ends its input,",
    "                        with the warnings, before any file of it is written",
    "      --sync            flush each output to stable storage before naming it",
    "      --catalogue FILE  the station catalogue (default iondcat.srt)",
    "  -j, --jobs N          threads that read and write, 1 to 256",
    "                        (default: one a core, at most 16)",
    "  -h, --help            this text",
    "  -V, --version         the version",
    "  -?                    the short description, on standard error",
    "",
    "An input file \"-\" is the standard input (a file named so is ./-), its",
    "outputs named stdinMM.CC; gzip-compressed inputs are read decompressed.",
    "",
    "Examples:",
    "  iiwgstrip 0 all STATION.IIW          foF2, every month",
    "  iiwgstrip 0,3,16 6-8 data/*.IIW      three characteristics, June to August",
    "  iiwgstrip \"foF2,M3000F2,h'F\" 6-8 data/*.IIW   the same, by name",
    "  iiwgstrip -o out --with-year all all archive/*.IIW",
    "  iiwgstrip -o out --names '{station}/{year}/{base}{month}.{code}' 0 all *.IIW",
};

// The values index the parsed options, so they must follow the order of kOptions exactly.
// kOutputDir, for example, is 2, and output-dir is the entry at index 2 there. An option inserted
// in only one of the two shifts the meaning of all that follow it.
enum Option {
  kHelp,
  kVersion,
  kOutputDir,
  kFullNames,
  kWithYear,
  kNames,
  kKeepGoing,
  kQuiet,
  kVerbose,
  kDryRun,
  kSync,
  kCatalogue,
  kJobs,
  kStrict,
};

// Each entry holds the short letter, 0 where there is only a long name, then the long name, then
// whether the option takes a value.
const OptionSpec kOptions[] = {
    {'h', "help", false},       {'V', "version", false}, {'o', "output-dir", true},
    {0, "full-names", false},   {0, "with-year", false}, {0, "names", true},
    {'k', "keep-going", false}, {'q', "quiet", false},   {'v', "verbose", false},
    {'n', "dry-run", false},    {0, "sync", false},      {0, "catalogue", true},
    {'j', "jobs", true},        {0, "strict", false},
};

constexpr std::int32_t kMostJobs = 256;

std::string UsageLine(const char* program) {
  return std::string("Usage: ") + program + " characteristics months inputfiles";
}

// Goes to standard error through Report, unlike PrintHelp, whose text is regular output that can
// be piped to a pager.
void PrintShortHelp(const char* program) {
  Report(UsageLine(program));
  Report("");
  for (const char* line : kHelpBody)
    Report(line);
}

void PrintHelp(const char* program) {
  ReportOutput(std::string("Usage: ") + program + " [options] characteristics months inputfiles");
  ReportOutput("");
  for (const char* line : kHelpBody)
    ReportOutput(line);
  for (const char* line : kOptionHelp)
    ReportOutput(line);
}

// The cores this process may run on; 1 where that cannot be known.
int CoresOfThisProcess() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // The call fails where the kernel's CPU mask is larger than cpu_set_t, which holds 1024 CPUs.
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  // Counts the affinity mask and not the machine: a process bound to 4 of 64 cores gets 4.
  return CPU_COUNT(&cores);
}

}  // namespace

std::int16_t RunCommandLine(int argc, const char* const* argv) {
  const char* program = argv[0];
  // The program's name is left out, so indices into args, firstOperand among them, start at the
  // first real argument.
  std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
  std::optional<ParsedOptions> parsed = ParseOptions(program, args, kOptions);
  if (!parsed) return 1;
  const auto& given = parsed->given;
  // Asked before the version and before any value is checked: --help together with --jobs 0 still
  // prints the help.
  if (given[kHelp]) {
    PrintHelp(program);
    return 0;
  }
  if (given[kVersion]) {
    ReportOutput("iiwgstrip " IIWGSTRIP_VERSION);
    return 0;
  }
  std::optional<std::int32_t> jobs;
  // The assignment inside the condition keeps two cases apart: jobs stays empty without the
  // option, while an option whose value gives no count ends the run with status 1.
  if (given[kJobs] && !(jobs = CountValue(program, *given[kJobs], 1, kMostJobs))) return 1;
  std::optional<NameTemplate> names;
  if (given[kNames] && !(names = TemplateValue(program, *given[kNames]))) return 1;

  SplitOptions options;
  // Without --jobs the cores are held between 1 and 16, so 32 cores give 16 threads; an explicit
  // count may go up to 256.
  options.jobs = jobs ? *jobs : DefaultJobs(CoresOfThisProcess());
  if (given[kOutputDir]) options.naming.directory = given[kOutputDir]->value;
  options.naming.fullNames = given[kFullNames].has_value();
  options.naming.withYear = given[kWithYear].has_value();
  // The template is handed on beside the two flags above, not instead of them; which one wins is
  // not decided here.
  options.naming.names = std::move(names);
  options.keepGoing = given[kKeepGoing].has_value();
  options.quiet = given[kQuiet].has_value();
  options.verbose = given[kVerbose].has_value();
  options.dryRun = given[kDryRun].has_value();
  options.sync = given[kSync].has_value();
  options.strict = given[kStrict].has_value();
  // Assigned only when given, so that the default in SplitOptions stands otherwise.
  if (given[kCatalogue]) options.catalogue = given[kCatalogue]->value;

  std::span<const char* const> operands = args.subspan(parsed->firstOperand);
  // Tested before the operands are counted, since "-?" alone would be too few. After "--" it is an
  // ordinary operand and is taken as the characteristics.
  if (!operands.empty() && !parsed->endedByDashDash && std::strcmp(operands[0], "-?") == 0) {
    PrintShortHelp(program);
    return 0;
  }
  // Characteristics and months are required, and both the subspan below and Drive rely on these
  // two being there. A command without input files passes, with an empty list of inputs.
  if (operands.size() < 2) {
    Report(std::string(program) + ": Wrong number of arguments.");
    Report(std::string("Try \"") + program + " -?\" for help.");
    return 1;
  }
  // Checked before Drive starts, so that a command refused here has opened no input and written no
  // output.
  if (!StandardInputOnce(program, operands.subspan(2))) return 1;
  return Drive(options, operands);
}
