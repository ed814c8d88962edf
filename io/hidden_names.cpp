// SPDX-License-Identifier: MIT
#include "io/hidden_names.h"

#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// More than a run holds at once (see kHiddenNameSlots); the pages of the
// slots never used are never touched.
constexpr int kSlots = kHiddenNameSlots;

enum State : int { kFree, kClaimed, kHeld };

struct Slot {
  std::atomic<int> state{kFree};
  int directory = 0;
  char name[PATH_MAX];
};

Slot slots[kSlots];
std::atomic<bool> dying{false};
std::atomic<int> sectionsOpen{0};

sigset_t CleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals)
    sigaddset(&set, signal);
  return set;
}

// Async-signal-safe: atomics that are lock-free, nanosleep, unlinkat,
// sigaction, pthread_sigmask and raise only.
// Whether the cleanup signals wait on this thread (SignalsToOtherThreads).
// Each thread's, as the signal mask it mirrors is: where a signal's handler
// may run is a matter of the thread, and a naming section asks here rather
// than the system, which would cost a call for every file named.
thread_local bool signalsWaitHere = false;

void RemoveHeldNames(int signal) {
  dying.store(true);
  // A section on another thread ends in the time of a few system calls; a
  // bound keeps a hung file system from keeping the process alive.
  const timespec millisecond = {0, 1000000};
  for (int wait = 0; wait < 2000 && sectionsOpen.load() != 0; ++wait)
    nanosleep(&millisecond, nullptr);
  for (Slot& slot : slots) {
    if (slot.state.load() == kHeld) unlinkat(slot.directory, slot.name, 0);
  }
  struct sigaction initial = {};
  initial.sa_handler = SIG_DFL;
  sigemptyset(&initial.sa_mask);
  sigaction(signal, &initial, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

}  // namespace

void HiddenName::Hold(int directory, const char* name) {
  Forget();
  std::size_t length = std::strlen(name);
  // Longer than any path the system takes: no file can be made under it.
  if (length >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kClaimed)) {
      slots[i].directory = directory;
      std::memcpy(slots[i].name, name, length + 1);
      slots[i].state.store(kHeld);
      slot_ = i;
      return;
    }
  }
}

void HiddenName::Forget() {
  if (slot_ >= 0) slots[slot_].state.store(kFree);
  slot_ = -1;
}

NamingSection::NamingSection() : unblock_(!signalsWaitHere) {
  if (unblock_) {
    sigset_t set = CleanupSignals();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  sectionsOpen.fetch_add(1);
  if (dying.load()) {
    // A handler on another thread is removing the names and ending the
    // process; nothing new may be made meanwhile.
    sectionsOpen.fetch_sub(1);
    while (true)
      pause();
  }
}

NamingSection::~NamingSection() {
  sectionsOpen.fetch_sub(1);
  if (unblock_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

SignalsToOtherThreads::SignalsToOtherThreads() {
  sigset_t set = CleanupSignals();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
  signalsWaitHere = true;
}

SignalsToOtherThreads::~SignalsToOtherThreads() {
  signalsWaitHere = false;
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void InstallSignalCleanup() {
  struct sigaction action = {};
  action.sa_handler = &RemoveHeldNames;
  action.sa_mask = CleanupSignals();  // one cleanup at a time
  for (int signal : kSignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}
