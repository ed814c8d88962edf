// SPDX-License-Identifier: MIT
#include "strip/driver.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "command/output_committer.h"
#include "command/output_name.h"
#include "command/selection.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "io/descriptors_to_close.h"
#include "io/file_system.h"
#include "io/hidden_names.h"
#include "io/input_file.h"
#include "io/io_error.h"
#include "io/replacing_file.h"
#include "strip/committer_target.h"
#include "strip/hidden_output_budget.h"
#include "strip/input_split.h"
#include "strip/input_task.h"
#include "strip/input_workers.h"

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
// Under a limit on memory, the workers' stacks take at most a quarter of
// it, and the heap's arenas (glibc reserves 64 MiB of address space for
// each) an eighth.
constexpr rlim_t kArenaBytes = rlim_t{64} << 20;

// Raises the soft limit on open files towards the hard one, in every run:
// what the run holds counts against it, with one worker too. The limit
// then, RLIM_INFINITY for none.
rlim_t RaiseDescriptorLimit() {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kWantedDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWantedDescriptors) {
    struct rlimit raised = limit;
    raised.rlim_cur = std::min(limit.rlim_max, kWantedDescriptors);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

// The lower of the limits on address space and on the heap; RLIM_INFINITY
// for none.
rlim_t MemoryLimit() {
  rlim_t least = RLIM_INFINITY;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit = {};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      least = std::min(least, limit.rlim_cur);
    }
  }
  return least;
}

// The workers a limit on memory leaves room for, at most `workers`; the
// heap's arenas are capped to fit it too.
std::size_t WorkersInMemory(std::size_t workers) {
  rlim_t memory = MemoryLimit();
  if (memory == RLIM_INFINITY) return workers;
  struct rlimit stack = {};
  rlim_t stackBytes = rlim_t{8} << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stackBytes = std::max(stack.rlim_cur, rlim_t{1} << 20);
  }
  workers = std::clamp<std::size_t>(memory / 4 / stackBytes, 1, workers);
#ifdef M_ARENA_MAX
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread of the run starts
  mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<rlim_t>(memory / 8 / kArenaBytes, 1, workers)));
#endif
  return workers;
}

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
// flight at least the least number, under the descriptor limit
// `descriptors` and the limits on memory. Tasks in flight: the input named
// and one ahead for each worker, and as many pieces.
WorkerPlan PlanWorkers(int jobs, std::size_t units, rlim_t descriptors) {
  if (jobs < 2 || units < 2) return {};
  if (descriptors == RLIM_INFINITY) descriptors = kWantedDescriptors;
  for (std::size_t workers = WorkersInMemory(std::min(static_cast<std::size_t>(jobs), units));
       workers > 1; --workers) {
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

// Asked as a call that never fails a test (FileSystem::StatFollowing): the
// answer only says how the input is split, never what is written or
// reported, and one that cannot be looked at fails to open, in its turn.
InputShape ShapeOf(const char* name) {
  if (IsStandardInput(name)) return InputShape::kOther;
  struct stat info = {};
  if (FileSystemInUse().StatFollowing(name, info)) return InputShape::kRegular;
  if (!S_ISREG(info.st_mode)) return InputShape::kOther;
  return info.st_size >= 2 * kPieceBytes ? InputShape::kLarge : InputShape::kRegular;
}

// An input opened only in its turn: one that may wait or be read once only,
// or whose pieces the workers share.
bool InTurnOnly(InputShape shape) {
  return shape != InputShape::kRegular;
}

// The output directories of `inputs` (those the names start from, below
// which a template may make more) where no file can be made without a name:
// there each output in flight has a hidden name.
std::vector<std::string> DirectoriesWithoutUnnamed(const OutputNaming& naming,
                                                   std::span<const char* const> inputs) {
  std::vector<std::string> seen;
  std::vector<std::string> without;
  for (const char* input : inputs) {
    OutputPath path = OutputFileName(naming, InputBaseName(input), NameFields{});
    std::string directory = path.name.substr(0, path.rootLength);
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
      if (IoError error = run.NameOutput(std::move(file), &committer, flushError)) {
        FailOutputFile(name, error);
      }
    }
  }
  if (std::unique_ptr<SplitNotes> notes = task.TakeNotes()) run.AddNotes(*notes);
  if (outcome == TaskOutcome::kRunOut) HoldReport(task.RunOutReport());
  return outcome;
}

// Whether what a task read ahead, having opened its input as `opened`
// says, is input `name` as it stands now, in its turn: the outputs of an
// earlier input, named since, may have replaced it or made it. Asked as
// ShapeOf asks: where the answer is wrong, the input is split again in its
// turn, with the same result.
bool ReadAsItStands(const OpenedInput& opened, const char* name, const SplitRun& run) {
  if (opened.state == OpenedInput::State::kNotYet) return true;  // it read nothing
  if (opened.filesBefore == run.FilesGiven()) return true;       // nothing changed since
  if (opened.state == OpenedInput::State::kFailed) return false;
  struct stat now = {};
  return !FileSystemInUse().StatFollowing(name, now) && now.st_dev == opened.device &&
         now.st_ino == opened.inode;
}

// Where each input's turn began, to go back to when the run runs out: the
// entries the committer had taken then, whether every input before was
// split in full, and what the run had noted. Kept while the committer may
// not have done all that the input showed.
struct Turn {
  std::size_t input = 0;
  std::size_t shown = 0;
  bool allDone = true;
  SplitRun::Mark mark;
};

class Turns {
 public:
  // The first input's turn begins.
  Turns(SplitRun& run, OutputCommitter& committer) : run_(run), committer_(committer) {
    Begin(0, true);
  }

  // Whatever fails in it, a turn is kept to go back to.
  void Begin(std::size_t input, bool allDone) {
    Turn turn{input, committer_.Shown(), allDone, run_.MarkNow()};
    if (!turns_.empty() && turns_.back().input == input) {
      turns_.back() = turn;
    } else {
      turns_.push_back(turn);
    }
    std::size_t done = committer_.Done();
    while (turns_.size() > 1 && turns_[1].shown <= done)
      turns_.pop_front();
    run_.Forget(turns_.front().mark);
  }

  // The turn in which the step after the first `done` entries lies, the
  // run's notes taken back to its start.
  const Turn& GoBack(std::size_t done) {
    while (turns_.size() > 1 && turns_.back().shown > done)
      turns_.pop_back();
    run_.RollBack(turns_.back().mark);
    return turns_.back();
  }

 private:
  SplitRun& run_;
  OutputCommitter& committer_;
  std::deque<Turn> turns_;
};

// What the driver hands each way of splitting.
struct Split {
  const SplitOptions& options;
  std::span<const char* const> operands;
  std::span<const char* const> inputs;
  const List<std::int16_t>& characteristics;
  const List<std::int16_t>& months;
  SplitRun& run;
  OutputCommitter& committer;
};

// Splits input i on the main thread, now, its files named in turn; false
// when it failed.
bool StripInTurn(const Split& split, std::size_t i) {
  CommitterTarget target(split.run, split.committer);
  return WithFreeStoreReport("StripFile", [&] {
    return StripFile(split.inputs[i], split.characteristics, split.months, split.run, target);
  });
}

// Names the files and writes the messages of the inputs split on the
// workers, input by input. An input read ahead that no longer stands as it
// was read is split again here, in its turn; the others (InTurnOnly) open
// only once they are taken. False when an input failed.
bool NameInTurn(InputWorkers& workers, const Split& split, const std::vector<InputShape>& shapes,
                Turns& turns) {
  bool allDone = true;
  for (std::size_t i = 0; i < split.inputs.size(); ++i) {
    turns.Begin(i, allDone);
    InputTask& task = workers.Take(i);
    if (!InTurnOnly(shapes[i]) && !ReadAsItStands(task.WaitForOpen(), split.inputs[i], split.run)) {
      task.Stop();
      if (!StripInTurn(split, i)) allDone = false;
      continue;
    }
    bool warned = false;
    TaskOutcome outcome = NameTask(task, warned, split.run, split.committer);
    if (outcome == TaskOutcome::kEnded) EndRun();
    if (outcome == TaskOutcome::kRunOut) throw Exhausted{};
    if (outcome == TaskOutcome::kFailed) allDone = false;
  }
  return allDone;
}

// Whether input `name` may be a file that the run names, or has handed
// over to be named: one of that name was, or the name cannot be looked at,
// or it is a symbolic link, which may point at one.
bool MayBeNamedByTheRun(const char* name, SplitRun& run) {
  struct stat info = {};
  return run.Named(name) || FileSystemInUse().StatName(name, info) || S_ISLNK(info.st_mode);
}

// Splits the inputs from `first` on, on the main thread; false when an input
// failed, or one before (`allDone` false). With `turns`, notes where each
// input's turn begins.
bool SplitOnThisThread(const Split& split, std::size_t first, bool allDone, Turns* turns) {
  for (std::size_t i = first; i < split.inputs.size(); ++i) {
    if (turns != nullptr) turns->Begin(i, allDone);
    // An earlier input's outputs may replace this one, or make it.
    if (MayBeNamedByTheRun(split.inputs[i], split.run)) split.committer.WaitUntilNamed();
    bool done = StripInTurn(split, i);
    allDone = allDone && done;
  }
  split.committer.Finish();
  return allDone;
}

// Splits the inputs ahead of their turn on the workers `plan` gives, or on
// the main thread where none can be started; false when an input failed.
bool SplitOnWorkers(const Split& split, const WorkerPlan& plan,
                    const std::vector<InputShape>& shapes, Turns& turns) {
  const char* const* operands = split.operands.data();
  SplitRun& run = split.run;
  std::unique_ptr<HiddenOutputBudget> hiddenBudget;
  std::vector<std::string> hidden = DirectoriesWithoutUnnamed(split.options.naming, split.inputs);
  if (!hidden.empty()) {
    hiddenBudget = std::make_unique<HiddenOutputBudget>(kMostHiddenAhead, std::move(hidden));
  }
  InputWorkers workers(
      run, split.inputs.size(), static_cast<int>(plan.workers), plan.maxUnnamed, hiddenBudget.get(),
      [&](std::size_t i, InputTask& task, InputWorkers& all) {
        return WithFreeStoreReport("StripFile", [&] {
          const char* input = split.inputs[i];
          if (shapes[i] == InputShape::kLarge) {
            return StripInPieces(input, operands[0], operands[1], run, task, all, plan.workers);
          }
          Selections selections = ParseSelections(operands[0], operands[1]);
          return StripFile(input, selections.characteristics, selections.months, run, task);
        });
      },
      [&](std::size_t i) { return InTurnOnly(shapes[i]); });
  if (workers.Count() == 0) return SplitOnThisThread(split, 0, true, &turns);
  // The main thread only names what the workers wrote: it names at once,
  // the committer's thread never starting, and the workers take the
  // signals and free the files replaced while they last.
  split.committer.NameOnThisThread();
  SignalsToOtherThreads signalsToWorkers;
  struct ReplacedToWorkers {
    ReplacedToWorkers(OutputCommitter& c, InputWorkers& w) : committer(c) {
      committer.HandReplacedTo([&w](int fd) { w.CloseLater(fd); });
    }
    ~ReplacedToWorkers() { committer.HandReplacedTo(nullptr); }
    OutputCommitter& committer;
  } replacedToWorkers(split.committer, workers);
  bool allDone = NameInTurn(workers, split, shapes, turns);
  split.committer.Finish();
  return allDone;
}

// Does `split` with running out thrown as Exhausted, a failed allocation
// anywhere in it included.
template <typename SplitStep>
bool RetryingRunOut(SplitStep split) {
  SetRetryingExhaustion(true);
  struct Disarm {
    ~Disarm() { SetRetryingExhaustion(false); }
  } disarm;
  try {
    return split();
  } catch (const std::bad_alloc&) {
    throw Exhausted{};
  }
}

// The run ran out of memory, room or descriptors, maybe for what it held
// ahead of its turn. All of that is gone now; the run drops what the
// committer holds too and goes on, on the main thread alone, as a one-worker
// run that holds nothing ahead: from the input whose step failed, with the
// entries it showed already dropped, doing that step once more. Whatever
// fails from now on is reported.
bool GoOnWithOneWorker(const Split& split, Turns& turns) {
  std::size_t done = split.committer.DropAhead();
  const Turn& turn = turns.GoBack(done);
  split.committer.SkipNext(done - turn.shown);
  try {
    return SplitOnThisThread(split, turn.input, turn.allDone, nullptr);
  } catch (const Exhausted&) {
    // It ran out again before it came to that step.
    split.committer.WriteEndingReport(true);
    EndRun();
  } catch (const Unwind&) {
    split.committer.WriteEndingReport(false);
    throw;
  }
}

}  // namespace

std::int32_t DefaultJobs(int cores) {
  constexpr int kMostDefaultJobs = 16;
  return std::clamp(cores, 1, kMostDefaultJobs);
}

std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands) {
  return WithFreeStoreReport("Drive", [&] {
    List<std::int16_t> characteristics =
        ParseSelection(operands[0], "characteristics", ParseCharacteristicList);
    List<std::int16_t> months = ParseSelection(operands[1], "months", ParseStringToList);
    rlim_t descriptors = RaiseDescriptorLimit();
    SplitRun run(options);
    OutputCommitter committer(options.sync);
    Split split{options, operands, operands.subspan(2), characteristics, months, run, committer};
    std::vector<InputShape> shapes;
    // Inputs to split at once; a large one has pieces enough for every job.
    std::size_t units = split.inputs.size();
    if (options.jobs > 1) {
      for (const char* input : split.inputs) {
        shapes.push_back(ShapeOf(input));
        if (shapes.back() == InputShape::kLarge) {
          units = std::max(units, static_cast<std::size_t>(options.jobs));
        }
      }
    }
    WorkerPlan plan = PlanWorkers(options.jobs, units, descriptors);
    Turns turns(run, committer);
    bool allDone = true;
    try {
      allDone = RetryingRunOut([&] {
        return plan.workers > 1 ? SplitOnWorkers(split, plan, shapes, turns)
                                : SplitOnThisThread(split, 0, true, &turns);
      });
    } catch (const Exhausted&) {
      allDone = GoOnWithOneWorker(split, turns);
    }
    if (options.verbose) run.ReportSummary(characteristics, months);
    run.ReportLastWord();
    return static_cast<std::int16_t>(allDone ? 0 : 1);
  });
}
