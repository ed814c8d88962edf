// SPDX-License-Identifier: MIT
// For the tests of the file-system layer: a sandbox directory, the two real
// file systems to run each test on, and a way to put one in place.
#ifndef IIWGSTRIP_IO_IO_TEST_SUPPORT_H_
#define IIWGSTRIP_IO_IO_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "io/file_system.h"

struct FileSystemParam {
  const char* name;
  FileSystem& (*get)();
};

inline void PrintTo(const FileSystemParam& param, std::ostream* os) {
  *os << param.name;
}

inline const FileSystemParam kRealFileSystems[] = {
    {"System", &SystemFileSystem},
    {"Portable", &PortableFileSystem},
};

inline std::string FileSystemName(const testing::TestParamInfo<FileSystemParam>& info) {
  return info.param.name;
}

// Puts a file system in place while it lives.
class UsingFileSystem {
 public:
  explicit UsingFileSystem(FileSystem& files) : old_(UseFileSystem(&files)) {}
  ~UsingFileSystem() { UseFileSystem(old_); }
  UsingFileSystem(const UsingFileSystem&) = delete;
  UsingFileSystem& operator=(const UsingFileSystem&) = delete;

 private:
  FileSystem* old_;
};

// Directories nested in `root` down to one whose path is `length` long:
// room for names whose paths are as long as the system takes.
inline std::string NestedDirectory(std::string dir, std::size_t length) {
  while (dir.size() + 1 < length) {
    dir += "/" + std::string(std::min<std::size_t>(200, length - dir.size() - 1), 'd');
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
  }
  return dir;
}

#endif  // IIWGSTRIP_IO_IO_TEST_SUPPORT_H_
