// SPDX-License-Identifier: MIT
// FileSystem: every call the program makes to the operating system's files
// goes through one of these, so that tests can put a double in its place
// (see fault_file_system.h). Two real ones exist: the Linux one makes files
// without a name (O_TMPFILE) and names them through /proc; the portable one
// cannot, and its callers then work with hidden names instead. Both are
// safe to call from several threads at once. The calls that take a
// `directory` name files relative to it: a descriptor from OpenDirectory(),
// or AT_FDCWD for the current one.
#ifndef IIWGSTRIP_IO_FILE_SYSTEM_H_
#define IIWGSTRIP_IO_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "io/io_error.h"

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2); the descriptor is closed on exec.
  virtual IoError Open(const char* name, int flags, mode_t mode, int& fd) = 0;
  // The same, `name` relative to `directory`.
  virtual IoError OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) = 0;
  // A descriptor of the directory `name` that serves only as `directory`
  // in the calls here; closed on exec.
  virtual IoError OpenDirectory(const char* name, int& fd) = 0;
  // A file without a name in `directory` ("" the current one), opened with
  // `flags` (O_RDWR or O_WRONLY) and permissions `mode` less the umask.
  // EOPNOTSUPP where the system cannot.
  virtual IoError OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) = 0;
  // Names a file from OpenUnnamed(); EEXIST when the name is taken.
  virtual IoError LinkUnnamed(int fd, int directory, const char* name) = 0;
  // At most `size` bytes; `got` is 0 at the end of the file.
  virtual IoError Read(int fd, char* data, std::size_t size, std::size_t& got) = 0;
  // The same from byte `offset`, leaving the file's position alone: several
  // threads read one file so.
  virtual IoError ReadAt(int fd, off_t offset, char* data, std::size_t size, std::size_t& got) = 0;
  // All of `size` bytes, or the error that stopped it.
  virtual IoError Write(int fd, const char* data, std::size_t size) = 0;
  // To `offset` from the start.
  virtual IoError Seek(int fd, off_t offset) = 0;
  virtual IoError Stat(int fd, struct stat& info) = 0;
  // lstat(2): a symbolic link is not followed.
  virtual IoError StatName(const char* name, struct stat& info) = 0;
  // stat(2), a symbolic link followed: only for answers that steer how the
  // work is done (how an input is split, whether what was read ahead still
  // stands), never what is written or reported. The fault-injecting double
  // passes it on, neither counted nor failed.
  virtual IoError StatFollowing(const char* name, struct stat& info) = 0;
  // The same, and `held`: where the system can, a descriptor that holds the
  // file itself (else -1), so that the file outlives its name until it is
  // closed. Freeing a file replaced then costs whoever closes it.
  virtual IoError StatAndHold(int directory, const char* name, struct stat& info, int& held) = 0;
  // Gives the file `mode`'s permission bits and then, where allowed, group
  // `group` (an EPERM for the group is no failure).
  virtual IoError TakeProtection(int fd, mode_t mode, gid_t group) = 0;
  // Both names in `directory`.
  virtual IoError Rename(int directory, const char* from, const char* to) = 0;
  virtual IoError Unlink(const char* name) = 0;
  // mkdir(2): `mode` less the umask.
  virtual IoError MakeDirectory(const char* name, mode_t mode) = 0;
  virtual IoError UnlinkAt(int directory, const char* name) = 0;
  // fdatasync(2).
  virtual IoError SyncData(int fd) = 0;
  // Starts writing the file's data out to its device, without waiting, where
  // the system can: a hint, which nothing fails.
  virtual void StartWriteback(int fd) = 0;
  // fsync(2) of the directory `directory` ("" the current one).
  virtual IoError SyncDirectory(const char* directory) = 0;
  virtual IoError Close(int fd) = 0;
};

// The Linux file system, where the kernel has O_TMPFILE and /proc;
// otherwise the portable one.
FileSystem& SystemFileSystem();
// The portable file system: POSIX calls only, no file without a name.
FileSystem& PortableFileSystem();

// The file system the program uses: SystemFileSystem(), or the portable one
// in a build made to prove it (IIWGSTRIP_PORTABLE_IO), unless a test has
// put another in place.
FileSystem& FileSystemInUse();
// Puts `files` in place (null: the usual one again) and returns the one it
// replaces. Only while no other thread uses the file system.
FileSystem* UseFileSystem(FileSystem* files);

// The whole of the file `name`, read through `files` into `bytes`.
IoError ReadWholeFile(FileSystem& files, const char* name, std::string& bytes);

#endif  // IIWGSTRIP_IO_FILE_SYSTEM_H_
