#include "iiwg/output_committer.h"

#include <limits.h>

#include <new>
#include <system_error>
#include <utility>

#include "foundation/exception.h"
#include "io/file_system.h"

namespace {

// The committer of the thread that made it: other threads see none.
thread_local OutputCommitter* living = nullptr;

constexpr const char* kOutputFailure = "Cannot write output file";

}  // namespace

OutputCommitter::OutputCommitter(bool sync) : sync_(sync) {
  if (sync_) lastNamed_.reserve(PATH_MAX);
  readyFds_.reserve(kMaxReady);
  spareBuffers_.reserve(kSlots);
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
    FileSystemInUse().Close(fd);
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
    work_.wait(lock, [this] { return ending_ || next_ != end_; });
    if (next_ == end_) return;
    Item& item = slots_[next_ % kSlots];  // the run's thread leaves it alone
    bool drop = failed_;
    lock.unlock();
    bool failed = !drop && !Do(item);
    lock.lock();
    failed_ = failed_ || failed;
    if (!drop && !failed && item.file != nullptr) OpenReady(lock, item.directory);
    ++next_;  // the item is the run's thread's again
    done_.notify_all();
  }
}

bool OutputCommitter::Do(Item& item) {
  if (item.file == nullptr) {
    WriteReport(item.console, item.message);
    return true;
  }
  const std::string* failedName = nullptr;
  IoError error = CommitFile(*item.file, failedName);
  if (error) {
    char room[8192];  // the committer's thread allocates nothing
    WriteReport(Console::kError, IoMessage(room, kOutputFailure, *failedName, error));
  }
  return !error;
}

IoError OutputCommitter::CommitFile(TextOutputFile& file, const std::string*& failedName) {
  failedName = &file.Name();
  if (!sync_) return file.Commit();
  if (!lastNamed_.empty() && ReplacingFile::DirectoryOf(lastNamed_) != file.Directory()) {
    failedName = &lastNamed_;
    if (IoError error = SyncLastDirectory()) return error;
    failedName = &file.Name();
  }
  IoError error = file.Commit(true);
  if (!error) lastNamed_.assign(file.Name());
  return error;
}

IoError OutputCommitter::SyncLastDirectory() {
  if (lastNamed_.empty()) return IoError{};
  // The name is cut at its directory for a moment, in place: no allocation,
  // and it still names the file in a report.
  std::size_t cut = ReplacingFile::DirectoryOf(lastNamed_).size();
  char kept = lastNamed_[cut];
  lastNamed_[cut] = '\0';
  IoError error = FileSystemInUse().SyncDirectory(lastNamed_.c_str());
  lastNamed_[cut] = kept;
  if (!error) lastNamed_.clear();
  return error;
}

void OutputCommitter::OpenReady(std::unique_lock<std::mutex>& lock, std::string& directory) {
  if (directory != readyDirectory_) {
    for (int fd : readyFds_)
      FileSystemInUse().Close(fd);
    readyFds_.clear();
    readyDirectory_.swap(directory);  // a copy would allocate
  }
  const std::string& where = readyDirectory_;
  while (readyFds_.size() < kMaxReady && !ending_) {
    lock.unlock();
    int fd = ReplacingFile::OpenAhead(where);  // where it fails, Create() opens its own
    lock.lock();
    if (fd < 0) return;
    readyFds_.push_back(fd);
  }
}

void OutputCommitter::FreeDone(std::unique_lock<std::mutex>& lock) {
  std::size_t done = next_;
  lock.unlock();
  for (std::size_t i = first_; i < done; ++i) {
    Item& item = slots_[i % kSlots];
    // Files made on other threads take no spare: keep no more than a slot's
    // worth.
    if (item.file != nullptr && spareBuffers_.size() < kSlots) {
      spareBuffers_.push_back(item.file->TakeBuffer());
    }
    item = Item();  // an uncommitted file leaves nothing behind
  }
  lock.lock();
  first_ = done;
}

void OutputCommitter::Add(Item item) {
  bool wake;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    FreeDone(lock);
    while (!failed_ && end_ - first_ == kSlots) {
      // FreeDone gives the lock back: the items may all have been done
      // meanwhile, and no more word would come.
      done_.wait(lock, [this] { return failed_ || next_ != first_; });
      FreeDone(lock);
    }
    // Its failure reported, a run would have ended there.
    if (failed_) EndRun();
    slots_[end_ % kSlots] = std::move(item);
    ++end_;
    wake = end_ - next_ >= kWakeAt;
  }
  if (wake) work_.notify_one();
}

void OutputCommitter::TakeReport(Console console, std::string_view text) {
  // Before the first file, nothing is in flight that a message must wait for.
  if (!living->thread_.joinable()) {
    WriteReport(console, text);
    return;
  }
  try {
    living->Add({nullptr, std::string(text), console, std::string()});
  } catch (const std::bad_alloc&) {
    // No room to hand it over (the report of a failed allocation, say):
    // written here once all before it is done, as it would have been.
    living->WriteInTurn(console, text);
  }
}

void OutputCommitter::WriteInTurn(Console console, std::string_view text) {
  work_.notify_one();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return next_ == end_; });
    if (failed_) throw Unwind{};
  }
  WriteReport(console, text);
}

void OutputCommitter::Wake() {
  work_.notify_one();
}

void OutputCommitter::Finish() {
  work_.notify_one();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return next_ == end_; });
    FreeDone(lock);
    if (failed_) EndRun();
  }
  if (IoError error = SyncLastDirectory()) FailOutputFile(lastNamed_, error);
}

std::unique_ptr<TextOutputFile> OutputCommitter::Create(const std::string& name) {
  int fd = -1;
  std::unique_ptr<TextOutputBuf> buffer;
  if (OutputCommitter* committer = living) {
    if (!committer->spareBuffers_.empty()) {
      buffer = std::move(committer->spareBuffers_.back());
      committer->spareBuffers_.pop_back();
    }
    std::lock_guard<std::mutex> lock(committer->mutex_);
    if (!committer->readyFds_.empty() &&
        committer->readyDirectory_ == ReplacingFile::DirectoryOf(name)) {
      fd = committer->readyFds_.back();
      committer->readyFds_.pop_back();
    }
  }
  return std::make_unique<TextOutputFile>(name, fd, std::move(buffer));
}

IoError OutputCommitter::Commit(std::unique_ptr<TextOutputFile> file) {
  OutputCommitter* committer = living;
  // A file that failed already is reported by the caller, in its turn.
  if (committer == nullptr || file->Error()) return file->Commit();
  if (committer->Started()) {
    std::string directory = file->Directory();
    committer->Add({std::move(file), std::string(), Console::kError, std::move(directory)});
    return IoError{};
  }
  const std::string* failedName = &file->Name();
  IoError error = committer->CommitFile(*file, failedName);
  // The directory of the file before: that file is the one to name.
  if (error && failedName != &file->Name()) FailOutputFile(*failedName, error);
  return error;
}

void FailOutputFile(std::string_view name, const IoError& error) {
  FailIo(kOutputFailure, name, error);
}
