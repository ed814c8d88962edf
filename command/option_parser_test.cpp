// SPDX-License-Identifier: MIT
#include "command/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace {

// Runs ParseOptions on a small table and checks its result together with the text written on the
// standard error stream. Parse captures both in one call, so a success must also be silent and a
// failure must match its report exactly. CountValue is tested in the same way, with a capture
// around each call.
const OptionSpec kTable[] = {
    {'q', "quiet", false},    {'v', "verbose", false},   {'j', "jobs", true},
    {0, "full-names", false}, {'o', "output-dir", true},
};
// Row numbers of kTable, in the same order: a row added or moved there needs the same change here,
// or the checks read another option's entry.
enum { kQuiet, kVerbose, kJobs, kFullNames, kOutputDir };

struct Outcome {
  std::string err;
  std::optional<ParsedOptions> parsed;
};

Outcome Parse(std::vector<const char*> args) {
  Outcome outcome;
  // The capture hands back the text, so the parse result leaves the lambda through the reference
  // to outcome.
  outcome.err = CaptureStderr([&] { outcome.parsed = ParseOptions("prog", args, kTable); });
  return outcome;
}

TEST(ParseOptions, TakesOptionsUpToTheFirstOperand) {
  struct Case {
    std::vector<const char*> args;
    std::size_t firstOperand;
    std::string jobs;    // "" when not given
    std::string jobsAs;  // its spelling
    bool quiet, verbose;
    bool dashDash;
  };
  // A value in an argument of its own moves the first operand on: "-j4" leaves it at 1, "-j" and
  // "4" at 2. Of two "--" the first ends the options and the second is the operand at 1.
  const Case cases[] = {
      {{"0", "all", "f"}, 0, "", "", false, false, false},
      {{"-qv", "0"}, 1, "", "", true, true, false},
      {{"-j4", "0"}, 1, "4", "-j", false, false, false},
      {{"-j", "4", "0"}, 2, "4", "-j", false, false, false},
      {{"-qj4"}, 1, "4", "-j", true, false, false},
      {{"-qj", "-v"}, 2, "-v", "-j", true, false, false},  // a value may look like an option
      {{"--jobs=8", "x"}, 1, "8", "--jobs", false, false, false},
      {{"--jobs", "8", "x"}, 2, "8", "--jobs", false, false, false},
      {{"--jobs=", "x"}, 1, "", "--jobs", false, false, false},
      {{"-j1", "--jobs=3"}, 2, "3", "--jobs", false, false, false},  // the last one counts
      // Selections that look like options are operands.
      {{"-5", "-v"}, 0, "", "", false, false, false},
      {{"--5"}, 0, "", "", false, false, false},
      {{"-?"}, 0, "", "", false, false, false},
      {{"-", "-q"}, 0, "", "", false, false, false},
      {{"-q", "--", "-v"}, 2, "", "", true, false, true},
      {{"--", "--"}, 1, "", "", false, false, true},
      {{"0", "-q"}, 0, "", "", false, false, false},  // options come first
  };
  for (const Case& c : cases) {
    // The arguments joined in brackets, so that a failure shows which case it came from.
    std::string trace;
    for (const char* arg : c.args)
      trace += std::string(" [") + arg + "]";
    SCOPED_TRACE(trace);
    Outcome outcome = Parse(c.args);
    EXPECT_EQ(outcome.err, "");
    // Stops the test here on a failed parse, since the next line dereferences the result.
    ASSERT_TRUE(outcome.parsed.has_value());
    const ParsedOptions& parsed = *outcome.parsed;
    EXPECT_EQ(parsed.firstOperand, c.firstOperand);
    EXPECT_EQ(parsed.endedByDashDash, c.dashDash);
    EXPECT_EQ(parsed.Has(kQuiet), c.quiet);
    EXPECT_EQ(parsed.Has(kVerbose), c.verbose);
    // The spelling tells whether the option was given. The value cannot: "--jobs=" gives an empty
    // one and still counts.
    EXPECT_EQ(parsed.Has(kJobs), !c.jobsAs.empty());
    if (parsed.Has(kJobs)) {
      EXPECT_EQ(parsed.given[kJobs]->value, c.jobs);
      EXPECT_EQ(parsed.given[kJobs]->spelling, c.jobsAs);
    }
  }
}

TEST(ParseOptions, ReportsEachErrorWithTheTryLine) {
  const std::string tryLine = "Try \"prog --help\" for help.\n";
  struct Case {
    std::vector<const char*> args;
    std::string err;
  };
  // In a group the report names the one letter at fault, "-x" for "-qx", and an unknown long
  // option is named without its value, "--nope" for "--nope=3". An option needs a value only when
  // no argument follows it.
  const Case cases[] = {
      {{"-x", "0"}, "prog: unknown option \"-x\".\n"},
      {{"-qx"}, "prog: unknown option \"-x\".\n"},
      {{"--quit"}, "prog: unknown option \"--quit\".\n"},
      {{"--verb"}, "prog: unknown option \"--verb\".\n"},  // never abbreviated
      {{"--nope=3"}, "prog: unknown option \"--nope\".\n"},
      {{"-j"}, "prog: option \"-j\" needs a value.\n"},
      {{"-qj"}, "prog: option \"-j\" needs a value.\n"},
      {{"--output-dir"}, "prog: option \"--output-dir\" needs a value.\n"},
      {{"--quiet=yes", "0"}, "prog: bad value \"yes\" for option \"--quiet\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Outcome outcome = Parse(c.args);
    EXPECT_FALSE(outcome.parsed.has_value());
    // Comparing the whole text also shows that a single report was written.
    EXPECT_EQ(outcome.err, c.err + tryLine);
  }
}

TEST(CountValue, AcceptsOnlyWholeNumbersInRange) {
  struct Case {
    const char* value;
    std::optional<std::int32_t> count;
  };
  // The range is 1 to 256, with cases on both bounds and just outside them. "08" is read as
  // decimal 8. " 4" fails because from_chars skips no blanks, and the last value does not fit 32
  // bits.
  const Case cases[] = {{"1", 1},
                        {"256", 256},
                        {"08", 8},
                        {"0", std::nullopt},
                        {"257", std::nullopt},
                        {"-1", std::nullopt},
                        {"4x", std::nullopt},
                        {"", std::nullopt},
                        {" 4", std::nullopt},
                        {"99999999999", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<std::int32_t> count;
    std::string err = CaptureStderr([&] {
      // The spelling only serves the message; no table is involved here.
      count = CountValue("prog", GivenOption{c.value, "-j"}, 1, 256);
    });
    EXPECT_EQ(count, c.count);
    // An accepted value must leave the stream empty; a refused one is quoted in the report just as
    // given, even when empty.
    EXPECT_EQ(err, c.count ? std::string()
                           : "prog: bad value \"" + std::string(c.value) +
                                 "\" for option \"-j\".\nTry \"prog --help\" for help.\n");
  }
}

}  // namespace
