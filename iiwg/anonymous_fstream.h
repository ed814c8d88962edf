// SPDX-License-Identifier: MIT
// AnonymousFStream: a temporary file of text lines that nobody else can see.
// It lives in $TMPDIR (else /tmp), readable and writable by its owner only,
// and has no name (where the system cannot, it is unlinked at once), so it
// vanishes with the process however that ends. Lines are written first and then read back from the
// start; a write after reading starts the file over. Failures end the run with "Cannot use
// temporary file in DIR: REASON".
#ifndef IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_
#define IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/line_reader.h"
#include "foundation/string.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

// An unnamed file with its buffers. The files of destroyed streams are kept
// for the next streams of the same directory: a run goes through thousands
// of blocks, and making a file costs more than reusing one. A reused file is
// overwritten from its start and read only as far as it was written, so it
// is never truncated; it holds at most one characteristic of one block.
// Its lines are the program's own, so they are written and read as they
// stand, without line-end translation.
class TemporaryFile {
 public:
  static constexpr std::size_t kBufferSize = 1 << 14;

  TemporaryFile(std::string directory, int fd)
      : directory(std::move(directory)),
        fd(fd),
        writer(fd, kBufferSize, false),
        readerBuf(fd, kBufferSize, false),
        reader(&readerBuf),
        lines(reader) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string directory;
  const int fd;
  TextOutputBuf writer;
  TextInputBuf readerBuf;
  std::istream reader;
  LineReader lines;
};

class AnonymousFStream {
 public:
  AnonymousFStream();
  ~AnonymousFStream();
  AnonymousFStream(const AnonymousFStream&) = delete;
  AnonymousFStream& operator=(const AnonymousFStream&) = delete;

  // Appends `line` and a line end; an empty line is not written.
  AnonymousFStream& operator<<(const String& line);
  // Reads the next line; past the last one, an empty line.
  AnonymousFStream& operator>>(String& line);

  // The same two without a String, for the per-value paths; the line read
  // stays valid until the next read.
  void Write(const char* text, std::size_t length) {
    if (length == 0) return;
    if (mode_ == Mode::kReading) StartWriting();
    if (!file_->writer.PutLine(text, length)) FailWith(file_->writer.Error());
    size_ += static_cast<std::int64_t>(length) + 1;
  }
  std::string_view ReadLine() {
    if (mode_ == Mode::kWriting) StartReading();
    std::string_view line = file_->lines.Read();
    if (file_->readerBuf.Error()) FailWith(file_->readerBuf.Error());
    return line;
  }

 private:
  enum class Mode { kWriting, kReading };

  void StartWriting();
  void StartReading();
  [[noreturn]] void FailWith(const IoError& error) const;

  std::string directory_;
  std::unique_ptr<TemporaryFile> file_;
  Mode mode_ = Mode::kWriting;
  std::int64_t size_ = 0;  // bytes written since the file started over
};

#endif  // IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_
