/*
 * Tests the order that callers of OutputCommitter see, with real files in a sandbox and messages
 * caught from stderr. Files and reports pass through one queue, so the tests check that messages
 * come out in turn, that a failed file stops what follows it, and that without a committer the
 * caller gets the error back.
 */
#include "iiwg/output_committer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

std::unique_ptr<TextOutputFile> Written(const std::string& path, const std::string& text) {
  auto file = std::make_unique<TextOutputFile>(path);
  EXPECT_EQ(file->OpenError(), 0);
  *file << text;
  return file;
}

// The 100 files and 10 messages are far more than the queue's 8 slots, so slots are reused and
// Commit may have to wait for a free one.
TEST(OutputCommitter, NamesEveryFileAndWritesEveryMessageByFinish) {
  ToolSandbox sandbox;
  std::vector<std::string> names;
  std::string expected;
  std::string messages = CaptureStderr([&] {
    OutputCommitter committer;
    for (int i = 0; i < 100; ++i) {
      names.push_back("f" + std::to_string(i));
      ASSERT_EQ(OutputCommitter::Commit(Written(sandbox.Path(names.back()), names.back() + "\n")),
                0);
      if (i % 10 == 0) {
        Report("message " + std::to_string(i));
        expected += "message " + std::to_string(i) + "\n";
      }
    }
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
  std::string messages = CaptureStderr([&] {
    OutputCommitter committer;
    try {
      Report("before the files");
      OutputCommitter::Commit(Written(sandbox.Path("before"), "a\n"));
      // A directory has the name: the file cannot take it.
      OutputCommitter::Commit(Written(sandbox.Path("taken"), "b\n"));
      // The Unwind may come from this call, the report or Finish, depending on how far the
      // committer's thread has got, so all three stand inside the try.
      OutputCommitter::Commit(Written(sandbox.Path("after"), "c\n"));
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
  EXPECT_EQ(OutputCommitter::Commit(Written(sandbox.Path("now"), "x\n")), 0);
  EXPECT_EQ(sandbox.ReadFile("now"), "x\r\n");
  // Nothing is reported or thrown here: the caller gets the error itself.
  EXPECT_EQ(OutputCommitter::Commit(Written(sandbox.Path("taken"), "y\n")), EISDIR);
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"now"}));
}

}  // namespace
