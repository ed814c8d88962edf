// SPDX-License-Identifier: MIT
#include "io/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/fault_file_system.h"
#include "io/io_test_support.h"
#include "tests/support/run_tool.h"

namespace {

using Names = std::vector<std::string>;

class ReplacingFileTest : public testing::TestWithParam<FileSystemParam> {
 protected:
  ToolSandbox sandbox_;
  UsingFileSystem using_{GetParam().get()};

  std::string Path(const std::string& name) const { return sandbox_.Path(name); }
  // Everything in the sandbox but its TMPDIR, links and directories too.
  Names Entries() const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Dir())) {
      std::string name = entry.path().filename().string();
      if (name != ".tmp") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static void Write(const ReplacingFile& file, const std::string& text) {
    ASSERT_FALSE(FileSystemInUse().Write(file.Fd(), text.data(), text.size()));
  }
  mode_t Mode(const std::string& name) const {
    struct stat info;
    EXPECT_EQ(lstat(Path(name).c_str(), &info), 0);
    return info.st_mode & 07777;
  }
};

TEST_P(ReplacingFileTest, ANewFileAppearsWholeAtCommitWithTheUsualMode) {
  {
    ReplacingFile file(Path("out"));
    ASSERT_FALSE(file.OpenError());
    Write(file, "new");
    // Nothing, or a hidden name only, before the commit.
    for (const std::string& name : Entries())
      EXPECT_EQ(name.rfind(".out.", 0), 0u) << name;
    EXPECT_FALSE(file.Commit(false));
  }
  EXPECT_EQ(Entries(), Names{"out"});
  EXPECT_EQ(sandbox_.ReadFile("out"), "new");
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(Mode("out"), 0666 & ~mask);
}

// A file whose directories are still to be made waits in the directory
// they will be made in, and appears under its name once they are: whole,
// with nothing left beside it, and the same way when the name is taken.
TEST_P(ReplacingFileTest, DirectoriesOfTheNameAreMadeBeforeItIsNamed) {
  const std::size_t root = Path("").size();
  for (const char* name : {"a/b/out", "a/b/out"}) {
    SCOPED_TRACE(name);
    // The second time, the directories are there.
    bool first = Entries().empty();
    {
      ReplacingFile file(Path(name), -1, root);
      ASSERT_FALSE(file.OpenError());
      EXPECT_EQ(file.DirectoriesToMake(), first);
      Write(file, name);
      if (file.DirectoriesToMake()) {
        // Nothing named yet, a hidden name at most, and only at the root.
        for (const std::string& entry : Entries())
          EXPECT_EQ(entry.rfind(".out.", 0), 0u) << entry;
        EXPECT_FALSE(file.MakeDirectories(false));
        EXPECT_FALSE(file.DirectoriesToMake());
      }
      EXPECT_FALSE(file.Commit(false));
    }
    EXPECT_EQ(Entries(), Names{"a"});
    EXPECT_EQ(sandbox_.Files(), Names{"a/b/out"});
    EXPECT_EQ(sandbox_.ReadFile("a/b/out"), name);
  }
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(Mode("a"), 0777 & ~mask);
  EXPECT_EQ(Mode("a/b"), 0777 & ~mask);
}

// Without a part whose directories may be made, a missing directory is
// the file's own failure, and so is a missing root; a file that fails at
// its directories leaves those made before.
TEST_P(ReplacingFileTest, OnlyDirectoriesBelowTheRootAreMade) {
  const std::size_t root = Path("").size();
  EXPECT_EQ(ReplacingFile(Path("a/out")).OpenError().error, ENOENT);
  EXPECT_EQ(ReplacingFile(Path("x/a/out"), -1, root + 2).OpenError().error, ENOENT);
  EXPECT_EQ(Entries(), Names{});

  FaultFileSystem files(FileSystemInUse());
  UsingFileSystem faulty(files);
  files.FailNth(IoCall::kMkdir, 2, EIO);
  {
    ReplacingFile file(Path("a/b/out"), -1, root);
    ASSERT_FALSE(file.OpenError());
    EXPECT_EQ(file.MakeDirectories(false).error, EIO);
    EXPECT_TRUE(file.DirectoriesToMake());
    EXPECT_EQ(file.Commit(false).error, ENOENT);
  }
  EXPECT_EQ(Entries(), Names{"a"});
  EXPECT_EQ(sandbox_.Files(), Names{});
}

TEST_P(ReplacingFileTest, AReplacedFileKeepsItsPermissionBits) {
  for (mode_t mode : {0600, 0640, 0755, 0200}) {
    SCOPED_TRACE(mode);
    sandbox_.WriteFile("out", "old");
    ASSERT_EQ(chmod(Path("out").c_str(), mode), 0);
    {
      ReplacingFile file(Path("out"));
      Write(file, "new");
      EXPECT_FALSE(file.Commit(false));
    }
    EXPECT_EQ(Mode("out"), mode);
    EXPECT_EQ(Entries(), Names{"out"});
    ASSERT_EQ(chmod(Path("out").c_str(), 0600), 0);
    EXPECT_EQ(sandbox_.ReadFile("out"), "new");
  }
}

TEST_P(ReplacingFileTest, AReplacedFileKeepsItsGroupWhereTheUserMaySetIt) {
  sandbox_.WriteFile("out", "old");
  // A group the new file would not get by itself; only root may give any.
  const gid_t group = getegid() + 4242;
  if (chown(Path("out").c_str(), static_cast<uid_t>(-1), group) != 0) {
    GTEST_SKIP() << "cannot give a file another group here";
  }
  {
    ReplacingFile file(Path("out"));
    Write(file, "new");
    EXPECT_FALSE(file.Commit(false));
  }
  struct stat info;
  ASSERT_EQ(stat(Path("out").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(sandbox_.ReadFile("out"), "new");
}

// Root is not stopped by permission bits; the program stops itself.
TEST_P(ReplacingFileTest, AFileItsOwnerMayNotWriteIsNotReplaced) {
  for (mode_t mode : {0444, 0400, 0077}) {
    SCOPED_TRACE(mode);
    sandbox_.WriteFile("out", "old");
    ASSERT_EQ(chmod(Path("out").c_str(), mode), 0);
    {
      ReplacingFile file(Path("out"));
      Write(file, "new");
      IoError error = file.Commit(false);
      EXPECT_EQ(error.error, EACCES);
    }
    EXPECT_EQ(Entries(), Names{"out"});
    EXPECT_EQ(Mode("out"), mode);
    ASSERT_EQ(chmod(Path("out").c_str(), 0600), 0);
    EXPECT_EQ(sandbox_.ReadFile("out"), "old");
  }
}

// What CheckName() finds is what Commit() meets, and it changes nothing.
TEST_P(ReplacingFileTest, CheckingTheNameFindsWhatCommitWouldMeet) {
  struct {
    const char* what;
    void (*make)(const ToolSandbox&);
    int error;
  } const cases[] = {
      {"no file", [](const ToolSandbox&) {}, 0},
      {"a writable file", [](const ToolSandbox& s) { s.WriteFile("out", "old"); }, 0},
      {"a protected file",
       [](const ToolSandbox& s) {
         s.WriteFile("out", "old");
         ASSERT_EQ(chmod(s.Path("out").c_str(), 0444), 0);
       },
       EACCES},
      {"a directory", [](const ToolSandbox& s) { s.WriteFile("out/kept", "old"); }, EISDIR},
      {"a symbolic link to a protected file",
       [](const ToolSandbox& s) {
         s.WriteFile("target", "old");
         ASSERT_EQ(chmod(s.Path("target").c_str(), 0444), 0);
         ASSERT_EQ(symlink("target", s.Path("out").c_str()), 0);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToolSandbox sandbox;
    UsingFileSystem files(GetParam().get());
    c.make(sandbox);
    ReplacingFile checked(sandbox.Path("out"));
    Write(checked, "new");
    const std::vector<std::string> before = sandbox.Files();
    EXPECT_EQ(checked.CheckName().error, c.error);
    EXPECT_EQ(sandbox.Files(), before);
    ReplacingFile committed(sandbox.Path("out"));
    Write(committed, "new");
    EXPECT_EQ(committed.Commit(false).error, c.error);
  }
}

TEST_P(ReplacingFileTest, ReplacingBreaksHardLinksAndNeverWritesALinksTarget) {
  sandbox_.WriteFile("target", "target");
  ASSERT_EQ(symlink("target", Path("symbolic").c_str()), 0);
  ASSERT_EQ(link(Path("target").c_str(), Path("hard").c_str()), 0);
  for (const char* name : {"symbolic", "hard"}) {
    ReplacingFile file(Path(name));
    Write(file, name);
    EXPECT_FALSE(file.Commit(false));
  }
  EXPECT_EQ(Entries(), (Names{"hard", "symbolic", "target"}));
  EXPECT_FALSE(std::filesystem::is_symlink(Path("symbolic")));
  EXPECT_EQ(sandbox_.ReadFile("symbolic"), "symbolic");
  EXPECT_EQ(sandbox_.ReadFile("hard"), "hard");
  EXPECT_EQ(sandbox_.ReadFile("target"), "target");
}

TEST_P(ReplacingFileTest, AFileNotCommittedLeavesNothingAndTheOldOneStays) {
  sandbox_.WriteFile("kept", "old");
  {
    ReplacingFile fresh(Path("fresh"));
    ReplacingFile kept(Path("kept"));
    Write(fresh, "lost");
    Write(kept, "lost");
  }
  EXPECT_EQ(Entries(), Names{"kept"});
  EXPECT_EQ(sandbox_.ReadFile("kept"), "old");
}

TEST_P(ReplacingFileTest, LongNamesFitUpToTheLongestTheSystemTakes) {
  std::string longest(255, 'n');
  sandbox_.WriteFile(longest, "old");  // replaced, so a hidden name is needed
  {
    ReplacingFile file(Path(longest));
    Write(file, "new");
    EXPECT_FALSE(file.Commit(false));
  }
  EXPECT_EQ(Entries(), Names{longest});
  EXPECT_EQ(sandbox_.ReadFile(longest), "new");
}

// A path as long as the system takes is made, then replaced, though its
// hidden name beside it would make a longer path.
TEST_P(ReplacingFileTest, APathAsLongAsTheSystemTakesIsMadeAndReplaced) {
  std::string dir = NestedDirectory(sandbox_.Dir(), PATH_MAX - 1 - 1 - 64);
  std::string name = dir + "/" + std::string(64, 'n');
  for (const char* text : {"first", "second"}) {
    SCOPED_TRACE(text);
    ReplacingFile file(name);
    ASSERT_FALSE(file.OpenError()) << file.OpenError().Reason();
    Write(file, text);
    IoError error = file.Commit(false);
    EXPECT_FALSE(error) << error.Reason();
  }
  std::ifstream in(name);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "second");
  auto entries = std::distance(std::filesystem::directory_iterator(dir),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "the output alone";
}

// Every call of a commit that fails leaves the old file and nothing else.
TEST_P(ReplacingFileTest, AFailedCommitLeavesTheOldFileAndNoHiddenName) {
  for (IoCall call : {IoCall::kSync, IoCall::kStat, IoCall::kChmod, IoCall::kLink, IoCall::kClose,
                      IoCall::kRename}) {
    SCOPED_TRACE(IoCallName(call));
    sandbox_.WriteFile("out", "old");
    // Other bits than a new file's, so that they are taken over.
    ASSERT_EQ(chmod(Path("out").c_str(), 0640), 0);
    FaultFileSystem files(GetParam().get());
    UsingFileSystem faulty(files);
    files.FailNth(call, 1, EIO);
    {
      ReplacingFile file(Path("out"));
      Write(file, "new");
      IoError error = file.Commit(true);
      if (files.HasFailed()) {
        EXPECT_EQ(error.call, call);
        EXPECT_EQ(error.error, EIO);
      } else {
        // The portable file system never links.
        EXPECT_EQ(call, IoCall::kLink);
        EXPECT_FALSE(error);
      }
    }
    EXPECT_EQ(Entries(), Names{"out"});
    EXPECT_EQ(sandbox_.ReadFile("out"), files.HasFailed() ? "old" : "new");
  }
}

TEST_P(ReplacingFileTest, AFileThatCannotBeMadeSaysWhy) {
  ReplacingFile file(Path("no/such/dir/out"));
  EXPECT_EQ(file.OpenError().error, ENOENT);
  EXPECT_EQ(file.Commit(false).error, ENOENT);
  EXPECT_EQ(Entries(), Names{});
}

INSTANTIATE_TEST_SUITE_P(Both, ReplacingFileTest, testing::ValuesIn(kRealFileSystems),
                         FileSystemName);

TEST(ReplacingFile, DirectoryOfIsEverythingUpToTheLastSlash) {
  struct Row {
    const char* name;
    const char* directory;
  } rows[] = {{"out", ""}, {"d/out", "d/"}, {"/a/b/out", "/a/b/"}, {"d/", "d/"}};
  for (const Row& row : rows)
    EXPECT_EQ(ReplacingFile::DirectoryOf(row.name), row.directory) << row.name;
}

}  // namespace
