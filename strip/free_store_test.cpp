// SPDX-License-Identifier: MIT
// Runs out of memory on purpose: this test binary replaces the global
// operator new so that the Nth allocation from a chosen moment fails, and
// splits a small input in-process once for every N that the run reaches.
// Where allocations keep failing, the run must end with a report of the
// failed allocation and status 1, with no temporary or hidden file left and
// every file under an output name complete; where one fails once, the run
// tries the step again and gives the whole result. It also counts what other threads allocate, for
// the output committer's, which must allocate nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "command/output_committer.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "strip/command_line.h"
#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

// The operator new below is malloc itself: GCC cannot see that, and takes
// the frees of the operator deletes for mismatches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Allocations still to go before the one that fails; 0 for none.
std::atomic<long> allocationsToFail{0};
// Whether every allocation after that one fails too, as when memory is
// really short, and whether that time has come.
std::atomic<bool> failuresPersist{false};
std::atomic<bool> exhausted{false};

bool ThisAllocationFails() {
  if (exhausted) return true;
  long left = allocationsToFail.load();
  while (left > 0 && !allocationsToFail.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1 && failuresPersist) exhausted = true;
  return left == 1;
}

// Allocations on threads other than the test's, while they are counted.
std::atomic<bool> countingOtherThreads{false};
std::atomic<long> otherThreadAllocations{0};
thread_local bool onTestThread = false;

void* Allocate(std::size_t size) {
  if (countingOtherThreads && !onTestThread) ++otherThreadAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = ThisAllocationFails() ? nullptr : Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ThisAllocationFails() ? nullptr : Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace {

namespace fs = std::filesystem;

// Takes what is written on it into room of its own: capturing must not
// allocate while allocations fail.
class FixedBuf : public std::streambuf {
 public:
  FixedBuf() { Clear(); }
  void Clear() { setp(text_, text_ + sizeof text_); }
  std::string Text() const { return std::string(pbase(), pptr()); }

 private:
  char text_[1 << 16];
};

struct Outcome {
  int status;
  std::string messages;  // on both streams
  bool failed;           // whether the chosen allocation was reached
};

// NOLINTBEGIN(concurrency-mt-unsafe): the environment changes before and after the run alone
// Splits in `box` with allocation `n` failing (none for 0), and every one
// after it when `persist` says so.
Outcome SplitFailing(const ToolSandbox& box, const std::vector<const char*>& args, long n,
                     bool persist = false) {
  std::string origin = fs::current_path();
  const char* tmpdir = std::getenv("TMPDIR");
  std::string originTmpdir = tmpdir != nullptr ? tmpdir : "";
  fs::current_path(box.Dir());
  setenv("TMPDIR", box.TempDir().c_str(), 1);
  static FixedBuf buffer;  // big: kept off the stack
  buffer.Clear();
  // Both streams, in the order written.
  std::streambuf* console = std::cerr.rdbuf(&buffer);
  std::streambuf* output = std::cout.rdbuf(&buffer);
  Outcome run{1, "", false};
  failuresPersist = persist;
  allocationsToFail = n;
  try {
    // As main runs it.
    run.status = WithFreeStoreReport("RunCommandLine", [&] {
      return RunCommandLine(static_cast<int>(args.size()), args.data());
    });
  } catch (const Unwind&) {
  }
  run.failed = n != 0 && allocationsToFail == 0;
  allocationsToFail = 0;
  exhausted = false;
  std::cerr.rdbuf(console);
  std::cout.rdbuf(output);
  run.messages = buffer.Text();
  fs::current_path(origin);
  if (tmpdir != nullptr) {
    setenv("TMPDIR", originTmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  return run;
}
// NOLINTEND(concurrency-mt-unsafe)

// Every file in `box` but the input, with its bytes; the sandbox is left
// with the input alone.
std::map<std::string, std::string> TakeOutputs(const ToolSandbox& box) {
  std::map<std::string, std::string> outputs;
  for (const std::string& name : box.Files()) {
    if (name == "STN.IIW") continue;
    outputs[name] = box.ReadFile(name);
    fs::remove(box.Path(name));
  }
  return outputs;
}

TEST(FreeStoreTest, EveryFailedAllocationIsReportedAndLeavesNoPartialFile) {
  // Two blocks, so that the failures fall before, inside and after outputs.
  const std::string input = ReadSourceFile("tests/fixtures/three_chars.iiw");
  std::string second = input;
  second.replace(second.find("2023   5"), 8, "2023   6");
  struct Case {
    std::vector<const char*> args;
    bool persist;
    bool compressed = false;  // the input's data, read decompressed
  };
  const Case cases[] = {
      {{"iiwgstrip", "all", "all", "STN.IIW"}, false},
      {{"iiwgstrip", "3", "all", "STN.IIW"}, false},
      // Workers split ahead: an allocation fails on one of them or on the
      // main thread.
      {{"iiwgstrip", "-j", "4", "all", "all", "STN.IIW", "STN.IIW", "STN.IIW"}, false},
      {{"iiwgstrip", "all", "all", "STN.IIW"}, true},
      {{"iiwgstrip", "-k", "-v", "all", "all", "STN.IIW"}, true},
      {{"iiwgstrip", "all", "all", "STN.IIW"}, false, true},
  };
  for (const Case& c : cases) {
    const std::vector<const char*>& args = c.args;
    std::string what;
    for (const char* arg : args)
      what += std::string(" ") + arg;
    SCOPED_TRACE(::testing::Message() << what << (c.persist ? ", persisting" : "")
                                      << (c.compressed ? ", compressed" : ""));
    ToolSandbox box;
    box.WriteFile("STN.IIW", c.compressed ? Gzip(input + second) : input + second);
    Outcome whole = SplitFailing(box, args, 0);
    ASSERT_EQ(whole.status, 0) << whole.messages;
    const std::map<std::string, std::string> expected = TakeOutputs(box);
    ASSERT_FALSE(expected.empty());

    std::set<std::string> operations;
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n);
      Outcome run = SplitFailing(box, args, n, c.persist);
      if (!run.failed) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.messages, whole.messages);
        break;
      }
      // A message that finds no room to wait for its turn is written in
      // its turn at once: a failure that costs nothing. Once the split has
      // begun, an allocation that fails once is tried again with nothing
      // held ahead, and succeeds: the whole result.
      if (run.status == 0) {
        EXPECT_EQ(run.messages, whole.messages);
        EXPECT_EQ(TakeOutputs(box), expected);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      // The messages of the whole run up to the failure, then its report.
      std::string::size_type report = run.messages.find("EXCEPTION: out of free store allocating ");
      ASSERT_NE(report, std::string::npos) << run.messages;
      // Before the split, and after it in its closing line, nothing is held
      // that could be let go.
      const std::string before = run.messages.substr(0, report);
      const std::string closing =
          whole.messages.substr(std::min(before.size(), whole.messages.size()));
      bool atTheEnd = whole.messages.compare(0, before.size(), before) == 0 &&
                      closing.find("output files replaced others") != std::string::npos &&
                      std::count(closing.begin(), closing.end(), '\n') == 1;
      EXPECT_TRUE(c.persist || report == 0 || atTheEnd)
          << "a failure once, in the split, was not tried again";
      EXPECT_EQ(run.messages.substr(0, report), whole.messages.substr(0, report));
      std::string text = run.messages.substr(report);
      std::string::size_type in = text.find(" in ");
      std::string::size_type end = text.find(".\n");
      ASSERT_NE(end, std::string::npos) << text;
      std::string operation = text.substr(in + 4, end - in - 4);
      const std::size_t itemStart = std::strlen("EXCEPTION: out of free store allocating ");
      operations.insert(text.substr(itemStart, in - itemStart) + " in " + operation);
      // One report; while the input is read, its context line follows it,
      // and while a selection is parsed, the argument's.
      EXPECT_EQ(text.find("EXCEPTION:", 1), std::string::npos) << text;
      std::string rest = text.substr(end + 2);
      bool reading = operation == "ReadBlock" || operation == "WriteFiles" ||
                     operation == "String operator>>()";
      if (reading || !rest.empty()) {
        bool context = rest.rfind("  while reading STN.IIW, line ", 0) == 0 ||
                       (!reading && rest.rfind("  in the ", 0) == 0);
        EXPECT_TRUE(context) << text;
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << text;
        EXPECT_EQ(rest.back(), '\n') << text;
      }
      // Nothing temporary; what is under an output name is whole.
      EXPECT_TRUE(fs::is_empty(box.TempDir()));
      for (const auto& [name, bytes] : TakeOutputs(box)) {
        EXPECT_NE(fs::path(name).filename().string()[0], '.') << name;
        ASSERT_EQ(expected.count(name), 1u) << name;
        EXPECT_EQ(bytes, expected.at(name)) << name;
      }
    }
    EXPECT_GT(n, 100);
    if (!c.persist) continue;
    // The steps named are those in progress.
    for (const char* operation : {"memory in ReadBlock", "memory in WriteFiles",
                                  "buffer in String operator>>()", "memory in StripFile"}) {
      EXPECT_EQ(operations.count(operation), 1u) << operation;
    }
  }
}

// Everything the committer's thread can do, with sync: files named, one
// replacing another, directories synchronized, messages written, a failure
// reported.
TEST(FreeStoreTest, TheOutputCommittersThreadAllocatesNothing) {
  ToolSandbox box;
  fs::create_directory(box.Path("a"));
  fs::create_directory(box.Path("b"));
  fs::create_directory(box.Path("b/taken"));
  box.WriteFile("a/old", "replaced\n");
  auto commit = [&](OutputCommitter& committer, const std::string& name) {
    std::unique_ptr<TextOutputFile> file = committer.CreateFile(box.Path(name));
    *file << name << " is longer than any string kept inline\n";
    if (IoError error = committer.Commit(std::move(file))) {
      FailOutputFile(box.Path(name), error);
    }
  };
  onTestThread = true;
  static FixedBuf buffer;  // big: kept off the stack
  buffer.Clear();
  std::streambuf* console = std::cerr.rdbuf(&buffer);
  otherThreadAllocations = 0;
  countingOtherThreads = true;
  std::string expected;
  bool ended = false;
  try {
    OutputCommitter committer(true);
    for (int i = 0; i < 20; ++i) {
      commit(committer, "a/" + std::to_string(i));
      std::string message = "a message longer than any string kept inline, " + std::to_string(i);
      Report(message);
      expected += message + "\n";
    }
    for (const char* name : {"a/old", "b/1", "b/taken", "b/2"})
      commit(committer, name);
    committer.Finish();
  } catch (const Unwind&) {
    ended = true;
  }
  countingOtherThreads = false;
  std::cerr.rdbuf(console);
  EXPECT_EQ(otherThreadAllocations, 0);
  EXPECT_TRUE(ended);
  EXPECT_EQ(buffer.Text(),
            expected + "Cannot write output file " + box.Path("b/taken") + ": Is a directory\n");
  EXPECT_EQ(box.ReadFile("a/old"), "a/old is longer than any string kept inline\r\n");
  EXPECT_EQ(box.ReadFile("b/1"), "b/1 is longer than any string kept inline\r\n");
  EXPECT_FALSE(fs::exists(box.Path("b/2")));
}

}  // namespace
