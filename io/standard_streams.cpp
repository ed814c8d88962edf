// SPDX-License-Identifier: MIT
#include "io/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/exception.h"
#include "io/file_system.h"

namespace {

// Set once, before any thread starts; only read after.
bool standardInputClosed = false;

}  // namespace

bool HoldStandardStreams() {
  FileSystem& files = FileSystemInUse();
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info = {};
    if (files.Stat(fd, info).error != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    int held = -1;
    if (files.Open("/dev/null", O_RDWR, 0, held)) return false;
    if (fd == STDIN_FILENO) standardInputClosed = true;
    if (fd == STDOUT_FILENO) MarkConsoleClosed(Console::kOutput);
    if (fd == STDERR_FILENO) MarkConsoleClosed(Console::kError);
  }
  return true;
}

bool StandardInputClosed() {
  return standardInputClosed;
}
