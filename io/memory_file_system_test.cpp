// SPDX-License-Identifier: MIT
#include "io/memory_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/input_file.h"
#include "io/io_test_support.h"

namespace {

// A file `name` holding `bytes`, made through `files`.
void Put(FileSystem& files, const char* name, const std::string& bytes) {
  // A failed assertion here returns from this helper alone, so the calling test goes on with
  // whatever was made so far. O_TRUNC makes a second Put on the same name replace the old bytes,
  // even where the new ones are fewer.
  int fd = -1;
  ASSERT_FALSE(files.Open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666, fd));
  ASSERT_FALSE(files.Write(fd, bytes.data(), bytes.size()));
  ASSERT_FALSE(files.Close(fd));
}

// The bytes of the file `name`, or "(none)" where it can't be opened, so that a missing file and
// an empty one compare differently.
std::string Get(FileSystem& files, const char* name) {
  int fd = -1;
  if (files.Open(name, O_RDONLY, 0, fd)) return "(none)";
  std::string bytes;
  char buffer[3];  // several reads for most files
  std::size_t got = 0;
  // Ends at an error or at a read of no bytes, which marks the end of the file. "in d" has four
  // bytes, so it takes at least two reads that bring something and one that brings nothing. An
  // error midway is not reported: the bytes got before it are returned.
  while (!files.Read(fd, buffer, sizeof buffer, got) && got > 0)
    bytes.append(buffer, got);
  files.Close(fd);
  return bytes;
}

// A tree of a directory "d" holding a file "d/f", and a file "f".
void MakeTree(MemoryFileSystem& files) {
  // The directory has to come first: making "d/f" without it fails with ENOENT. The two files
  // differ in content, so a test can tell which of them a name led to.
  ASSERT_FALSE(files.MakeDirectory("d", 0777));
  Put(files, "d/f", "in d");
  Put(files, "f", "top");
}

TEST(MemoryFileSystem, OpensAsTheSystemDoes) {
  struct Case {
    const char* name;
    int flags;
    int error;
  };
  // One byte more than the 255 that Linux allows in one part of a name. It is a variable because
  // the case below keeps only its c_str() pointer, which must stay valid through the loop.
  const std::string longPart(256, 'n');
  const Case cases[] = {
      {"f", O_RDONLY, 0},
      {"./d/../f", O_RDWR, 0},
      {"/d//f", O_RDONLY, 0},
      {"d", O_RDONLY, 0},
      {"new", O_WRONLY | O_CREAT, 0},
      {"missing", O_RDONLY, ENOENT},
      {"missing/f", O_WRONLY | O_CREAT, ENOENT},
      {"", O_RDONLY, ENOENT},
      {"f", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
      {"d", O_WRONLY, EISDIR},
      {"d", O_RDONLY | O_CREAT, EISDIR},
      {"new/", O_WRONLY | O_CREAT, EISDIR},
      {"f", O_RDONLY | O_DIRECTORY, ENOTDIR},
      {"f/", O_RDONLY, ENOTDIR},
      {"f/g", O_WRONLY | O_CREAT, ENOTDIR},
      {longPart.c_str(), O_WRONLY | O_CREAT, ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    // Each case starts from its own tree, so the "new" that one case makes is not there for the
    // next, and the check of names after a failure can expect exactly "d" and "f".
    MemoryFileSystem files;
    MakeTree(files);
    // Starts at 0 and not at -1, so that finding -1 after a failure shows that Open() itself set
    // it.
    int fd = 0;
    IoError error = files.Open(c.name, c.flags, 0666, fd);
    EXPECT_EQ(error.error, c.error) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(error.call, IoCall::kOpen) << c.name;
      EXPECT_EQ(fd, -1) << c.name;
      // A refused open must leave no name behind, even with O_CREAT: "new/" fails with EISDIR and
      // no "new" may appear.
      EXPECT_EQ(files.Names("."), (std::vector<std::string>{"d", "f"})) << c.name;
    } else {
      EXPECT_FALSE(files.Close(fd)) << c.name;
    }
  }
}

TEST(MemoryFileSystem, ReadsAndWritesAtTheirPlace) {
  MemoryFileSystem files;
  int fd = -1;
  ASSERT_FALSE(files.Open("f", O_RDWR | O_CREAT, 0666, fd));
  ASSERT_FALSE(files.Write(fd, "abc", 3));
  // Written past the end: a hole of zeros.
  ASSERT_FALSE(files.Seek(fd, 5));
  // The position was 3 after "abc" and was moved to 5, so this byte makes the file six long, with
  // zeros at 3 and 4, and leaves the position at 6.
  ASSERT_FALSE(files.Write(fd, "z", 1));
  EXPECT_EQ(Get(files, "f"), std::string("abc\0\0z", 6));
  // A read at an offset leaves the position alone.
  char data[4] = {};
  std::size_t got = 0;
  ASSERT_FALSE(files.ReadAt(fd, 1, data, 2, got));
  EXPECT_EQ(std::string(data, got), "bc");
  // The position is still 6, the end of the file, so nothing is read. Had ReadAt() moved it to 3,
  // this would bring the two zeros and the "z".
  ASSERT_FALSE(files.Read(fd, data, sizeof data, got));
  EXPECT_EQ(got, 0u);
  ASSERT_FALSE(files.Seek(fd, 1));
  ASSERT_FALSE(files.Write(fd, "B", 1));
  EXPECT_EQ(Get(files, "f"), std::string("aBc\0\0z", 6));
  EXPECT_EQ(files.ReadAt(fd, -1, data, 1, got).error, EINVAL);
  EXPECT_EQ(files.Seek(fd, -1).error, EINVAL);
  ASSERT_FALSE(files.Close(fd));

  ASSERT_FALSE(files.Open("f", O_WRONLY | O_APPEND, 0, fd));
  // The new descriptor has made no seek, yet O_APPEND puts the byte at the end, at 6, and not over
  // the "a".
  ASSERT_FALSE(files.Write(fd, "!", 1));
  ASSERT_FALSE(files.Close(fd));
  EXPECT_EQ(Get(files, "f"), std::string("aBc\0\0z!", 7));
  // Opening alone empties the file; nothing is written before it is closed.
  ASSERT_FALSE(files.Open("f", O_WRONLY | O_TRUNC, 0, fd));
  ASSERT_FALSE(files.Close(fd));
  EXPECT_EQ(Get(files, "f"), "");
}

// Writes anywhere, across the file's end and into holes, read back as the
// same writes into one string do, zeros in every gap, also where the memory
// of a file removed is used again.
TEST(MemoryFileSystem, WritesAnywhereReadBackWithZerosInTheGaps) {
  struct Write {
    std::size_t offset;
    std::size_t size;
  };
  const std::vector<Write> cases[] = {
      {{0, 10}, {5, 3}},
      {{0, 1}, {200000, 10}},                // a hole over whole chunks
      {{0, 1}, {200000, 10}, {70000, 5}},    // into the hole, amid it
      {{0, 1}, {200000, 10}, {65530, 20}},   // into the hole, across a chunk's end
      {{100, 1}, {50, 10}, {300, 1}},        // gaps within one chunk
      {{0, 150000}, {10, 5}, {149990, 20}},  // over chunks written, past the end
  };
  for (const std::vector<Write>& writes : cases) {
    MemoryFileSystem files;
    // The chunks of a file gone are used again, as they were.
    Put(files, "gone", std::string(300000, 'g'));
    // No descriptor is open on the file, so removing its name frees its bytes. A gap that is not
    // cleared on reuse would then show up as 'g' where zeros are expected.
    ASSERT_FALSE(files.Unlink("gone"));
    int fd = -1;
    ASSERT_FALSE(files.Open("f", O_RDWR | O_CREAT, 0666, fd));
    std::string expected;
    // Each write has a letter of its own, so that one landing in the wrong place shows. With at
    // most three writes in a case the letters end at 'c', short of the 'g' of the file removed.
    char next = 'a';
    for (const Write& w : writes) {
      std::string bytes(w.size, next++);
      ASSERT_FALSE(files.Seek(fd, static_cast<off_t>(w.offset)));
      ASSERT_FALSE(files.Write(fd, bytes.data(), bytes.size()));
      // The string grows with zero bytes, just as a hole reads. For {0, 1} and {200000, 10} it
      // goes from 1 to 200010 bytes, with zeros from 1 to 199999; a later write at 70000 leaves
      // its size alone.
      if (expected.size() < w.offset + w.size) expected.resize(w.offset + w.size);
      expected.replace(w.offset, w.size, bytes);
    }
    struct stat info;
    ASSERT_FALSE(files.Stat(fd, info));
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), expected.size());
    // Ten bytes more than the file should hold, so that a read going past the end gives a larger
    // `got` instead of being cut to the right size. The 'x' filling shows bytes that were counted
    // but not stored.
    std::string read(expected.size() + 10, 'x');
    std::size_t got = 0;
    ASSERT_FALSE(files.ReadAt(fd, 0, read.data(), read.size(), got));
    read.resize(got);
    // Compared as a truth value, so that a failure prints this short message and not two strings
    // of up to 200010 bytes.
    EXPECT_TRUE(read == expected) << writes.size() << " writes, the last at "
                                  << writes.back().offset;
    files.Close(fd);
  }
}

TEST(MemoryFileSystem, DescriptorsServeOnlyWhatTheyWereOpenedFor) {
  MemoryFileSystem files;
  MakeTree(files);
  int reader = -1;
  int writer = -1;
  int directory = -1;
  int held = -1;
  struct stat info;
  ASSERT_FALSE(files.Open("f", O_RDONLY, 0, reader));
  ASSERT_FALSE(files.Open("f", O_WRONLY, 0, writer));
  ASSERT_FALSE(files.OpenDirectory("d", directory));
  ASSERT_FALSE(files.StatAndHold(AT_FDCWD, "f", info, held));
  char data[1];
  std::size_t got = 0;
  EXPECT_EQ(files.Write(reader, "x", 1).error, EBADF);
  EXPECT_EQ(files.Read(writer, data, 1, got).error, EBADF);
  // Both descriptors are of the held kind: one from OpenDirectory(), one from StatAndHold() on a
  // plain file. They refuse reading, writing, seeking and syncing alike, but still tell the status
  // of what they hold.
  for (int fd : {directory, held}) {
    EXPECT_EQ(files.Read(fd, data, 1, got).error, EBADF);
    EXPECT_EQ(files.Write(fd, "x", 1).error, EBADF);
    EXPECT_EQ(files.Seek(fd, 0).error, EBADF);
    EXPECT_EQ(files.SyncData(fd).error, EBADF);
    EXPECT_FALSE(files.Stat(fd, info));
  }
  int dirRead = -1;
  ASSERT_FALSE(files.Open("d", O_RDONLY, 0, dirRead));
  // A directory opened with plain Open() counts as readable, so the read gets as far as finding a
  // directory: EISDIR, where the descriptor from OpenDirectory() gives EBADF.
  EXPECT_EQ(files.Read(dirRead, data, 1, got).error, EISDIR);
  for (int fd : {reader, writer, directory, held, dirRead}) {
    // Neither file system takes the other's descriptors.
    EXPECT_EQ(PortableFileSystem().Stat(fd, info).error, EBADF);
    EXPECT_FALSE(files.Close(fd));
    // The number must be dead after the first close and not handed out again at once, or a second
    // close could hit another file.
    EXPECT_EQ(files.Close(fd).error, EBADF);
    EXPECT_EQ(files.Stat(fd, info).error, EBADF);
  }
  EXPECT_EQ(files.Close(0).error, EBADF);
}

TEST(MemoryFileSystem, NamesRelativeToADirectoryItsDescriptorOrTheCurrentOne) {
  MemoryFileSystem files;
  MakeTree(files);
  int d = -1;
  ASSERT_FALSE(files.OpenDirectory("d", d));
  // Both names are taken from the descriptor's directory, so this renames "d/f" to "d/g" and
  // leaves the "f" in the root alone.
  EXPECT_FALSE(files.Rename(d, "f", "g"));
  EXPECT_EQ(files.Names("d"), std::vector<std::string>{"g"});
  // The path climbs out of "d" to the root and removes the "f" there, after which the root holds
  // only "d".
  EXPECT_FALSE(files.UnlinkAt(d, "../f"));
  EXPECT_EQ(files.Names("/"), std::vector<std::string>{"d"});
  int notDirectory = -1;
  ASSERT_FALSE(files.OpenAt(d, "g", O_RDONLY, 0, notDirectory));
  int fd = -1;
  // An open descriptor of a file is told apart from a number that is not open at all: ENOTDIR
  // here, EBADF for 12345 below.
  EXPECT_EQ(files.OpenAt(notDirectory, "x", O_RDONLY, 0, fd).error, ENOTDIR);
  EXPECT_EQ(files.OpenAt(12345, "x", O_RDONLY, 0, fd).error, EBADF);
  EXPECT_EQ(files.OpenDirectory("d/g", fd).error, ENOTDIR);
  EXPECT_EQ(files.ChangeDirectory("d/g").error, ENOTDIR);
  // From here on relative names start in "d": "g" and "/d/g" reach the same file, and ".." is the
  // root.
  ASSERT_FALSE(files.ChangeDirectory("d"));
  EXPECT_EQ(Get(files, "g"), "in d");
  EXPECT_EQ(Get(files, "/d/g"), "in d");
  EXPECT_EQ(files.Names(".."), std::vector<std::string>{"d"});
  EXPECT_EQ(files.Names("/.."), std::vector<std::string>{"d"});  // the root is its own parent
  EXPECT_FALSE(files.SyncDirectory(""));
  EXPECT_EQ(files.SyncDirectory("g").error, ENOTDIR);
  EXPECT_EQ(files.SyncDirectory("none").error, ENOENT);
  files.Close(notDirectory);
  files.Close(d);
}

TEST(MemoryFileSystem, MakesAndRemovesNamesAsTheSystemDoes) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to this plain function pointer; each gets
    // the file system made for its case as its argument.
    IoError (*call)(MemoryFileSystem&);
    IoCall failedCall;
    int error;
  };
  const Case cases[] = {
      {"directory made", [](MemoryFileSystem& f) { return f.MakeDirectory("e", 0777); },
       IoCall::kNone, 0},
      {"directory over a name", [](MemoryFileSystem& f) { return f.MakeDirectory("f", 0777); },
       IoCall::kMkdir, EEXIST},
      {"directory in none", [](MemoryFileSystem& f) { return f.MakeDirectory("x/e", 0777); },
       IoCall::kMkdir, ENOENT},
      {"unlink of none", [](MemoryFileSystem& f) { return f.Unlink("x"); }, IoCall::kUnlink,
       ENOENT},
      {"unlink of a directory", [](MemoryFileSystem& f) { return f.Unlink("d"); }, IoCall::kUnlink,
       EISDIR},
      {"rename of none", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "x", "y"); },
       IoCall::kRename, ENOENT},
      {"file over a directory", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "f", "d"); },
       IoCall::kRename, EISDIR},
      {"directory over a file", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "d", "f"); },
       IoCall::kRename, ENOTDIR},
      {"directory into itself", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "d", "d/e"); },
       IoCall::kRename, EINVAL},
      {"directory moved", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "d", "e"); },
       IoCall::kNone, 0},
      {"over the current directory",
       [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "f", "."); }, IoCall::kRename, EBUSY},
      {"a file onto itself", [](MemoryFileSystem& f) { return f.Rename(AT_FDCWD, "f", "./f"); },
       IoCall::kNone, 0},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    MakeTree(files);
    IoError error = c.call(files);
    // The failed call is compared as well as the error number, so an error reported for the wrong
    // call is caught. Where the case succeeds, both must say that nothing failed: kNone and 0.
    EXPECT_EQ(error.call, c.failedCall) << c.what;
    EXPECT_EQ(error.error, c.error) << c.what;
    // What failed changed nothing.
    if (c.error != 0) {
      EXPECT_EQ(files.Names("."), (std::vector<std::string>{"d", "f"})) << c.what;
    }
  }
  MemoryFileSystem files;
  MakeTree(files);
  ASSERT_FALSE(files.Rename(AT_FDCWD, "d", "e"));
  EXPECT_EQ(Get(files, "e/f"), "in d");
  EXPECT_EQ(Get(files, "e/../f"), "top");  // the directory moved has its new parent
  ASSERT_FALSE(files.MakeDirectory("e/g", 0777));
  struct stat info;
  ASSERT_FALSE(files.StatName("e/g", info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0755u);  // less the umask
}

TEST(MemoryFileSystem, ARenameReplacesAFileThatLivesOnWhileHeld) {
  MemoryFileSystem files;
  MakeTree(files);
  Put(files, "new", "new");
  struct stat old;
  int held = -1;
  // The held descriptor keeps the old file alive when the rename takes its name away.
  ASSERT_FALSE(files.StatAndHold(AT_FDCWD, "f", old, held));
  EXPECT_EQ(old.st_nlink, 1u);
  ASSERT_FALSE(files.Rename(AT_FDCWD, "new", "f"));
  EXPECT_EQ(Get(files, "f"), "new");
  EXPECT_EQ(files.Names("."), (std::vector<std::string>{"d", "f"}));
  struct stat now;
  // Asked through the descriptor, the old file still answers with the same inode, but its link
  // count has gone from 1 to 0. The name "f" now leads to the inode that was "new".
  ASSERT_FALSE(files.Stat(held, now));
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_nlink, 0u);
  ASSERT_FALSE(files.StatName("f", now));
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_FALSE(files.Close(held));
}

TEST(MemoryFileSystem, AnUnnamedFileIsNamedOnceAsLinuxNamesIt) {
  MemoryFileSystem files;
  MakeTree(files);
  int fd = -1;
  ASSERT_FALSE(files.OpenUnnamed("d", O_WRONLY, 0666, fd));
  ASSERT_FALSE(files.Write(fd, "unnamed", 7));
  EXPECT_EQ(files.Names("d"), std::vector<std::string>{"f"});
  // A link refused because the name is taken must leave the file unnamed and usable, as the next
  // link with a free name relies on it.
  EXPECT_EQ(files.LinkUnnamed(fd, AT_FDCWD, "d/f").error, EEXIST);
  ASSERT_FALSE(files.LinkUnnamed(fd, AT_FDCWD, "d/g"));
  EXPECT_EQ(Get(files, "d/g"), "unnamed");
  struct stat info;
  ASSERT_FALSE(files.Stat(fd, info));
  // The 0666 asked for at the opening, less the umask of 022, gives 0644; naming the file does not
  // change that.
  EXPECT_EQ(info.st_mode, S_IFREG | 0644u);
  // Once named and unnamed again, a file is gone for good.
  ASSERT_FALSE(files.Unlink("d/g"));
  EXPECT_EQ(files.LinkUnnamed(fd, AT_FDCWD, "d/h").error, ENOENT);
  EXPECT_FALSE(files.Close(fd));
  int reader = -1;
  // A file without a name that can't be written would stay empty, and Linux too refuses to make
  // one without write access.
  EXPECT_EQ(files.OpenUnnamed("d", O_RDONLY, 0666, reader).error, EINVAL);
  EXPECT_EQ(files.OpenUnnamed("f", O_RDWR, 0666, reader).error, ENOTDIR);
  EXPECT_EQ(files.OpenUnnamed("x", O_RDWR, 0666, reader).error, ENOENT);

  MemoryFileSystem portable(MemoryFileSystem::Unnamed::kRefused);
  // `fd` still has the number closed above, so the -1 expected below must come from this refused
  // call.
  IoError refused = portable.OpenUnnamed("", O_RDWR, 0600, fd);
  EXPECT_EQ(refused.call, IoCall::kOpen);
  EXPECT_EQ(refused.error, EOPNOTSUPP);
  EXPECT_EQ(fd, -1);
}

TEST(MemoryFileSystem, StatusTellsEachChangeOfAFile) {
  MemoryFileSystem files;
  // InputFile is given a name but no file system, so this is what makes it look in `files`. It has
  // to be in place before the first InputFile is made.
  UsingFileSystem use(files);
  Put(files, "in", "abc");
  struct Case {
    const char* what;
    void (*change)(MemoryFileSystem&);
  };
  // The first change leaves the size at three bytes and the last leaves the bytes alone, so
  // neither comparing sizes nor comparing content would find all three. The times tell them, as
  // every change has its own.
  const Case cases[] = {
      {"rewritten with as much", [](MemoryFileSystem& f) { Put(f, "in", "xyz"); }},
      {"made longer",
       [](MemoryFileSystem& f) {
         int fd = -1;
         ASSERT_FALSE(f.Open("in", O_WRONLY | O_APPEND, 0, fd));
         ASSERT_FALSE(f.Write(fd, "d", 1));
         f.Close(fd);
       }},
      {"given its group",
       [](MemoryFileSystem& f) {
         int fd = -1;
         ASSERT_FALSE(f.Open("in", O_WRONLY, 0, fd));
         ASSERT_FALSE(f.TakeProtection(fd, 0600, getegid()));
         f.Close(fd);
       }},
  };
  for (const Case& c : cases) {
    // Puts the content back before the input is opened, so that this write is part of the status
    // the input starts from and does not count as a change.
    Put(files, "in", "abc");
    InputFile input("in", InputName::kOperand);
    ASSERT_FALSE(input.OpenError()) << c.what;
    // Checked once before anything is done, so that the error after the change can only come from
    // the change.
    EXPECT_FALSE(input.CheckUnchanged()) << c.what;
    c.change(files);
    EXPECT_EQ(input.CheckUnchanged().error, IoError::kChangedWhileRead) << c.what;
  }
}

}  // namespace
