// SPDX-License-Identifier: MIT
// Inputs and surroundings at the edges of what the tool takes: lines without
// end, blocks with more keys than a counts line holds, a standard error
// stream nobody reads, a disk, an address space or a descriptor table too
// small for the work that workers do ahead. Each ends in a report and
// status 1, or in a complete split, never in a silent loss; where one
// worker holding nothing ahead succeeds, every number of jobs does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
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
  std::string tool = kSplitterProgram;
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

// Running out of room, memory or descriptors. The reference is one worker
// on a roomy disk with no limits; every -j, -j 1 included, gives its
// result under a limit that one worker holding nothing ahead survives but
// the work ahead of the old runs did not.

struct Tree {
  ToolResult result;
  std::vector<std::pair<std::string, std::string>> files;  // every file left, and its bytes
};

using Files = std::vector<std::pair<std::string, std::string>>;  // path, bytes

// Runs `args` in a fresh sandbox holding `files`, after `prepare`, under
// `options`; `release` runs before the sandbox goes, once its files are read.
Tree RunOn(const Files& files, const Args& args, const ToolOptions& options = {},
           const std::function<void(const ToolSandbox&)>& prepare = {},
           const std::function<void(const ToolSandbox&)>& release = {}) {
  ToolSandbox box;
  for (const auto& [path, bytes] : files)
    box.WriteFile(path, bytes);
  if (prepare) prepare(box);
  ToolOptions with = options;
  if (with.tmpdir.rfind("SANDBOX/", 0) == 0) with.tmpdir = box.Path(with.tmpdir.substr(8));
  Tree tree{box.Run(args, with), {}};
  for (std::string* text : {&tree.result.out, &tree.result.err}) {
    for (std::size_t at; (at = text->find(box.Dir())) != std::string::npos;)
      text->replace(at, box.Dir().size(), "SANDBOX");
  }
  for (const std::string& file : box.Files())
    tree.files.emplace_back(file, box.ReadFile(file));
  if (release) release(box);
  return tree;
}

// What differs from the reference, briefly: inputs of megabytes are not
// printed whole.
std::string Difference(const Tree& reference, const Tree& run) {
  std::string difference;
  if (run.result.status != reference.result.status) {
    difference += "status " + std::to_string(run.result.status) + "\n";
  }
  if (run.result.out != reference.result.out) difference += "stdout differs\n";
  if (run.result.err != reference.result.err) {
    difference += "stderr differs: " + run.result.err.substr(0, 400) + "\n";
  }
  std::map<std::string, std::pair<const std::string*, const std::string*>> files;
  for (const auto& [path, bytes] : reference.files)
    files[path].first = &bytes;
  for (const auto& [path, bytes] : run.files)
    files[path].second = &bytes;
  for (const auto& [path, bytes] : files) {
    if (bytes.first == nullptr || bytes.second == nullptr || *bytes.first != *bytes.second) {
      difference += path + (bytes.second == nullptr ? " missing\n" : " differs or is extra\n");
    }
  }
  return difference;
}

// Juliusruh twelve times over: 4.5 MB, which outputs of 868 KB in all
// replace over and over, from one large input split in pieces or from
// twelve small ones of one base name.
std::vector<std::pair<const char*, std::pair<Files, Args>>> TwelveJuliusruhs() {
  const std::string juliusruh = ReadSourceFile("examples/JULIUSRUH.IIW");
  const std::string catalogue = ReadSourceFile("examples/iondcat.srt");
  std::string large;
  Files small = {{"iondcat.srt", catalogue}};
  Args smallInputs;
  for (char d = 'a'; d < 'a' + 12; ++d) {
    large += juliusruh;
    small.emplace_back(std::string(1, d) + "/J.IIW", juliusruh);
    smallInputs.push_back(std::string(1, d) + "/J.IIW");
  }
  return {{"one large input", {{{"J.IIW", large}, {"iondcat.srt", catalogue}}, {"J.IIW"}}},
          {"twelve small inputs", {small, smallInputs}}};
}

// -j 1, -j 4 and the default, before the other arguments.
const std::vector<Args> kJobs = {{"-j", "1"}, {"-j", "4"}, {}};

std::string JobsName(const Args& jobs) {
  return jobs.empty() ? "the default -j" : "-j " + jobs[1];
}

Args Joined(Args first, const Args& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A tmpfs of 1.5 MB takes the outputs and TMPDIR: the old runs with more
// than one worker filled it with files written ahead and replaced files
// held, where one worker needs less than 1 MB. Whether a run meets the
// full disk, and where, depends on how far ahead its workers are: each
// -j runs 3 times.
TEST(RunningOutTest, ATmpfsTooSmallForTheWorkAheadGivesTheReferenceResult) {
  {
    ToolSandbox probe;
    std::filesystem::create_directory(probe.Path("out"));
    if (mount("tmpfs", probe.Path("out").c_str(), "tmpfs", 0, "size=1536k") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here (errno " << errno
                   << "): the test needs root, as CI runs";
    }
    umount2(probe.Path("out").c_str(), MNT_DETACH);
  }
  auto mountRoom = [](const ToolSandbox& box) {
    std::filesystem::create_directory(box.Path("out"));
    ASSERT_EQ(mount("tmpfs", box.Path("out").c_str(), "tmpfs", 0, "size=1536k"), 0);
    std::filesystem::create_directory(box.Path("out/.tmp"));
  };
  auto unmountRoom = [](const ToolSandbox& box) { umount2(box.Path("out").c_str(), MNT_DETACH); };
  auto plainOut = [](const ToolSandbox& box) {
    std::filesystem::create_directory(box.Path("out"));
  };
  ToolOptions inRoom;
  inRoom.tmpdir = "SANDBOX/out/.tmp";
  for (const auto& [name, input] : TwelveJuliusruhs()) {
    SCOPED_TRACE(name);
    // With -v: each file's line and the summary count what was done again once.
    const Args args = Joined({"-v", "-o", "out", "all", "all"}, input.second);
    const Tree reference = RunOn(input.first, Joined({"-j", "1"}, args), {}, plainOut);
    ASSERT_EQ(reference.result.status, 0) << reference.result.err;
    for (const Args& jobs : kJobs) {
      SCOPED_TRACE(JobsName(jobs));
      for (int run = 0; run < 3; ++run) {
        Tree tree = RunOn(input.first, Joined(jobs, args), inRoom, mountRoom, unmountRoom);
        EXPECT_EQ(Difference(reference, tree), "");
      }
    }
  }
}

// An address space of 200 MB: the old runs with 16 workers ran out of it
// (each worker's stack and malloc arena), where one worker needs far less.
// Each -j runs 3 times.
TEST(RunningOutTest, AnAddressSpaceLimitGivesTheReferenceResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than the limit";
#endif
  const auto inputs = TwelveJuliusruhs();
  Files files = inputs[0].second.first;
  files.emplace_back("HOBART.IIW", ReadSourceFile("examples/HOBART.IIW"));
  files.emplace_back("JULIUSRUH.IIW", ReadSourceFile("examples/JULIUSRUH.IIW"));
  const Args args = {"all", "all", "J.IIW", "HOBART.IIW", "JULIUSRUH.IIW"};
  const Tree reference = RunOn(files, Joined({"-j", "1"}, args));
  ASSERT_EQ(reference.result.status, 0) << reference.result.err;
  ToolOptions limited;
  limited.addressSpaceLimit = 200'000'000;
  std::vector<Args> jobsToRun = kJobs;
  jobsToRun.push_back({"-j", "16"});
  for (const Args& jobs : jobsToRun) {
    SCOPED_TRACE(JobsName(jobs));
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(Difference(reference, RunOn(files, Joined(jobs, args), limited)), "");
  }
}

// Four inputs of one base name into an out/ that holds the outputs of an
// earlier run, so that every output replaces a file, started with only
// descriptors 0 to 2 open under hard limits of 24 and 40: the old runs,
// -j 1 too, ran out of descriptors for the files opened ahead and the
// files replaced held open. Each -j runs 5 times.
TEST(RunningOutTest, AHardDescriptorLimitGivesTheReferenceResult) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers probe memory through descriptors of their own (a pipe), "
                  "which a run at the limit leaves none of";
#endif
  Files files = {{"iondcat.srt", ReadSourceFile("examples/iondcat.srt")}};
  Args args = {"-o", "out", "all", "all"};
  for (char d = 'a'; d < 'a' + 4; ++d) {
    files.emplace_back(std::string(1, d) + "/J.IIW", ReadSourceFile("examples/JULIUSRUH.IIW"));
    args.push_back(std::string(1, d) + "/J.IIW");
  }
  auto earlierRun = [&](const ToolSandbox& box) {
    std::filesystem::create_directory(box.Path("out"));
    ASSERT_EQ(box.Run(Joined({"-q"}, args)).status, 0);
  };
  const Tree reference = RunOn(files, Joined({"-j", "1"}, args), {}, earlierRun);
  ASSERT_EQ(reference.result.status, 0) << reference.result.err;
  for (long limit : {24L, 40L}) {
    ToolOptions limited;
    limited.descriptorLimit = limit;
    limited.onlyStandardStreams = true;
    SCOPED_TRACE(testing::Message() << "hard limit " << limit);
    for (const Args& jobs : kJobs) {
      SCOPED_TRACE(JobsName(jobs));
      for (int run = 0; run < 5; ++run)
        EXPECT_EQ(Difference(reference, RunOn(files, Joined(jobs, args), limited, earlierRun)), "");
    }
  }
}

}  // namespace
