// InputWorkers: threads that split inputs ahead of their turn, each input
// one InputTask, taken in input order, never more than one for each worker
// beyond the one being named. An input that is not a regular file (a FIFO
// may wait for a writer, or be read once only) is opened only in its turn.
// The thread that made it calls Take and destroys it; the workers call the
// functions it was given.
#ifndef IIWGSTRIP_STRIP_INPUT_WORKERS_H_
#define IIWGSTRIP_STRIP_INPUT_WORKERS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "strip/input_task.h"

class InputWorkers {
 public:
  // `split(i)` splits input i on the calling worker, true when in full;
  // `inTurnOnly(i)` tells whether input i may be opened only in its turn.
  // Starts up to `workers` threads, fewer where no more can be. A task
  // holds at most `maxUnnamed` unnamed files (see InputTask).
  InputWorkers(std::size_t inputs, int workers, std::size_t maxUnnamed,
               std::function<bool(std::size_t)> split, std::function<bool(std::size_t)> inTurnOnly);
  // Stops the workers at their next entry and waits for them: files not
  // named are dropped.
  ~InputWorkers();
  InputWorkers(const InputWorkers&) = delete;
  InputWorkers& operator=(const InputWorkers&) = delete;

  // The threads running; none where none could be started.
  std::size_t Count() const { return threads_.size(); }
  // Input i's task, whose entries are named now; i counts up from 0.
  InputTask& Take(std::size_t i) EXCLUDES(mutex_);

 private:
  void Work() EXCLUDES(mutex_);

  const std::function<bool(std::size_t)> split_;
  const std::function<bool(std::size_t)> inTurnOnly_;
  // Made before the threads start; each task guards itself.
  std::vector<std::unique_ptr<InputTask>> tasks_;
  Mutex mutex_;
  CondVar changed_;
  std::size_t next_ GUARDED_BY(mutex_) = 0;   // the next input to split
  std::size_t head_ GUARDED_BY(mutex_) = 0;   // the input being named
  std::size_t ahead_ GUARDED_BY(mutex_) = 0;  // inputs split beyond the head
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;
};

#endif  // IIWGSTRIP_STRIP_INPUT_WORKERS_H_
