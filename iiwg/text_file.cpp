#include "iiwg/text_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kFileBufferSize = 1 << 16;
constexpr char kCtrlZ = 26;
constexpr std::size_t kNameMax = 255;  // longest name in a directory

mode_t CreationMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// Drops every '\r' from [data, end) in place; returns the new end.
char* RemoveCarriageReturns(char* data, char* end) {
  char* out = static_cast<char*>(std::memchr(data, '\r', end - data));
  if (out == nullptr) return end;
  for (char* in = out + 1; in < end;) {
    char* next = static_cast<char*>(std::memchr(in, '\r', end - in));
    char* stop = next != nullptr ? next : end;
    std::memmove(out, in, stop - in);
    out += stop - in;
    in = stop + 1;
  }
  return out;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

TextInputBuf::TextInputBuf(int fd, std::size_t bufferSize)
    : fd_(fd), buffer_(new char[bufferSize]), bufferSize_(bufferSize) {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
}

void TextInputBuf::Restart() {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
  ended_ = false;
  error_ = 0;
  newlinesBefore_ = 0;
  lastBefore_ = '\n';
}

TextInputBuf::int_type TextInputBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (egptr() > eback()) {
    newlinesBefore_ += static_cast<std::int32_t>(std::count(eback(), egptr(), '\n'));
    lastBefore_ = egptr()[-1];
  }
  char* data = buffer_.get();
  setg(data, data, data);
  while (!ended_) {
    ssize_t n = read(fd_, data, bufferSize_);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ended_ = true;
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    char* end = data + n;
    if (char* ctrlZ = static_cast<char*>(std::memchr(data, kCtrlZ, end - data))) {
      end = ctrlZ;
      ended_ = true;
    }
    end = RemoveCarriageReturns(data, end);
    if (end > data) {
      setg(data, data, end);
      return traits_type::to_int_type(*data);
    }
  }
  return traits_type::eof();
}

std::int32_t TextInputBuf::LineNumber() const {
  std::int32_t lines = newlinesBefore_ + static_cast<std::int32_t>(std::count(eback(), gptr(), '\n'));
  char last = gptr() > eback() ? gptr()[-1] : lastBefore_;
  // A last line cut off by the end of the data counts once it is read.
  if (ended_ && gptr() == egptr() && last != '\n') ++lines;
  return lines;
}

TextOutputBuf::TextOutputBuf(int fd, std::size_t bufferSize, bool crlf)
    : fd_(fd), buffer_(new char[bufferSize]), bufferSize_(bufferSize), crlf_(crlf) {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
}

void TextOutputBuf::Restart() {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  error_ = 0;
  flushed_ = 0;
}

bool TextOutputBuf::Flush() {
  if (error_ != 0) return false;
  const char* data = pbase();
  const char* end = pptr();
  flushed_ += end - data;
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  bool ok = true;
  if (!crlf_) {
    ok = WriteAll(fd_, data, static_cast<std::size_t>(end - data));
  } else {
    // Translated into a second buffer, so that a block costs one write.
    if (!translated_) translated_.reset(new char[2 * bufferSize_]);
    char* out = translated_.get();
    for (; data < end; ++data) {
      if (*data == '\n') *out++ = '\r';
      *out++ = *data;
    }
    ok = WriteAll(fd_, translated_.get(), static_cast<std::size_t>(out - translated_.get()));
  }
  if (!ok) error_ = errno;
  return ok;
}

TextOutputBuf::int_type TextOutputBuf::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int TextOutputBuf::sync() { return Flush() ? 0 : -1; }

TextOutputBuf::pos_type TextOutputBuf::seekoff(off_type off, std::ios::seekdir dir,
                                               std::ios::openmode which) {
  if (off != 0 || dir != std::ios::cur || !(which & std::ios::out)) return pos_type(-1);
  return pos_type(flushed_ + (pptr() - pbase()));
}

TextInputFile::TextInputFile(const char* name)
    : std::istream(nullptr),
      fd_(open(name, O_RDONLY | O_CLOEXEC)),
      openError_(fd_ < 0 ? errno : 0),  // before the buffer's allocation can change errno
      buf_(fd_, kFileBufferSize) {
  rdbuf(&buf_);
  struct stat info;
  if (openError_ == 0 && fstat(fd_, &info) != 0) {
    openError_ = errno;
  } else if (openError_ == 0 && S_ISDIR(info.st_mode)) {
    openError_ = EISDIR;
  }
  if (openError_ != 0) setstate(std::ios::failbit);
}

TextInputFile::~TextInputFile() {
  if (fd_ >= 0) close(fd_);
}

TextOutputFile::TextOutputFile(const std::string& name) : std::ostream(nullptr), name_(name) {
  std::string::size_type slash = name.rfind('/');
  std::string::size_type baseStart = slash == std::string::npos ? 0 : slash + 1;
  std::string base = name.substr(baseStart);
  // The hidden name is 8 longer than NAME: shortened, it fits wherever NAME does.
  if (base.size() > kNameMax - 8) base.resize(kNameMax - 8);
  temporaryName_ = name.substr(0, baseStart) + "." + base + ".XXXXXX";
  fd_ = mkostemp(temporaryName_.data(), O_CLOEXEC);
  if (fd_ < 0 || fchmod(fd_, CreationMode()) != 0) {
    openError_ = errno;
    if (fd_ >= 0) {
      close(fd_);
      unlink(temporaryName_.c_str());
      fd_ = -1;
    }
    temporaryName_.clear();
    setstate(std::ios::badbit);
    return;
  }
  buf_ = std::make_unique<TextOutputBuf>(fd_, kFileBufferSize, true);
  rdbuf(buf_.get());
}

TextOutputFile::~TextOutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporaryName_.empty()) unlink(temporaryName_.c_str());
}

int TextOutputFile::Commit() {
  if (openError_ != 0) return openError_;
  flush();
  int error = buf_->Error();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporaryName_.c_str(), name_.c_str()) != 0) error = errno;
  if (error == 0) temporaryName_.clear();
  return error;
}
