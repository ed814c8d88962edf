// SPDX-License-Identifier: MIT
// MemoryFileSystem: a file system held in memory, for the fuzz targets and
// the tests that only need files to exist, at the speed of memory. Files
// and directories behave as the system's do for root: permission bits are
// kept, and given less a umask of 022, but never checked. Files without a
// name are made as Linux makes them, or refused as the portable file
// system refuses them. There are no symbolic links, FIFOs or devices.
// Descriptors are numbered from 2^30, far above any the system hands out,
// so that one given to the wrong file system fails (EBADF) instead of
// reaching another file, and a number comes back only after a billion
// others. The cleanup of hidden names on a signal (hidden_names.h) goes to
// the system's files, and finds nothing there. Safe on several threads: one
// mutex guards every file and descriptor.
#ifndef IIWGSTRIP_IO_MEMORY_FILE_SYSTEM_H_
#define IIWGSTRIP_IO_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "io/file_system.h"

class MemoryFileSystem : public FileSystem {
 public:
  enum class Unnamed { kMade, kRefused };

  // An empty root directory, which is the current one.
  explicit MemoryFileSystem(Unnamed unnamed = Unnamed::kMade);
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // chdir(2).
  IoError ChangeDirectory(const char* name) EXCLUDES(mutex_);
  // The names in the directory `name`, sorted; none where it is no directory.
  std::vector<std::string> Names(const char* name) const EXCLUDES(mutex_);

  IoError Open(const char* name, int flags, mode_t mode, int& fd) override;
  IoError OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) override
      EXCLUDES(mutex_);
  IoError OpenDirectory(const char* name, int& fd) override EXCLUDES(mutex_);
  IoError OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) override
      EXCLUDES(mutex_);
  IoError LinkUnnamed(int fd, int directory, const char* name) override EXCLUDES(mutex_);
  IoError Read(int fd, char* data, std::size_t size, std::size_t& got) override EXCLUDES(mutex_);
  IoError ReadAt(int fd, off_t offset, char* data, std::size_t size, std::size_t& got) override
      EXCLUDES(mutex_);
  IoError Write(int fd, const char* data, std::size_t size) override EXCLUDES(mutex_);
  IoError Seek(int fd, off_t offset) override EXCLUDES(mutex_);
  IoError Stat(int fd, struct stat& info) override EXCLUDES(mutex_);
  IoError StatName(const char* name, struct stat& info) override EXCLUDES(mutex_);
  IoError StatFollowing(const char* name, struct stat& info) override;  // as StatName
  IoError StatAndHold(int directory, const char* name, struct stat& info, int& held) override
      EXCLUDES(mutex_);
  IoError TakeProtection(int fd, mode_t mode, gid_t group) override EXCLUDES(mutex_);
  IoError Rename(int directory, const char* from, const char* to) override EXCLUDES(mutex_);
  IoError Unlink(const char* name) override;
  IoError MakeDirectory(const char* name, mode_t mode) override EXCLUDES(mutex_);
  IoError UnlinkAt(int directory, const char* name) override EXCLUDES(mutex_);
  IoError SyncData(int fd) override EXCLUDES(mutex_);
  void StartWriteback(int /*fd*/) override {}
  IoError SyncDirectory(const char* directory) override EXCLUDES(mutex_);
  IoError Close(int fd) override EXCLUDES(mutex_);

  class SpareChunks;  // of the files' bytes

 private:
  struct Node;
  // An open file: `held` ones (a directory's, or one that only holds its
  // file) serve in no read, write or seek.
  struct Descriptor {
    std::shared_ptr<Node> node;
    off_t offset = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
    bool held = false;
  };
  // Where a name leads: the directory its last part is in (null for "."
  // and ".." and the root, which no call may make or remove), that part,
  // what it names there (null for nothing), and whether the name ends in
  // '/', which only a directory may.
  struct Place {
    std::shared_ptr<Node> parent;
    std::string last;
    std::shared_ptr<Node> node;
    bool directoryOnly = false;
  };

  // `name` relative to `directory` (a descriptor of one, or AT_FDCWD); the
  // error number that stopped it on the way, or 0.
  int Find(int directory, const char* name, Place& place) const REQUIRES(mutex_);
  // The directory `name` names, as opening it finds it; the error number
  // where it is none.
  int FindDirectory(const char* name, std::shared_ptr<Node>& directory) const REQUIRES(mutex_);
  // Null for no open descriptor `fd`.
  Descriptor* DescriptorOf(int fd) REQUIRES(mutex_);
  int NewDescriptor(Descriptor descriptor) REQUIRES(mutex_);
  std::shared_ptr<Node> NewNode(bool directory, mode_t mode) REQUIRES(mutex_);
  // Marks `node` changed (its data too, with `modified`) now.
  void Touch(Node& node, bool modified) REQUIRES(mutex_);
  void Fill(const Node& node, struct stat& info) const REQUIRES(mutex_);
  // Read() and ReadAt() on `fd` from `offset`; `advance` moves its position.
  IoError ReadFrom(int fd, off_t offset, bool advance, char* data, std::size_t size,
                   std::size_t& got) EXCLUDES(mutex_);

  const Unnamed unnamed_;
  // Before the files, which give their chunks back as they go.
  std::unique_ptr<SpareChunks> spare_;
  mutable Mutex mutex_;
  std::shared_ptr<Node> root_ GUARDED_BY(mutex_);
  std::shared_ptr<Node> current_ GUARDED_BY(mutex_);
  std::map<int, Descriptor> descriptors_ GUARDED_BY(mutex_);
  int nextFd_ GUARDED_BY(mutex_);
  ino_t nextInode_ GUARDED_BY(mutex_) = 1;
  long long clock_ GUARDED_BY(mutex_) = 0;  // counts the changes: each has its own time
};

#endif  // IIWGSTRIP_IO_MEMORY_FILE_SYSTEM_H_
