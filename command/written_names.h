// SPDX-License-Identifier: MIT
// The output files written so far in a run, to tell when a later one
// replaces one of them. A file is its directory (by device and inode, so
// that "a/X" and "./a/X" are one) and its name there; a directory still to
// be made (in a dry run) is the nearest one that exists and the path below
// it. Each is kept as a 64-bit hash in an open table, at most 32 bytes a
// name.
#ifndef IIWGSTRIP_COMMAND_WRITTEN_NAMES_H_
#define IIWGSTRIP_COMMAND_WRITTEN_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class WrittenNames {
 public:
  // Records `fileName`; true when a file of that name was recorded before.
  bool Insert(const std::string& fileName);
  // Whether a file of that name was recorded.
  bool Contains(const std::string& fileName);
  // Forgets `fileName`, recorded before.
  void Erase(const std::string& fileName);

 private:
  // The name's hash, never 0.
  std::uint64_t HashOf(const std::string& fileName);
  // The directory's identity, asked of the file system once per directory name
  // that exists; for one that does not, that of the nearest one that does
  // and the path below it, asked anew each time, as it may be made.
  std::uint64_t DirectoryIdentity(std::string_view directory);
  void Grow();

  std::map<std::string, std::uint64_t, std::less<>> directories_;
  std::vector<std::uint64_t> slots_;  // 0: empty
  std::size_t count_ = 0;
};

#endif  // IIWGSTRIP_COMMAND_WRITTEN_NAMES_H_
