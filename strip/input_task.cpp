// SPDX-License-Identifier: MIT
#include "strip/input_task.h"

#include <new>
#include <optional>
#include <utility>

void InputTask::Run(const std::function<bool(InputTask&)>& split) {
  TaskOutcome outcome = TaskOutcome::kEnded;
  bool stopped = false;
  {
    MutexLock lock(&mutex_);
    stopped = stopped_;
  }
  if (!stopped) {
    ReportSink* outerSink = SetReportSink(this);
    try {
      outcome = split(*this) ? TaskOutcome::kDone : TaskOutcome::kFailed;
    } catch (const Unwind&) {
      // Its report, if any, is among the entries already.
    } catch (const Exhausted&) {
      outcome = TaskOutcome::kRunOut;
      try {
        runOutReport_ = HeldReport();
      } catch (const std::bad_alloc&) {
        // The run tries again anyway; a second failure reports itself.
      }
    }
    SetReportSink(outerSink);
    spareBuffer_.reset();
    inHand_.Release();
  }
  MutexLock lock(&mutex_);
  ended_ = true;
  outcome_ = outcome;
  changed_.SignalAll();
}

void InputTask::Take(Console console, std::string_view text) {
  Add(TaskMessage{console, std::string(text), stationWarning_});
}

std::unique_ptr<TextOutputFile> InputTask::CreateFile(const std::string& name,
                                                      std::size_t rootLength) {
  // A file created before and dropped has no name to hold any more.
  inHand_.Release();
  // A template's directories lie below the output directory, which counts.
  std::string_view directory = ReplacingFile::DirectoryOf(name);
  if (budget_ != nullptr && budget_->Covers(directory.substr(0, rootLength))) {
    inHand_ = budget_->Take(this, stopRequested_);
    // Nothing after the end of the run may be written: the split stops here.
    if (stopRequested_.load()) throw Unwind{};
  }
  return std::make_unique<TextOutputFile>(name, -1, std::move(spareBuffer_), rootLength);
}

IoError InputTask::GiveFile(std::unique_ptr<TextOutputFile> file) {
  bool failedBefore = static_cast<bool>(file->Error());
  if (std::unique_ptr<TextOutputBuf> buffer = file->WriteOut(run_.Named(file->Name()))) {
    spareBuffer_ = std::move(buffer);
  }
  IoError flushError = failedBefore ? IoError{} : file->Error();
  Add(TaskFile{std::move(file), flushError, std::move(inHand_)});
  return IoError{};
}

void InputTask::NoteOpen(const OpenedInput& opened) {
  MutexLock lock(&mutex_);
  opened_ = opened;
  changed_.SignalAll();
}

OpenedInput InputTask::WaitForOpen() {
  MutexLock lock(&mutex_);
  while (opened_.state == OpenedInput::State::kNotYet && !ended_)
    changed_.Wait(mutex_);
  return opened_;
}

std::size_t InputTask::PiecesWaiting() {
  MutexLock lock(&mutex_);
  return pieces_;
}

void InputTask::WaitForFewerPieces(std::size_t count) {
  MutexLock lock(&mutex_);
  while (!stopped_ && pieces_ >= count)
    changed_.Wait(mutex_);
}

void InputTask::AddPiece(std::shared_ptr<InputTask> piece) {
  Add(TaskPiece{std::move(piece)});
}

void InputTask::Add(TaskEntry entry) {
  bool isFile = std::holds_alternative<TaskFile>(entry);
  MutexLock lock(&mutex_);
  while (isFile && !stopped_ && files_ >= maxUnnamed_)
    changed_.Wait(mutex_);
  // Nothing after the end of the run may be written: the split stops here.
  if (stopped_) throw Unwind{};
  if (isFile) ++files_;
  if (std::holds_alternative<TaskPiece>(entry)) ++pieces_;
  entries_.push_back(std::move(entry));
  changed_.SignalAll();
}

bool InputTask::Next(TaskEntry& entry, TaskOutcome& outcome,
                     const std::function<void()>& beforeWait) {
  entry = TaskEntry();
  if (budget_ != nullptr) budget_->Naming(this);
  MutexLock lock(&mutex_);
  if (entries_.empty() && !ended_) beforeWait();
  while (entries_.empty() && !ended_)
    changed_.Wait(mutex_);
  if (entries_.empty()) {
    outcome = outcome_;
    return false;
  }
  entry = std::move(entries_.front());
  entries_.pop_front();
  if (std::holds_alternative<TaskFile>(entry) && files_-- == maxUnnamed_) changed_.SignalAll();
  if (std::holds_alternative<TaskPiece>(entry)) {
    --pieces_;
    changed_.SignalAll();
  }
  return true;
}

TaskOutcome InputTask::WaitUntilEnded() {
  MutexLock lock(&mutex_);
  while (!ended_)
    changed_.Wait(mutex_);
  return outcome_;
}

void InputTask::Stop() {
  // The entries are freed outside the lock where there is room to take
  // them out: freeing a file gives its place back. Stop runs in
  // destructors, so a failed allocation frees them here instead.
  std::optional<std::deque<TaskEntry>> dropped;
  try {
    dropped.emplace();
  } catch (const std::bad_alloc&) {
  }
  {
    MutexLock lock(&mutex_);
    stopped_ = true;
    stopRequested_.store(true);
    for (TaskEntry& entry : entries_) {
      if (auto* piece = std::get_if<TaskPiece>(&entry)) piece->task->Stop();
    }
    if (dropped) {
      dropped->swap(entries_);
    } else {
      entries_.clear();
    }
    files_ = 0;
    pieces_ = 0;
    changed_.SignalAll();
  }
  dropped.reset();  // unnamed files vanish, and their places go back
  if (budget_ != nullptr) budget_->Wake();
}
