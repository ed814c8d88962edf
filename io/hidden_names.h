// SPDX-License-Identifier: MIT
// Hidden names (".NAME.XXXXXX") that exist, or are about to, while an output
// is written or replaces another, and the temporary names of the portable
// file system's first instants; each in its directory (see
// DirectoryHandle), whose descriptor stays open while the name is held. Once InstallSignalCleanup()
// has run, a SIGINT, SIGTERM or SIGHUP removes every name held, then ends the process as the signal
// would have. SIGKILL cannot be caught: what it can leave is at most the hidden files held at that
// instant, never a partial file under an output name.
#ifndef IIWGSTRIP_IO_HIDDEN_NAMES_H_
#define IIWGSTRIP_IO_HIDDEN_NAMES_H_

#include <signal.h>

// One name held: from Hold() until Forget() or destruction, a signal that
// ends the run removes it.
class HiddenName {
 public:
  HiddenName() = default;
  ~HiddenName() { Forget(); }
  HiddenName(const HiddenName&) = delete;
  HiddenName& operator=(const HiddenName&) = delete;

  // Holds a copy of `name` in `directory` (forgetting the one held before),
  // before the file is made under it. Allocates nothing.
  void Hold(int directory, const char* name);
  void Forget();

 private:
  int slot_ = -1;
};

// While one lives, the thread that made it makes a held name and its file
// (or renames it away) without a signal in between: the signals wait on
// this thread, and a handler running on another waits for the section to
// end before it removes what is held, so that no file appears under a name
// after the handler looked for it.
class NamingSection {
 public:
  NamingSection();
  ~NamingSection();
  NamingSection(const NamingSection&) = delete;
  NamingSection& operator=(const NamingSection&) = delete;

 private:
  sigset_t old_;
  bool unblock_ = false;  // the signals were not waiting already
};

// While one lives, on a thread that names files and waits for nothing else
// long, the signals below wait on that thread, so that they go to another
// (there must be one that takes them), and its naming sections cost no
// system call.
class SignalsToOtherThreads {
 public:
  SignalsToOtherThreads();
  ~SignalsToOtherThreads();
  SignalsToOtherThreads(const SignalsToOtherThreads&) = delete;
  SignalsToOtherThreads& operator=(const SignalsToOtherThreads&) = delete;

 private:
  sigset_t old_;
};

// Catches SIGINT, SIGTERM and SIGHUP, unless the process was started with
// them ignored (as nohup does for SIGHUP). For main only: it changes how
// the whole process takes these signals.
void InstallSignalCleanup();

// The names the cleanup holds at once: more than a run makes, which are the
// outputs in flight (nine at most) and a temporary file being made on each
// thread (256 workers at most, the run's and the committer's).
inline constexpr int kHiddenNameSlots = 320;

#endif  // IIWGSTRIP_IO_HIDDEN_NAMES_H_
