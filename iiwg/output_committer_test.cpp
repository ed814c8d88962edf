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

TEST(OutputCommitter, NamesEveryFileHandedOverByFinish) {
  ToolSandbox sandbox;
  OutputCommitter committer;
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    names.push_back("f" + std::to_string(i));
    ASSERT_EQ(OutputCommitter::Commit(Written(sandbox.Path(names.back()), names.back() + "\n")), 0);
  }
  EXPECT_EQ(CaptureStderr([&] { committer.Finish(); }), "");
  for (const std::string& name : names)
    EXPECT_EQ(sandbox.ReadFile(name), name + "\r\n");
}

TEST(OutputCommitter, AFailureIsReportedBeforeTheNextMessageAndDropsTheFilesAfterIt) {
  ToolSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("taken"));
  OutputCommitter committer;
  ASSERT_EQ(OutputCommitter::Commit(Written(sandbox.Path("before"), "a\n")), 0);
  // A directory has the name: the file cannot take it.
  ASSERT_EQ(OutputCommitter::Commit(Written(sandbox.Path("taken"), "b\n")), 0);
  ASSERT_EQ(OutputCommitter::Commit(Written(sandbox.Path("after"), "c\n")), 0);
  EXPECT_EQ(ExpectUnwind([] { Report("the next message"); }),
            "Cannot write output file " + sandbox.Path("taken") + ": Is a directory\n");
  // Told once; the run is ending.
  EXPECT_EQ(CaptureStderr([&] { committer.Finish(); }), "");
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"before"}));
}

TEST(OutputCommitter, WithoutOneAFileIsCommittedAtOnce) {
  ToolSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("taken"));
  EXPECT_EQ(OutputCommitter::Commit(Written(sandbox.Path("now"), "x\n")), 0);
  EXPECT_EQ(sandbox.ReadFile("now"), "x\r\n");
  EXPECT_EQ(OutputCommitter::Commit(Written(sandbox.Path("taken"), "y\n")), EISDIR);
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"now"}));
}

}  // namespace
