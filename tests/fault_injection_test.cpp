// SPDX-License-Identifier: MIT
// Every file-system call of a small split, failed once: the driver runs
// in-process, in a child process of its own for each run, with the
// fault-injecting file system wrapped around each of the two real ones.
// Whatever call fails, the run reports it, ends with status 1, leaves no
// partial output, no hidden name and no temporary file, and keeps every
// output completed before; a failure the run can absorb changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "inspect/command_line.h"
#include "io/fault_file_system.h"
#include "io/file_system.h"
#include "strip/command_line.h"
#include "tests/support/gzip.h"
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

// What goes wrong in a run: the `nth` call of kind `call` (about `path`,
// unless empty) fails with `error`, and `action` runs just before the
// `beforeNth` call of kind `before`.
struct Fault {
  IoCall call = IoCall::kNone;
  int nth = 0;
  int error = EIO;
  std::string path;
  bool persists = false;  // every such call from the nth on fails
  IoCall before = IoCall::kNone;
  int beforeNth = 0;
  std::function<void(const ToolSandbox&)> action;
};

// The two inputs, and `replaced`, the file the second output replaces.
void InputsAnd(const ToolSandbox& box, const std::string& replaced) {
  for (const std::string& input : kInputs)
    box.CopyFixture(kFixture, input);
  box.WriteFile(replaced, kOld);
  chmod(box.Path(replaced).c_str(), 0640);
}

void UsualFiles(const ToolSandbox& box) {
  InputsAnd(box, kReplaced);
}

// The same with the first input compressed, as A.IIW.gz: its outputs have
// the same names.
void FirstCompressed(const ToolSandbox& box) {
  UsualFiles(box);
  box.WriteFile("A.IIW.gz", Gzip(ReadSourceFile(kFixture)));
  std::remove(box.Path("A.IIW").c_str());
}

// How the inputs are given: the files made, the command line, and the file
// an output replaces.
struct InputSet {
  const char* what;
  std::function<void(const ToolSandbox&)> prepare;
  std::vector<const char*> argv;
  const char* replaced = kReplaced;
};
const InputSet kInputSets[] = {
    {"plain", UsualFiles, {"iiwgstrip", "all", "all", "A.IIW", "B.IIW"}},
    {"the first compressed", FirstCompressed, {"iiwgstrip", "all", "all", "A.IIW.gz", "B.IIW"}},
};

// A first input large enough to be split in pieces (two of 2 MiB make a
// large one): twelve copies of a sample of twelve months, 4.5 MB, each copy
// a year of its own so that every output has a name of its own. Its
// January and May of foF2 from each copy, in input order, then the second
// input's May; the second output replaces a file.
constexpr int kLargeCopies = 12;
const char kLargeReplaced[] = "A200005.00";

void LargeFirst(const ToolSandbox& box) {
  InputsAnd(box, kLargeReplaced);
  const std::string sample = ReadSourceFile("examples/JULIUSRUH.IIW");
  std::string large;
  for (int copy = 0; copy < kLargeCopies; ++copy) {
    const std::string year = "\r\n" + std::to_string(2000 + copy) + " ";
    std::string text = sample;
    for (std::size_t at = 0; (at = text.find("\r\n2023 ", at)) != std::string::npos;)
      text.replace(at, year.size(), year);
    large += text;
  }
  box.WriteFile("A.IIW", large);
  box.CopyFixture("examples/iondcat.srt", "iondcat.srt");
}

std::vector<std::string> LargeFirstOutputs() {
  std::vector<std::string> outputs;
  for (int copy = 0; copy < kLargeCopies; ++copy) {
    for (const char* month : {"01", "05"})
      outputs.push_back("A" + std::to_string(2000 + copy) + month + ".00");
  }
  outputs.emplace_back("B202305.00");
  return outputs;
}

const InputSet kLargeFirst = {"the first large, at -j 3",
                              LargeFirst,
                              {"iiwgstrip", "-j", "3", "--with-year", "0", "1,5", "A.IIW", "B.IIW"},
                              kLargeReplaced};

// Splits the inputs `prepare` makes in a fresh sandbox, in a child process,
// on `base` with `fault`. The files of the outcome leave out the inputs.
Outcome Split(FileSystem& (*base)(), const Fault& fault,
              const std::function<void(const ToolSandbox&)>& prepare = UsualFiles,
              std::vector<const char*> argv = {"iiwgstrip", "all", "all", "A.IIW", "B.IIW"},
              const std::string& replaced = kReplaced) {
  ToolSandbox box;
  prepare(box);
  std::vector<std::string> inputs = box.Files();
  std::string report = box.Dir() + ".report";
  std::string err = box.Dir() + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.Dir().c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child has one thread
    setenv("TMPDIR", box.TempDir().c_str(), 1);
    FaultFileSystem files(base());
    if (fault.call != IoCall::kNone && fault.persists) {
      files.FailFromNth(fault.call, fault.nth, fault.error, fault.path);
    } else if (fault.call != IoCall::kNone) {
      files.FailNth(fault.call, fault.nth, fault.error, fault.path);
    }
    if (fault.action) files.BeforeNth(fault.before, fault.beforeNth, [&] { fault.action(box); });
    UseFileSystem(&files);
    int status = 1;
    try {
      auto argc = static_cast<int>(argv.size());
      status = std::string_view(argv[0]) == "iiwg" ? RunInspect(argc, argv.data())
                                                   : RunCommandLine(argc, argv.data());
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
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end() || name == replaced) {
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

// A split of the two inputs that `prepare` makes, by `argv`, into `outputs`,
// in order, each named by its input's letter first, the one named
// `replaced` replacing a file: every call failed once is reported and
// leaves nothing broken.
void ExpectEveryCallFailedOnceToBeReported(FileSystem& (*base)(),
                                           const std::function<void(const ToolSandbox&)>& prepare,
                                           const std::vector<const char*>& argv,
                                           const std::vector<std::string>& outputs,
                                           const std::string& replaced) {
  const Outcome clean = Split(base, Fault(), prepare, argv, replaced);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err, std::string("Stripping characteristics from ") + argv[argv.size() - 2] +
                           "\nStripping characteristics from " + argv.back() + "\n");
  ASSERT_EQ(clean.files.size(), outputs.size());
  int runs = 0;
  for (int kind = 1; kind < kIoCallKinds; ++kind) {
    auto call = static_cast<IoCall>(kind);
    for (int nth = 1; nth <= clean.counts[kind]; ++nth) {
      SCOPED_TRACE(testing::Message() << IoCallName(call) << " #" << nth);
      Fault fault;
      fault.call = call;
      fault.nth = nth;
      Outcome run = Split(base, fault, prepare, argv, replaced);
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
        EXPECT_TRUE(bytes == found->second || (name == replaced && bytes == kOld))
            << "neither the old file nor the complete new one";
      }
      if (run.status == 0) {
        // Absorbed: a file opened ahead in a directory that could not be
        // (the output opens its own), an input that a worker failed to open
        // ahead of its turn (opened again in its turn), a read of a piece
        // tried from a guess and dropped (its blocks are read again), or a
        // call on a file only read or thrown away.
        bool temporary = run.failedPath.rfind(".tmp", 0) == 0;
        bool inDirectory = run.failedPath.empty() || run.failedPath.back() == '/';
        bool input = run.failedPath == argv[argv.size() - 2] || run.failedPath == argv.back();
        bool absorbable = (call == IoCall::kOpen && inDirectory) ||
                          ((call == IoCall::kOpen || call == IoCall::kStat) && input) ||
                          (call == IoCall::kReadAt && input) ||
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
      for (const std::string& output : outputs) {
        auto found = run.files.find(output);
        if (found != run.files.end() && !(output == replaced && found->second == kOld)) {
          present.push_back(output);
        }
      }
      std::vector<std::string> expectedOrder = outputs;
      if (inputFailed) {
        // The failed input's outputs, after the other's.
        char failedInput = failure[failure.find("file ") + 5];
        std::stable_partition(expectedOrder.begin(), expectedOrder.end(),
                              [&](const std::string& output) { return output[0] != failedInput; });
        auto others = std::count_if(outputs.begin(), outputs.end(), [&](const std::string& output) {
          return output[0] != failedInput;
        });
        EXPECT_GE(present.size(), static_cast<std::size_t>(others))
            << testing::PrintToString(present);
        std::stable_partition(present.begin(), present.end(),
                              [&](const std::string& output) { return output[0] != failedInput; });
      }
      EXPECT_TRUE(std::equal(present.begin(), present.end(), expectedOrder.begin()))
          << testing::PrintToString(present);
    }
  }
  EXPECT_GT(runs, 20);
}

// A compressed input's reads are those of its decompression.
TEST_P(FaultInjectionTest, EveryCallOfASplitFailedOnceIsReportedAndLeavesNothingBroken) {
  for (const InputSet& inputs : kInputSets) {
    SCOPED_TRACE(inputs.what);
    ExpectEveryCallFailedOnceToBeReported(GetParam().get, inputs.prepare, inputs.argv, kOutputs,
                                          kReplaced);
    // Every kind of call a split makes was failed at least once.
    const Outcome clean = Split(GetParam().get, Fault(), inputs.prepare, inputs.argv);
    for (IoCall call : {IoCall::kOpen, IoCall::kRead, IoCall::kWrite, IoCall::kSeek, IoCall::kStat,
                        IoCall::kChmod, IoCall::kRename, IoCall::kClose}) {
      EXPECT_GT(clean.counts[static_cast<int>(call)], 0) << IoCallName(call);
    }
  }
}

// The same where the first input is split in pieces on three workers,
// which read it from offsets of their own: every call, a read of a piece
// too, failed once is reported as such, and the run goes on with the next
// input.
TEST_P(FaultInjectionTest, EveryCallOfASplitInPiecesFailedOnceIsReportedAndLeavesNothingBroken) {
  ExpectEveryCallFailedOnceToBeReported(GetParam().get, kLargeFirst.prepare, kLargeFirst.argv,
                                        LargeFirstOutputs(), kLargeFirst.replaced);
  const Outcome clean =
      Split(GetParam().get, Fault(), kLargeFirst.prepare, kLargeFirst.argv, kLargeFirst.replaced);
  EXPECT_GT(clean.counts[static_cast<int>(IoCall::kReadAt)], 0) << "not split in pieces";
}

// The same with directories to make: those of the first input's outputs
// are there, those of the second's are made in their turn.
TEST_P(FaultInjectionTest, EveryCallOfASplitThatMakesDirectoriesFailedOnceIsReported) {
  const std::vector<std::string> outputs = {"A/ST001/05.00", "A/ST001/05.03", "A/ST001/05.16",
                                            "B/ST001/05.00", "B/ST001/05.03", "B/ST001/05.16"};
  auto prepare = [](const ToolSandbox& box) { InputsAnd(box, "A/ST001/05.03"); };
  const std::vector<const char*> argv = {
      "iiwgstrip", "--names", "{base}/{station}/{month}.{code}", "all", "all", "A.IIW", "B.IIW"};
  ExpectEveryCallFailedOnceToBeReported(GetParam().get, prepare, argv, outputs, "A/ST001/05.03");
  // One worker makes each directory once; files written ahead of theirs
  // each make sure of it.
  std::vector<const char*> oneWorker = argv;
  oneWorker.insert(oneWorker.begin() + 1, {"-j", "1"});
  const Outcome clean = Split(GetParam().get, Fault(), prepare, oneWorker, "A/ST001/05.03");
  EXPECT_EQ(clean.counts[static_cast<int>(IoCall::kMkdir)], 2);
}

// Room, memory or descriptors run out once, in any call: in a file written
// ahead on a worker, or in the input whose turn it is, its open, its
// reads, the naming of its outputs; so too in a piece of a large input. The
// run drops what it holds ahead, goes on with one worker and does the step
// again: the clean result.
TEST_P(FaultInjectionTest, RunningOutOnceIsTriedAgainAndGivesTheCleanResult) {
  struct Row {
    IoCall call;
    int error;
  } rows[] = {
      {IoCall::kWrite, ENOSPC},  {IoCall::kWrite, EDQUOT}, {IoCall::kOpen, EMFILE},
      {IoCall::kOpen, ENFILE},   {IoCall::kOpen, ENOSPC},  {IoCall::kLink, ENOSPC},
      {IoCall::kRename, ENOSPC}, {IoCall::kRead, ENOMEM},  {IoCall::kReadAt, ENOMEM},
      {IoCall::kClose, EDQUOT},
  };
  for (const InputSet& inputs : {kInputSets[0], kLargeFirst}) {
    SCOPED_TRACE(inputs.what);
    const Outcome clean =
        Split(GetParam().get, Fault(), inputs.prepare, inputs.argv, inputs.replaced);
    ASSERT_EQ(clean.status, 0) << clean.err;
    int failed = 0;
    for (const Row& row : rows) {
      for (int nth = 1; nth <= clean.counts[static_cast<int>(row.call)]; ++nth) {
        SCOPED_TRACE(testing::Message()
                     << IoCallName(row.call) << " #" << nth << ": errno " << row.error);
        Fault fault;
        fault.call = row.call;
        fault.nth = nth;
        fault.error = row.error;
        Outcome run = Split(GetParam().get, fault, inputs.prepare, inputs.argv, inputs.replaced);
        failed += run.failed ? 1 : 0;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, clean.err);
        EXPECT_EQ(run.files, clean.files);
      }
    }
    EXPECT_GT(failed, 40);
  }
}

// Where it stays short, the second failure is reported as the run with one
// worker would report it: too many open files at an input ends the run
// there, whatever -j; room that stays short ends it at the output.
TEST_P(FaultInjectionTest, RunningOutAgainIsReportedAsOneWorkerWould) {
  struct Row {
    Fault fault;
    std::string report;
    std::vector<std::string> outputs;  // those of A.IIW, or none
  };
  Fault inputB;
  inputB.call = IoCall::kOpen;
  inputB.nth = 1;
  inputB.error = EMFILE;
  inputB.path = "B.IIW";
  inputB.persists = true;
  Fault inputA = inputB;
  inputA.path = "A.IIW";
  Fault room;
  room.call = IoCall::kWrite;
  room.nth = 1;
  room.error = ENOSPC;
  room.persists = true;
  const std::vector<std::string> ofA = {"A05.00", "A05.03", "A05.16"};
  const Row rows[] = {
      {inputB, "Cannot open input file B.IIW: Too many open files", ofA},
      {inputA, "Cannot open input file A.IIW: Too many open files", {}},
  };
  for (const char* jobs : {"1", "4", ""}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.report << ", -j " << jobs);
      std::vector<const char*> argv = {"iiwgstrip", "-j", jobs, "all", "all", "A.IIW", "B.IIW"};
      if (*jobs == '\0') argv.erase(argv.begin() + 1, argv.begin() + 3);
      Outcome run = Split(GetParam().get, row.fault, UsualFiles, argv);
      EXPECT_EQ(run.status, 1);
      std::string progress = "Stripping characteristics from A.IIW\n";
      if (!row.outputs.empty()) progress += "Stripping characteristics from B.IIW\n";
      EXPECT_EQ(run.err, progress + row.report + "\n");
      std::vector<std::string> names;
      for (const auto& [name, bytes] : run.files) {
        if (name != kReplaced || bytes != kOld) names.push_back(name);
      }
      EXPECT_EQ(names, row.outputs);
    }
    SCOPED_TRACE(testing::Message() << "no room, -j " << jobs);
    std::vector<const char*> argv = {"iiwgstrip", "-j", jobs, "all", "all", "A.IIW", "B.IIW"};
    if (*jobs == '\0') argv.erase(argv.begin() + 1, argv.begin() + 3);
    Outcome run = Split(GetParam().get, room, UsualFiles, argv);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "Stripping characteristics from A.IIW");
    EXPECT_EQ(lines[1].rfind("Cannot ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(": No space left on device"), std::string::npos) << lines[1];
    EXPECT_EQ(run.files.size(), 1u);  // the file it would have replaced, untouched
    EXPECT_EQ(run.files[kReplaced], kOld);
  }
}

// An input rewritten while it is read gives outputs that match neither
// version: it is reported, and the run goes on with the next input. One
// replaced under its name is still read as it was, and is no fault. A
// compressed input is watched as the compressed file.
TEST_P(FaultInjectionTest, AnInputChangedWhileReadIsReported) {
  // The block read twice names its files twice.
  const std::string readTwice =
      "Output file A05.00 replaces the one written earlier in this run.\n"
      "Output file A05.03 replaces the one written earlier in this run.\n"
      "Output file A05.16 replaces the one written earlier in this run.\n";
  struct Row {
    const char* what;
    const InputSet& inputs;
    std::function<void(const ToolSandbox&)> change;
    std::string report;
    std::string lastWord;
  } rows[] = {
      {"appended", kInputSets[0],
       [](const ToolSandbox& box) {
         std::ofstream(box.Path("A.IIW"), std::ios::app) << ReadSourceFile(kFixture);
       },
       readTwice + "Cannot read input file A.IIW: file changed while being read\n", LastWord(3)},
      {"replaced by rename", kInputSets[0],
       [](const ToolSandbox& box) {
         box.WriteFile("new", "not IIWG at all\r\n");
         std::rename(box.Path("new").c_str(), box.Path("A.IIW").c_str());
       },
       "", ""},
      {"compressed, a member appended", kInputSets[1],
       [](const ToolSandbox& box) {
         std::ofstream(box.Path("A.IIW.gz"), std::ios::app) << Gzip(ReadSourceFile(kFixture));
       },
       readTwice + "Cannot read input file A.IIW.gz: file changed while being read\n", LastWord(3)},
      {"compressed, replaced by rename", kInputSets[1],
       [](const ToolSandbox& box) {
         box.WriteFile("new", "not IIWG at all\r\n");
         std::rename(box.Path("new").c_str(), box.Path("A.IIW.gz").c_str());
       },
       "", ""},
  };
  const Outcome clean = Split(GetParam().get, Fault());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fault fault;
    // Just before the read that would find the end of the input.
    fault.before = IoCall::kRead;
    fault.beforeNth = 2;
    fault.action = row.change;
    // One thread: the read counted is the first input's, not another's
    // read ahead.
    std::vector<const char*> argv = row.inputs.argv;
    argv.insert(argv.begin() + 1, {"-j", "1"});
    Outcome run = Split(GetParam().get, fault, row.inputs.prepare, argv);
    EXPECT_EQ(run.status, row.report.empty() ? 0 : 1);
    EXPECT_EQ(run.err, std::string("Stripping characteristics from ") + row.inputs.argv[3] + "\n" +
                           row.report + "Stripping characteristics from B.IIW\n" + row.lastWord);
    Files outputs = run.files;
    outputs.erase("new");
    EXPECT_EQ(outputs.size(), clean.files.size());
  }
}

// A large input changed while its pieces are read, before the first read
// of a piece, half-way or before the last: reported as one worker reports
// it, once all its blocks are split. The change touches only its time, so
// that every version gives the same files.
TEST_P(FaultInjectionTest, AnInputChangedBetweenItsPiecesIsReportedAsOneWorkerReportsIt) {
  auto touch = [](const ToolSandbox& box) {
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, box.Path("A.IIW").c_str(), past, 0), 0);
  };
  std::vector<const char*> oneWorker = kLargeFirst.argv;
  oneWorker[2] = "1";
  Fault early;
  early.before = IoCall::kRead;
  early.beforeNth = 2;
  early.action = touch;
  const Outcome reference =
      Split(GetParam().get, early, kLargeFirst.prepare, oneWorker, kLargeFirst.replaced);
  EXPECT_EQ(reference.status, 1);
  EXPECT_NE(reference.err.find("Cannot read input file A.IIW: file changed while being read\n"),
            std::string::npos)
      << reference.err;
  const Outcome clean =
      Split(GetParam().get, Fault(), kLargeFirst.prepare, kLargeFirst.argv, kLargeFirst.replaced);
  const int reads = clean.counts[static_cast<int>(IoCall::kReadAt)];
  ASSERT_GT(reads, 2) << "not split in pieces";
  for (int nth : {1, reads / 2, reads}) {
    SCOPED_TRACE(testing::Message() << "before pread #" << nth);
    Fault fault;
    fault.before = IoCall::kReadAt;
    fault.beforeNth = nth;
    fault.action = touch;
    Outcome run =
        Split(GetParam().get, fault, kLargeFirst.prepare, kLargeFirst.argv, kLargeFirst.replaced);
    EXPECT_EQ(run.status, reference.status);
    EXPECT_EQ(run.err, reference.err);
    EXPECT_EQ(run.files, reference.files);
  }
}

// A station file that exists but cannot be opened is an error, not a
// station not listed: only a missing file is searched as empty.
// Too many files open once is the run's own doing: it tries again, holding
// nothing ahead, and succeeds.
TEST_P(FaultInjectionTest, AStationFileThatCannotBeOpenedEndsTheRunBeforeTheBlocksFiles) {
  struct Row {
    int error;
    std::string report;  // none: tried again with success
  } rows[] = {
      {EACCES, "Cannot read station file iondcat.srt: Permission denied\n"},
      {EMFILE, ""},
  };
  auto prepare = [](const ToolSandbox& box) {
    box.CopyFixture("examples/JULIUSRUH.IIW", "JULIUSRUH.IIW");
    box.CopyFixture("examples/iondcat.srt", "iondcat.srt");
  };
  const std::vector<const char*> argv = {"iiwgstrip", "0", "all", "JULIUSRUH.IIW"};
  const Outcome clean = Split(GetParam().get, Fault(), prepare, argv);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.files.size(), 12u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    Fault fault;
    fault.call = IoCall::kOpen;
    fault.nth = 1;
    fault.error = row.error;
    fault.path = "iondcat.srt";
    Outcome run = Split(GetParam().get, fault, prepare, argv);
    if (row.report.empty()) {
      EXPECT_TRUE(run.failed);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, clean.err);
      EXPECT_EQ(run.files, clean.files);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Stripping characteristics from JULIUSRUH.IIW\n" + row.report);
    // June is the first block with unknown coordinates: the months before
    // it stay.
    std::vector<std::string> names;
    for (const auto& entry : run.files)
      names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"JULIUSR01.00", "JULIUSR02.00", "JULIUSR03.00",
                                               "JULIUSR04.00", "JULIUSR05.00"}));
  }
}

// A read that fails inside a block is what is reported, not the block cut
// short by it; the blocks read before stay, and the next input is split.
TEST_P(FaultInjectionTest, AReadThatFailsInsideABlockIsReportedAsSuch) {
  Fault fault;
  fault.call = IoCall::kRead;
  fault.nth = 2;  // the input is read 64 KiB at a time: the first ends inside March
  fault.path = "JULIUSRUH.IIW";
  Outcome run = Split(GetParam().get, fault,
                      [](const ToolSandbox& box) {
                        box.CopyFixture("examples/JULIUSRUH.IIW", "JULIUSRUH.IIW");
                        box.CopyFixture(kFixture, "B.IIW");
                      },
                      {"iiwgstrip", "0", "all", "JULIUSRUH.IIW", "B.IIW"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Stripping characteristics from JULIUSRUH.IIW\n"
            "Cannot read input file JULIUSRUH.IIW: Input/output error\n"
            "Stripping characteristics from B.IIW\n");
  std::vector<std::string> names;
  for (const auto& entry : run.files)
    names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"B05.00", "JULIUSR01.00", "JULIUSR02.00"}));
}

// Two inputs of a station each for iiwg netcdf, the second's file replacing
// an older one.
void NetcdfInputs(const ToolSandbox& box) {
  std::string text = ReadSourceFile(kFixture);
  box.WriteFile("A.IIW", text);
  box.WriteFile("B.IIW", text.replace(text.find("ST001"), 5, "ST002"));
  box.WriteFile("ST002.nc", kOld);
  chmod(box.Path("ST002.nc").c_str(), 0640);
}

// What the netCDF library writes goes past the file system in use; the
// reading, the temporary file of the values read, the permissions taken
// and the renaming of each file do not. Whatever of these fails, the run
// reports it once, and each station's file is whole or not there.
TEST_P(FaultInjectionTest, EveryCallOfANetcdfRunFailedOnceIsReportedAndLeavesNoPartialFile) {
  if (!IIWG_NETCDF) GTEST_SKIP() << "built without netCDF";
  const std::vector<const char*> argv = {"iiwg", "netcdf", "A.IIW", "B.IIW"};
  const char kOutputOf[2][9] = {"ST001.nc", "ST002.nc"};  // of A, of B
  const Outcome clean = Split(GetParam().get, Fault(), NetcdfInputs, argv, kOutputOf[1]);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err, "");
  ASSERT_EQ(clean.files.size(), 2u);
  for (IoCall call : {IoCall::kOpen, IoCall::kRead, IoCall::kWrite, IoCall::kStat, IoCall::kChmod,
                      IoCall::kRename})
    EXPECT_GT(clean.counts[static_cast<int>(call)], 0) << IoCallName(call);
  for (int kind = 1; kind < kIoCallKinds; ++kind) {
    auto call = static_cast<IoCall>(kind);
    for (int nth = 1; nth <= clean.counts[kind]; ++nth) {
      SCOPED_TRACE(testing::Message() << IoCallName(call) << " #" << nth);
      Fault fault;
      fault.call = call;
      fault.nth = nth;
      Outcome run = Split(GetParam().get, fault, NetcdfInputs, argv, kOutputOf[1]);
      SCOPED_TRACE("failed on " + run.failedPath);
      ASSERT_TRUE(run.failed);
      for (const auto& [name, bytes] : run.files) {
        SCOPED_TRACE(name);
        auto found = clean.files.find(name);
        ASSERT_NE(found, clean.files.end()) << "left behind";
        EXPECT_TRUE(bytes == found->second || (name == kOutputOf[1] && bytes == kOld))
            << "neither the old file nor the complete new one";
      }
      if (run.status == 0) {
        // Absorbed: the first, quick reading of an input, which only says
        // when its station's file may be written, or the closing of a file
        // read whole.
        bool input = run.failedPath == "A.IIW" || run.failedPath == "B.IIW";
        EXPECT_TRUE(input || call == IoCall::kClose) << "a failure went unreported";
        EXPECT_EQ(run.err, clean.err);
        EXPECT_EQ(run.files, clean.files);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      std::vector<std::string> lines = Lines(run.err);
      ASSERT_EQ(lines.size(), 1u) << run.err;
      EXPECT_EQ(lines[0].rfind("Cannot ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(": Input/output error"), std::string::npos) << lines[0];
      // An input that cannot be read leaves out its station; the other's
      // file is made.
      for (int input = 0; input < 2; ++input) {
        if (lines[0].find(argv[2 + input]) == std::string::npos) continue;
        EXPECT_EQ(run.files.count(kOutputOf[1 - input]), 1u) << "the other input's file";
      }
    }
  }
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
