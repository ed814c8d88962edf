// SPDX-License-Identifier: MIT
#include "strip/input_workers.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "io/file_system.h"

InputWorkers::InputWorkers(SplitRun& run, std::size_t inputs, int workers, std::size_t maxUnnamed,
                           HiddenOutputBudget* budget,
                           std::function<bool(std::size_t, InputTask&, InputWorkers&)> split,
                           std::function<bool(std::size_t)> inTurnOnly)
    : run_(run),
      maxUnnamed_(maxUnnamed),
      budget_(budget),
      split_(std::move(split)),
      inTurnOnly_(std::move(inTurnOnly)) {
  tasks_.reserve(inputs);
  for (std::size_t i = 0; i < inputs; ++i)
    tasks_.push_back(std::make_unique<InputTask>(run, maxUnnamed, budget));
  {
    MutexLock lock(&mutex_);
    ahead_ = static_cast<std::size_t>(workers);
  }
  // Once one runs, nothing may leave here but a thread not started: the
  // ones started do the work.
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int t = 0; t < workers; ++t) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

InputWorkers::~InputWorkers() {
  {
    MutexLock lock(&mutex_);
    stopping_ = true;
    work_.SignalAll();
    turn_.SignalAll();
    for (const std::weak_ptr<InputTask>& piece : piecesMade_) {
      if (std::shared_ptr<InputTask> task = piece.lock()) task->Stop();
    }
  }
  for (const std::unique_ptr<InputTask>& task : tasks_)
    task->Stop();
  for (std::thread& thread : threads_)
    thread.join();
}

void InputWorkers::Work() {
  while (true) {
    if (RunPendingPiece()) continue;
    std::size_t i = 0;
    {
      MutexLock lock(&mutex_);
      // Pieces may come yet while an input is being split, after the last.
      while (!stopping_ && pieces_.empty() && toClose_.Empty() &&
             (next_ == tasks_.size() || next_ > head_ + ahead_))
        work_.Wait(mutex_);
      if (stopping_) return;
      if (!pieces_.empty()) continue;
      if (next_ == tasks_.size() || next_ > head_ + ahead_) {
        MutexUnlock unlock(&mutex_);
        CloseWaiting();
        continue;
      }
      i = next_++;
    }
    if (inTurnOnly_(i)) {
      while (true) {
        {
          MutexLock lock(&mutex_);
          while (!stopping_ && head_ < i && pieces_.empty())
            turn_.Wait(mutex_);
          if (stopping_) return;
          if (head_ >= i) break;
        }
        RunPendingPiece();
      }
    }
    tasks_[i]->Run([this, i](InputTask& task) { return split_(i, task, *this); });
  }
}

InputTask& InputWorkers::Take(std::size_t i) {
  MutexLock lock(&mutex_);
  head_ = i;
  // One more input may be split ahead: one idle worker is enough.
  work_.Signal();
  turn_.SignalAll();
  return *tasks_[i];
}

std::shared_ptr<InputTask> InputWorkers::NewPiece() {
  // Not made with its count: a task outlives its last use by the length of
  // the run, as a weak reference, and should take no more room meanwhile.
  std::shared_ptr<InputTask> piece(new InputTask(run_, maxUnnamed_, budget_));
  MutexLock lock(&mutex_);
  if (piecesMade_.size() == piecesMade_.capacity()) {
    std::erase_if(piecesMade_, [](const std::weak_ptr<InputTask>& task) { return task.expired(); });
  }
  piecesMade_.push_back(piece);
  return piece;
}

void InputWorkers::Submit(std::shared_ptr<InputTask> piece, std::function<bool(InputTask&)> split) {
  MutexLock lock(&mutex_);
  pieces_.push_back({std::move(piece), std::move(split)});
  work_.Signal();
  turn_.Signal();
}

void InputWorkers::CloseLater(int fd) {
  {
    MutexLock lock(&mutex_);
    if (toClose_.Keep(fd)) {
      // A worker is woken for a few at a time: waking one costs the naming
      // thread more than a descriptor kept a little longer.
      if (toClose_.Waiting() % kClosedAtATime == 0) work_.Signal();
      return;
    }
  }
  FileSystemInUse().Close(fd);  // the workers are busy enough
}

bool InputWorkers::CloseWaiting() {
  int fds[kClosedAtATime];
  std::size_t count = 0;
  {
    MutexLock lock(&mutex_);
    for (int fd; count < kClosedAtATime && (fd = toClose_.Take()) >= 0;)
      fds[count++] = fd;
  }
  for (std::size_t i = 0; i < count; ++i)
    FileSystemInUse().Close(fds[i]);
  return count > 0;
}

bool InputWorkers::RunPendingPiece() {
  PieceWork work;
  {
    MutexLock lock(&mutex_);
    if (pieces_.empty()) return false;
    work = std::move(pieces_.front());
    pieces_.pop_front();
  }
  work.task->Run(work.split);
  return true;
}

std::function<bool(InputTask&)> InputWorkers::Withdraw(const InputTask& piece) {
  MutexLock lock(&mutex_);
  auto pending = std::find_if(pieces_.begin(), pieces_.end(),
                              [&](const PieceWork& work) { return work.task.get() == &piece; });
  if (pending == pieces_.end()) return {};
  std::function<bool(InputTask&)> split = std::move(pending->split);
  pieces_.erase(pending);
  return split;
}
