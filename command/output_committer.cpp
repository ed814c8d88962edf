// SPDX-License-Identifier: MIT
#include "command/output_committer.h"

#include <limits.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "foundation/exception.h"
#include "io/file_system.h"
#include "io/hidden_names.h"

namespace {

constexpr const char* kOutputFailure = "Cannot write output file";
// Room for one report, as Raise has.
constexpr std::size_t kReportRoom = 8192;

}  // namespace

OutputCommitter::OutputCommitter(bool sync) : sync_(sync) {
  if (sync_) lastNamed_.reserve(PATH_MAX);
  readyFds_.reserve(kMaxReady);
  lastSkipped_.reserve(kReportRoom);
  runOutReport_.reserve(kReportRoom);
  spareBuffers_.reserve(kSlots);
  SetReportSink(this);
}

OutputCommitter::~OutputCommitter() {
  SetReportSink(nullptr);
  if (ThreadRuns()) {
    {
      MutexLock lock(&mutex_);
      ending_ = true;
    }
    work_.Signal();
    thread_.join();
  }
  for (int fd : readyFds_)
    FileSystemInUse().Close(fd);
}

void OutputCommitter::EnsureThread() {
  if (ThreadRuns() || atOnce_) return;
  holdRunOut_ = RetryingExhaustion();
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    atOnce_ = true;  // files are named at once
  }
}

void OutputCommitter::Run() {
  // The signals that clean up go to the main thread: naming each file here
  // then costs no change of signal mask.
  SignalsToOtherThreads signalsElsewhere;
  MutexLock lock(&mutex_);
  while (true) {
    while (!ending_ && next_ == end_) {
      // With nothing else to do, frees the files replaced.
      if (int fd = toClose_.Take(); fd >= 0) {
        MutexUnlock unlock(&mutex_);
        FileSystemInUse().Close(fd);
        continue;
      }
      idle_ = true;
      work_.Wait(mutex_);
      idle_ = false;
    }
    if (next_ == end_) return;
    Item& item = slots_[next_ % kSlots];  // the main thread leaves it alone
    bool drop = failed_;
    bool failed = false;
    bool runOut = false;
    if (!drop) {
      MutexUnlock unlock(&mutex_);
      failed = !CommitOrWrite(item, runOut);
    }
    if (failed) {
      failed_ = true;
      runOut_ = runOut;
      failedAt_ = next_;
    }
    FileItem* fileItem = std::get_if<FileItem>(&item);
    if (!drop && !failed && fileItem != nullptr) OpenReady(*fileItem);
    ++next_;  // the item is the main thread's again
    done_.SignalAll();
  }
}

bool OutputCommitter::CommitOrWrite(Item& item, bool& runOut) {
  if (MessageItem* message = std::get_if<MessageItem>(&item)) {
    WriteReport(message->console, message->text);
    return true;
  }
  const std::string* failedName = nullptr;
  IoError error = CommitFile(*std::get<FileItem>(item).file, failedName);
  runOut = error && holdRunOut_ && RunOut(error);
  if (error) {
    char room[kReportRoom];  // the committer's thread allocates nothing
    std::string_view report = IoMessage(room, kOutputFailure, *failedName, error);
    if (runOut) {
      runOutReport_.assign(report);  // within the room reserved
    } else {
      WriteReport(Console::kError, report);
    }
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

void OutputCommitter::OpenReady(FileItem& item) {
  if (item.directory != readyDirectory_) {
    for (int fd : readyFds_)
      FileSystemInUse().Close(fd);
    readyFds_.clear();
    readyDirectory_.swap(item.directory);  // a copy would allocate
  }
  // The same directory, read with the mutex given back.
  const std::string& where = item.file->Directory();
  while (readyFds_.size() < kMaxReady && !ending_) {
    int fd;
    {
      MutexUnlock unlock(&mutex_);
      fd = ReplacingFile::OpenAhead(where);  // where it fails, CreateFile() opens its own
    }
    if (fd < 0) return;
    readyFds_.push_back(fd);  // within the room reserved
  }
}

void OutputCommitter::FreeDone() {
  std::size_t done = next_;
  // Only the committer's thread takes from the files to close meanwhile.
  std::size_t room = toClose_.Room();
  int replacedFds[kSlots];
  std::size_t replaced = 0;
  {
    MutexUnlock unlock(&mutex_);
    for (std::size_t i = first_; i < done; ++i) {
      Item& item = slots_[i % kSlots];
      FileItem* fileItem = std::get_if<FileItem>(&item);
      // Files made on other threads take no spare, and bring none when
      // written out there: keep no more than a slot's worth.
      if (fileItem != nullptr && spareBuffers_.size() < kSlots) {
        if (std::unique_ptr<TextOutputBuf> buffer = fileItem->file->TakeBuffer()) {
          spareBuffers_.push_back(std::move(buffer));
        }
      }
      if (int fd = fileItem != nullptr ? fileItem->file->TakeReplaced() : -1; fd >= 0) {
        if (closeReplaced_) {
          closeReplaced_(fd);
        } else if (replaced < room) {
          replacedFds[replaced++] = fd;
        } else {
          FileSystemInUse().Close(fd);
        }
      }
      item = Item();  // an uncommitted file leaves nothing behind
    }
  }
  first_ = done;
  for (std::size_t i = 0; i < replaced; ++i)
    toClose_.Keep(replacedFds[i]);  // within the room
  if (replaced > 0 && idle_) work_.Signal();
}

void OutputCommitter::Add(Item item) {
  bool wake;
  {
    MutexLock lock(&mutex_);
    FreeDone();
    while (!failed_ && end_ - first_ == kSlots) {
      // FreeDone gives the mutex back: the items may all have been done
      // meanwhile, and no more word would come.
      while (!failed_ && next_ == first_)
        done_.Wait(mutex_);
      FreeDone();
    }
    // Its failure reported, a run would have ended there.
    if (failed_) EndAfterFailure();
    // A message wakes a thread that has nothing else to do: it is to be out
    // when the run comes to it, and the run may now read long before more
    // comes.
    wake = end_ - next_ + 1 >= kWakeAt || (idle_ && std::holds_alternative<MessageItem>(item));
    slots_[end_ % kSlots] = std::move(item);
    ++end_;
  }
  if (wake) work_.Signal();
}

void OutputCommitter::EndAfterFailure() {
  if (runOut_) throw Exhausted{};
  EndRun();
}

bool OutputCommitter::Skips() {
  if (skip_ == 0) return false;
  // The step to do again comes next: it fails as a one-worker run's would.
  if (--skip_ == 0) SetRetryingExhaustion(false);
  ++shown_;
  return true;
}

void OutputCommitter::Take(Console console, std::string_view text) {
  if (Skips()) {
    lastSkipped_.assign(text.substr(0, std::min(text.size(), lastSkipped_.capacity())));
    lastSkippedConsole_ = console;
    return;
  }
  // Before the first file, nothing is in flight that a message must wait for.
  if (!ThreadRuns()) {
    WriteReport(console, text);
  } else {
    try {
      Add(MessageItem{console, std::string(text)});
    } catch (const std::bad_alloc&) {
      // No room to hand it over (the report of a failed allocation, say):
      // written here once all before it is done, as it would have been.
      WriteInTurn(console, text);
    }
  }
  ++shown_;
}

void OutputCommitter::WriteInTurn(Console console, std::string_view text) {
  work_.Signal();
  {
    MutexLock lock(&mutex_);
    while (next_ != end_)
      done_.Wait(mutex_);
    if (failed_) EndAfterFailure();
  }
  WriteReport(console, text);
}

void OutputCommitter::Wake() {
  work_.Signal();
}

void OutputCommitter::WaitUntilNamed() {
  if (!ThreadRuns()) return;
  work_.Signal();
  MutexLock lock(&mutex_);
  while (next_ != end_)
    done_.Wait(mutex_);
  FreeDone();
  if (failed_) EndAfterFailure();
}

void OutputCommitter::Finish() {
  WaitUntilNamed();
  if (IoError error = SyncLastDirectory()) FailOutputFile(lastNamed_, error);
}

std::size_t OutputCommitter::Done() {
  if (!ThreadRuns()) return shown_;
  MutexLock lock(&mutex_);
  return shown_ - (end_ - next_);
}

void OutputCommitter::SkipNext(std::size_t count) {
  skip_ = count;
  SetRetryingExhaustion(skip_ > 0);
}

void OutputCommitter::WriteEndingReport(bool runOut) {
  if (skip_ > 0) WriteReport(Console::kError, runOut ? runOutReport_ : lastSkipped_);
  SkipNext(0);
}

std::size_t OutputCommitter::DropAhead() {
  std::size_t position = shown_;
  bool held = false;  // the report kept is the thread's
  if (ThreadRuns()) {
    {
      MutexLock lock(&mutex_);
      ending_ = true;
    }
    work_.Signal();
    thread_.join();
    MutexLock lock(&mutex_);
    // A failure reported ends the run; one held back is where to go on.
    if (failed_ && !runOut_) EndRun();
    if (runOut_) {
      position = shown_ - (end_ - failedAt_);
      held = true;
    }
    FreeDone();
    failed_ = runOut_ = ending_ = false;
    for (int fd; (fd = toClose_.Take()) >= 0;)
      FileSystemInUse().Close(fd);
    for (int fd : readyFds_)
      FileSystemInUse().Close(fd);
    readyFds_.clear();
  }
  if (!held) runOutReport_.assign(HeldReport().substr(0, kReportRoom));
  atOnce_ = true;
  return position;
}

std::unique_ptr<TextOutputFile> OutputCommitter::CreateFile(const std::string& name,
                                                            std::size_t rootLength) {
  int fd = -1;
  std::unique_ptr<TextOutputBuf> buffer;
  if (!spareBuffers_.empty()) {
    buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
  }
  {
    MutexLock lock(&mutex_);
    if (!readyFds_.empty() && readyDirectory_ == ReplacingFile::DirectoryOf(name)) {
      fd = readyFds_.back();
      readyFds_.pop_back();
    }
  }
  return std::make_unique<TextOutputFile>(name, fd, std::move(buffer), rootLength);
}

IoError OutputCommitter::Commit(std::unique_ptr<TextOutputFile> file) {
  if (Skips()) return IoError{};
  // A file that failed already is reported by the caller, in its turn.
  if (file->Error()) return file->Commit();
  EnsureThread();
  if (ThreadRuns()) {
    std::string directory = file->Directory();
    Add(FileItem{std::move(file), std::move(directory)});
    ++shown_;
    return IoError{};
  }
  const std::string* failedName = &file->Name();
  IoError error = CommitFile(*file, failedName);
  // The directory of the file before: that file is the one to name.
  if (error && failedName != &file->Name()) FailOutputFile(*failedName, error);
  // Else the file frees the one it replaced when it goes, in a moment.
  if (closeReplaced_) {
    if (int replaced = file->TakeReplaced(); replaced >= 0) closeReplaced_(replaced);
  }
  if (!error) ++shown_;
  return error;
}

void FailOutputFile(std::string_view name, const IoError& error) {
  FailIo(kOutputFailure, name, error);
}
