#include "iiwg/anonymous_fstream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/text_file.h"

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

// An unnamed file with its buffers. The files of destroyed streams are kept
// for the next streams of the same directory: a run goes through thousands
// of blocks, and making a file costs more than reusing one. A reused file is
// overwritten from its start and read only as far as it was written, so it
// is never truncated; it holds at most one characteristic of one block.
class TemporaryFile {
 public:
  TemporaryFile(std::string directory, int fd)
      : directory(std::move(directory)),
        fd(fd),
        writer(fd, kTemporaryBufferSize, false),
        readerBuf(fd, kTemporaryBufferSize),
        reader(&readerBuf) {}
  ~TemporaryFile() { close(fd); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string directory;
  const int fd;
  TextOutputBuf writer;
  TextInputBuf readerBuf;
  std::istream reader;
};

namespace {

class FilePool {
 public:
  std::unique_ptr<TemporaryFile> Take(const std::string& directory) {
    for (auto i = files_.begin(); i != files_.end(); ++i) {
      if ((*i)->directory == directory) {
        std::unique_ptr<TemporaryFile> file = std::move(*i);
        files_.erase(i);
        return file;
      }
    }
    return nullptr;
  }

  void Give(std::unique_ptr<TemporaryFile> file) {
    if (files_.size() < kMaxFiles && lseek(file->fd, 0, SEEK_SET) == 0) {
      file->writer.Restart();
      files_.push_back(std::move(file));
    }
  }

 private:
  static constexpr std::size_t kMaxFiles = 64;
  std::vector<std::unique_ptr<TemporaryFile>> files_;
};

FilePool& Pool() {
  static FilePool pool;
  return pool;
}

}  // namespace

AnonymousFStream::AnonymousFStream()
    : directory_(TemporaryDirectory()), file_(Pool().Take(directory_)) {
  if (file_ == nullptr) {
    int error = 0;
    int fd = CreateUnlinked(directory_, error);
    if (fd < 0) FailWith(error);
    file_ = std::make_unique<TemporaryFile>(directory_, fd);
  }
}

AnonymousFStream::~AnonymousFStream() {
  Pool().Give(std::move(file_));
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
  file_->reader >> line;
  if (file_->readerBuf.Error() != 0) FailWith(file_->readerBuf.Error());
  return *this;
}

void AnonymousFStream::Write(const char* text, std::size_t length) {
  if (length == 0) return;
  TextOutputBuf& writer = file_->writer;
  if (mode_ == Mode::kReading) {
    if (lseek(file_->fd, 0, SEEK_SET) != 0) FailWith(errno);
    writer.Restart();
    size_ = 0;
    mode_ = Mode::kWriting;
  }
  if (!writer.PutLine(text, length)) FailWith(writer.Error());
  size_ += static_cast<std::int64_t>(length) + 1;
}

std::string_view AnonymousFStream::ReadLine() {
  // The file only holds what String lines gave it, so it has no NUL to cut
  // a line at, as a String would.
  StartReading();
  std::string_view line;
  file_->readerBuf.TakeLine(file_->reader, &line);
  if (file_->readerBuf.Error() != 0) FailWith(file_->readerBuf.Error());
  return line;
}

void AnonymousFStream::StartReading() {
  if (mode_ == Mode::kReading) return;
  if (file_->writer.pubsync() != 0) FailWith(file_->writer.Error());
  if (lseek(file_->fd, 0, SEEK_SET) != 0) FailWith(errno);
  file_->readerBuf.Restart(size_);
  file_->reader.clear();
  mode_ = Mode::kReading;
}
