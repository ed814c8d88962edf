// SPDX-License-Identifier: MIT
// HiddenOutputBudget: bounds the output files that the workers hold under
// hidden names, in the directories where no file can be made without a
// name (see ReplacingFile), so that a signal's cleanup holds every one of
// them and a SIGKILL leaves no more than a run on one thread would. The
// task being named may take every place free; the other tasks together
// take half at most, so that the run never waits on itself and the files
// of the task named can be written while the one before is named.
//
// Threads: the workers take places and let them go, through the tasks that
// hold them; the main thread says which task it names and lets the
// places of the files named go. Any thread may wake the workers that wait.
#ifndef IIWGSTRIP_STRIP_HIDDEN_OUTPUT_BUDGET_H_
#define IIWGSTRIP_STRIP_HIDDEN_OUTPUT_BUDGET_H_

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/mutex.h"

class HiddenOutputBudget {
 public:
  // The place of one file, from its creation until it is named or dropped.
  class Place {
   public:
    Place() = default;
    ~Place() { Release(); }
    Place(Place&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), holder_(other.holder_) {}
    Place& operator=(Place&& other) noexcept {
      if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        holder_ = other.holder_;
      }
      return *this;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // Whether it holds a place: not once given back, nor when taken for a
    // task stopped.
    bool Held() const { return budget_ != nullptr; }
    void Release();

   private:
    friend class HiddenOutputBudget;
    Place(HiddenOutputBudget* budget, const void* holder) : budget_(budget), holder_(holder) {}

    HiddenOutputBudget* budget_ = nullptr;
    const void* holder_ = nullptr;
  };

  // `most` places, for the outputs in `directories` (each as
  // ReplacingFile::DirectoryOf gives it).
  HiddenOutputBudget(std::size_t most, std::vector<std::string> directories)
      : most_(most), directories_(std::move(directories)) {}

  // Whether an output in `directory` takes a place.
  bool Covers(std::string_view directory) const;
  // Worker: a place for a file of `holder` (its task), once one is free for
  // it; an empty one once `stopped` is set.
  Place Take(const void* holder, const std::atomic<bool>& stopped) EXCLUDES(mutex_);
  // Main thread: `holder` is the task named now.
  void Naming(const void* holder) EXCLUDES(mutex_);
  // Any thread: the workers that wait look at whether their task stopped.
  void Wake();

 private:
  void Give(const void* holder) EXCLUDES(mutex_);
  // The places held by the tasks not named now.
  std::size_t Others() const REQUIRES(mutex_);

  const std::size_t most_;
  const std::vector<std::string> directories_;
  Mutex mutex_;
  CondVar forNamed_;   // a place for the task named, or a stop
  CondVar forOthers_;  // a place for another, a task named anew, or a stop
  std::size_t held_ GUARDED_BY(mutex_) = 0;
  const void* naming_ GUARDED_BY(mutex_) = nullptr;
  std::map<const void*, std::size_t> byHolder_ GUARDED_BY(mutex_);  // none held: no entry
};

#endif  // IIWGSTRIP_STRIP_HIDDEN_OUTPUT_BUDGET_H_
