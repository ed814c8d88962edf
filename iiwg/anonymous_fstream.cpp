#include "iiwg/anonymous_fstream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/exception.h"

namespace {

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

TemporaryFile::~TemporaryFile() {
  close(fd);
}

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
  if (mode_ == Mode::kWriting) StartReading();
  file_->reader >> line;
  if (file_->readerBuf.Error() != 0) FailWith(file_->readerBuf.Error());
  return *this;
}

void AnonymousFStream::StartWriting() {
  if (lseek(file_->fd, 0, SEEK_SET) != 0) FailWith(errno);
  file_->writer.Restart();
  size_ = 0;
  mode_ = Mode::kWriting;
}

void AnonymousFStream::StartReading() {
  if (file_->writer.pubsync() != 0) FailWith(file_->writer.Error());
  if (lseek(file_->fd, 0, SEEK_SET) != 0) FailWith(errno);
  file_->readerBuf.Restart(size_);
  file_->reader.clear();
  mode_ = Mode::kReading;
}
