#include "strip/input_workers.h"

#include <system_error>
#include <utility>

InputWorkers::InputWorkers(std::size_t inputs, int workers, std::size_t maxUnnamed,
                           std::function<bool(std::size_t)> split,
                           std::function<bool(std::size_t)> inTurnOnly)
    : split_(std::move(split)), inTurnOnly_(std::move(inTurnOnly)) {
  tasks_.reserve(inputs);
  for (std::size_t i = 0; i < inputs; ++i)
    tasks_.push_back(std::make_unique<InputTask>(maxUnnamed));
  {
    MutexLock lock(&mutex_);
    ahead_ = static_cast<std::size_t>(workers);
  }
  for (int t = 0; t < workers; ++t) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the ones started do the work
    }
  }
}

InputWorkers::~InputWorkers() {
  {
    MutexLock lock(&mutex_);
    stopping_ = true;
    changed_.SignalAll();
  }
  for (const std::unique_ptr<InputTask>& task : tasks_)
    task->Stop();
  for (std::thread& thread : threads_)
    thread.join();
}

void InputWorkers::Work() {
  while (true) {
    std::size_t i = 0;
    {
      MutexLock lock(&mutex_);
      while (!stopping_ && next_ < tasks_.size() && next_ > head_ + ahead_)
        changed_.Wait(mutex_);
      if (stopping_ || next_ == tasks_.size()) return;
      i = next_++;
    }
    if (inTurnOnly_(i)) {
      MutexLock lock(&mutex_);
      while (!stopping_ && head_ < i)
        changed_.Wait(mutex_);
      if (stopping_) return;
    }
    tasks_[i]->Run([this, i] { return split_(i); });
  }
}

InputTask& InputWorkers::Take(std::size_t i) {
  {
    MutexLock lock(&mutex_);
    head_ = i;
    changed_.SignalAll();
  }
  return *tasks_[i];
}
