// SPDX-License-Identifier: MIT
#include "strip/hidden_output_budget.h"

#include <algorithm>

void HiddenOutputBudget::Place::Release() {
  if (budget_ != nullptr) std::exchange(budget_, nullptr)->Give(holder_);
}

bool HiddenOutputBudget::Covers(std::string_view directory) const {
  return std::find(directories_.begin(), directories_.end(), directory) != directories_.end();
}

HiddenOutputBudget::Place HiddenOutputBudget::Take(const void* holder,
                                                   const std::atomic<bool>& stopped) {
  MutexLock lock(&mutex_);
  while (!stopped.load()) {
    bool named = holder == naming_;
    if (held_ < most_ && (named || Others() < most_ / 2)) {
      ++byHolder_[holder];  // first: it may fail to allocate
      ++held_;
      return Place(this, holder);
    }
    (named ? forNamed_ : forOthers_).Wait(mutex_);
  }
  return Place();
}

std::size_t HiddenOutputBudget::Others() const {
  auto named = byHolder_.find(naming_);
  return held_ - (named != byHolder_.end() ? named->second : 0);
}

void HiddenOutputBudget::Naming(const void* holder) {
  MutexLock lock(&mutex_);
  if (naming_ == holder) return;
  naming_ = holder;
  forNamed_.SignalAll();
  forOthers_.SignalAll();
}

void HiddenOutputBudget::Wake() {
  MutexLock lock(&mutex_);
  forNamed_.SignalAll();
  forOthers_.SignalAll();
}

void HiddenOutputBudget::Give(const void* holder) {
  MutexLock lock(&mutex_);
  --held_;
  auto found = byHolder_.find(holder);
  if (--found->second == 0) byHolder_.erase(found);
  // One task is named at a time, on one worker; the others gain a place
  // from one of their own, or from the task named when none was free.
  forNamed_.Signal();
  if (holder != naming_ || held_ + 1 == most_) forOthers_.SignalAll();
}
