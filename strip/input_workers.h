// SPDX-License-Identifier: MIT
// InputWorkers: threads that split inputs ahead of their turn, each input
// one InputTask, taken in input order, never more than one for each worker
// beyond the one being named. A large input is split in pieces, each a task
// of its own that any worker may run: the pieces come first, so that what
// is next to be named is done first. An input that may be opened only in
// its turn (a FIFO, which may wait for a writer or be read once only, or a
// large input, whose pieces the workers then share) is taken early and
// waits for its turn; its worker runs pieces meanwhile.
//
// The main thread makes it, calls Take and destroys it; the workers call
// the functions it was given, and those split in pieces call NewPiece,
// Submit and Withdraw.
#ifndef IIWGSTRIP_STRIP_INPUT_WORKERS_H_
#define IIWGSTRIP_STRIP_INPUT_WORKERS_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "command/split_run.h"
#include "foundation/mutex.h"
#include "io/descriptors_to_close.h"
#include "strip/hidden_output_budget.h"
#include "strip/input_task.h"

class InputWorkers {
 public:
  // `split(i, task, workers)` splits input i into `task` on the calling
  // worker of `workers`, true when in full;
  // `inTurnOnly(i)` tells whether input i may be opened only in its turn.
  // Starts up to `workers` threads, fewer where no more can be. A task of
  // `run` holds at most `maxUnnamed` unnamed files, and files with a hidden
  // name as `budget` allows, if any (see InputTask).
  InputWorkers(SplitRun& run, std::size_t inputs, int workers, std::size_t maxUnnamed,
               HiddenOutputBudget* budget,
               std::function<bool(std::size_t, InputTask&, InputWorkers&)> split,
               std::function<bool(std::size_t)> inTurnOnly);
  // Stops the workers at their next entry and waits for them: files not
  // named are dropped.
  ~InputWorkers();
  InputWorkers(const InputWorkers&) = delete;
  InputWorkers& operator=(const InputWorkers&) = delete;

  // The threads running; none where none could be started.
  std::size_t Count() const { return threads_.size(); }
  // Main thread: input i's task, whose entries are named now; i counts up
  // from 0.
  InputTask& Take(std::size_t i) EXCLUDES(mutex_);

  // Worker: a new task for a piece, with the bound on unnamed files; the
  // workers stop it at the end, whichever thread runs it.
  std::shared_ptr<InputTask> NewPiece() EXCLUDES(mutex_);
  // Worker: `piece` is to be run by `split`, into that task, on the first
  // worker free.
  void Submit(std::shared_ptr<InputTask> piece, std::function<bool(InputTask&)> split)
      EXCLUDES(mutex_);
  // Worker: takes `piece` back where no worker has begun to run it, and
  // gives the split it was submitted with; an empty one where a worker has.
  std::function<bool(InputTask&)> Withdraw(const InputTask& piece) EXCLUDES(mutex_);

  // Any thread: closes `fd`, which holds a file replaced, on a worker with
  // nothing else to do (woken once a few wait), or at the end; at once where
  // too many wait already (see DescriptorsToClose).
  void CloseLater(int fd) EXCLUDES(mutex_);

 private:
  struct PieceWork {
    std::shared_ptr<InputTask> task;
    std::function<bool(InputTask&)> split;
  };

  // Descriptors closed by a worker at a time.
  static constexpr std::size_t kClosedAtATime = 8;

  void Work() EXCLUDES(mutex_);
  // Runs the first piece submitted and not yet run, on this worker; false
  // when there is none.
  bool RunPendingPiece() EXCLUDES(mutex_);
  // Closes a few of the descriptors waiting to be closed; false when there
  // were none.
  bool CloseWaiting() EXCLUDES(mutex_);

  SplitRun& run_;
  const std::size_t maxUnnamed_;
  HiddenOutputBudget* const budget_;
  const std::function<bool(std::size_t, InputTask&, InputWorkers&)> split_;
  const std::function<bool(std::size_t)> inTurnOnly_;
  // Made before the threads start; each task guards itself.
  std::vector<std::unique_ptr<InputTask>> tasks_;
  Mutex mutex_;
  // Each event wakes only the workers it concerns: with many workers, waking
  // all of them for every input named costs more than the work.
  CondVar work_;  // for an idle worker: an input, a piece, a descriptor to close
  CondVar turn_;  // for a worker holding an input opened in its turn: the turn, a piece

  std::size_t next_ GUARDED_BY(mutex_) = 0;          // the next input to split
  std::size_t head_ GUARDED_BY(mutex_) = 0;          // the input being named
  std::size_t ahead_ GUARDED_BY(mutex_) = 0;         // inputs split beyond the head
  std::deque<PieceWork> pieces_ GUARDED_BY(mutex_);  // submitted, not yet run
  // Every piece made and still held, to be stopped at the end.
  std::vector<std::weak_ptr<InputTask>> piecesMade_ GUARDED_BY(mutex_);
  DescriptorsToClose toClose_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;
};

#endif  // IIWGSTRIP_STRIP_INPUT_WORKERS_H_
