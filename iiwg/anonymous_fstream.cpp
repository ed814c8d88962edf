// SPDX-License-Identifier: MIT
#include "iiwg/anonymous_fstream.h"

#include <utility>
#include <vector>

#include "io/file_system.h"
#include "io/temporary_file.h"

TemporaryFile::~TemporaryFile() {
  // Nothing is lost if this fails: the file had no name and is thrown away.
  FileSystemInUse().Close(fd);
}

namespace {

class FilePool {
 public:
  // Room for every file at once: a file is given back by a destructor,
  // which must not fail for want of memory.
  FilePool() { files_.reserve(kMaxFiles); }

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
    if (files_.size() < kMaxFiles && !FileSystemInUse().Seek(file->fd, 0)) {
      file->writer.Restart();
      files_.push_back(std::move(file));
    }
  }

 private:
  static constexpr std::size_t kMaxFiles = 64;
  std::vector<std::unique_ptr<TemporaryFile>> files_;
};

// Each thread's own: the files of one thread's blocks.
FilePool& Pool() {
  thread_local FilePool pool;
  return pool;
}

}  // namespace

AnonymousFStream::AnonymousFStream()
    : directory_(TemporaryDirectory()), file_(Pool().Take(directory_)) {
  if (file_ == nullptr) {
    int fd = -1;
    if (IoError error = CreateTemporaryFile(directory_, fd)) FailWith(error);
    file_ = std::make_unique<TemporaryFile>(directory_, fd);
  }
}

AnonymousFStream::~AnonymousFStream() {
  Pool().Give(std::move(file_));
}

void AnonymousFStream::FailWith(const IoError& error) const {
  FailIo("Cannot use temporary file in", directory_, error);
}

AnonymousFStream& AnonymousFStream::operator<<(const String& line) {
  Write(line.CStr(), std::strlen(line.CStr()));
  return *this;
}

AnonymousFStream& AnonymousFStream::operator>>(String& line) {
  if (mode_ == Mode::kWriting) StartReading();
  file_->reader >> line;
  if (file_->readerBuf.Error()) FailWith(file_->readerBuf.Error());
  return *this;
}

void AnonymousFStream::StartWriting() {
  if (IoError error = FileSystemInUse().Seek(file_->fd, 0)) FailWith(error);
  file_->writer.Restart();
  size_ = 0;
  mode_ = Mode::kWriting;
}

void AnonymousFStream::StartReading() {
  if (file_->writer.pubsync() != 0) FailWith(file_->writer.Error());
  if (IoError error = FileSystemInUse().Seek(file_->fd, 0)) FailWith(error);
  file_->readerBuf.Restart(size_);
  file_->reader.clear();
  mode_ = Mode::kReading;
}
