// Inputs and surroundings at the edges of what the tool takes: lines without
// end, blocks with more keys than a counts line holds, a standard error
// stream nobody reads. Each ends in a report and status 1, or in a complete
// split, never in a silent loss.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/blocks.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

std::string Progress(const std::string& input) {
  return "Stripping characteristics from " + input + "\n";
}

std::string Fixture(const std::string& name) {
  return ReadSourceFile("tests/fixtures/" + name);
}

// The files the run left beside its inputs, with their bytes; none may be
// temporary or hidden.
std::vector<std::pair<std::string, std::string>> Outputs(const ToolSandbox& box,
                                                         const std::vector<std::string>& inputs) {
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const std::string& name : box.Files()) {
    EXPECT_NE(fs::path(name).filename().string()[0], '.') << "hidden file left: " << name;
    EXPECT_NE(name.rfind(".tmp/", 0), 0u) << "temporary file left: " << name;
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) {
      outputs.emplace_back(name, box.ReadFile(name));
    }
  }
  return outputs;
}

// Line `n` (from 1) of `text` replaced by `line`; lines end with CR LF.
std::string WithLine(const std::string& text, int n, const std::string& line) {
  std::string::size_type start = 0;
  for (int i = 1; i < n; ++i)
    start = text.find('\n', start) + 1;
  std::string::size_type end = text.find("\r\n", start);
  return text.substr(0, start) + line + text.substr(end);
}

TEST(LineLengthTest, ALineLongerThan65535CharactersIsReportedWhereItStands) {
  const std::string report = "EXCEPTION: line length out of range in String operator>>().\n";
  const std::string input = Fixture("three_chars.iiw");
  const std::string tooLong(65536, ' ');
  // A block whose position is unknown, so that iondcat.srt is read.
  std::string unknown = input;
  unknown.replace(unknown.find("40.0 20.0"), 9, "-1.0 -1.0");
  struct Case {
    const char* name;
    std::string input;
    std::string catalogue;
    std::string where;
  };
  const Case cases[] = {
      {"station line", tooLong + "\r\n" + input, "", "STN.IIW, line 1"},
      {"counts line", WithLine(input, 2, tooLong), "", "STN.IIW, line 2"},
      {"key line", WithLine(input, 8, tooLong), "", "STN.IIW, line 8"},
      {"value line", WithLine(input, 10, tooLong), "", "STN.IIW, line 10"},
      {"NULs count", std::string(65536, '\0') + "\r\n" + input, "", "STN.IIW, line 1"},
      {"catalogue", unknown, "OTHER                         500 200\r\n" + tooLong + "\r\n",
       "iondcat.srt, line 2"},
  };
  for (const Case& c : cases) {
    for (const char* characteristics : {"all", "16"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", characteristics " << characteristics);
      // Where the line is one the selection skips, it is still measured.
      ToolSandbox box;
      box.WriteFile("STN.IIW", c.input);
      if (!c.catalogue.empty()) box.WriteFile("iondcat.srt", c.catalogue);
      ToolResult result = box.Run({characteristics, "all", "STN.IIW"});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, Progress("STN.IIW") + report + "  while reading " + c.where + "\n");
      EXPECT_TRUE(Outputs(box, {"STN.IIW", "iondcat.srt"}).empty());
    }
  }
}

// An input that never ends a line is given up on at the limit, not read
// on into memory.
TEST(LineLengthTest, AnEndlessLineEndsTheRunAtOnce) {
  ToolSandbox box;
  ToolResult result = box.Run({"all", "all", "/dev/zero"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, Progress("/dev/zero") +
                            "EXCEPTION: line length out of range in String operator>>().\n"
                            "  while reading /dev/zero, line 1\n");
}

// A counts line holds a total of 9999 keys: a block with more is refused
// before any of its files is written, and the blocks before it stay.
TEST(KeyTotalTest, ABlockOfMoreThan9999KeysIsRefused) {
  const std::string first = BlockOfKeys(1, 31, 322);   // 9982 keys
  const std::string second = BlockOfKeys(2, 31, 323);  // 10013 keys
  auto lines = [](const std::string& text) {
    return std::to_string(std::count(text.begin(), text.end(), '\n'));
  };
  ToolSandbox box;
  box.WriteFile("STN.IIW", first + second + first);
  ToolResult result = box.Run({"all", "all", "STN.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, Progress("STN.IIW") +
                            "EXCEPTION: number of keys out of range in WriteCounts.\n"
                            "  while reading STN.IIW, line " +
                            lines(first + second) + "\n");
  auto outputs = Outputs(box, {"STN.IIW"});
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].first, "STN01.00");
  const std::string& file = outputs[0].second;
  EXPECT_EQ(file.substr(file.find('\n') + 1, 20), "2023   1  31   19982");
}

// The tool in `box` with its standard error the write end of a pipe that
// nobody reads, and SIGPIPE at its default action, as under `| head -c 0`.
int RunWithUnreadStderr(const ToolSandbox& box, const Args& args) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  std::vector<char*> argv;
  std::string tool = IIWGSTRIP_BINARY;
  argv.push_back(tool.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string tmpdir = "TMPDIR=" + box.TempDir();
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (chdir(box.Dir().c_str()) != 0) _exit(126);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child has one thread
    putenv(tmpdir.data());
    dup2(fds[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Messages that cannot be written are given up; the split is done whole,
// and the status says something was lost.
TEST(ClosedStderrTest, TheSplitIsFinishedAndTheStatusIs1) {
  for (const char* selection : {"all", "0"}) {
    SCOPED_TRACE(selection);
    ToolSandbox reference;
    ToolSandbox box;
    for (const ToolSandbox* b : {&reference, &box}) {
      b->CopyFixture("examples/JULIUSRUH.IIW", "JULIUSRUH.IIW");
      b->CopyFixture("examples/HOBART.IIW", "HOBART.IIW");
    }
    const Args args = {selection, "all", "JULIUSRUH.IIW", "HOBART.IIW", "missing.IIW"};
    ToolResult expected = reference.Run(args);
    ASSERT_EQ(expected.status, 1);  // the missing input
    EXPECT_EQ(RunWithUnreadStderr(box, {"0", "all", "JULIUSRUH.IIW", "HOBART.IIW"}), 1);
    EXPECT_EQ(RunWithUnreadStderr(box, args), 1);
    const std::vector<std::string> inputs = {"JULIUSRUH.IIW", "HOBART.IIW"};
    auto outputs = Outputs(box, inputs);
    EXPECT_FALSE(outputs.empty());
    EXPECT_EQ(outputs, Outputs(reference, inputs));
  }
}

}  // namespace
