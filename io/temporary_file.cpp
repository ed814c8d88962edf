// SPDX-License-Identifier: MIT
#include "io/temporary_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "io/file_system.h"
#include "io/hidden_names.h"
#include "io/unique_name.h"

std::string TemporaryDirectory() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread changes the environment
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

IoError CreateTemporaryFile(const std::string& directory, int& fd) {
  FileSystem& files = FileSystemInUse();
  // A file that never has a name: not even a run killed at this instant
  // leaves one behind.
  IoError error = files.OpenUnnamed(directory.c_str(), O_RDWR, 0600, fd);
  if (error.error != EOPNOTSUPP) return error;
  std::string name;
  HiddenName held;
  // Made and unlinked in one section: a signal's cleanup removes the name
  // before, or finds it gone, never while the unlink may fail for want of it.
  NamingSection section;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = directory + "/iiwgstrip.";
    AppendUniqueSuffix(name);
    held.Hold(AT_FDCWD, name.c_str());
    error = files.Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, fd);
    if (error.error != EEXIST) break;
  }
  if (error) return error;
  error = files.Unlink(name.c_str());
  if (error) {
    // Not to be left behind whatever failed; the first failure is the one
    // to report.
    files.Close(fd);
    fd = -1;
    files.Unlink(name.c_str());
  }
  return error;
}
