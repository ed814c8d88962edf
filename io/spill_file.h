// SPDX-License-Identifier: MIT
// SpillFile: data a run must keep longer than memory should hold them, kept
// in a temporary file (see temporary_file.h) instead: appended, cut back to
// an earlier size, and read back from any offset. The file is made at the
// first append, in the directory given. A failed call ends the run with
// "Cannot use temporary file in DIR: REASON".
#ifndef IIWGSTRIP_IO_SPILL_FILE_H_
#define IIWGSTRIP_IO_SPILL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "io/io_error.h"

class SpillFile {
 public:
  explicit SpillFile(std::string directory);
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Bytes appended and not cut.
  std::int64_t Size() const { return written_ + static_cast<std::int64_t>(used_); }
  // Inline: it is called for every value a run keeps.
  void Append(const char* data, std::size_t size) {
    if (size > kBufferSize - used_) Flush();
    if (size > kBufferSize) {
      WriteOut(data, size);
      return;
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  // Forgets all but the first `size` bytes (at most Size()).
  void CutTo(std::int64_t size);
  // `size` bytes from `offset`, all of them appended and not cut.
  void Read(std::int64_t offset, char* data, std::size_t size);

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void Flush();
  // Makes the file first, if need be.
  void WriteOut(const char* data, std::size_t size);
  [[noreturn]] void Fail(const IoError& error) const;

  std::string directory_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;      // bytes of the buffer not yet written
  std::int64_t written_ = 0;  // bytes of the file that count, before the buffer's
};

#endif  // IIWGSTRIP_IO_SPILL_FILE_H_
