// SPDX-License-Identifier: MIT
#include "iiwg/text_file.h"

#include <cstring>

#include "iiwg/iiwg_format.h"
#include "io/file_system.h"

namespace {

// Upper bound of one read for a TextInput: each refill asks for at most 65536 bytes, and a read
// may give fewer.
constexpr std::size_t kInputBufferSize = 1 << 16;
// Output files are small and many: a buffer that fits one keeps the cost of
// each file down to its system calls.
constexpr std::size_t kOutputBufferSize = 1 << 14;

}  // namespace

// Falls back to `none` when the range is empty or, with CrLf(), holds only carriage returns.
// "ab\r\r" gives 'b'; "\r\r" gives the character carried over from the earlier blocks.
char TextInputBuf::LastCharacter(const char* data, const char* end, char none) const {
  while (CrLf() && end > data && end[-1] == '\r')
    --end;
  return end > data ? end[-1] : none;
}

TextInputBuf::TextInputBuf(int fd, std::size_t bufferSize, bool crlf)
    : LineBuf(crlf), fd_(fd), buffer_(new char[bufferSize]), bufferSize_(bufferSize) {
  Restart();
}

// The empty get area makes the next read call underflow(). An `offset_` of -1 selects reads at the
// file's own position. `fd_` stays as it is.
void TextInputBuf::Restart(std::int64_t limit) {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
  ended_ = false;
  remaining_ = limit;
  offset_ = -1;
  refilled_ = 0;
  error_ = IoError{};
  StartLineEndsAt(0);
  lastBefore_ = '\n';
  detectCompression_ = false;
  gzip_.reset();
}

void TextInputBuf::StartAt(std::int64_t offset, std::int64_t limit, std::int32_t linesBefore) {
  // Must come first: it resets `offset_` and the count of line ends.
  Restart(limit);
  offset_ = offset;
  StartLineEndsAt(linesBefore);
}

bool TextInputBuf::Refill() {
  // Taken before setg() drops the old block, so that LineNumber() still knows how the data before
  // the new block ended.
  lastBefore_ = LastCharacter(eback(), egptr(), lastBefore_);
  char* data = buffer_.get();
  setg(data, data, data);
  while (!ended_) {
    std::size_t wanted = bufferSize_;
    // With a limit of 100000 and a buffer of 65536, the reads ask for 65536 and then at most 34464
    // bytes. At 0 nothing is read, and `n` staying 0 ends the data.
    if (remaining_ >= 0 && static_cast<std::uint64_t>(remaining_) < wanted) {
      wanted = static_cast<std::size_t>(remaining_);
    }
    std::size_t n = 0;
    if (wanted != 0) error_ = ReadData(data, wanted, n);
    if (error_) {
      ended_ = true;
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    if (remaining_ >= 0) remaining_ -= static_cast<std::int64_t>(n);
    if (offset_ >= 0) offset_ += static_cast<std::int64_t>(n);
    char* end = data + n;
    // What follows the Ctrl-Z in the block is dropped and left out of `refilled_`. A block that
    // begins with one gives no data, and `ended_` stops the loop.
    char* ctrlZ = CrLf() ? static_cast<char*>(std::memchr(data, kCtrlZ, end - data)) : nullptr;
    if (ctrlZ != nullptr) {
      end = ctrlZ;
      ended_ = true;
    }
    if (end > data) {
      setg(data, data, end);
      refilled_ += end - data;
      return true;
    }
  }
  return false;
}

IoError TextInputBuf::ReadData(char* data, std::size_t wanted, std::size_t& n) {
  FileSystem& files = FileSystemInUse();
  // Checked first: once compression is found, all further data come through the decompressor.
  if (gzip_ != nullptr) return gzip_->Read(data, wanted, n);
  if (offset_ >= 0) return files.ReadAt(fd_, offset_, data, wanted, n);
  IoError error = files.Read(fd_, data, wanted, n);
  if (!detectCompression_ || error) return error;
  // Cleared at the first successful read, so that gzip bytes further on are taken as they stand.
  detectCompression_ = false;
  // A pipe may give the two bytes that tell in two reads.
  if (n == 1 && wanted > 1 && data[0] == kGzipMagic[0]) {
    std::size_t more = 0;
    error = files.Read(fd_, data + 1, wanted - 1, more);
    n += more;
    if (error) return error;
  }
  if (!StartsCompressed(data, n)) return error;
  // The reader gets the bytes already taken, which a pipe would not give again. `data` is then
  // filled anew with decompressed data.
  gzip_ = std::make_unique<GzipReader>(fd_, data, n);
  return gzip_->Read(data, wanted, n);
}

// Leaves the get area alone, so LineNumber() still gives the line being read. Setting `ended_`
// keeps a second call, or a later Refill(), from reading on.
bool TextInputBuf::ReadFails() {
  if (!error_ && gzip_ != nullptr && !ended_) {
    error_ = gzip_->ReadToEnd();
    ended_ = true;
  }
  return static_cast<bool>(error_);
}

TextInputBuf::int_type TextInputBuf::underflow() {
  if (gptr() < egptr() || Refill()) return traits_type::to_int_type(*gptr());
  return traits_type::eof();
}

std::int32_t TextInputBuf::LineNumber() const {
  // A line partly taken counts: the last one, cut off by the end of the
  // data, or one the reader gave up on.
  return LineEnds() + (LastCharacter(eback(), gptr(), lastBefore_) != '\n' ? 1 : 0);
}

TextOutputBuf::TextOutputBuf(int fd, std::size_t bufferSize, bool crlf)
    : fd_(fd),
      buffer_(new char[bufferSize]),
      bufferSize_(bufferSize),
      crlf_(crlf),
      // Made with the buffer: an output file is flushed on the output
      // committer's thread, which allocates nothing.
      translated_(crlf ? new char[2 * bufferSize] : nullptr) {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
}

void TextOutputBuf::Restart() {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  error_ = IoError{};
  flushed_ = 0;
}

bool TextOutputBuf::Flush() {
  if (error_) return false;
  // setp() only moves the pointers: the block's bytes stay in place for the write below.
  const char* data = pbase();
  const char* end = pptr();
  // Counted before translation: "ab\ncd" adds 5, though 6 bytes are written.
  flushed_ += end - data;
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  FileSystem& files = FileSystemInUse();
  if (!crlf_) {
    error_ = files.Write(fd_, data, static_cast<std::size_t>(end - data));
  } else {
    // Translated into a second buffer, so that a block costs one write.
    char* out = translated_.get();
    // Copies the run up to each '\n', then writes CR LF in its place. A block of only '\n'
    // doubles, hence the size of `translated_`.
    while (data < end) {
      const auto* newline = static_cast<const char*>(std::memchr(data, '\n', end - data));
      const char* stop = newline != nullptr ? newline : end;
      std::memcpy(out, data, static_cast<std::size_t>(stop - data));
      out += stop - data;
      data = stop;
      if (newline != nullptr) {
        *out++ = '\r';
        *out++ = '\n';
        ++data;
      }
    }
    error_ = files.Write(fd_, translated_.get(), static_cast<std::size_t>(out - translated_.get()));
  }
  return !error_;
}

TextOutputBuf::int_type TextOutputBuf::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  // The flush has made room for `c`. Called with eof there is nothing to store, and not_eof()
  // keeps the result from reading as a failure.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int TextOutputBuf::sync() {
  return Flush() ? 0 : -1;
}

TextOutputBuf::pos_type TextOutputBuf::seekoff(off_type off, std::ios::seekdir dir,
                                               std::ios::openmode which) {
  if (off != 0 || dir != std::ios::cur || !(which & std::ios::out)) return pos_type(-1);
  return pos_type(flushed_ + (pptr() - pbase()));
}

TextInput::TextInput(int fd) : std::istream(nullptr), buf_(fd, kInputBufferSize, true) {
  // `buf_` is made after the stream base, so it is attached here; this also clears the badbit set
  // by the null buffer.
  rdbuf(&buf_);
}

TextInputFile::TextInputFile(const char* name, InputName kind) : TextInput(-1), file_(name, kind) {
  // `file_` is made after the base class, which therefore started on descriptor -1.
  buf_.StartOn(file_.Fd(), kind == InputName::kOperand);
  if (file_.OpenError()) setstate(std::ios::failbit);
}

TextInputPart::TextInputPart(int fd, std::int64_t offset, std::int64_t size,
                             std::int32_t linesBefore)
    : TextInput(fd) {
  buf_.StartAt(offset, size, linesBefore);
}

TextOutputFile::TextOutputFile(const std::string& name) : TextOutputFile(name, -1, nullptr) {}

TextOutputFile::TextOutputFile(const std::string& name, int unnamedFd,
                               std::unique_ptr<TextOutputBuf> buffer, std::size_t rootLength)
    : std::ostream(nullptr), file_(name, unnamedFd, rootLength) {
  // `buf_` stays null here, so Error() answers with the open error.
  if (file_.OpenError()) {
    setstate(std::ios::badbit);
    return;
  }
  if (buffer != nullptr) {
    buf_ = std::move(buffer);
    buf_->Restart(file_.Fd());
  } else {
    buf_ = std::make_unique<TextOutputBuf>(file_.Fd(), kOutputBufferSize, true);
  }
  rdbuf(buf_.get());
}

std::unique_ptr<TextOutputBuf> TextOutputFile::TakeBuffer() {
  rdbuf(nullptr);
  return std::move(buf_);
}

std::unique_ptr<TextOutputBuf> TextOutputFile::WriteOut(bool replacing) {
  if (buf_ == nullptr) return nullptr;
  flush();
  // Kept before the buffer goes, as Error() answers with `writeError_` once `buf_` is null.
  writeError_ = buf_->Error();
  if (replacing && !Error()) {
    // A failure here is met again, and reported, when the file is committed.
    file_.LearnOwnProtection();
    file_.StartWriteback();
  }
  return TakeBuffer();
}

IoError TextOutputFile::Commit(bool sync) {
  if (file_.OpenError()) return file_.OpenError();
  // Does nothing after WriteOut(), which has detached the buffer.
  flush();
  if (IoError error = Error()) return error;
  return file_.Commit(sync);
}
