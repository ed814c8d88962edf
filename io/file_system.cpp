// SPDX-License-Identifier: MIT
#include "io/file_system.h"

#include <fcntl.h>

// Reads a file block by block until a read gives 0 bytes; the descriptor is closed even after a
// failed read, whose error outranks the close's.
IoError ReadWholeFile(FileSystem& files, const char* name, std::string& bytes) {
  bytes.clear();
  int fd = -1;
  if (IoError error = files.Open(name, O_RDONLY, 0, fd)) return error;
  char buffer[65536];
  IoError error;
  for (std::size_t got = 0; !(error = files.Read(fd, buffer, sizeof buffer, got)) && got > 0;)
    bytes.append(buffer, got);
  IoError closed = files.Close(fd);
  return error ? error : closed;
}
