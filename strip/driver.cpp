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
#include "io/replacing_file.h"
#include "strip/hidden_output_budget.h"
#include "strip/input_split.h"
#include "strip/input_task.h"
#include "strip/input_workers.h"
#include "strip/output_committer.h"
#include "strip/output_name.h"
#include "strip/selection.h"

namespace {

// A malformed selection is reported with the argument it was found in.
List<std::int16_t> ParseSelection(const char* selection, const char* what) {
  try {
    return ParseStringToList(String(selection));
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
// Outputs the workers may hold under hidden names: with the one the naming
// thread links under a hidden name to replace a file, as many as a run on
// one thread may leave (those handed to the committer and the one written).
constexpr std::size_t kMostHiddenAhead = 8;

struct WorkerPlan {
  std::size_t workers = 1;
  std::size_t maxUnnamed = 0;  // for each task
};

// The workers for `jobs` on `units` of work (inputs and pieces) and the
// unnamed files each task may hold: as many workers as leave every task in
// flight at least the least number, under the descriptor limit. Tasks in
// flight: the input named and one ahead for each worker, and as many pieces.
WorkerPlan PlanWorkers(int jobs, std::size_t units) {
  // A file system put in place instead (a test's) serves one thread.
  if (&FileSystemInUse() != &SystemFileSystem() && &FileSystemInUse() != &PortableFileSystem()) {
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

// The directories of the outputs of `inputs` where no file can be made
// without a name: there each output in flight has a hidden name.
std::vector<std::string> DirectoriesWithoutUnnamed(const OutputNaming& naming,
                                                   std::span<const char* const> inputs) {
  std::vector<std::string> seen;
  std::vector<std::string> without;
  for (const char* input : inputs) {
    std::string directory(
        ReplacingFile::DirectoryOf(OutputFileName(naming, StripExtension(String(input)), 0, 1, 0)));
    if (std::find(seen.begin(), seen.end(), directory) != seen.end()) continue;
    int fd = ReplacingFile::OpenAhead(directory);
    if (fd >= 0) {
      FileSystemInUse().Close(fd);
    } else {
      without.push_back(directory);
    }
    seen.push_back(std::move(directory));
  }
  return without;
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
      // Its place, if it has one, goes back with the entry.
      auto& [file, flushError, place] = std::get<TaskFile>(entry);
      std::string name = file->Name();
      if (IoError error = run.NameOutput(std::move(file), flushError)) {
        FailOutputFile(name, error);
      }
    }
  }
  if (std::unique_ptr<SplitNotes> notes = task.TakeNotes()) run.AddNotes(*notes);
  return outcome;
}

// Names the files and writes the messages of the inputs split ahead on the
// workers, input by input; false when an input failed.
bool NameInTurn(InputWorkers& workers, std::size_t inputs, SplitRun& run,
                OutputCommitter& committer) {
  bool allDone = true;
  for (std::size_t i = 0; i < inputs; ++i) {
    bool warned = false;
    TaskOutcome outcome = NameTask(workers.Take(i), warned, run, committer);
    if (outcome == TaskOutcome::kEnded) EndRun();
    if (outcome == TaskOutcome::kFailed) allDone = false;
  }
  return allDone;
}

}  // namespace

std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands) {
  return WithFreeStoreReport("Drive", [&] {
    List<std::int16_t> characteristics = ParseSelection(operands[0], "characteristics");
    List<std::int16_t> months = ParseSelection(operands[1], "months");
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
    std::unique_ptr<HiddenOutputBudget> hiddenBudget;
    std::unique_ptr<InputWorkers> workers;
    if (plan.workers > 1) {
      std::vector<std::string> hidden = DirectoriesWithoutUnnamed(options.naming, inputs);
      if (!hidden.empty()) {
        hiddenBudget = std::make_unique<HiddenOutputBudget>(kMostHiddenAhead, std::move(hidden));
      }
      workers = std::make_unique<InputWorkers>(
          inputs.size(), static_cast<int>(plan.workers), plan.maxUnnamed, hiddenBudget.get(),
          [&](std::size_t i, InputWorkers& all) {
            return WithFreeStoreReport("StripFile", [&] {
              if (shapes[i] == InputShape::kLarge) {
                return StripInPieces(inputs[i], operands[0], operands[1], run, all, plan.workers);
              }
              // Lists share their nodes, and only within one thread.
              List<std::int16_t> codes = ParseStringToList(String(operands[0]));
              List<std::int16_t> monthList = ParseStringToList(String(operands[1]));
              return StripFile(inputs[i], codes, monthList, run);
            });
          },
          [&](std::size_t i) { return shapes[i] != InputShape::kRegular; });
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
      if (!NameInTurn(*workers, inputs.size(), run, committer)) status = 1;
      committer.Finish();
    } else {
      workers.reset();
      for (const char* input : inputs) {
        bool done = WithFreeStoreReport(
            "StripFile", [&] { return StripFile(input, characteristics, months, run); });
        if (!done) status = 1;
      }
    }
    committer.Finish();
    if (options.verbose) run.ReportSummary(characteristics, months);
    return status;
  });
}
