// SPDX-License-Identifier: MIT
// Text files as the IIWG format has them on every platform: reading drops
// carriage returns and ends the data at a Ctrl-Z (byte 26), so CR LF and LF
// files read alike; writing ends each line with CR LF. The buffers work on
// file descriptors in large blocks, through the file system in use; errors
// are kept for the caller to report.
#ifndef IIWGSTRIP_IIWG_TEXT_FILE_H_
#define IIWGSTRIP_IIWG_TEXT_FILE_H_

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "foundation/line_reader.h"
#include "io/gzip_reader.h"
#include "io/input_file.h"
#include "io/io_error.h"
#include "io/replacing_file.h"

// Its get area holds each block as read, up to a Ctrl-Z; LineReader reads
// the lines straight from it, drops the carriage returns and counts the
// lines. Read it through LineReader only: a character taken any other way
// may be a carriage return, and its line goes uncounted.
class TextInputBuf : public LineBuf {
 public:
  // With crlf, carriage returns are dropped and a Ctrl-Z ends the data;
  // without, the file is taken as it stands.
  TextInputBuf(int fd, std::size_t bufferSize, bool crlf);

  // Starts over on another position of the file: forgets what is buffered,
  // and reads at most `limit` more bytes when it is not negative.
  void Restart(std::int64_t limit = -1);
  // Starts over on another file. With `mayBeCompressed`, data that begin as
  // gzip data are read decompressed (see GzipReader).
  void StartOn(int fd, bool mayBeCompressed = false) {
    fd_ = fd;
    Restart();
    detectCompression_ = mayBeCompressed;
  }
  // Whether the data are read decompressed; the first block is read to
  // know, if it has not been yet.
  bool Compressed() {
    sgetc();
    return gzip_ != nullptr;
  }
  // Reads from byte `offset` on, leaving the file's position alone, at most
  // `limit` bytes when it is not negative, and numbers the lines on from
  // `linesBefore`.
  void StartAt(std::int64_t offset, std::int64_t limit, std::int32_t linesBefore);
  // Bytes of the file taken so far, from where reading started.
  std::int64_t Taken() const { return refilled_ - (egptr() - gptr()); }
  // The read that failed, if one did.
  const IoError& Error() const { return error_; }
  // Whether a read failed, or, for compressed data, fails further on: what
  // corrupt data decompress to may be at fault before their corruption is
  // seen. To know, the rest of compressed data is read, and the data end
  // here; Error() then says why they are corrupt.
  bool ReadFails();
  // 1-based number of the line last read, or being read, 0 before the first.
  std::int32_t LineNumber() const;

 protected:
  int_type underflow() override;

 private:
  // Reads the next block once all of the buffer is taken; false at the end
  // of the data.
  bool Refill();
  // Reads at most `wanted` bytes of data into `data`, decompressed if need
  // be; `n` says how many.
  IoError ReadData(char* data, std::size_t wanted, std::size_t& n);
  // The last character before `end` that is no dropped carriage return, or
  // `none`.
  char LastCharacter(const char* data, const char* end, char none) const;

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferSize_;
  bool ended_ = false;           // end of file or Ctrl-Z seen
  std::int64_t remaining_ = -1;  // bytes still to read, if limited
  std::int64_t offset_ = -1;     // where the next read starts, if not the file's position
  std::int64_t refilled_ = 0;    // bytes the buffer has held, up to its end
  IoError error_;
  char lastBefore_ = '\n';          // last character but '\r' of the earlier blocks
  bool detectCompression_ = false;  // until the first read
  std::unique_ptr<GzipReader> gzip_;
};

class TextOutputBuf : public std::streambuf {
 public:
  // With crlf, every '\n' is written as "\r\n".
  TextOutputBuf(int fd, std::size_t bufferSize, bool crlf);

  // Starts over on an emptied file: forgets what is buffered and counted.
  void Restart();
  // The same on another file.
  void Restart(int fd) {
    fd_ = fd;
    Restart();
  }
  // Appends `size` characters and a '\n'; false when writing failed.
  bool PutLine(const char* text, std::size_t size) {
    if (epptr() - pptr() > static_cast<std::ptrdiff_t>(size)) {
      std::memcpy(pptr(), text, size);
      pptr()[size] = '\n';
      pbump(static_cast<int>(size + 1));
      return true;
    }
    auto n = static_cast<std::streamsize>(size);
    return sputn(text, n) == n && sputc('\n') == '\n';
  }
  const IoError& Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  // Only the current position is answered: the number of characters
  // written, before line-end translation.
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;

 private:
  bool Flush();

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferSize_;
  bool crlf_;
  std::unique_ptr<char[]> translated_;  // CR LF form of a flushed block
  IoError error_;
  std::int64_t flushed_ = 0;
};

// Text read through a TextInputBuf: reports name its line.
class TextInput : public std::istream {
 public:
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  const IoError& ReadError() const { return buf_.Error(); }
  // See TextInputBuf::ReadFails().
  bool ReadFails() { return buf_.ReadFails(); }
  std::int32_t LineNumber() const { return buf_.LineNumber(); }
  // Bytes taken so far from where reading started, of the data as
  // decompressed.
  std::int64_t Taken() const { return buf_.Taken(); }

 protected:
  explicit TextInput(int fd);

  TextInputBuf buf_;
};

// A file opened for reading as text. A file that cannot be opened (or is a
// directory) reads as empty: the stream starts failed and OpenError() says
// why. While a reading context of it lives, error reports name it. An input
// file of a command line may be the standard input, and is read
// decompressed when it is compressed (see InputName).
class TextInputFile : public TextInput {
 public:
  explicit TextInputFile(const char* name, InputName kind = InputName::kPath);

  int Fd() const { return file_.Fd(); }
  const IoError& OpenError() const { return file_.OpenError(); }
  const struct stat& Opened() const { return file_.Opened(); }
  // Whether the file changed since it was opened (see InputFile).
  IoError CheckUnchanged() const { return file_.CheckUnchanged(); }
  // See TextInputBuf::Compressed().
  bool Compressed() { return buf_.Compressed(); }

 private:
  InputFile file_;
};

// A part of a file open for reading, read as text on its own: `size`
// bytes from `offset` (all the rest when negative), its lines numbered on
// from `linesBefore`. Several threads may each read a part of one file.
class TextInputPart : public TextInput {
 public:
  TextInputPart(int fd, std::int64_t offset, std::int64_t size, std::int32_t linesBefore);
};

// Names `file` and its line in every error report raised while it lives.
class FileReadingContext : public ReadingContext {
 public:
  FileReadingContext(const char* name, const TextInput& file) : ReadingContext(name), file_(file) {}
  std::int32_t LineNumber() const override { return file_.LineNumber(); }

 private:
  const TextInput& file_;
};

// The same for an input being split or inspected: its faults end only that
// input where the run goes on (InputUnwind), and a block cut short by a
// failed read, or made of corrupt compressed data, gives way to the report
// of the failure.
class InputReadingContext : public FileReadingContext {
 public:
  InputReadingContext(const char* name, TextInput& file)
      : FileReadingContext(name, file), file_(file) {}
  bool OfInput() const override { return true; }
  bool ReadFailed() const override { return file_.ReadFails(); }

 private:
  TextInput& file_;
};

// A text file that replaces `name` whole or not at all (see ReplacingFile).
class TextOutputFile : public std::ostream {
 public:
  explicit TextOutputFile(const std::string& name);
  // The same on `unnamedFd`, opened ahead by ReplacingFile::OpenAhead(),
  // unless it is -1, and with `buffer`, taken from an earlier output file,
  // unless it is null; the directories after the first `rootLength`
  // characters of the name are made as needed (see ReplacingFile).
  TextOutputFile(const std::string& name, int unnamedFd, std::unique_ptr<TextOutputBuf> buffer,
                 std::size_t rootLength = ReplacingFile::kNoDirectoriesMade);
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;

  const std::string& Name() const { return file_.Name(); }
  const std::string& Directory() const { return file_.Directory(); }
  const IoError& OpenError() const { return file_.OpenError(); }
  // No failure while all is well so far; else the first one.
  const IoError& Error() const {
    if (file_.OpenError()) return file_.OpenError();
    return buf_ != nullptr ? buf_->Error() : writeError_;
  }
  // Flushes, names and closes (see ReplacingFile::Commit()); the first
  // failure of all that, creating the file included.
  IoError Commit(bool sync = false);
  // See ReplacingFile::TakeReplaced().
  int TakeReplaced() { return file_.TakeReplaced(); }
  // See ReplacingFile::CheckName().
  IoError CheckName() { return file_.CheckName(); }
  // See ReplacingFile::ExpectNameTaken().
  void ExpectNameTaken() { file_.ExpectNameTaken(); }
  // See ReplacingFile::DirectoriesToMake() and MakeDirectories().
  bool DirectoriesToMake() const { return file_.DirectoriesToMake(); }
  IoError MakeDirectories(bool sync) { return file_.MakeDirectories(sync); }
  // The buffer, for a later output file; this one is then of no more use.
  std::unique_ptr<TextOutputBuf> TakeBuffer();
  // Writes out what is buffered and gives up the buffer, for a later output
  // file: this one, complete, then holds little memory while it waits to be
  // committed. With `replacing`, it is likely to replace a file: it learns
  // its own protection now (see ReplacingFile::LearnOwnProtection()), and
  // its data start on their way to the device (see
  // ReplacingFile::StartWriteback()). Null when the file has no buffer.
  std::unique_ptr<TextOutputBuf> WriteOut(bool replacing);

 private:
  ReplacingFile file_;
  std::unique_ptr<TextOutputBuf> buf_;
  IoError writeError_;  // the buffer's, once written out
};

#endif  // IIWGSTRIP_IIWG_TEXT_FILE_H_
