// SPDX-License-Identifier: MIT
#include "io/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "tests/support/run_tool.h"

namespace {

// Holds the real file systems to the contract of FileSystem, on real files. The parameterized
// tests run once for each entry of kRealFileSystems, with the file system under test and a sandbox
// from the fixture. Where the two kinds differ, in unnamed and held files, a test compares the
// address of `files_` with PortableFileSystem() and branches. ASSERT_FALSE guards the calls whose
// descriptor the later lines need. The last test needs no fixture: it checks which file system the
// program uses, and that a replacement lasts only for its scope.
class FileSystemTest : public testing::TestWithParam<FileSystemParam> {
 protected:
  FileSystem& files_ = GetParam().get();
  ToolSandbox sandbox_;

  std::string Path(const std::string& name) const { return sandbox_.Path(name); }
};

TEST_P(FileSystemTest, WritesReadsSeeksAndStats) {
  int fd = -1;
  ASSERT_FALSE(files_.Open(Path("f").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, fd));
  EXPECT_FALSE(files_.Write(fd, "hello", 5));
  // The write left the position at 5, the end; from 1 the read gives the last four bytes.
  EXPECT_FALSE(files_.Seek(fd, 1));
  char data[8];
  std::size_t got = 0;
  EXPECT_FALSE(files_.Read(fd, data, sizeof data, got));
  EXPECT_EQ(std::string(data, got), "ello");
  // The end of the file is a success with 0 bytes, not an error: loops that read a whole file stop
  // on it.
  EXPECT_FALSE(files_.Read(fd, data, sizeof data, got));
  EXPECT_EQ(got, 0u);
  struct stat info;
  EXPECT_FALSE(files_.Stat(fd, info));
  EXPECT_EQ(info.st_size, 5);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The group is the one the file has already, so only the permission bits change, from 0600 to
  // 0640; the stat by name after the close sees them.
  EXPECT_FALSE(files_.TakeProtection(fd, 0640, info.st_gid));
  EXPECT_FALSE(files_.SyncData(fd));
  EXPECT_FALSE(files_.Close(fd));
  EXPECT_FALSE(files_.StatName(Path("f").c_str(), info));
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(files_.Rename(AT_FDCWD, Path("f").c_str(), Path("g").c_str()));
  EXPECT_EQ(sandbox_.ReadFile("g"), "hello");
  EXPECT_FALSE(files_.SyncDirectory(sandbox_.Dir().c_str()));
  EXPECT_FALSE(files_.Unlink(Path("g").c_str()));
  EXPECT_EQ(sandbox_.Files(), std::vector<std::string>{});
}

// Each failure says which call failed and why.
TEST_P(FileSystemTest, FailuresNameTheirCallAndError) {
  std::string missing = Path("missing");
  std::string nowhere = Path("no/such/dir");
  // Not -1, so that the check after the rows shows that the failed open set it.
  int fd = 0;
  struct stat info;
  // The calls run while the array is initialized, row by row, and the loop below only compares
  // their results. SyncDirectory() is expected to report kOpen: the directory has to be opened
  // before it can be synced, and here that already fails.
  struct Row {
    const char* what;
    IoError error;
    IoCall call;
    int errnum;
  } rows[] = {
      {"open", files_.Open(missing.c_str(), O_RDONLY, 0, fd), IoCall::kOpen, ENOENT},
      {"stat", files_.StatName(missing.c_str(), info), IoCall::kStat, ENOENT},
      {"rename", files_.Rename(AT_FDCWD, missing.c_str(), Path("x").c_str()), IoCall::kRename,
       ENOENT},
      {"unlink", files_.Unlink(missing.c_str()), IoCall::kUnlink, ENOENT},
      {"sync directory", files_.SyncDirectory(nowhere.c_str()), IoCall::kOpen, ENOENT},
      {"write", files_.Write(-1, "x", 1), IoCall::kWrite, EBADF},
      {"seek", files_.Seek(-1, 0), IoCall::kSeek, EBADF},
      {"sync", files_.SyncData(-1), IoCall::kSync, EBADF},
      {"close", files_.Close(-1), IoCall::kClose, EBADF},
  };
  EXPECT_EQ(fd, -1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.error.call, row.call);
    EXPECT_EQ(row.error.error, row.errnum);
  }
}

// The Linux file system makes files without a name and names them later;
// the portable one says it cannot, and its callers use hidden names.
TEST_P(FileSystemTest, UnnamedFilesWhereTheSystemHasThem) {
  bool portable = &files_ == &PortableFileSystem();
  int fd = -1;
  IoError error = files_.OpenUnnamed(sandbox_.Dir().c_str(), O_WRONLY, 0666, fd);
  if (portable) {
    EXPECT_EQ(error.error, EOPNOTSUPP);
    EXPECT_EQ(fd, -1);
    // The 3 did not come from OpenUnnamed(): the refusal must not depend on the descriptor.
    EXPECT_EQ(files_.LinkUnnamed(3, AT_FDCWD, Path("x").c_str()).error, EOPNOTSUPP);
    return;
  }
  ASSERT_FALSE(error) << error.Reason();
  EXPECT_FALSE(files_.Write(fd, "data", 4));
  // Written to, but still in no directory, so the listing stays empty until the link.
  EXPECT_EQ(sandbox_.Files(), std::vector<std::string>{});
  EXPECT_FALSE(files_.LinkUnnamed(fd, AT_FDCWD, Path("named").c_str()));
  // A second link to a taken name fails rather than replaces, even when the name is this very
  // file's.
  IoError taken = files_.LinkUnnamed(fd, AT_FDCWD, Path("named").c_str());
  EXPECT_EQ(taken.call, IoCall::kLink);
  EXPECT_EQ(taken.error, EEXIST);
  EXPECT_FALSE(files_.Close(fd));
  EXPECT_EQ(sandbox_.ReadFile("named"), "data");
  EXPECT_EQ(files_.OpenUnnamed(Path("missing").c_str(), O_WRONLY, 0666, fd).error, ENOENT);
  // A name in no directory fails as such, and later names are still given.
  ASSERT_FALSE(files_.OpenUnnamed(sandbox_.Dir().c_str(), O_WRONLY, 0666, fd));
  EXPECT_EQ(files_.LinkUnnamed(fd, AT_FDCWD, Path("no/such/dir/x").c_str()).error, ENOENT);
  EXPECT_FALSE(files_.LinkUnnamed(fd, AT_FDCWD, Path("again").c_str()));
  EXPECT_FALSE(files_.Close(fd));
}

// Several threads read one file, each at offsets of its own; a file held
// outlives its name until the holder closes it.
TEST_P(FileSystemTest, ReadsAtOffsetsAndHoldsFilesBeyondTheirNames) {
  bool portable = &files_ == &PortableFileSystem();
  sandbox_.WriteFile("f", "0123456789");
  int fd = -1;
  ASSERT_FALSE(files_.Open(Path("f").c_str(), O_RDONLY, 0, fd));
  char data[4];
  std::size_t got = 0;
  // Bytes 6 to 9 of ten: exactly the four that the buffer takes.
  EXPECT_FALSE(files_.ReadAt(fd, 6, data, sizeof data, got));
  EXPECT_EQ(std::string(data, got), "6789");
  EXPECT_FALSE(files_.Read(fd, data, 2, got));
  EXPECT_EQ(std::string(data, got), "01") << "the file's position moved";
  EXPECT_FALSE(files_.ReadAt(fd, 10, data, sizeof data, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(files_.ReadAt(-1, 0, data, 1, got).call, IoCall::kReadAt);
  files_.StartWriteback(fd);
  EXPECT_FALSE(files_.Close(fd));

  struct stat info;
  // Neither a descriptor nor the -1 that says none is held, so either answer must come from the
  // call.
  int held = -2;
  ASSERT_FALSE(files_.StatAndHold(AT_FDCWD, Path("f").c_str(), info, held));
  EXPECT_EQ(info.st_size, 10);
  if (portable) {
    EXPECT_EQ(held, -1);
  } else {
    ASSERT_GE(held, 0);
    EXPECT_FALSE(files_.Unlink(Path("f").c_str()));
    struct stat after;
    EXPECT_FALSE(files_.Stat(held, after));
    // The same inode with no links left: the descriptor alone keeps the file, and closing it lets
    // the file go.
    EXPECT_EQ(after.st_ino, info.st_ino);
    EXPECT_EQ(after.st_nlink, 0u);
    EXPECT_FALSE(files_.Close(held));
  }
  // A symbolic link is looked at itself, as lstat does.
  ASSERT_EQ(symlink("elsewhere", Path("link").c_str()), 0);
  ASSERT_FALSE(files_.StatAndHold(AT_FDCWD, Path("link").c_str(), info, held));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  if (held >= 0) {
    EXPECT_FALSE(files_.Close(held));
  }
  // `held` may still carry the number closed just above. The failed call must overwrite it with
  // -1, or a caller that closes whatever is not negative would close a descriptor that is not its
  // own.
  IoError missing = files_.StatAndHold(AT_FDCWD, Path("missing").c_str(), info, held);
  EXPECT_EQ(missing.call, IoCall::kStat);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(held, -1);
}

// Names relative to a directory's descriptor: only the name's own length
// counts, so a file whose path is as long as the system takes is made,
// looked at, linked, renamed and removed under a longer name beside it.
TEST_P(FileSystemTest, NamesRelativeToADirectoryCountOnlyTheirOwnLength) {
  bool portable = &files_ == &PortableFileSystem();
  // A name of 64 whose path is PATH_MAX - 1 long, as long as a path may be.
  std::string name(64, 'n');
  // One byte is taken off for the terminating null and one for the slash. With a PATH_MAX of 4096
  // the directory's path has 4030 characters, and 4030 + 1 + 64 = 4095.
  std::string dir = NestedDirectory(sandbox_.Dir(), PATH_MAX - 1 - 1 - name.size());
  // 1 + 64 + 7 = 72 characters, 8 more than `name`: a valid name in itself, but its whole path is
  // 8 over the limit.
  const std::string longer = "." + name + ".XXXXXX";
  int at = -1;
  ASSERT_FALSE(files_.OpenDirectory(dir.c_str(), at));
  int fd = -1;
  ASSERT_FALSE(files_.OpenAt(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, fd));
  EXPECT_FALSE(files_.Write(fd, "old", 3));
  EXPECT_FALSE(files_.Close(fd));
  struct stat info;
  int held = -1;
  ASSERT_FALSE(files_.StatAndHold(at, name.c_str(), info, held));
  EXPECT_EQ(info.st_size, 3);
  if (held >= 0) {
    EXPECT_FALSE(files_.Close(held));
  }
  if (portable) {
    ASSERT_FALSE(files_.OpenAt(at, longer.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, fd));
  } else {
    ASSERT_FALSE(files_.OpenUnnamed(dir.c_str(), O_WRONLY, 0600, fd));
    // A link cannot replace the old file, so the new one gets the longer name first and is then
    // renamed over the old.
    EXPECT_EQ(files_.LinkUnnamed(fd, at, name.c_str()).error, EEXIST);
    ASSERT_FALSE(files_.LinkUnnamed(fd, at, longer.c_str()));
  }
  EXPECT_FALSE(files_.Write(fd, "new", 3));
  EXPECT_FALSE(files_.Close(fd));
  // Beyond PATH_MAX as a path, which a call by path refuses.
  EXPECT_EQ(files_.StatName((dir + "/" + longer).c_str(), info).error, ENAMETOOLONG);
  // Replaces the file that holds "old"; afterwards the longer name is gone, as the UnlinkAt()
  // below confirms.
  ASSERT_FALSE(files_.Rename(at, longer.c_str(), name.c_str()));
  std::string contents(8, '\0');
  ASSERT_FALSE(files_.OpenAt(at, name.c_str(), O_RDONLY, 0, fd));
  std::size_t got = 0;
  EXPECT_FALSE(files_.Read(fd, contents.data(), contents.size(), got));
  EXPECT_EQ(contents.substr(0, got), "new");
  EXPECT_FALSE(files_.Close(fd));
  EXPECT_EQ(files_.UnlinkAt(at, longer.c_str()).error, ENOENT);
  EXPECT_FALSE(files_.UnlinkAt(at, name.c_str()));
  EXPECT_FALSE(files_.Close(at));
  EXPECT_EQ(files_.OpenDirectory(Path("missing").c_str(), at).error, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemTest, testing::ValuesIn(kRealFileSystems), FileSystemName);

TEST(FileSystemInUse, IsTheOnePutInPlaceUntilItIsTakenAway) {
  FileSystem& usual = FileSystemInUse();
#ifdef IIWGSTRIP_PORTABLE_IO
  EXPECT_EQ(&usual, &PortableFileSystem());
#else
  EXPECT_EQ(&usual, &SystemFileSystem());
#endif
  {
    // Puts the usual file system back when the block ends, which the last check relies on.
    UsingFileSystem portable(PortableFileSystem());
    EXPECT_EQ(&FileSystemInUse(), &PortableFileSystem());
  }
  EXPECT_EQ(&FileSystemInUse(), &usual);
}

}  // namespace
