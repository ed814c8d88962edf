// SPDX-License-Identifier: MIT
// Faults the system inflicts on a run of the real tool: full disks, names that
// cannot be taken, missing or full temporary directories, unreadable inputs
// and a kill in mid-run. Whatever happens, every file under an output name is
// complete, nothing temporary stays behind and the status tells the truth.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fuse_mount.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // relative name -> bytes

// Two blocks of foF2 and M3000F2: January with one day and no values (outputs
// of 267 bytes, nothing for the temporary files), then February with one value
// a day (temporary files of 470 bytes, outputs of 668). Between those sizes a
// file size limit lets January through and stops the first February output.
constexpr char kSmall[] =
    "JULIUSRUH                     JR055   0 54.6 13.4    Manual    Edited                        "
    "DPS-4D\r\n"
    "2023   1   1   2   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0 "
    "  0   0   0   0   0   0   0\r\n"
    "\r\n"
    "      foF2   M3000F2\r\n"
    "   0.1 MHz  0.01 MHz\r\n"
    "0003\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "JULIUSRUH                     JR055   0 54.6 13.4    Manual    Edited                        "
    "DPS-4D\r\n"
    "2023   2  31   2  31   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1 "
    "  1   1   1   1   1   1   1\r\n"
    "   1   1   1   1   1   1\r\n"
    "      foF2   M3000F2\r\n"
    "   0.1 MHz  0.01 MHz\r\n"
    "0003\r\n"
    "     0     0     0     0     0     0     0     0     0     0     0     0     0     0     0    "
    " 0"
    "     0     0     0     0\r\n"
    "     0     0     0     0     0     0     0     0     0     0     0\r\n"
    "034  035  036 F037  037  033  036      F036  035  034  036  037UF037UF036  035  038  038  038 "
    " "
    "037  036  035  038 F038  \r\n"
    "037  034  035  034  035      S036  \r\n"
    "036  \r\n029  \r\n037  \r\n035  \r\n038  \r\n034  \r\n"
    "274  263  255  272  271  273  264  261  270  264  267  274  273  257  260  272  260U 261  269 "
    " "
    "258  266  263  270  265  \r\n"
    "258  273  262  275  265  266  267  \r\n"
    "266  \r\n031  \r\n272  \r\n262  \r\n273  \r\n258  \r\n";

// Above January's outputs and February's temporary files, below February's
// outputs.
constexpr long kSmallOutputLimit = 570;
// Above January's outputs, below February's temporary files.
constexpr long kSmallTemporaryLimit = 400;

const char kSample[] = "examples/JULIUSRUH.IIW";
const char kCatalogue[] = "examples/iondcat.srt";

// Every regular file of the sandbox with its bytes (TMPDIR included).
Files Contents(const ToolSandbox& box) {
  Files files;
  for (const std::string& name : box.Files())
    files[name] = box.ReadFile(name);
  return files;
}

Files WithoutInputs(Files files, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    files.erase(input);
  return files;
}

// The outputs of an undisturbed run of `bytes` as input `name`.
Files NormalOutputs(const std::string& name, const std::string& bytes) {
  ToolSandbox box;
  box.WriteFile(name, bytes);
  box.CopyFixture(kCatalogue, "iondcat.srt");
  ToolResult result = box.Run({"all", "all", name});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, Progress(name));
  return WithoutInputs(Contents(box), {name, "iondcat.srt"});
}

const Files& SmallOutputs() {
  static const Files outputs = NormalOutputs("SMALL.IIW", kSmall);
  return outputs;
}

const Files& SampleOutputs() {
  static const Files outputs = NormalOutputs("JULIUSRUH.IIW", ReadSourceFile(kSample));
  return outputs;
}

// `outputs` under names with another base in place of "SMALL".
Files Renamed(const Files& outputs, const std::string& base) {
  Files renamed;
  for (const auto& [name, bytes] : outputs)
    renamed[base + name.substr(5)] = bytes;
  return renamed;
}

Files Only(const Files& files, const std::vector<std::string>& names) {
  Files chosen;
  for (const std::string& name : names)
    chosen[name] = files.at(name);
  return chosen;
}

TEST(Faults, SmallFixtureSizesFitTheLimits) {
  const Files& outputs = SmallOutputs();
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_LT(outputs.at("SMALL01.00").size(), kSmallTemporaryLimit);
  EXPECT_LT(outputs.at("SMALL01.03").size(), kSmallTemporaryLimit);
  EXPECT_GT(outputs.at("SMALL02.00").size(), kSmallOutputLimit);
}

// A full disk while an output is written: the run stops there with status 1;
// files already written stay, and an existing file under the failed name is
// kept as it was, never cut short or mixed with new data.
TEST(Faults, OutputWriteFailureKeepsEarlierFilesAndTheOldFileItWouldReplace) {
  struct Row {
    const char* what;
    bool defaultSignal;
  } rows[] = {
      {"SIGXFSZ ignored by the caller", false},
      {"SIGXFSZ at its default, as under ulimit -f", true},
  };
  const std::string oldJanuary = "old January\r\n";
  const std::string oldFebruary = "old February\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ToolSandbox box;
    box.WriteFile("SMALL.IIW", kSmall);
    box.WriteFile("SMALL01.00", oldJanuary);
    box.WriteFile("SMALL02.00", oldFebruary);
    ToolOptions options;
    options.fileSizeLimit = kSmallOutputLimit;
    options.defaultFileSizeSignal = row.defaultSignal;
    ToolResult result = box.Run({"all", "all", "SMALL.IIW"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              Progress("SMALL.IIW") + "Cannot write output file SMALL02.00: File too large\n");
    Files expected = Only(SmallOutputs(), {"SMALL01.00", "SMALL01.03"});
    expected["SMALL02.00"] = oldFebruary;
    EXPECT_EQ(WithoutInputs(Contents(box), {"SMALL.IIW"}), expected);
  }
}

// Output names the system refuses. The hidden file the output was being
// written under goes too, and -v shows only the files named, whether one
// thread names them or, with the input after it split ahead, the naming
// thread names what a worker wrote.
TEST(Faults, OutputNameThatCannotBeTakenEndsTheRun) {
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-v", "-j", "1"}, {"-v", "-j", "2"}};
  for (const std::vector<std::string>& options : optionSets) {
    SCOPED_TRACE(testing::PrintToString(options));
    ToolSandbox box;
    box.WriteFile("SMALL.IIW", kSmall);
    box.WriteFile("LATER.IIW", kSmall);
    box.WriteFile("SMALL01.03/keep", "kept\n");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"all", "all", "SMALL.IIW", "LATER.IIW"});
    ToolResult result = box.Run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              Progress("SMALL.IIW") + "Cannot write output file SMALL01.03: Is a directory\n");
    Files expected = Only(SmallOutputs(), {"SMALL01.00"});
    std::string wrote;
    for (const auto& [name, bytes] : expected)
      wrote += "Wrote " + name + "\n";
    EXPECT_EQ(result.out, options.empty() ? "" : wrote);
    expected["SMALL01.03/keep"] = "kept\n";
    EXPECT_EQ(WithoutInputs(Contents(box), {"SMALL.IIW", "LATER.IIW"}), expected);
  }
}

// Output names up to the longest a directory takes are written, although the
// hidden name each is first written under would be longer; longer ones fail.
TEST(Faults, LongOutputNamesAreWrittenUpToTheLongestTheSystemTakes) {
  struct Row {
    std::size_t inputLength;  // a name without extension: the base name itself
    bool fits;
  } rows[] = {{252, true}, {253, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inputLength);
    ToolSandbox box;
    std::string input(row.inputLength, 'S');
    box.WriteFile(input, kSmall);
    ToolResult result = box.Run({"all", "all", input});
    std::string stem(row.inputLength - 2, 'S');
    if (row.fits) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, Progress(input));
      Files expected = Renamed(SmallOutputs(), stem);
      EXPECT_EQ((stem + "01.00").size(), 255u);
      EXPECT_EQ(WithoutInputs(Contents(box), {input}), expected);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, Progress(input) + "Cannot write output file " + stem +
                                "01.00: File name too long\n");
      EXPECT_EQ(WithoutInputs(Contents(box), {input}), Files());
    }
  }
}

// The first output replaces the input that is still being read; the rest of
// the input must still be read from the file as it was.
TEST(Faults, OutputReplacingItsOwnInputDoesNotCutTheInputShort) {
  ToolSandbox box;
  box.CopyFixture(kSample, "JULIUSR01.00");
  box.CopyFixture(kCatalogue, "iondcat.srt");
  ToolResult result = box.Run({"all", "all", "JULIUSR01.00"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Progress("JULIUSR01.00"));
  ASSERT_TRUE(SampleOutputs().count("JULIUSR01.00"));
  EXPECT_TRUE(WithoutInputs(Contents(box), {"iondcat.srt"}) == SampleOutputs());
}

// Temporary files that cannot be made or written end the run with status 1.
// Outputs completed before stay, and these may include complete files of
// the block that failed; no temporary file, no hidden output and no partial
// file is left.
TEST(Faults, TemporaryFileFailureEndsTheRun) {
  struct Row {
    const char* what;
    std::string input;
    std::string tmpdir;  // relative to the sandbox; empty: its own
    long fileSizeLimit;
    std::string reason;
    std::vector<std::string> outputsLeft;
  } rows[] = {
      {"TMPDIR missing", "SMALL.IIW", "missing", -1, "No such file or directory", {}},
      {"TMPDIR a plain file", "SMALL.IIW", "plain", -1, "Not a directory", {}},
      {"TMPDIR full after January",
       "SMALL.IIW",
       "",
       kSmallTemporaryLimit,
       "File too large",
       {"SMALL01.00", "SMALL01.03"}},
      // The temporary file is first written when its output is being written.
      {"TMPDIR full at once", "JULIUSRUH.IIW", "", 8192, "File too large", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ToolSandbox box;
    std::vector<std::string> inputs = {row.input, "iondcat.srt", "plain"};
    box.WriteFile(row.input, row.input == "SMALL.IIW" ? kSmall : ReadSourceFile(kSample));
    box.CopyFixture(kCatalogue, "iondcat.srt");
    box.WriteFile("plain", "not a directory\n");
    ToolOptions options;
    std::string tmpdir = row.tmpdir.empty() ? box.TempDir() : box.Path(row.tmpdir);
    options.tmpdir = tmpdir;
    options.fileSizeLimit = row.fileSizeLimit;
    ToolResult result = box.Run({"all", "all", row.input}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, Progress(row.input) + "Cannot use temporary file in " + tmpdir + ": " +
                              row.reason + "\n");
    EXPECT_EQ(WithoutInputs(Contents(box), inputs), Only(SmallOutputs(), row.outputsLeft));
  }
}

// An input that cannot be read is reported after its progress line and
// skipped; the inputs after it are still split, and the status says 1. An
// empty input is no fault.
TEST(Faults, UnreadableInputIsReportedAndTheNextOneProcessed) {
  struct Row {
    const char* what;
    std::function<void(const ToolSandbox&)> make;
    std::string report;
    int status;
  } rows[] = {
      {"a directory", [](const ToolSandbox& box) { fs::create_directory(box.Path("BAD.IIW")); },
       "Cannot open input file BAD.IIW: Is a directory\n", 1},
      {"missing", [](const ToolSandbox&) {},
       "Cannot open input file BAD.IIW: No such file or directory\n", 1},
      {"empty", [](const ToolSandbox& box) { box.WriteFile("BAD.IIW", ""); }, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ToolSandbox box;
    box.WriteFile("SMALL.IIW", kSmall);
    box.WriteFile("OTHER.IIW", kSmall);
    row.make(box);
    ToolResult result = box.Run({"all", "all", "SMALL.IIW", "BAD.IIW", "OTHER.IIW"});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err,
              Progress("SMALL.IIW") + Progress("BAD.IIW") + row.report + Progress("OTHER.IIW"));
    Files expected = SmallOutputs();
    expected.merge(Renamed(SmallOutputs(), "OTHER"));
    EXPECT_EQ(WithoutInputs(Contents(box), {"SMALL.IIW", "OTHER.IIW", "BAD.IIW"}), expected);
  }
}

// The lines of `err` that are neither a progress line nor the note of an
// output replacing one named earlier in the run.
std::vector<std::string> ErrorMessages(const std::string& err) {
  std::vector<std::string> errors;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    bool progress = line.rfind("Stripping characteristics from ", 0) == 0;
    bool replaces = line.rfind("Output file ", 0) == 0 &&
                    line.ends_with(" replaces the one written earlier in this run.");
    if (!progress && !replaces) errors.push_back(line);
  }
  return errors;
}

// Number of output names whose file is there and no longer the old one.
std::size_t NewOutputs(const ToolSandbox& box, const Files& reference, std::size_t oldSize) {
  std::size_t count = 0;
  for (const auto& entry : reference) {
    std::error_code error;
    std::uintmax_t size = fs::file_size(box.Path(entry.first), error);
    if (!error && size != oldSize) ++count;
  }
  return count;
}

// Whether `name` is ".OUTPUT.XXXXXX" for one of the names of `outputs`.
bool IsHiddenFileOf(const std::string& name, const Files& outputs) {
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  return name.size() > 1 + kSuffix && name[0] == '.' && name[name.size() - kSuffix] == '.' &&
         outputs.count(name.substr(1, name.size() - 1 - kSuffix)) != 0;
}

// Hidden files SIGKILL can leave: with unnamed files, the one being named;
// on the portable file system every file in flight has a hidden name, the
// one being written and those waiting for the committer's thread (8), or
// with workers those they hold (8) and the one being named.
#ifdef IIWGSTRIP_PORTABLE_IO
constexpr std::size_t kHiddenAfterKill = 1 + 8;
constexpr bool kPortable = true;
#else
constexpr std::size_t kHiddenAfterKill = 1;
constexpr bool kPortable = false;
#endif

// Whether `path` is a temporary file being made, which has a name for an
// instant on the portable file system: one for each thread at most.
bool IsTemporaryFile(const std::string& path) {
  return kPortable && path.rfind(".tmp/iiwgstrip.", 0) == 0;
}

// SIGKILL allows no cleaning up: at most the hidden files in flight may
// stay. Every file under an output name is complete, either the old one or
// the new; temporary files never had a name and cannot stay, but on the
// portable file system, one that a worker was making.
TEST(Faults, KilledRunLeavesOnlyCompleteOutputs) {
  const Files& reference = SampleOutputs();
  ASSERT_EQ(reference.size(), 72u);
  std::string sample = ReadSourceFile(kSample);
  std::string big;
  for (int i = 0; i < 40; ++i)
    big += sample;
  const std::string old = "old\r\n";
  struct Row {
    bool oldFiles;          // every output name holds an old file before the run
    std::size_t killAfter;  // new outputs seen
  } rows[] = {{false, 1}, {false, 40}, {true, 1}, {true, 72}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "old files " << row.oldFiles << ", kill after " << row.killAfter);
    ToolSandbox box;
    box.WriteFile("JULIUSRUH.IIW", big);
    box.CopyFixture(kCatalogue, "iondcat.srt");
    if (row.oldFiles) {
      for (const auto& entry : reference)
        box.WriteFile(entry.first, old);
    }
    RunningTool tool = box.Start({"all", "all", "JULIUSRUH.IIW"});
    std::size_t oldSize = row.oldFiles ? old.size() : 0;
    while (NewOutputs(box, reference, oldSize) < row.killAfter) {
      ASSERT_FALSE(tool.Finished()) << "ended before it could be killed";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tool.Kill(SIGKILL);
    ToolResult result = tool.Wait();
    ASSERT_EQ(result.status, 128 + SIGKILL) << result.err;
    std::vector<std::string> hidden;
    std::size_t temporary = 0;
    for (const auto& [name, bytes] :
         WithoutInputs(Contents(box), {"JULIUSRUH.IIW", "iondcat.srt"})) {
      SCOPED_TRACE(name);
      auto found = reference.find(name);
      if (found != reference.end()) {
        EXPECT_TRUE(bytes == found->second || (row.oldFiles && bytes == old))
            << "neither the old file nor the complete new one (" << bytes.size() << " bytes)";
      } else if (IsHiddenFileOf(name, reference)) {
        hidden.push_back(name);
      } else if (IsTemporaryFile(name)) {
        ++temporary;
      } else {
        ADD_FAILURE() << "unexpected file";
      }
    }
    EXPECT_LE(hidden.size(), kHiddenAfterKill) << testing::PrintToString(hidden);
    EXPECT_LE(temporary, 16u) << "more than one for each worker";
  }
}

// SIGINT, SIGTERM and SIGHUP remove every hidden name before the run ends
// as the signal would end it, with one worker or several (on the portable
// file system every output has a hidden name, elsewhere those that replace
// one): what stays is complete files under output names, old or new, and
// nothing else, and no message but the progress line.
TEST(Faults, InterruptedRunLeavesNoHiddenName) {
  const Files& reference = SampleOutputs();
  std::string sample = ReadSourceFile(kSample);
  std::string big;
  for (int i = 0; i < 40; ++i)
    big += sample;
  const std::string old = "old\r\n";
  struct Row {
    int signal;
    std::size_t killAfter;  // new outputs seen
  } rows[] = {{SIGINT, 1},   {SIGINT, 36}, {SIGINT, 72}, {SIGTERM, 1}, {SIGTERM, 36},
              {SIGTERM, 72}, {SIGHUP, 1},  {SIGHUP, 36}, {SIGHUP, 72}};
  for (const std::vector<std::string>& jobs :
       std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4"}, {}})
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "signal " << row.signal << ", after " << row.killAfter
                                      << ", " << testing::PrintToString(jobs));
      ToolSandbox box;
      box.WriteFile("JULIUSRUH.IIW", big);
      box.CopyFixture(kCatalogue, "iondcat.srt");
      // Old files everywhere: every output replaces one, through a hidden name.
      for (const auto& entry : reference)
        box.WriteFile(entry.first, old);
      std::vector<std::string> args = jobs;
      args.insert(args.end(), {"all", "all", "JULIUSRUH.IIW"});
      RunningTool tool = box.Start(args);
      while (NewOutputs(box, reference, old.size()) < row.killAfter) {
        ASSERT_FALSE(tool.Finished()) << "ended before it could be interrupted";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      tool.Kill(row.signal);
      ToolResult result = tool.Wait();
      ASSERT_EQ(result.status, 128 + row.signal) << result.err;
      EXPECT_EQ(ErrorMessages(result.err), std::vector<std::string>{});
      for (const auto& [name, bytes] :
           WithoutInputs(Contents(box), {"JULIUSRUH.IIW", "iondcat.srt"})) {
        SCOPED_TRACE(name);
        auto found = reference.find(name);
        ASSERT_NE(found, reference.end()) << "left behind";
        EXPECT_TRUE(bytes == found->second || bytes == old)
            << "neither the old file nor the complete new one (" << bytes.size() << " bytes)";
      }
    }
}

// On a file system without unnamed files every output has a hidden name
// until it is complete. Interrupted there at any moment, with one worker or
// several, a run leaves nothing but complete outputs and says nothing but
// its progress; killed, it leaves at most the nine hidden files of one
// worker. Where a signal comes decides what the run meets: each job count
// takes 12 SIGINTs at points spread over the run (a false report of a
// hidden name removed under the naming came in 11 runs of 20) and 4
// SIGKILLs.
TEST(Faults, OnAFileSystemWithoutUnnamedFilesASignalLeavesWhatOneWorkerWould) {
  const Files& reference = SampleOutputs();
  const std::string sample = ReadSourceFile(kSample);
  const std::vector<std::string> dirs = {"a", "b", "c", "d", "e", "f", "g", "h"};
  ToolSandbox box;
  fs::create_directories(box.Path("src"));
  fs::create_directories(box.Path("mnt"));
  FuseMount mount(box.Path("src"), box.Path("mnt"));
  if (!mount.Reason().empty()) GTEST_SKIP() << mount.Reason();
  box.CopyFixture(kCatalogue, "iondcat.srt");
  struct Row {
    int signal;
    std::size_t killAfter;  // outputs named
  };
  std::vector<Row> rows;
  for (int round = 0; round < 3; ++round)
    for (std::size_t after : {1, 40, 150, 300})
      rows.push_back({SIGINT, after + static_cast<std::size_t>(round) * 7});
  for (std::size_t after : {1, 60, 200, 400})
    rows.push_back({SIGKILL, after});
  int run = 0;
  for (const std::vector<std::string>& jobs :
       std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4"}, {}})
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "signal " << row.signal << " after " << row.killAfter
                                      << ", " << testing::PrintToString(jobs));
      // Each run in directories of its own, beside the inputs.
      std::string top = "run" + std::to_string(run++) + "/";
      std::vector<std::string> args = jobs;
      args.insert(args.end(), {"all", "all"});
      // `file` of `dir` in this run's directory below `where`.
      auto at = [&](const char* where, const std::string& dir, const std::string& file) {
        std::string path = where;
        path.append(top).append(dir).append(1, '/').append(file);
        return path;
      };
      for (const std::string& dir : dirs) {
        box.WriteFile(at("src/", dir, "JULIUSRUH.IIW"), sample);
        args.push_back(at("mnt/", dir, "JULIUSRUH.IIW"));
      }
      auto named = [&] {
        std::size_t count = 0;
        for (const std::string& dir : dirs) {
          for (const auto& entry : reference)
            count += fs::exists(box.Path(at("src/", dir, entry.first))) ? 1 : 0;
        }
        return count;
      };
      RunningTool tool = box.Start(args);
      while (named() < row.killAfter) {
        ASSERT_FALSE(tool.Finished()) << "ended before the signal";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      tool.Kill(row.signal);
      ToolResult result = tool.Wait();
      ASSERT_EQ(result.status, 128 + row.signal) << result.err;
      if (row.signal != SIGKILL) {
        EXPECT_EQ(ErrorMessages(result.err), std::vector<std::string>{});
      }
      // A file removed while open stays as ".fuse_hiddenN" until the FUSE
      // daemon hears of its last close, just after the process ended.
      auto closing = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(box.Path("src/" + top))) {
          if (entry.path().filename().string().rfind(".fuse_hidden", 0) == 0) return true;
        }
        return false;
      };
      for (int wait = 0; wait < 5000 && closing(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::size_t hidden = 0;
      for (const auto& entry : fs::recursive_directory_iterator(box.Path("src/" + top))) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(entry.path().string());
        if (name == "JULIUSRUH.IIW") continue;
        auto found = reference.find(name);
        if (found != reference.end()) {
          std::ifstream in(entry.path(), std::ios::binary);
          std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          EXPECT_TRUE(bytes == found->second) << "incomplete (" << bytes.size() << " bytes)";
        } else if (IsHiddenFileOf(name, reference)) {
          ++hidden;
        } else {
          ADD_FAILURE() << "unexpected file";
        }
      }
      EXPECT_LE(hidden, row.signal == SIGKILL ? 1u + 8u : 0u);
    }
}

// An output whose path is 4,090 bytes long, as long as the system takes
// but for a few, is made by a first run and replaced by a second: its hidden
// name is longer, but only a name's own length counts.
TEST(Faults, AnOutputWhosePathIsAsLongAsTheSystemTakesIsReplaced) {
  for (const std::vector<std::string>& jobs :
       std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "4"}, {}}) {
    SCOPED_TRACE(testing::PrintToString(jobs));
    ToolSandbox box;
    box.WriteFile("SMALL.IIW", kSmall);
    box.WriteFile("OTHER.IIW", kSmall);
    // Directories of 200 below the sandbox until "DIR/SMALL01.00" is 4,090
    // bytes long, as the tool is given it.
    std::string dir = box.Path("o");
    fs::create_directory(dir);
    const std::size_t length = 4090 - std::string("/SMALL01.00").size();
    while (dir.size() < length) {
      dir += "/" + std::string(std::min<std::size_t>(200, length - dir.size() - 1), 'd');
      fs::create_directory(dir);
    }
    ASSERT_EQ((dir + "/SMALL01.00").size(), 4090u);
    const std::string relative = dir.substr(box.Dir().size() + 1);
    std::vector<std::string> args = jobs;
    args.insert(args.end(), {"-o", dir, "all", "all", "SMALL.IIW", "OTHER.IIW"});
    Files expected = SmallOutputs();
    Files other = Renamed(SmallOutputs(), "OTHER");
    expected.insert(other.begin(), other.end());
    for (const char* pass : {"made", "replaced"}) {
      SCOPED_TRACE(pass);
      ToolResult result = box.Run(args);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, Progress("SMALL.IIW") + Progress("OTHER.IIW"));
      Files outputs;
      for (const auto& [name, bytes] : Contents(box)) {
        if (name.rfind(relative + "/", 0) == 0) outputs[name.substr(relative.size() + 1)] = bytes;
      }
      EXPECT_EQ(outputs, expected);
    }
  }
}

// The sample, then 11 copies of it with January's blocks made March's: 4.5 MB
// to read after the one file of foF2 in January.
std::string JanuaryThenNone() {
  const std::string sample = ReadSourceFile(kSample);
  std::string march = sample;
  for (std::size_t at = 0; (at = march.find("\r\n2023   1  31", at)) != std::string::npos;)
    march.replace(at + 9, 1, "3");
  std::string text = sample;
  for (int copy = 1; copy < 12; ++copy)
    text += march;
  return text;
}

// The progress line comes before the input is opened: a FIFO waits for its
// writer in the open, and the line tells what the run waits for. So too when
// the FIFO comes after a regular input that workers read ahead, or whose
// few files one worker has handed over, or whose one file, of its first
// block, the committer named long before the input's end, so that it waits
// idle for the line. The files are those of the FIFO's bytes as a file.
TEST(Faults, ProgressLineComesBeforeTheOpenOfAFifo) {
  struct Row {
    std::vector<std::string> selection;
    std::vector<std::pair<std::string, std::string>> before;  // inputs before the FIFO
  };
  const Row rows[] = {
      {{"all", "all"}, {}},
      {{"all", "all"}, {{"FIRST.IIW", kSmall}}},
      {{"0", "1"}, {{"FIRST.IIW", JanuaryThenNone()}}},
  };
  for (const char* jobs : {"1", "4"})
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.before.size() << " inputs before the FIFO, "
                                      << testing::PrintToString(row.selection) << ", -j " << jobs);
      std::vector<std::string> args = {"-j", jobs};
      args.insert(args.end(), row.selection.begin(), row.selection.end());
      std::string progress;
      auto prepare = [&](const ToolSandbox& box) {
        for (const auto& [input, bytes] : row.before)
          box.WriteFile(input, bytes);
      };
      for (const auto& [input, bytes] : row.before) {
        args.push_back(input);
        progress += Progress(input);
      }
      args.emplace_back("SMALL.IIW");
      progress += Progress("SMALL.IIW");
      ToolSandbox reference;
      prepare(reference);
      reference.WriteFile("SMALL.IIW", kSmall);
      ASSERT_EQ(reference.Run(args).err, progress);
      ToolSandbox box;
      prepare(box);
      ASSERT_EQ(mkfifo(box.Path("SMALL.IIW").c_str(), 0600), 0);
      RunningTool tool = box.Start(args);
      // A bound only so that a failure does not hang the suite.
      for (int wait = 0; wait < 10000 && tool.ErrSoFar().size() < progress.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(tool.ErrSoFar(), progress);
      {
        std::ofstream writer(box.Path("SMALL.IIW"), std::ios::binary);
        writer << kSmall;
      }
      ToolResult result = tool.Wait();
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, progress);
      EXPECT_EQ(WithoutInputs(Contents(box), {"SMALL.IIW"}),
                WithoutInputs(Contents(reference), {"SMALL.IIW"}));
    }
}

// Killed while workers split several inputs at once, or the pieces of a
// large one (of 6 MB, in three pieces): every file under an output name is
// complete, at most the hidden files of a one-worker run stay, and nothing
// in TMPDIR but, on the portable file system, a temporary file that a
// worker was making.
TEST(Faults, KilledParallelRunLeavesOnlyCompleteOutputs) {
  const Files& reference = SampleOutputs();
  std::string sample = ReadSourceFile(kSample);
  struct Row {
    std::vector<std::string> dirs;  // each with an input of `copies` samples
    int copies;
    std::size_t killAfter;  // outputs named
  } rows[] = {
      {{"a", "b", "c", "d", "e", "f"}, 10, 1},
      {{"a", "b", "c", "d", "e", "f"}, 10, 100},
      {{"a"}, 16, 1},
      // The first copy's outputs are all there, the other pieces run on.
      {{"a"}, 16, 72},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.dirs.size() << " inputs of " << row.copies
                                    << " samples, kill after " << row.killAfter);
    const std::vector<std::string>& dirs = row.dirs;
    std::string big;
    for (int i = 0; i < row.copies; ++i)
      big += sample;
    ToolSandbox box;
    box.CopyFixture(kCatalogue, "iondcat.srt");
    std::vector<std::string> args = {"-j", "6", "all", "all"};
    std::vector<std::string> inputs = {"iondcat.srt"};
    for (const std::string& dir : dirs) {
      box.WriteFile(dir + "/JULIUSRUH.IIW", big);
      args.push_back(dir + "/JULIUSRUH.IIW");
      inputs.push_back(dir + "/JULIUSRUH.IIW");
    }
    RunningTool tool = box.Start(args);
    auto named = [&] {
      std::size_t count = 0;
      for (const std::string& dir : dirs) {
        for (const auto& entry : reference)
          count += fs::exists(box.Path(dir + "/" + entry.first)) ? 1 : 0;
      }
      return count;
    };
    while (named() < row.killAfter) {
      ASSERT_FALSE(tool.Finished()) << "ended before it could be killed";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tool.Kill(SIGKILL);
    ToolResult result = tool.Wait();
    ASSERT_EQ(result.status, 128 + SIGKILL) << result.err;
    std::size_t hidden = 0;
    std::size_t temporary = 0;
    for (const auto& [path, bytes] : WithoutInputs(Contents(box), inputs)) {
      SCOPED_TRACE(path);
      std::string name = fs::path(path).filename().string();
      auto found = reference.find(name);
      if (found != reference.end()) {
        EXPECT_TRUE(bytes == found->second) << "incomplete (" << bytes.size() << " bytes)";
      } else if (IsHiddenFileOf(name, reference)) {
        ++hidden;
      } else if (IsTemporaryFile(path)) {
        ++temporary;
      } else {
        ADD_FAILURE() << "unexpected file";
      }
    }
    EXPECT_LE(hidden, kHiddenAfterKill);
    EXPECT_LE(temporary, 6u) << "more than one for each worker";
  }
}

// A replaced output keeps the old file's permission bits; one its owner may
// not write is not replaced, even by root, and the run stops there.
TEST(Faults, ReplacedOutputsKeepTheirProtection) {
  struct Row {
    mode_t january00;
    mode_t january03;
    std::string report;
    std::vector<std::string> replaced;
  } rows[] = {
      {0600, 0640, "", {"SMALL01.00", "SMALL01.03", "SMALL02.00", "SMALL02.03"}},
      {0600, 0444, "Cannot write output file SMALL01.03: Permission denied\n", {"SMALL01.00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.report);
    ToolSandbox box;
    box.WriteFile("SMALL.IIW", kSmall);
    box.WriteFile("SMALL01.00", "old\r\n");
    box.WriteFile("SMALL01.03", "old\r\n");
    ASSERT_EQ(chmod(box.Path("SMALL01.00").c_str(), row.january00), 0);
    ASSERT_EQ(chmod(box.Path("SMALL01.03").c_str(), row.january03), 0);
    ToolResult result = box.Run({"all", "all", "SMALL.IIW"});
    EXPECT_EQ(result.status, row.report.empty() ? 0 : 1);
    EXPECT_EQ(result.err, Progress("SMALL.IIW") + row.report);
    Files expected = Only(SmallOutputs(), row.replaced);
    if (!row.report.empty()) expected["SMALL01.03"] = "old\r\n";
    EXPECT_EQ(WithoutInputs(Contents(box), {"SMALL.IIW"}), expected);
    struct stat info;
    ASSERT_EQ(stat(box.Path("SMALL01.00").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, row.january00);
    ASSERT_EQ(stat(box.Path("SMALL01.03").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, row.january03);
  }
}

}  // namespace
