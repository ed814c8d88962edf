#include "iiwg/output_committer.h"

#include <unistd.h>

#include <cstring>
#include <system_error>
#include <utility>

#include "foundation/exception.h"

namespace {

OutputCommitter* living = nullptr;

std::string OutputFileFailure(const std::string& name, int error) {
  return "Cannot write output file " + name + ": " + std::strerror(error);
}

}  // namespace

OutputCommitter::OutputCommitter() {
  living = this;
  SetReportSink(&TakeReport);
}

OutputCommitter::~OutputCommitter() {
  SetReportSink(nullptr);
  living = nullptr;
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  for (int fd : readyFds_)
    close(fd);
}

bool OutputCommitter::Started() {
  if (!thread_.joinable() && !unstartable_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      unstartable_ = true;  // files are named at once
    }
  }
  return thread_.joinable();
}

void OutputCommitter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Item item = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    bool drop = failed_;
    lock.unlock();
    bool failed = false;
    bool named = false;
    if (!drop && item.file == nullptr) {
      WriteReport(item.message);
    } else if (!drop) {
      int error = item.file->Commit();
      if (error != 0) WriteReport(OutputFileFailure(item.file->Name(), error));
      failed = error != 0;
      named = error == 0;
    }
    std::string directory = named ? TextOutputFile::DirectoryOf(item.file->Name()) : std::string();
    item.file.reset();  // an uncommitted file leaves nothing behind
    lock.lock();
    busy_ = false;
    failed_ = failed_ || failed;
    done_.notify_all();
    if (named) OpenReady(lock, directory);
  }
}

void OutputCommitter::OpenReady(std::unique_lock<std::mutex>& lock, const std::string& directory) {
  if (directory != readyDirectory_) {
    for (int fd : readyFds_)
      close(fd);
    readyFds_.clear();
    readyDirectory_ = directory;
  }
  while (readyFds_.size() < kMaxReady && !ending_) {
    lock.unlock();
    int fd = TextOutputFile::OpenUnnamed(directory);  // where it fails, Create() opens its own
    lock.lock();
    if (fd < 0) return;
    readyFds_.push_back(fd);
  }
}

void OutputCommitter::Add(Item item) {
  bool wake;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return failed_ || waiting_.size() < kMaxWaiting; });
    // Its failure reported, a run would have ended there.
    if (failed_) throw Unwind{};
    waiting_.push_back(std::move(item));
    wake = waiting_.size() >= kWakeAt;
  }
  if (wake) work_.notify_one();
}

void OutputCommitter::TakeReport(std::string_view text) {
  // Before the first file, nothing is in flight that a message must wait for.
  if (!living->thread_.joinable()) {
    WriteReport(text);
    return;
  }
  living->Add({nullptr, std::string(text)});
}

void OutputCommitter::Finish() {
  work_.notify_one();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return waiting_.empty() && !busy_; });
  if (failed_) throw Unwind{};
}

std::unique_ptr<TextOutputFile> OutputCommitter::Create(const std::string& name) {
  int fd = -1;
  if (OutputCommitter* committer = living) {
    std::lock_guard<std::mutex> lock(committer->mutex_);
    if (!committer->readyFds_.empty() &&
        committer->readyDirectory_ == TextOutputFile::DirectoryOf(name)) {
      fd = committer->readyFds_.back();
      committer->readyFds_.pop_back();
    }
  }
  return fd >= 0 ? std::make_unique<TextOutputFile>(name, fd)
                 : std::make_unique<TextOutputFile>(name);
}

int OutputCommitter::Commit(std::unique_ptr<TextOutputFile> file) {
  OutputCommitter* committer = living;
  // A file that failed already is reported by the caller, in its turn.
  if (committer == nullptr || file->Error() != 0 || !committer->Started()) return file->Commit();
  committer->Add({std::move(file), std::string()});
  return 0;
}

void FailOutputFile(const std::string& name, int error) {
  Fail(OutputFileFailure(name, error).c_str());
}
