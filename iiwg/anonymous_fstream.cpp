#include "iiwg/anonymous_fstream.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr std::size_t kTemporaryBufferSize = 1 << 14;

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int CreateUnlinked(const std::string& directory, int& error) {
#ifdef O_TMPFILE
  // A file that never has a name: not even a run killed at this instant
  // leaves one behind. Kernels or file systems without it fall back.
  int unnamed = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
    if (unnamed < 0) error = errno;
    return unnamed;
  }
#endif
  std::string name = directory + "/iiwgstrip.XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    unlink(name.c_str());
  }
  return fd;
}

}  // namespace

AnonymousFStream::AnonymousFStream()
    : directory_(TemporaryDirectory()),
      fd_(CreateUnlinked(directory_, createError_)),
      writer_(fd_, kTemporaryBufferSize, false),
      readerBuf_(fd_, kTemporaryBufferSize),
      reader_(&readerBuf_) {
  if (fd_ < 0) FailWith(createError_);
}

AnonymousFStream::~AnonymousFStream() {
  if (fd_ >= 0) close(fd_);
}

void AnonymousFStream::FailWith(int error) const {
  std::string message = "Cannot use temporary file in " + directory_ + ": " + std::strerror(error);
  Fail(message.c_str());
}

AnonymousFStream& AnonymousFStream::operator<<(const String& line) {
  Write(line.CStr(), std::strlen(line.CStr()));
  return *this;
}

AnonymousFStream& AnonymousFStream::operator>>(String& line) {
  StartReading();
  reader_ >> line;
  if (readerBuf_.Error() != 0) FailWith(readerBuf_.Error());
  return *this;
}

void AnonymousFStream::Write(const char* text, std::size_t length) {
  if (length == 0) return;
  if (mode_ == Mode::kReading) {
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) FailWith(errno);
    writer_.Restart();
    mode_ = Mode::kWriting;
  }
  std::streamsize n = static_cast<std::streamsize>(length);
  if (writer_.sputn(text, n) != n || writer_.sputc('\n') != '\n') FailWith(writer_.Error());
}

void AnonymousFStream::ReadLine(std::string& line) {
  StartReading();
  line.clear();
  if (reader_.good()) {
    std::getline(reader_, line);
    line.resize(std::strlen(line.c_str()));  // a NUL ends a line's text, as in String
  } else {
    reader_.setstate(std::ios::failbit);
  }
  if (readerBuf_.Error() != 0) FailWith(readerBuf_.Error());
}

void AnonymousFStream::StartReading() {
  if (mode_ == Mode::kReading) return;
  if (writer_.pubsync() != 0) FailWith(writer_.Error());
  if (lseek(fd_, 0, SEEK_SET) != 0) FailWith(errno);
  readerBuf_.Restart();
  reader_.clear();
  mode_ = Mode::kReading;
}
