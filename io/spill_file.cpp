// SPDX-License-Identifier: MIT
#include "io/spill_file.h"

#include <cerrno>
#include <utility>

#include "io/file_system.h"
#include "io/temporary_file.h"

// Treats the first written_ bytes of the file and the used_ bytes of the buffer after them as one
// stretch of data. Flush and WriteOut move bytes from the second to the first, and Read flushes
// only when its range reaches the buffered part. A failed open, write, seek or read goes to Fail,
// which does not return.
SpillFile::SpillFile(std::string directory)
    : directory_(std::move(directory)), buffer_(new char[kBufferSize]) {}

SpillFile::~SpillFile() {
  if (fd_ >= 0) FileSystemInUse().Close(fd_);
}

void SpillFile::CutTo(std::int64_t size) {
  // With 100 bytes written and 50 buffered, a cut to 120 keeps 20 in the buffer.
  if (size >= written_) {
    used_ = static_cast<std::size_t>(size - written_);
    return;
  }
  // What follows is written over; reads never go past Size().
  used_ = 0;
  // Here written_ is above zero, so the file is already open; the seek makes the next Write start
  // at the cut.
  if (IoError error = FileSystemInUse().Seek(fd_, size)) Fail(error);
  written_ = size;
}

void SpillFile::Read(std::int64_t offset, char* data, std::size_t size) {
  if (offset + static_cast<std::int64_t>(size) > written_) Flush();
  while (size > 0) {
    std::size_t got = 0;
    if (IoError error = FileSystemInUse().ReadAt(fd_, offset, data, size, got)) Fail(error);
    // The file is the run's own: it ends early only where it was damaged.
    if (got == 0) Fail(IoError{IoCall::kReadAt, EIO});
    offset += static_cast<std::int64_t>(got);
    data += got;
    size -= got;
  }
}

void SpillFile::Flush() {
  if (used_ == 0) return;
  std::size_t size = std::exchange(used_, 0);
  WriteOut(buffer_.get(), size);
}

void SpillFile::WriteOut(const char* data, std::size_t size) {
  FileSystem& files = FileSystemInUse();
  if (fd_ < 0) {
    if (IoError error = CreateTemporaryFile(directory_, fd_)) Fail(error);
  }
  if (IoError error = files.Write(fd_, data, size)) Fail(error);
  written_ += static_cast<std::int64_t>(size);
}

void SpillFile::Fail(const IoError& error) const {
  FailIo("Cannot use temporary file in", directory_, error);
}
