// SPDX-License-Identifier: MIT
// FaultFileSystem: a test double that passes every call to another file
// system, counts the calls of each kind, and fails the Nth call of a chosen
// kind with a chosen error number, once or from then on, without passing
// it on. It can also
// run an action just before a chosen call, to change the world under the
// program. It remembers which path each descriptor was opened with and
// whether it was written, so a test can tell what the failed call was
// about; a name relative to a directory counts as that directory's path and
// the name. Safe on several threads.
#ifndef IIWGSTRIP_IO_FAULT_FILE_SYSTEM_H_
#define IIWGSTRIP_IO_FAULT_FILE_SYSTEM_H_

#include <array>
#include <functional>
#include <map>
#include <string>

#include "foundation/mutex.h"
#include "io/file_system.h"

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base) : base_(base) {}

  // The `nth` call (from 1) of kind `call` fails with `error`; with a
  // `path`, the `nth` of those about that path.
  void FailNth(IoCall call, int nth, int error, std::string path = "");
  // The same, and every such call after it: a resource that stays short.
  void FailFromNth(IoCall call, int nth, int error, std::string path = "");
  // `action` runs just before the `nth` call of kind `call`.
  void BeforeNth(IoCall call, int nth, std::function<void()> action);

  int Count(IoCall call) const;
  bool HasFailed() const;
  // The path of the failed call: the one it named, or the one its
  // descriptor was opened with ("" the current directory for an unnamed one).
  std::string FailedPath() const;
  // Whether the failed call was on a descriptor written before.
  bool FailedOnWrittenFile() const;

  IoError Open(const char* name, int flags, mode_t mode, int& fd) override;
  IoError OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) override;
  IoError OpenDirectory(const char* name, int& fd) override;
  IoError OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) override;
  IoError LinkUnnamed(int fd, int directory, const char* name) override;
  IoError Read(int fd, char* data, std::size_t size, std::size_t& got) override;
  IoError ReadAt(int fd, off_t offset, char* data, std::size_t size, std::size_t& got) override;
  IoError Write(int fd, const char* data, std::size_t size) override;
  IoError Seek(int fd, off_t offset) override;
  IoError Stat(int fd, struct stat& info) override;
  IoError StatName(const char* name, struct stat& info) override;
  IoError StatFollowing(const char* name, struct stat& info) override {
    return base_.StatFollowing(name, info);
  }
  IoError StatAndHold(int directory, const char* name, struct stat& info, int& held) override;
  IoError TakeProtection(int fd, mode_t mode, gid_t group) override;
  IoError Rename(int directory, const char* from, const char* to) override;
  IoError Unlink(const char* name) override;
  IoError MakeDirectory(const char* name, mode_t mode) override;
  IoError UnlinkAt(int directory, const char* name) override;
  IoError SyncData(int fd) override;
  void StartWriteback(int fd) override { base_.StartWriteback(fd); }
  IoError SyncDirectory(const char* directory) override;
  IoError Close(int fd) override;

 private:
  // Counts a call of `call` about `path`; its error when it is to fail.
  IoError Next(IoCall call, const std::string& path, bool written = false) EXCLUDES(mutex_);
  IoError Next(IoCall call, int fd) EXCLUDES(mutex_);
  void Opened(const IoError& error, int fd, const std::string& path) EXCLUDES(mutex_);
  // The path of `name` in `directory`.
  std::string PathAt(int directory, const char* name) const EXCLUDES(mutex_);

  FileSystem& base_;  // safe on several threads itself
  mutable Mutex mutex_;
  std::array<int, kIoCallKinds> counts_ GUARDED_BY(mutex_) = {};
  IoCall failCall_ GUARDED_BY(mutex_) = IoCall::kNone;
  int failNth_ GUARDED_BY(mutex_) = 0;
  int failError_ GUARDED_BY(mutex_) = 0;
  bool failPersists_ GUARDED_BY(mutex_) = false;
  std::string failOnPath_ GUARDED_BY(mutex_);
  int onPathCount_ GUARDED_BY(mutex_) = 0;
  bool failed_ GUARDED_BY(mutex_) = false;
  std::string failedPath_ GUARDED_BY(mutex_);
  bool failedWritten_ GUARDED_BY(mutex_) = false;
  IoCall actionCall_ GUARDED_BY(mutex_) = IoCall::kNone;
  int actionNth_ GUARDED_BY(mutex_) = 0;
  std::function<void()> action_ GUARDED_BY(mutex_);
  struct Descriptor {
    std::string path;
    bool written = false;
  };
  std::map<int, Descriptor> descriptors_ GUARDED_BY(mutex_);  // the open ones
};

#endif  // IIWGSTRIP_IO_FAULT_FILE_SYSTEM_H_
