// SPDX-License-Identifier: MIT
#include "io/temporary_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/fault_file_system.h"
#include "io/io_test_support.h"
#include "tests/support/run_tool.h"

namespace {

// Checks that a temporary file is private, usable and nameless, that a failed creation leaves
// neither a name nor a descriptor, and how the directory is chosen. The file tests run on every
// file system in kRealFileSystems, which covers files made without a name as well as those made
// and unlinked.
class TemporaryFileTest : public testing::TestWithParam<FileSystemParam> {
 protected:
  ToolSandbox sandbox_;
};

TEST_P(TemporaryFileTest, IsReadableAndWritableByItsOwnerOnlyAndHasNoName) {
  UsingFileSystem files(GetParam().get());
  int fd = -1;
  ASSERT_FALSE(CreateTemporaryFile(sandbox_.TempDir(), fd));
  EXPECT_FALSE(FileSystemInUse().Write(fd, "abc", 3));
  // The write left the position at 3; without going back, the read would find the end of the file.
  EXPECT_FALSE(FileSystemInUse().Seek(fd, 0));
  // One byte larger than the content, so that a file longer than three bytes would show.
  char data[4];
  std::size_t got = 0;
  EXPECT_FALSE(FileSystemInUse().Read(fd, data, sizeof data, got));
  EXPECT_EQ(std::string(data, got), "abc");
  struct stat info;
  ASSERT_FALSE(FileSystemInUse().Stat(fd, info));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No link means that no directory entry leads to the open file.
  EXPECT_EQ(info.st_nlink, 0u);
  EXPECT_EQ(sandbox_.Files(), std::vector<std::string>{});
  EXPECT_FALSE(FileSystemInUse().Close(fd));
}

TEST_P(TemporaryFileTest, FailuresLeaveNoNameBehind) {
  struct Row {
    // With kNone no failure is planted: the missing directory itself makes the creation fail.
    IoCall call;
    std::string directory;
    int error;
  } rows[] = {
      {IoCall::kNone, sandbox_.Path("missing"), ENOENT},
      {IoCall::kOpen, sandbox_.TempDir(), EMFILE},
      {IoCall::kUnlink, sandbox_.TempDir(), EIO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(IoCallName(row.call));
    FaultFileSystem files(GetParam().get());
    if (row.call != IoCall::kNone) files.FailNth(row.call, 1, row.error);
    UsingFileSystem faulty(files);
    int fd = -1;
    IoError error = CreateTemporaryFile(row.directory, fd);
    // The Linux file system never unlinks: its files never had a name.
    if (row.call == IoCall::kUnlink && files.Count(IoCall::kUnlink) == 0) {
      EXPECT_FALSE(error);
      FileSystemInUse().Close(fd);
    } else {
      EXPECT_EQ(error.error, row.error);
      // The cleanup closes the descriptor and resets it, so the caller has nothing to close.
      EXPECT_EQ(fd, -1);
    }
    EXPECT_EQ(sandbox_.Files(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Both, TemporaryFileTest, testing::ValuesIn(kRealFileSystems),
                         FileSystemName);

// NOLINTBEGIN(concurrency-mt-unsafe): the tests change the environment on one thread
TEST(TemporaryDirectory, IsTmpdirElseTmp) {
  const char* old = std::getenv("TMPDIR");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(TemporaryDirectory(), "/some/where");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  // If the variable was unset at the start, the unsetenv above has already restored that.
  if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace
