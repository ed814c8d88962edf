// SPDX-License-Identifier: MIT
// ReplacingFile: the file under an output name, which replaces the file of
// that name whole or not at all. It is written without a name (or, where
// the file system has no such files, under a fresh hidden name
// ".NAME.XXXXXX" beside NAME) and named at Commit(). Until then, and when
// Commit() fails, destruction removes it. A file it replaces passes on its
// permission bits and, where the user may set it, its group; one without
// its owner's write bit is not replaced (EACCES), whoever runs the program,
// nor is a directory (EISDIR).
// Replacing breaks a hard link and puts a file in place of a symbolic link.
// Directories of the name below a given part of it may be missing: the file
// is then made in that part's directory, on the file system of its name,
// until MakeDirectories() makes them.
// The file replaced is held until destruction: freeing it costs the thread
// that destroys, not the one that commits. Names are made relative to the
// directory (see DirectoryHandle): a name that can be made can be replaced,
// however long its path.
#ifndef IIWGSTRIP_IO_REPLACING_FILE_H_
#define IIWGSTRIP_IO_REPLACING_FILE_H_

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "io/directory_handle.h"
#include "io/hidden_names.h"
#include "io/io_error.h"

class ReplacingFile {
 public:
  // Nothing after the name's directory is to be made.
  static constexpr std::size_t kNoDirectoriesMade = std::string::npos;

  // A file for `name`, on `unnamedFd` where it is not -1: a file opened
  // ahead by OpenAhead(DirectoryOf(name)). The directories of `name` after
  // its first `rootLength` characters are made when missing.
  explicit ReplacingFile(const std::string& name, int unnamedFd = -1,
                         std::size_t rootLength = kNoDirectoriesMade);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Directory() const { return directory_; }  // as DirectoryOf(Name())
  int Fd() const { return fd_; }
  const IoError& OpenError() const { return openError_; }

  // Names the file and closes it; with `sync`, its data reach stable
  // storage before it is named. Allocates nothing: it may run on the output
  // committer's thread.
  IoError Commit(bool sync);
  // The descriptor that holds the file this one replaced, or -1: closing it
  // frees that file.
  int TakeReplaced() { return std::exchange(replacedFd_, -1); }
  // Starts the file's data on their way to its device (see
  // FileSystem::StartWriteback()): where a file replaces another, the file
  // system writes it out first, and this makes that cheaper.
  void StartWriteback();
  // Looks at the file's own permission bits and group now, on this thread,
  // so that Commit need not when it replaces a file that has the same.
  IoError LearnOwnProtection();
  // What naming the file would meet under its name, changing nothing: the
  // failure that Commit() would report there, if any. For a run that
  // names nothing.
  IoError CheckName();
  // Whether the file waits for directories of its name to be made.
  bool DirectoriesToMake() const { return directoriesToMake_; }
  // Makes the directories of the name that are missing, with the mode 0777
  // less the umask, before Commit; with `sync`, the directory that holds
  // each reaches stable storage. Those made stay when the file fails.
  IoError MakeDirectories(bool sync);
  // The name is likely taken (by a file written earlier in the run): Commit
  // goes the way of a replacement at once. The result is the same.
  void ExpectNameTaken() { nameTaken_ = true; }

  // The directory part of `name`, with its final '/'; empty for none.
  static std::string_view DirectoryOf(std::string_view name);
  // A file without a name in `directory` (empty: the current one), as
  // output files are made there; -1 where it cannot be made.
  static int OpenAhead(const std::string& directory);

 private:
  // Holds `directory` (empty: the current one) as the one the file is in;
  // where it cannot, the file opened is closed.
  IoError HoldDirectory(std::string_view directory);
  // Makes the file in `directory` (empty: the current one).
  IoError CreateIn(std::string_view directory);
  // Tries fresh hidden names beside NAME until `make` succeeds with one, or
  // fails for another reason than the name being taken.
  template <typename Make>
  IoError WithHiddenName(Make make);
  IoError CreateHidden();
  IoError NameUnnamed();
  // Holds and looks at the file under the name (`old`, zero for none): the
  // failure that keeps it from being replaced, if any.
  IoError HoldOld(struct stat& old);
  // The old file's protection for the new one; nothing where there is no
  // old file.
  IoError TakeOldProtection();

  std::string name_;
  std::string directory_;   // with its final '/', or empty
  std::size_t rootLength_;  // of the name's part whose directories are not made
  std::string base_;        // the name in the directory
  std::string hiddenName_;  // in the directory, while there is one
  std::shared_ptr<const DirectoryHandle> at_;
  HiddenName held_;  // forgotten before `at_` closes
  int fd_ = -1;
  int replacedFd_ = -1;  // holds the file replaced, where the system can
  bool nameTaken_ = false;
  bool directoriesToMake_ = false;
  bool ownKnown_ = false;
  struct stat own_ = {};  // when known
  IoError openError_;
};

#endif  // IIWGSTRIP_IO_REPLACING_FILE_H_
