#include "iiwg/output_committer.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "foundation/exception.h"

namespace {

OutputCommitter* living = nullptr;

void FinishLiving() {
  if (living != nullptr) living->Finish();
}

}  // namespace

OutputCommitter::OutputCommitter() : thread_([this] { Run(); }) {
  living = this;
  SetReportBarrier(&FinishLiving);
}

OutputCommitter::~OutputCommitter() {
  SetReportBarrier(nullptr);
  living = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
  if (readyFd_ >= 0) close(readyFd_);
}

void OutputCommitter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    std::unique_ptr<TextOutputFile> file = std::move(waiting_.front());
    waiting_.pop_front();
    committing_ = true;
    bool drop = error_ != 0;
    lock.unlock();
    int error = drop ? 0 : file->Commit();
    std::string name = file->Name();
    file.reset();  // an uncommitted file leaves nothing behind
    lock.lock();
    committing_ = false;
    if (error != 0 && error_ == 0) {
      error_ = error;
      failedName_ = name;
    }
    done_.notify_all();
    std::string directory = TextOutputFile::DirectoryOf(name);
    if (!drop && error == 0 && (readyFd_ < 0 || readyDirectory_ != directory)) {
      lock.unlock();
      int ready = TextOutputFile::OpenUnnamed(directory);  // where it fails, Create() opens its own
      lock.lock();
      if (ready >= 0) {
        if (readyFd_ >= 0) close(readyFd_);
        readyFd_ = ready;
        readyDirectory_ = std::move(directory);
      }
    }
  }
}

void OutputCommitter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return waiting_.empty() && !committing_; });
  if (error_ == 0 || reported_) return;
  reported_ = true;  // the report below passes the barrier again
  int error = error_;
  std::string name = failedName_;
  lock.unlock();
  FailOutputFile(name, error);
}

std::unique_ptr<TextOutputFile> OutputCommitter::Create(const std::string& name) {
  int fd = -1;
  if (OutputCommitter* committer = living) {
    std::lock_guard<std::mutex> lock(committer->mutex_);
    if (committer->readyFd_ >= 0 &&
        committer->readyDirectory_ == TextOutputFile::DirectoryOf(name)) {
      fd = committer->readyFd_;
      committer->readyFd_ = -1;
    }
  }
  return fd >= 0 ? std::make_unique<TextOutputFile>(name, fd)
                 : std::make_unique<TextOutputFile>(name);
}

int OutputCommitter::Commit(std::unique_ptr<TextOutputFile> file) {
  OutputCommitter* committer = living;
  if (committer == nullptr) return file->Commit();
  if (file->Error() != 0) {
    // Its failure comes after those of the files before it.
    committer->Finish();
    return file->Commit();
  }
  {
    std::unique_lock<std::mutex> lock(committer->mutex_);
    committer->done_.wait(lock, [committer] { return committer->waiting_.size() < kMaxWaiting; });
    committer->waiting_.push_back(std::move(file));
  }
  committer->work_.notify_one();
  return 0;
}

void FailOutputFile(const std::string& name, int error) {
  std::string message = "Cannot write output file " + name + ": " + std::strerror(error);
  Fail(message.c_str());
}
