#include "strip/input_task.h"

#include <utility>

namespace {

thread_local InputTask* current = nullptr;

}  // namespace

void InputTask::Run(const std::function<bool()>& split) {
  current = this;
  SetReportSink(&TakeReport);
  TaskOutcome outcome = TaskOutcome::kEnded;
  try {
    outcome = split() ? TaskOutcome::kDone : TaskOutcome::kFailed;
  } catch (const Unwind&) {
    // Its report, if any, is among the entries already.
  }
  SetReportSink(nullptr);
  current = nullptr;
  MutexLock lock(&mutex_);
  ended_ = true;
  outcome_ = outcome;
  changed_.SignalAll();
}

InputTask* InputTask::OfThisThread() {
  return current;
}

void InputTask::TakeReport(Console console, std::string_view text) {
  current->Add(TaskMessage{console, std::string(text)}, false);
}

std::unique_ptr<TextOutputFile> InputTask::CreateFile(const std::string& name) {
  return std::make_unique<TextOutputFile>(name, -1, std::move(spareBuffer_));
}

void InputTask::AddFile(std::unique_ptr<TextOutputFile> file) {
  bool failedBefore = static_cast<bool>(file->Error());
  if (std::unique_ptr<TextOutputBuf> buffer = file->WriteOut()) spareBuffer_ = std::move(buffer);
  IoError flushError = failedBefore ? IoError{} : file->Error();
  Add(TaskFile{std::move(file), flushError}, true);
}

void InputTask::Add(TaskEntry entry, bool isFile) {
  MutexLock lock(&mutex_);
  while (isFile && !stopped_ && files_ >= maxUnnamed_)
    changed_.Wait(mutex_);
  // Nothing after the end of the run may be written: the split stops here.
  if (stopped_) throw Unwind{};
  entries_.push_back(std::move(entry));
  if (isFile) ++files_;
  changed_.SignalAll();
}

bool InputTask::Next(TaskEntry& entry, TaskOutcome& outcome,
                     const std::function<void()>& beforeWait) {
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
  return true;
}

void InputTask::Stop() {
  MutexLock lock(&mutex_);
  stopped_ = true;
  changed_.SignalAll();
}
