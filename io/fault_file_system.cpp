// SPDX-License-Identifier: MIT
#include "io/fault_file_system.h"

#include <fcntl.h>

#include <utility>

// Replaces any earlier plan; `nth` counts from 1. Without a path it is compared with the count of
// all such calls since this object was made, including those before the plan. With a path,
// counting starts afresh here and takes in only calls on that path.
void FaultFileSystem::FailNth(IoCall call, int nth, int error, std::string path) {
  MutexLock lock(&mutex_);
  failCall_ = call;
  failNth_ = nth;
  failError_ = error;
  failOnPath_ = std::move(path);
  onPathCount_ = 0;
  failPersists_ = false;
}

void FaultFileSystem::FailFromNth(IoCall call, int nth, int error, std::string path) {
  FailNth(call, nth, error, std::move(path));
  MutexLock lock(&mutex_);
  // Has to follow FailNth, which clears the flag. The lock is taken only after FailNth has let go
  // of the same mutex.
  failPersists_ = true;
}

// `nth` is the count over all paths, even when the planned failure is tied to one path.
void FaultFileSystem::BeforeNth(IoCall call, int nth, std::function<void()> action) {
  MutexLock lock(&mutex_);
  actionCall_ = call;
  actionNth_ = nth;
  action_ = std::move(action);
}

int FaultFileSystem::Count(IoCall call) const {
  MutexLock lock(&mutex_);
  // Calls that were made to fail are counted as well.
  return counts_[static_cast<int>(call)];
}

bool FaultFileSystem::HasFailed() const {
  MutexLock lock(&mutex_);
  return failed_;
}

std::string FaultFileSystem::FailedPath() const {
  MutexLock lock(&mutex_);
  return failedPath_;
}

bool FaultFileSystem::FailedOnWrittenFile() const {
  MutexLock lock(&mutex_);
  return failedWritten_;
}

IoError FaultFileSystem::Next(IoCall call, const std::string& path, bool written) {
  std::function<void()> action;
  IoError error;
  {
    MutexLock lock(&mutex_);
    int nth = ++counts_[static_cast<int>(call)];
    // Compared before `nth` is turned into a count per path below. Moving the action out makes it
    // run once.
    if (call == actionCall_ && nth == actionNth_) action = std::move(action_);
    // Calls on other paths get 0, which matches no plan counted from 1. With a plan for the 2nd
    // call on "b", the calls a, b, a, b give 0, 1, 0, 2, and the fourth fails. Paths are compared
    // as text, so the plan must spell the path as the caller does.
    if (call == failCall_ && !failOnPath_.empty()) nth = path == failOnPath_ ? ++onPathCount_ : 0;
    if (call == failCall_ && (nth == failNth_ || (failPersists_ && nth > failNth_))) {
      failed_ = true;
      failedPath_ = path;
      failedWritten_ = written;
      error = IoError{call, failError_};
    }
  }
  // Run without the lock, so that the action may itself call this file system, which would lock
  // the same mutex.
  if (action) action();
  return error;
}

IoError FaultFileSystem::Next(IoCall call, int fd) {
  Descriptor descriptor;
  {
    MutexLock lock(&mutex_);
    auto found = descriptors_.find(fd);
    // Copied, so that the lock is free again before the other Next takes it. A descriptor not
    // recorded here goes on with a default Descriptor.
    if (found != descriptors_.end()) descriptor = found->second;
  }
  return Next(call, descriptor.path, descriptor.written);
}

void FaultFileSystem::Opened(const IoError& error, int fd, const std::string& path) {
  if (error) return;
  MutexLock lock(&mutex_);
  // Overwrites what an earlier file left under the same number, as the system gives descriptor
  // numbers out again; the new file starts as not written.
  descriptors_[fd] = Descriptor{path, false};
}

std::string FaultFileSystem::PathAt(int directory, const char* name) const {
  if (directory == AT_FDCWD) return name;
  MutexLock lock(&mutex_);
  auto found = descriptors_.find(directory);
  // The directory's path is known only if it was opened through this object; otherwise the name
  // stands alone. "d" and "x" give "d/x", and "d/" gives the same.
  std::string path = found != descriptors_.end() ? found->second.path : std::string();
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

IoError FaultFileSystem::Open(const char* name, int flags, mode_t mode, int& fd) {
  // Goes through this class's own OpenAt, which does the counting, so one open counts once.
  return OpenAt(AT_FDCWD, name, flags, mode, fd);
}

IoError FaultFileSystem::OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) {
  std::string path = PathAt(directory, name);
  if (IoError error = Next(IoCall::kOpen, path)) {
    fd = -1;
    return error;
  }
  IoError error = base_.OpenAt(directory, name, flags, mode, fd);
  Opened(error, fd, path);
  return error;
}

IoError FaultFileSystem::OpenDirectory(const char* name, int& fd) {
  if (IoError error = Next(IoCall::kOpen, name)) {
    fd = -1;
    return error;
  }
  IoError error = base_.OpenDirectory(name, fd);
  Opened(error, fd, name);
  return error;
}

IoError FaultFileSystem::OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) {
  // The real call comes first here, unlike in the other opens, because only its result tells
  // whether unnamed files exist and the call is to be counted.
  IoError error = base_.OpenUnnamed(directory, flags, mode, fd);
  // A system without unnamed files is no call that can fail.
  if (error.error == EOPNOTSUPP) return error;
  if (IoError injected = Next(IoCall::kOpen, directory)) {
    // The file is really open by now and must not leak. Closing it through `base_` keeps this
    // close out of the counts and clear of planned failures.
    if (!error) base_.Close(fd);
    fd = -1;
    return injected;
  }
  Opened(error, fd, directory);
  return error;
}

IoError FaultFileSystem::LinkUnnamed(int fd, int directory, const char* name) {
  // Counted under the name the file is to get, not under the path its descriptor was opened with.
  if (IoError error = Next(IoCall::kLink, PathAt(directory, name))) return error;
  return base_.LinkUnnamed(fd, directory, name);
}

IoError FaultFileSystem::Read(int fd, char* data, std::size_t size, std::size_t& got) {
  if (IoError error = Next(IoCall::kRead, fd)) {
    got = 0;
    return error;
  }
  return base_.Read(fd, data, size, got);
}

IoError FaultFileSystem::ReadAt(int fd, off_t offset, char* data, std::size_t size,
                                std::size_t& got) {
  if (IoError error = Next(IoCall::kReadAt, fd)) {
    got = 0;
    return error;
  }
  return base_.ReadAt(fd, offset, data, size, got);
}

IoError FaultFileSystem::Write(int fd, const char* data, std::size_t size) {
  if (IoError error = Next(IoCall::kWrite, fd)) return error;
  {
    MutexLock lock(&mutex_);
    // Marked after Next, so a failure planned for a file's first write is recorded as on an
    // unwritten file and one for its second write as on a written file. It is marked even if the
    // real write then fails.
    descriptors_[fd].written = true;
  }
  return base_.Write(fd, data, size);
}

IoError FaultFileSystem::Seek(int fd, off_t offset) {
  if (IoError error = Next(IoCall::kSeek, fd)) return error;
  return base_.Seek(fd, offset);
}

IoError FaultFileSystem::Stat(int fd, struct stat& info) {
  if (IoError error = Next(IoCall::kStat, fd)) return error;
  return base_.Stat(fd, info);
}

IoError FaultFileSystem::StatName(const char* name, struct stat& info) {
  if (IoError error = Next(IoCall::kStat, name)) return error;
  return base_.StatName(name, info);
}

IoError FaultFileSystem::StatAndHold(int directory, const char* name, struct stat& info,
                                     int& held) {
  // Set before the failure check, so that a planned failure leaves the caller no descriptor to
  // close.
  held = -1;
  std::string path = PathAt(directory, name);
  if (IoError error = Next(IoCall::kStat, path)) return error;
  IoError error = base_.StatAndHold(directory, name, info, held);
  // A held descriptor is recorded like an opened one, so later calls on it are known by this path.
  if (held >= 0) Opened(error, held, path);
  return error;
}

IoError FaultFileSystem::TakeProtection(int fd, mode_t mode, gid_t group) {
  if (IoError error = Next(IoCall::kChmod, fd)) return error;
  return base_.TakeProtection(fd, mode, group);
}

IoError FaultFileSystem::Rename(int directory, const char* from, const char* to) {
  // The new name is the one a plan's path is compared with; a plan for the old name does not
  // match.
  if (IoError error = Next(IoCall::kRename, PathAt(directory, to))) return error;
  return base_.Rename(directory, from, to);
}

IoError FaultFileSystem::Unlink(const char* name) {
  return UnlinkAt(AT_FDCWD, name);
}

IoError FaultFileSystem::UnlinkAt(int directory, const char* name) {
  if (IoError error = Next(IoCall::kUnlink, PathAt(directory, name))) return error;
  return base_.UnlinkAt(directory, name);
}

IoError FaultFileSystem::MakeDirectory(const char* name, mode_t mode) {
  if (IoError error = Next(IoCall::kMkdir, name)) return error;
  return base_.MakeDirectory(name, mode);
}

IoError FaultFileSystem::SyncData(int fd) {
  // Shares its count with SyncDirectory, so a plan without a path has to number the syncs of files
  // and directories together.
  if (IoError error = Next(IoCall::kSync, fd)) return error;
  return base_.SyncData(fd);
}

IoError FaultFileSystem::SyncDirectory(const char* directory) {
  if (IoError error = Next(IoCall::kSync, directory)) return error;
  return base_.SyncDirectory(directory);
}

IoError FaultFileSystem::Close(int fd) {
  IoError error = Next(IoCall::kClose, fd);
  {
    MutexLock lock(&mutex_);
    // Erased before the real close: once that is done, another thread may be given the same
    // number, and erasing later could drop its new entry.
    descriptors_.erase(fd);
  }
  // A failed close still lets the descriptor go, as close(2) does.
  IoError closed = base_.Close(fd);
  // A planned failure hides the result of the real close.
  return error ? error : closed;
}
