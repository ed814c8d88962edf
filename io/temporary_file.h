// SPDX-License-Identifier: MIT
// Temporary files that nobody else can see: readable and writable by their
// owner only and without a name, so that they vanish with the process
// however it ends. Where the file system cannot make a file without a
// name, it is made under a fresh name and unlinked at once, the name held
// meanwhile for a signal to remove.
#ifndef IIWGSTRIP_IO_TEMPORARY_FILE_H_
#define IIWGSTRIP_IO_TEMPORARY_FILE_H_

#include <string>

#include "io/io_error.h"

// $TMPDIR, else /tmp.
std::string TemporaryDirectory();

// A new temporary file in `directory`, open for reading and writing.
IoError CreateTemporaryFile(const std::string& directory, int& fd);

#endif  // IIWGSTRIP_IO_TEMPORARY_FILE_H_
