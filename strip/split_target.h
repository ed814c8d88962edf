// SPDX-License-Identifier: MIT
// SplitTarget: where the split of an input, or of a piece of one, hands
// what it makes, on the thread that splits it: each output file written in
// full, how the input opened, and what its blocks held. CommitterTarget,
// on the main thread, names each file through the output committer at once;
// a worker's InputTask holds them for the input's turn. The split's
// messages take the same way, through the thread's report sink
// (foundation/exception.h): the committer is the main thread's, a task that
// of the worker running it.
#ifndef IIWGSTRIP_STRIP_SPLIT_TARGET_H_
#define IIWGSTRIP_STRIP_SPLIT_TARGET_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "command/split_run.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

// How an input opened: the main thread checks in the input's turn that its
// name still names the file read ahead.
struct OpenedInput {
  enum class State {
    kNotYet,  // not tried (yet)
    kOpened,
    kFailed,
  } state = State::kNotYet;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t filesBefore = 0;  // files the run had given before the open
};

class SplitTarget {
 public:
  // An output file for `name`; the directories after the first
  // `rootLength` characters of the name are made as needed, in its turn.
  virtual std::unique_ptr<TextOutputFile> CreateFile(const std::string& name,
                                                     std::size_t rootLength) = 0;
  // Takes `file`, written in full, to be named in its turn; the failure of
  // naming it, where that is known now.
  virtual IoError GiveFile(std::unique_ptr<TextOutputFile> file) = 0;
  // How the input opened, or failed to.
  virtual void NoteOpen(const OpenedInput& opened) = 0;
  // While set, the messages are lines of the warning of a station not
  // found, which is written once an input.
  virtual void MarkStationWarning(bool on) = 0;
  // What the blocks held, for the run's summary.
  virtual void KeepNotes(const SplitNotes& notes) = 0;

 protected:
  ~SplitTarget() = default;
};

#endif  // IIWGSTRIP_STRIP_SPLIT_TARGET_H_
