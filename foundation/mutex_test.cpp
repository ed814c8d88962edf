// SPDX-License-Identifier: MIT
#include "foundation/mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A counter that threads add to, and a turn that two threads pass between
// them: every increment under the lock, every hand-over through the
// condition.
class Shared {
 public:
  void Add() EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    ++count_;
  }
  int Count() EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    return count_;
  }
  // Waits until it is `player`'s turn, then gives the turn to the other.
  void Play(int player) EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    while (turn_ != player)
      turnChanged_.Wait(mutex_);
    turn_ = 1 - player;
    ++count_;
    turnChanged_.SignalAll();
  }
  // What `meanwhile` added while the mutex, held around it, was given back.
  template <typename Work>
  int AddedMeanwhile(Work meanwhile) EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    int before = count_;
    {
      MutexUnlock unlock(&mutex_);
      meanwhile();
    }
    return count_ - before;
  }

 private:
  Mutex mutex_;
  CondVar turnChanged_;
  int count_ GUARDED_BY(mutex_) = 0;
  int turn_ GUARDED_BY(mutex_) = 0;
};

TEST(MutexTest, ThreadsThatAddUnderTheLockLoseNoIncrement) {
  Shared shared;
  constexpr int kThreads = 8;
  constexpr int kAdds = 20000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kAdds; ++i)
        shared.Add();
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(shared.Count(), kThreads * kAdds);
}

// A Wait that kept the mutex would let neither thread play again; one that
// lost it would let both play at once.
TEST(MutexTest, WaitGivesTheMutexBackAndHoldsItAgain) {
  Shared shared;
  constexpr int kRounds = 2000;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i)
      shared.Play(1);
  });
  for (int i = 0; i < kRounds; ++i)
    shared.Play(0);
  other.join();
  EXPECT_EQ(shared.Count(), 2 * kRounds);
}

// A thread that adds while the lock is given back, joined there: an unlock
// scope that kept the mutex would never see it end.
TEST(MutexTest, AnUnlockScopeLetsOthersInAndHoldsTheMutexAgain) {
  Shared shared;
  int added = shared.AddedMeanwhile([&] {
    std::thread other([&] { shared.Add(); });
    other.join();
  });
  EXPECT_EQ(added, 1);
  shared.Add();  // the scopes ended with the mutex free
  EXPECT_EQ(shared.Count(), 2);
}

}  // namespace
