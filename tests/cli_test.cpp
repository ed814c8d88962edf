// SPDX-License-Identifier: MIT
// The command line as a user meets it: the real binary, its status, its
// console text and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;

// Brackets each argument so that blanks and empty strings show in a failure trace: {"-? "} gives "
// [-? ]", and an empty list gives " (none)".
std::string JoinArgs(const Args& args) {
  std::string joined;
  for (const std::string& arg : args)
    joined += " [" + arg + "]";
  return joined.empty() ? " (none)" : joined;
}

ToolOptions InvokedAs(const std::string& argv0) {
  ToolOptions options;
  options.argv0 = argv0;
  return options;
}

// The golden text is written for the invocation name "iiwgstrip".
std::string HelpFor(const std::string& argv0) {
  std::string help = ReadSourceFile("tests/golden/help.txt");
  // Only this opening is exchanged for the invocation name; a later mention of the tool in the
  // golden text stays as it is. The check below does not stop the test, so on a mismatch the same
  // number of characters is still cut off.
  const std::string golden = "Usage: iiwgstrip ";
  EXPECT_EQ(help.compare(0, golden.size(), golden), 0) << "golden file starts otherwise";
  return "Usage: " + argv0 + " " + help.substr(golden.size());
}

TEST(CommandLineTest, HelpRequestPrintsTheHelpText) {
  struct {
    const char* argv0;
    Args args;
  } const cases[] = {
      {"iiwgstrip", {"-?"}},
      {"iiwgstrip", {"-?", "extra"}},
      {"iiwgstrip", {"-?", "1", "2", "missing.dat"}},
      {"/usr/local/bin/iiwgstrip", {"-?"}},
  };
  // Whatever follows a leading "-?" is ignored: missing.dat is not reported, and the status stays
  // 0.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.argv0 + JoinArgs(row.args));
    ToolSandbox sandbox;
    ToolResult result = sandbox.Run(row.args, InvokedAs(row.argv0));
    EXPECT_EQ(result.status, 0);
    // The help is expected on standard error, with nothing on standard output.
    EXPECT_EQ(result.err, HelpFor(row.argv0));
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(sandbox.Files().empty());
  }
}

TEST(CommandLineTest, WrongArgumentCountPrintsTwoLinesAndTouchesNothing) {
  const std::string argv0 = "bin/iiwgstrip";
  const std::string expected =
      "bin/iiwgstrip: Wrong number of arguments.\n"
      "Try \"bin/iiwgstrip -?\" for help.\n";
  // Each row has fewer than two arguments and none is exactly "-?"; the last differs only by its
  // trailing blank.
  const Args cases[] = {{}, {"all"}, {"-?x"}, {"/?"}, {"-"}, {"-? "}};
  for (const Args& args : cases) {
    SCOPED_TRACE(JoinArgs(args));
    ToolSandbox sandbox;
    // A file named like the lone argument "all" would show, by its bytes or by a new neighbour, if
    // the tool had gone to work.
    sandbox.WriteFile("all", "bystander\n");
    ToolResult result = sandbox.Run(args, InvokedAs(argv0));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(sandbox.Files(), std::vector<std::string>{"all"});
    EXPECT_EQ(sandbox.ReadFile("all"), "bystander\n");
  }
}

// Two arguments are enough: both selections parse, no input is named, and the run ends silently
// with status 0.
TEST(CommandLineTest, TwoArgumentsGoOnToTheWork) {
  ToolSandbox sandbox;
  ToolResult result = sandbox.Run({"all", "all"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Only a first argument of exactly "-?" asks for help.
TEST(CommandLineTest, LaterQuestionMarkIsNoHelpRequest) {
  // The position decides the meaning: second, "-?" is parsed as months and rejected; third, it is
  // an input name, so the progress line comes before the failed open.
  const struct {
    Args args;
    const char* err;
  } cases[] = {
      {{"all", "-?"},
       "EXCEPTION: invalid parse string in ParseStringToList.\n"
       "  in the months argument \"-?\"\n"},
      {{"all", "all", "-?"},
       "Stripping characteristics from -?\n"
       "Cannot open input file -?: No such file or directory\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(JoinArgs(row.args));
    ToolSandbox sandbox;
    ToolResult result = sandbox.Run(row.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
