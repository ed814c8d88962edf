#include "strip/driver.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "io/descriptors_to_close.h"
#include "io/file_system.h"
#include "io/hidden_names.h"
#include "io/io_error.h"
#include "strip/input_split.h"
#include "strip/input_task.h"
#include "strip/input_workers.h"
#include "strip/output_committer.h"
#include "strip/selection.h"

namespace {

// A malformed selection is reported with the argument it was found in.
List<std::int16_t> ParseSelection(const char* selection, const char* what,
                                  List<std::int16_t> (*parse)(String)) {
  try {
    return parse(String(selection));
  } catch (const Unwind&) {
    try {
      Report(std::string("  in the ") + what + " argument \"" + selection + "\"");
    } catch (const std::bad_alloc&) {
      // The report was of memory run out: it stands alone.
    }
    throw;
  }
}

// Descriptors a worker holds besides unnamed outputs: its input, its
// temporary streams (63 at most, kept for the next blocks), and a few more.
constexpr rlim_t kWorkerDescriptors = 68;
// Those of what a one-worker run needs besides (the station files, the
// standard streams, the committer's files opened ahead), and the files
// replaced that wait for a worker to free them.
constexpr rlim_t kRunDescriptors = 100 + DescriptorsToClose::kMost;
// Unnamed outputs a task may hold: an input gives hundreds, and workers
// that may hold few wait more than they work; more than this gains nothing.
constexpr std::size_t kLeastUnnamed = 16;
constexpr std::size_t kMostUnnamed = 512;
// The soft descriptor limit is raised towards the hard one, up to this.
constexpr rlim_t kWantedDescriptors = 65536;

struct WorkerPlan {
  std::size_t workers = 1;
  std::size_t maxUnnamed = 0;  // for each task
};

// The workers for `jobs` on `units` of work (inputs and pieces) and the
// unnamed files each task may hold: as many workers as leave every task in
// flight at least the least number, under the descriptor limit. Tasks in
// flight: the input named and one ahead for each worker, and as many pieces.
WorkerPlan PlanWorkers(int jobs, std::size_t units) {
  // Without unnamed files every output in flight has a hidden name, which a
  // SIGKILL would leave and the signal cleanup has room for a few of only;
  // a file system put in place instead (a test's) serves one thread.
  if (&FileSystemInUse() != &SystemFileSystem() || &SystemFileSystem() == &PortableFileSystem()) {
    return {};
  }
  // One thread's run is left as it is, limits included.
  if (jobs < 2 || units < 2) return {};
  rlim_t descriptors = kWantedDescriptors;
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWantedDescriptors) {
      struct rlimit raised = limit;
      raised.rlim_cur = std::min(limit.rlim_max, kWantedDescriptors);
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY) descriptors = limit.rlim_cur;
  }
  for (std::size_t workers = std::min(static_cast<std::size_t>(jobs), units); workers > 1;
       --workers) {
    rlim_t held = kRunDescriptors + workers * kWorkerDescriptors;
    if (descriptors <= held) continue;
    std::size_t unnamed = (descriptors - held) / (2 * (workers + 1));
    if (unnamed >= kLeastUnnamed) return {workers, std::min(unnamed, kMostUnnamed)};
  }
  return {};
}

// Splits input `name` on this thread, now; false when it failed.
bool StripInTurn(const char* name, const List<std::int16_t>& characteristics,
                 const List<std::int16_t>& months, SplitRun& run) {
  return WithFreeStoreReport("StripFile",
                             [&] { return StripFile(name, characteristics, months, run); });
}

enum class InputShape {
  kRegular,
  kLarge,  // a regular file of at least two pieces
  kOther,  // a FIFO, a terminal or a device: it may wait or be read once only
};

// Asked of the system itself, not through the file-system layer: the answer
// only says how the input is split, never what is written or reported, and
// one that cannot be looked at fails to open, in its turn.
InputShape ShapeOf(const char* name) {
  struct stat info = {};
  if (stat(name, &info) != 0) return InputShape::kRegular;
  if (!S_ISREG(info.st_mode)) return InputShape::kOther;
  return info.st_size >= 2 * kPieceBytes ? InputShape::kLarge : InputShape::kRegular;
}

// An input opened only in its turn: one that may wait or be read once only,
// or whose pieces the workers share.
bool InTurnOnly(InputShape shape) {
  return shape != InputShape::kRegular;
}

// Names the files and writes the messages that `task` gives, in order, and
// those of its pieces in their place; how the task ended, at the first piece
// not done. `warned`: whether the input's station warning was written.
TaskOutcome NameTask(InputTask& task, bool& warned, SplitRun& run, OutputCommitter& committer) {
  TaskEntry entry;
  TaskOutcome outcome = TaskOutcome::kDone;
  bool warning = false;  // the task's own station warning is being written
  // Before each wait, what was handed over is done: a message is out when
  // its input has come to it.
  while (task.Next(entry, outcome, [&] { committer.Wake(); })) {
    if (auto* message = std::get_if<TaskMessage>(&entry)) {
      // The warning of each piece of an input: only the first counts.
      if (message->stationWarning) {
        if (warned && !warning) continue;
        warned = warning = true;
      }
      if (message->console == Console::kOutput) {
        ReportOutput(message->text);
      } else {
        Report(message->text);
      }
    } else if (auto* piece = std::get_if<TaskPiece>(&entry)) {
      TaskOutcome pieceOutcome = NameTask(*piece->task, warned, run, committer);
      if (pieceOutcome != TaskOutcome::kDone) {
        task.Stop();
        return pieceOutcome;
      }
    } else {
      auto& [file, flushError] = std::get<TaskFile>(entry);
      std::string name = file->Name();
      if (IoError error = run.NameOutput(std::move(file), flushError)) {
        FailOutputFile(name, error);
      }
    }
  }
  if (std::unique_ptr<SplitNotes> notes = task.TakeNotes()) run.AddNotes(*notes);
  return outcome;
}

// Whether what a task read ahead, having opened its input as `opened`
// says, is input `name` as it stands now, in its turn: an earlier input's
// outputs may have replaced it, or made it. Asked of the system itself, as
// ShapeOf: where the answer is wrong, the input is split again in its turn,
// with the same result.
bool ReadAsItStands(const OpenedInput& opened, const char* name) {
  switch (opened.state) {
    case OpenedInput::State::kNotYet:
      return true;  // the task ended before it read anything
    case OpenedInput::State::kFailed:
      return false;
    case OpenedInput::State::kOpened:
      break;
  }
  struct stat now = {};
  return stat(name, &now) == 0 && now.st_dev == opened.device && now.st_ino == opened.inode;
}

// Names the files and writes the messages of the inputs split on the
// workers, input by input. An input read ahead that no longer stands as it
// was read is split again here, in its turn; the others (`inTurnOnly`) open
// only once they are taken. False when an input failed.
bool NameInTurn(InputWorkers& workers, std::span<const char* const> inputs,
                const std::vector<InputShape>& shapes, const List<std::int16_t>& characteristics,
                const List<std::int16_t>& months, SplitRun& run, OutputCommitter& committer) {
  bool allDone = true;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    InputTask& task = workers.Take(i);
    if (!InTurnOnly(shapes[i]) && !ReadAsItStands(task.WaitForOpen(), inputs[i])) {
      task.Stop();
      if (!StripInTurn(inputs[i], characteristics, months, run)) allDone = false;
      continue;
    }
    bool warned = false;
    TaskOutcome outcome = NameTask(task, warned, run, committer);
    if (outcome == TaskOutcome::kEnded) EndRun();
    if (outcome == TaskOutcome::kFailed) allDone = false;
    if (task.WaitForOpen().state == OpenedInput::State::kOpened) run.NoteInputOpened();
  }
  return allDone;
}

}  // namespace

std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands) {
  return WithFreeStoreReport("Drive", [&] {
    List<std::int16_t> characteristics =
        ParseSelection(operands[0], "characteristics", ParseCharacteristicList);
    List<std::int16_t> months = ParseSelection(operands[1], "months", ParseStringToList);
    SplitRun run(options);
    OutputCommitter committer(options.sync);
    std::span<const char* const> inputs = operands.subspan(2);
    std::int16_t status = 0;
    std::vector<InputShape> shapes;
    // Inputs to split at once; a large one has pieces enough for every job.
    std::size_t units = inputs.size();
    if (options.jobs > 1) {
      for (const char* input : inputs) {
        shapes.push_back(ShapeOf(input));
        if (shapes.back() == InputShape::kLarge) {
          units = std::max(units, static_cast<std::size_t>(options.jobs));
        }
      }
    }
    WorkerPlan plan = PlanWorkers(options.jobs, units);
    std::unique_ptr<InputWorkers> workers;
    if (plan.workers > 1) {
      workers = std::make_unique<InputWorkers>(
          inputs.size(), static_cast<int>(plan.workers), plan.maxUnnamed,
          [&](std::size_t i, InputWorkers& all) {
            return WithFreeStoreReport("StripFile", [&] {
              if (shapes[i] == InputShape::kLarge) {
                return StripInPieces(inputs[i], operands[0], operands[1], run, all, plan.workers);
              }
              // Lists share their nodes, and only within one thread.
              List<std::int16_t> codes = ParseCharacteristicList(String(operands[0]));
              List<std::int16_t> monthList = ParseStringToList(String(operands[1]));
              return StripFile(inputs[i], codes, monthList, run);
            });
          },
          [&](std::size_t i) { return InTurnOnly(shapes[i]); });
    }
    if (workers != nullptr && workers->Count() > 0) {
      // This thread only names what the workers wrote: it names at once,
      // and the workers take the signals and free the files replaced while
      // they last.
      committer.NameOnThisThread();
      SignalsToOtherThreads signalsToWorkers;
      struct ReplacedToWorkers {
        ReplacedToWorkers(OutputCommitter& c, InputWorkers& w) : committer(c) {
          committer.HandReplacedTo([&w](int fd) { w.CloseLater(fd); });
        }
        ~ReplacedToWorkers() { committer.HandReplacedTo(nullptr); }
        OutputCommitter& committer;
      } replacedToWorkers(committer, *workers);
      if (!NameInTurn(*workers, inputs, shapes, characteristics, months, run, committer))
        status = 1;
      committer.Finish();
    } else {
      workers.reset();
      for (const char* input : inputs) {
        // An earlier input's outputs may replace this one, or make it.
        committer.WaitUntilNamed();
        if (!StripInTurn(input, characteristics, months, run)) status = 1;
      }
    }
    committer.Finish();
    if (options.verbose) run.ReportSummary(characteristics, months);
    return status;
  });
}
