// SPDX-License-Identifier: MIT
#include "command/output_committer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command/split_run.h"
#include "foundation/exception.h"
#include "io/fault_file_system.h"
#include "io/file_system.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// Runs a committer on real files in a sandbox and checks what reaches the directory and standard
// error. Each committer lives inside the capture, so its destructor too has done its work before
// the messages are compared. Written() makes a file that is complete but has no name yet; it takes
// the name only when Commit() has had its turn. The text goes in with "\n" and is read back with
// "\r\n".
std::unique_ptr<TextOutputFile> Written(const std::string& path, const std::string& text) {
  auto file = std::make_unique<TextOutputFile>(path);
  EXPECT_EQ(file->OpenError().error, 0);
  *file << text;
  return file;
}

// A hundred files and ten messages are far more than the eight slots, so items must go round the
// slots many times without loss or change of order.
TEST(OutputCommitter, NamesEveryFileAndWritesEveryMessageByFinish) {
  ToolSandbox sandbox;
  std::vector<std::string> names;
  std::string expected;
  std::string messages = CaptureStderr([&] {
    OutputCommitter committer;
    for (int i = 0; i < 100; ++i) {
      names.push_back("f" + std::to_string(i));
      // Zero means committed or handed over, so a later failure to name the file would not show
      // here.
      ASSERT_EQ(committer.Commit(Written(sandbox.Path(names.back()), names.back() + "\n")).error,
                0);
      if (i % 10 == 0) {
        Report("message " + std::to_string(i));
        expected += "message " + std::to_string(i) + "\n";
      }
    }
    // The files may be read back only after this wait, since until then some may still have no
    // name.
    committer.Finish();
  });
  EXPECT_EQ(messages, expected);
  for (const std::string& name : names)
    EXPECT_EQ(sandbox.ReadFile(name), name + "\r\n");
}

TEST(OutputCommitter, AFailureIsReportedInItsTurnAndWhatFollowsIsDropped) {
  ToolSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("taken"));
  bool ended = false;
  // The try block stands inside the committer's life, so the committer outlives the Unwind and is
  // destroyed after the catch.
  std::string messages = CaptureStderr([&] {
    OutputCommitter committer;
    try {
      Report("before the files");
      committer.Commit(Written(sandbox.Path("before"), "a\n"));
      // A directory has the name: the file cannot take it.
      committer.Commit(Written(sandbox.Path("taken"), "b\n"));
      // The run may end here, at the next Report() or in Finish(), depending on how far the
      // committer's thread has got. The checks below hold in each case.
      committer.Commit(Written(sandbox.Path("after"), "c\n"));
      Report("after the files");
      committer.Finish();
    } catch (const Unwind&) {
      ended = true;
    }
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(messages, "before the files\nCannot write output file " + sandbox.Path("taken") +
                          ": Is a directory\n");
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"before"}));
}

TEST(OutputCommitter, WithoutOneAFileIsCommittedAtOnce) {
  ToolSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("taken"));
  SplitRun run{SplitOptions()};
  // With a null committer there are no turns to keep: the file has its name on return, and a
  // failure comes back as an error instead of ending the run.
  EXPECT_EQ(run.NameOutput(Written(sandbox.Path("now"), "x\n"), nullptr).error, 0);
  EXPECT_EQ(sandbox.ReadFile("now"), "x\r\n");
  EXPECT_EQ(run.NameOutput(Written(sandbox.Path("taken"), "y\n"), nullptr).error, EISDIR);
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"now"}));
}

// With sync, every file is flushed to storage before it is named, and every
// directory once, after its last file; a failed directory sync names that
// file.
TEST(OutputCommitter, SyncFlushesEachFileAndEachDirectoryAfterItsLast) {
  struct Row {
    // The sync call that fails, counted from 1 over files and directories together: a/1, a/2,
    // directory a, b/1, b/2, directory b.
    int failSync;  // 0 for none
    std::string report;
  } rows[] = {
      {0, ""},
      {2, "Cannot write output file SANDBOX/a/2: Input/output error\n"},
      // The first directory's sync: after its last file, before b's first.
      {3, "Cannot write output file SANDBOX/a/2: Input/output error\n"},
      {6, "Cannot write output file SANDBOX/b/2: Input/output error\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failSync);
    ToolSandbox sandbox;
    std::filesystem::create_directory(sandbox.Path("a"));
    std::filesystem::create_directory(sandbox.Path("b"));
    FaultFileSystem files(FileSystemInUse());
    if (row.failSync != 0) files.FailNth(IoCall::kSync, row.failSync, EIO);
    // Put in place before the committer opens its first file, and taken back only after the
    // committer is gone, as `files` is local to this pass.
    FileSystem* old = UseFileSystem(&files);
    bool ended = false;
    std::string messages = CaptureStderr([&] {
      try {
        OutputCommitter committer(true);
        for (const char* name : {"a/1", "a/2", "b/1", "b/2"}) {
          std::string path = sandbox.Path(name);
          // An error comes back only for a file that had failed already; a failure in its turn
          // ends the run from within the committer instead.
          if (IoError error = committer.Commit(Written(path, "x\n"))) {
            FailOutputFile(path, error);
          }
        }
        committer.Finish();
      } catch (const Unwind&) {
        ended = true;
      }
    });
    UseFileSystem(old);
    EXPECT_EQ(ended, row.failSync != 0);
    std::string expected = row.report;
    // Searches from the start after each replacement, so it ends only because the sandbox's own
    // path does not contain the word.
    for (std::size_t at; (at = expected.find("SANDBOX")) != std::string::npos;)
      expected.replace(at, 7, sandbox.Dir());
    EXPECT_EQ(messages, expected);
    // Four data syncs and two directory syncs, up to the failure.
    EXPECT_EQ(files.Count(IoCall::kSync), row.failSync == 0 ? 6 : row.failSync);
  }
}

}  // namespace
