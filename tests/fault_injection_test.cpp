// Every file-system call of a small split, failed once: the driver runs
// in-process, in a child process of its own for each run, with the
// fault-injecting file system wrapped around each of the two real ones.
// Whatever call fails, the run reports it, ends with status 1, leaves no
// partial output, no hidden name and no temporary file, and keeps every
// output completed before; a failure the run can absorb changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "io/fault_file_system.h"
#include "io/file_system.h"
#include "strip/command_line.h"
#include "tests/support/run_tool.h"

namespace {

using Files = std::map<std::string, std::string>;  // relative name -> bytes

// Two inputs of one block and three characteristics each; the second output
// replaces a file, so that the replacing path is taken too.
const char kFixture[] = "tests/fixtures/three_chars.iiw";
const std::vector<std::string> kInputs = {"A.IIW", "B.IIW"};
const std::vector<std::string> kOutputs = {"A05.00", "A05.03", "A05.16",
                                           "B05.00", "B05.03", "B05.16"};
const char kReplaced[] = "A05.03";
const std::string kOld = "old\r\n";

struct Outcome {
  int status = -1;
  std::string err;
  Files files;  // all but the inputs, the TMPDIR's included
  int counts[kIoCallKinds] = {};
  bool failed = false;
  std::string failedPath;
  bool failedOnWrittenFile = false;
};

struct FileSystemParam {
  const char* name;
  FileSystem& (*get)();
};

void PrintTo(const FileSystemParam& param, std::ostream* os) {
  *os << param.name;
}

// Splits the inputs in a fresh sandbox, in a child process, on `base` with
// the `nth` call of kind `call` failing with EIO (none for IoCall::kNone).
Outcome Split(FileSystem& (*base)(), IoCall call, int nth) {
  ToolSandbox box;
  for (const std::string& input : kInputs)
    box.CopyFixture(kFixture, input);
  box.WriteFile(kReplaced, kOld);
  chmod(box.Path(kReplaced).c_str(), 0640);
  std::string report = box.Dir() + ".report";
  std::string err = box.Dir() + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.Dir().c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    setenv("TMPDIR", box.TempDir().c_str(), 1);
    FaultFileSystem files(base());
    if (call != IoCall::kNone) files.FailNth(call, nth, EIO);
    UseFileSystem(&files);
    const char* argv[] = {"iiwgstrip", "all", "all", "A.IIW", "B.IIW", nullptr};
    int status = 1;
    try {
      status = RunCommandLine(5, argv);
    } catch (const Unwind&) {
    }
    std::cerr.flush();
    std::ofstream out(report);
    for (int kind = 0; kind < kIoCallKinds; ++kind)
      out << files.Count(static_cast<IoCall>(kind)) << '\n';
    out << files.HasFailed() << '\n' << files.FailedOnWrittenFile() << '\n';
    out << files.FailedPath() << '\n';
    out.close();
    _exit(status);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  std::ifstream in(report);
  for (int& count : outcome.counts)
    in >> count;
  in >> outcome.failed >> outcome.failedOnWrittenFile;
  in.ignore(1);
  std::getline(in, outcome.failedPath);
  std::ifstream errIn(err);
  outcome.err.assign(std::istreambuf_iterator<char>(errIn), std::istreambuf_iterator<char>());
  std::remove(report.c_str());
  std::remove(err.c_str());
  for (const std::string& name : box.Files()) {
    if (std::find(kInputs.begin(), kInputs.end(), name) == kInputs.end()) {
      outcome.files[name] = box.ReadFile(name);
    }
  }
  // Paths as the child saw them, relative to the sandbox.
  if (outcome.failedPath.rfind(box.Dir() + "/", 0) == 0) {
    outcome.failedPath = outcome.failedPath.substr(box.Dir().size() + 1);
  }
  return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class FaultInjectionTest : public testing::TestWithParam<FileSystemParam> {};

TEST_P(FaultInjectionTest, EveryCallOfASplitFailedOnceIsReportedAndLeavesNothingBroken) {
  const Outcome clean = Split(GetParam().get, IoCall::kNone, 0);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err,
            "Stripping characteristics from A.IIW\n"
            "Stripping characteristics from B.IIW\n");
  ASSERT_EQ(clean.files.size(), kOutputs.size());
  int runs = 0;
  for (int kind = 1; kind < kIoCallKinds; ++kind) {
    auto call = static_cast<IoCall>(kind);
    for (int nth = 1; nth <= clean.counts[kind]; ++nth) {
      SCOPED_TRACE(testing::Message() << IoCallName(call) << " #" << nth);
      Outcome run = Split(GetParam().get, call, nth);
      ++runs;
      // The committer's thread may make a call more or less; past the end of
      // this run's calls, nothing failed.
      if (!run.failed) {
        EXPECT_EQ(run.status, 0) << run.err;
        continue;
      }
      SCOPED_TRACE("failed on " + run.failedPath);
      for (const auto& [name, bytes] : run.files) {
        SCOPED_TRACE(name);
        auto found = clean.files.find(name);
        ASSERT_NE(found, clean.files.end()) << "left behind";
        EXPECT_TRUE(bytes == found->second || (name == kReplaced && bytes == kOld))
            << "neither the old file nor the complete new one";
      }
      if (run.status == 0) {
        // Absorbed: a file opened ahead that could not be (the output opens
        // its own), or a call on a file only read or thrown away.
        bool temporary = run.failedPath.rfind(".tmp", 0) == 0;
        bool absorbable = (call == IoCall::kOpen && run.failedPath.empty()) ||
                          ((call == IoCall::kClose || call == IoCall::kSeek) &&
                           (temporary || !run.failedOnWrittenFile));
        EXPECT_TRUE(absorbable) << "a failure went unreported";
        EXPECT_EQ(run.err, clean.err);
        EXPECT_EQ(run.files, clean.files);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      std::vector<std::string> lines = Lines(run.err);
      ASSERT_FALSE(lines.empty());
      std::string failure;
      for (const std::string& line : lines) {
        if (line.rfind("Stripping characteristics from ", 0) == 0) continue;
        EXPECT_TRUE(failure.empty()) << "a second report: " << line;
        failure = line;
      }
      EXPECT_EQ(failure.rfind("Cannot ", 0), 0u) << failure;
      EXPECT_NE(failure.find(": Input/output error"), std::string::npos) << failure;
      // An input that cannot be read is skipped, the outputs of its blocks
      // read before kept; the other's outputs are all there. Any other
      // failure ends the run: what was written before stays, in order.
      bool inputFailed = failure.rfind("Cannot open input file ", 0) == 0 ||
                         failure.rfind("Cannot read input file ", 0) == 0;
      std::vector<std::string> present;
      for (const std::string& output : kOutputs) {
        auto found = run.files.find(output);
        if (found != run.files.end() && !(output == kReplaced && found->second == kOld)) {
          present.push_back(output);
        }
      }
      std::vector<std::string> expectedOrder = kOutputs;
      if (inputFailed) {
        // The failed input's outputs, after the other's.
        char failedInput = failure[failure.find("file ") + 5];
        std::stable_partition(expectedOrder.begin(), expectedOrder.end(),
                              [&](const std::string& output) { return output[0] != failedInput; });
        EXPECT_GE(present.size(), 3u) << testing::PrintToString(present);
        std::stable_partition(present.begin(), present.end(),
                              [&](const std::string& output) { return output[0] != failedInput; });
      }
      EXPECT_TRUE(std::equal(present.begin(), present.end(), expectedOrder.begin()))
          << testing::PrintToString(present);
    }
  }
  // Every kind of call a split makes was failed at least once.
  for (IoCall call : {IoCall::kOpen, IoCall::kRead, IoCall::kWrite, IoCall::kSeek, IoCall::kStat,
                      IoCall::kChmod, IoCall::kRename, IoCall::kClose}) {
    EXPECT_GT(clean.counts[static_cast<int>(call)], 0) << IoCallName(call);
  }
  EXPECT_GT(runs, 20);
}

const FileSystemParam kFileSystems[] = {
    {"System", &SystemFileSystem},
    {"Portable", &PortableFileSystem},
};

INSTANTIATE_TEST_SUITE_P(Both, FaultInjectionTest, testing::ValuesIn(kFileSystems),
                         [](const testing::TestParamInfo<FileSystemParam>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
