// InputTask: one input split on a worker thread, ahead of its turn. What
// the split gives, in order, waits here for the thread that names files:
// each message with its stream, each output file written in full and not yet
// named; then how the input ended. The worker calls Run (and, through it,
// CreateFile and AddFile); the naming thread calls Next.
#ifndef IIWGSTRIP_STRIP_INPUT_TASK_H_
#define IIWGSTRIP_STRIP_INPUT_TASK_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/exception.h"
#include "foundation/mutex.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

struct TaskMessage {
  Console console;
  std::string text;
};
// An output file written out on the worker, so that the naming thread only
// names it; what that writing out gave, if it is what failed.
struct TaskFile {
  std::unique_ptr<TextOutputFile> file;
  IoError flushError;
};
using TaskEntry = std::variant<TaskMessage, TaskFile>;

enum class TaskOutcome {
  kDone,    // split in full
  kFailed,  // ended by its own fault; the run goes on, with status 1
  kEnded,   // ended the run
};

class InputTask {
 public:
  // The task holds at most `maxUnnamed` unnamed files, each an open
  // descriptor.
  explicit InputTask(std::size_t maxUnnamed) : maxUnnamed_(maxUnnamed) {}
  InputTask(const InputTask&) = delete;
  InputTask& operator=(const InputTask&) = delete;

  // Worker: runs `split` (true when the input was split in full) with this
  // thread's messages and files taken here, then records how it ended.
  void Run(const std::function<bool()>& split) EXCLUDES(mutex_);
  // Worker: the task it runs, or null on a thread that runs none.
  static InputTask* OfThisThread();
  // Worker: an output file for `name`, with the buffer of the file added
  // last.
  std::unique_ptr<TextOutputFile> CreateFile(const std::string& name);
  // Worker: a file to name, written out here first. A worker that holds
  // `maxUnnamed` files waits for one to be taken before it adds another.
  void AddFile(std::unique_ptr<TextOutputFile> file) EXCLUDES(mutex_);

  // Naming thread: waits for the next entry and gives it; false once the
  // task has ended and all it gave was taken, with `outcome` set. Calls
  // `beforeWait` when none is there yet.
  bool Next(TaskEntry& entry, TaskOutcome& outcome, const std::function<void()>& beforeWait)
      EXCLUDES(mutex_);

  // Any thread: the worker stops at its next entry, ending the task.
  void Stop() EXCLUDES(mutex_);

 private:
  static void TakeReport(Console console, std::string_view text);
  void Add(TaskEntry entry, bool isFile) EXCLUDES(mutex_);

  const std::size_t maxUnnamed_;
  std::unique_ptr<TextOutputBuf> spareBuffer_;  // the worker's
  Mutex mutex_;
  CondVar changed_;
  std::deque<TaskEntry> entries_ GUARDED_BY(mutex_);
  std::size_t files_ GUARDED_BY(mutex_) = 0;  // among the entries
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool ended_ GUARDED_BY(mutex_) = false;
  TaskOutcome outcome_ GUARDED_BY(mutex_) = TaskOutcome::kDone;
};

#endif  // IIWGSTRIP_STRIP_INPUT_TASK_H_
