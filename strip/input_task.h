// SPDX-License-Identifier: MIT
// InputTask: an input, or a piece of a large one, split on a worker ahead
// of its turn: the target of that split (see SplitTarget). What the split
// gives, in order, waits here for the main thread, which names files in
// input order: each message with its stream, each output file written in
// full and not yet named, and each piece of the input split on another
// worker, whose own entries come in its place; then how the task ended,
// and what its blocks held, for the summary.
//
// The worker running the task calls Run and, through it, the functions
// marked "Worker"; the main thread calls those marked "Main thread"; any
// thread may call Stop. A piece may be run inside the split of its input,
// on the same worker.
#ifndef IIWGSTRIP_STRIP_INPUT_TASK_H_
#define IIWGSTRIP_STRIP_INPUT_TASK_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "command/split_run.h"
#include "foundation/exception.h"
#include "foundation/mutex.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"
#include "strip/hidden_output_budget.h"
#include "strip/split_target.h"

class InputTask;

struct TaskMessage {
  Console console;
  std::string text;
  // A line of the warning of a station not found: written once an input.
  bool stationWarning = false;
};
// An output file written out on the worker, so that the main thread only
// names it; what that writing out gave, if it is what failed.
struct TaskFile {
  std::unique_ptr<TextOutputFile> file;
  IoError flushError;
  HiddenOutputBudget::Place place;  // where the file has a hidden name
};
// A piece of the input, split by a task of its own.
struct TaskPiece {
  std::shared_ptr<InputTask> task;
};
using TaskEntry = std::variant<TaskMessage, TaskFile, TaskPiece>;

enum class TaskOutcome {
  kDone,    // split in full
  kFailed,  // ended by its own fault; the run goes on, with status 1
  kEnded,   // ended the run
  kRunOut,  // ran out of memory, room or descriptors (see Exhausted)
};

class InputTask final : public SplitTarget, private ReportSink {
 public:
  // The task holds at most `maxUnnamed` unnamed files, each an open
  // descriptor, and those with a hidden name as `budget` allows, if any;
  // `run` tells whether a file replaces one named before.
  InputTask(SplitRun& run, std::size_t maxUnnamed, HiddenOutputBudget* budget)
      : run_(run), maxUnnamed_(maxUnnamed), budget_(budget) {}
  InputTask(const InputTask&) = delete;
  InputTask& operator=(const InputTask&) = delete;

  // Worker: runs `split` (true when its part was split in full) with this
  // task as its target, and the worker's messages taken here meanwhile;
  // then records how it ended. A task stopped already ends at once.
  void Run(const std::function<bool(InputTask&)>& split) EXCLUDES(mutex_);
  // Worker: an output file for `name`, with the buffer of the file added
  // last; first its place in the budget, where it takes one.
  std::unique_ptr<TextOutputFile> CreateFile(const std::string& name,
                                             std::size_t rootLength) override;
  // Worker: a file to name, written out here first (see
  // TextOutputFile::WriteOut()); no failure, which the main thread meets in
  // the file's turn. A worker that holds `maxUnnamed` files waits for one
  // to be taken before it adds another.
  IoError GiveFile(std::unique_ptr<TextOutputFile> file) override EXCLUDES(mutex_);
  // Worker: how the task's input opened.
  void NoteOpen(const OpenedInput& opened) override EXCLUDES(mutex_);
  // Worker: while set, the messages are lines of the station warning.
  void MarkStationWarning(bool on) override { stationWarning_ = on; }
  // Worker: what the blocks of the task held, kept for the main thread.
  void KeepNotes(const SplitNotes& notes) override { notes_ = std::make_unique<SplitNotes>(notes); }

  // Worker, splitting an input in pieces: the pieces added and not yet
  // taken by the main thread.
  std::size_t PiecesWaiting() EXCLUDES(mutex_);
  // Worker: waits until fewer than `count` pieces wait.
  void WaitForFewerPieces(std::size_t count) EXCLUDES(mutex_);
  // Worker: `piece` comes next among the entries.
  void AddPiece(std::shared_ptr<InputTask> piece) EXCLUDES(mutex_);

  // Main thread: waits for the next entry and gives it, letting the one
  // given before go first (a file named gives its place back); false once
  // the task has ended and all it gave was taken, with `outcome` set. Calls
  // `beforeWait` when none is there yet.
  bool Next(TaskEntry& entry, TaskOutcome& outcome, const std::function<void()>& beforeWait)
      EXCLUDES(mutex_);
  // Main thread, once Next gave false: what the blocks held, if noted.
  std::unique_ptr<SplitNotes> TakeNotes() { return std::move(notes_); }
  // Main thread, once Next gave false with kRunOut: the report running
  // out would have written (see HeldReport()).
  std::string_view RunOutReport() const { return runOutReport_; }

  // Main thread: waits until the task has tried to open its input, or
  // has ended without, and says how it opened.
  OpenedInput WaitForOpen() EXCLUDES(mutex_);
  // Any thread: waits until the task has ended, and says how.
  TaskOutcome WaitUntilEnded() EXCLUDES(mutex_);
  // Any thread: the worker stops at its next entry, ending the task, and so
  // do the workers of its pieces; the entries not taken are dropped.
  void Stop() EXCLUDES(mutex_);

 private:
  // Worker: the messages of the split, in their place among the entries.
  void Take(Console console, std::string_view text) override;
  void Add(TaskEntry entry) EXCLUDES(mutex_);

  SplitRun& run_;
  const std::size_t maxUnnamed_;
  HiddenOutputBudget* const budget_;
  // Set with stopped_, for a worker that waits in the budget.
  std::atomic<bool> stopRequested_{false};
  // The worker's while it runs the task.
  std::unique_ptr<TextOutputBuf> spareBuffer_;
  HiddenOutputBudget::Place inHand_;  // of the file created last
  bool stationWarning_ = false;
  // The worker's until the task has ended, then the main thread's.
  std::unique_ptr<SplitNotes> notes_;
  std::string runOutReport_;

  Mutex mutex_;
  CondVar changed_;
  std::deque<TaskEntry> entries_ GUARDED_BY(mutex_);
  std::size_t files_ GUARDED_BY(mutex_) = 0;   // among the entries
  std::size_t pieces_ GUARDED_BY(mutex_) = 0;  // among the entries
  OpenedInput opened_ GUARDED_BY(mutex_);
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool ended_ GUARDED_BY(mutex_) = false;
  TaskOutcome outcome_ GUARDED_BY(mutex_) = TaskOutcome::kDone;
};

#endif  // IIWGSTRIP_STRIP_INPUT_TASK_H_
