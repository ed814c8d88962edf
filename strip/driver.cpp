#include "strip/driver.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "io/file_system.h"
#include "io/io_error.h"
#include "strip/input_task.h"
#include "strip/input_workers.h"
#include "strip/iroz_azazo.h"
#include "strip/output_committer.h"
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

// What the blocks read held goes to the run's summary, from a worker
// through its task, in input order.
void KeepNotes(const IROZAzazo& engine, SplitRun& run) {
  if (InputTask* task = InputTask::OfThisThread()) {
    task->KeepNotes(engine.Notes());
  } else {
    run.AddNotes(engine.Notes());
  }
}

// Splits the blocks of `input` to its end; false when a read failed or, in
// a run that keeps going, the contents were at fault.
bool SplitBlocks(const char* name, TextInput& input, const String& baseName, IROZAzazo& engine,
                 SplitRun& run) {
  bool done = true;
  try {
    // A block's files are written in its context too: a report names the
    // input and its last line read.
    InputReadingContext context(name, input);
    while (true) {
      WithFreeStoreReport("ReadBlock", [&] { engine.ReadBlock(input); });
      if (input.fail()) break;
      WithFreeStoreReport("WriteFiles", [&] { engine.WriteFiles(baseName); });
    }
  } catch (const InputUnwind&) {
    if (!input.ReadError() && !run.Options().keepGoing) throw;
    done = false;
  }
  if (input.ReadError()) {
    ReportIo("Cannot read input file", name, input.ReadError());
    done = false;
  }
  KeepNotes(engine, run);
  return done;
}

// Splits one input file; false when it could not be opened or read, or,
// in a run that keeps going, its contents were at fault.
bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months, SplitRun& run) {
  // Before the open, which may wait (a FIFO without a writer).
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  TextInputFile input(name);
  IROZAzazo engine(characteristics, months, run);
  if (input.OpenError()) {
    ReportIo("Cannot open input file", name, input.OpenError());
    return false;
  }
  run.NoteInputOpened();
  if (!SplitBlocks(name, input, StripExtension(String(name)), engine, run)) return false;
  if (IoError error = input.CheckUnchanged()) {
    ReportIo("Cannot read input file", name, error);
    return false;
  }
  return true;
}

// Where a piece of an input lies: whole blocks from `offset`, `size` bytes
// of them (all the rest when negative), after `linesBefore` lines.
struct InputPiece {
  std::int64_t offset = 0;
  std::int64_t size = -1;
  std::int32_t linesBefore = 0;
};

// Pieces of about this size share out a large input: big enough that each
// costs little more than its blocks, small enough that the last is not long
// split alone.
constexpr std::int64_t kPieceBytes = 2 << 20;

// Splits the piece of input `name`, open as `fd`, in its task: the blocks of
// the piece as StripFile would.
bool StripPiece(const char* name, int fd, const InputPiece& piece, const char* characteristics,
                const char* months, SplitRun& run) {
  return WithFreeStoreReport("StripFile", [&] {
    TextInputPart input(fd, piece.offset, piece.size, piece.linesBefore);
    // Lists share their nodes, and only within one thread.
    IROZAzazo engine(ParseStringToList(String(characteristics)), ParseStringToList(String(months)),
                     run);
    return SplitBlocks(name, input, StripExtension(String(name)), engine, run);
  });
}

// Reads a block as the engine does, storing nothing: it finds where blocks
// end without looking inside their values.
class BlockScout : public FromIIWG {
 public:
  std::istream& ReadValues(std::istream& in, std::int16_t index) override {
    return ReadCharacteristicValues(in, index, false);
  }
};

void DiscardReport(Console /*console*/, std::string_view /*text*/) {}

// Splits a large input in pieces on the workers, in its task: reads it for
// where its blocks end, and hands out a piece each kPieceBytes or so. Where
// reading finds a fault, the rest of the input from the block it is in is
// one last piece, whose worker meets the fault as StripFile would. Then
// waits for the pieces, and checks the input as StripFile does.
bool StripInPieces(const char* name, const char* characteristics, const char* months, SplitRun& run,
                   InputWorkers& workers, std::size_t maxPieces) {
  InputTask& task = *InputTask::OfThisThread();
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  TextInputFile input(name);
  if (input.OpenError()) {
    ReportIo("Cannot open input file", name, input.OpenError());
    return false;
  }
  run.NoteInputOpened();
  // The pieces not known to be done; they read the input's descriptor, so
  // the input is not closed before they end, however this ends.
  std::deque<std::shared_ptr<InputTask>> pieces;
  struct AwaitPieces {
    ~AwaitPieces() {
      for (const std::shared_ptr<InputTask>& piece : pieces)
        Await(*piece);
    }
    // How `piece` ended, once it has, running pending pieces meanwhile.
    TaskOutcome Await(InputTask& piece) {
      TaskOutcome outcome = TaskOutcome::kDone;
      while (!piece.Ended(outcome)) {
        if (!workers.RunPendingPiece()) outcome = piece.WaitUntilEnded();
      }
      return outcome;
    }
    std::deque<std::shared_ptr<InputTask>>& pieces;
    InputWorkers& workers;
  } await{pieces, workers};
  auto handOut = [&](const InputPiece& piece) {
    while (task.PiecesWaiting() >= maxPieces) {
      if (!workers.RunPendingPiece()) task.WaitForFewerPieces(maxPieces);
    }
    std::shared_ptr<InputTask> pieceTask = workers.NewPiece();
    task.AddPiece(pieceTask);
    int fd = input.Fd();
    workers.Submit(pieceTask,
                   [=, &run] { return StripPiece(name, fd, piece, characteristics, months, run); });
    pieces.push_back(std::move(pieceTask));
    TaskOutcome outcome = TaskOutcome::kDone;
    while (!pieces.empty() && pieces.front()->Ended(outcome) && outcome == TaskOutcome::kDone)
      pieces.pop_front();
  };
  InputPiece piece;
  BlockScout scout;
  while (true) {
    bool whole = false;
    {
      ReportSink sink = SetReportSink(&DiscardReport);
      try {
        input >> scout;
        whole = !input.fail();
      } catch (const Unwind&) {
      } catch (const std::bad_alloc&) {
      }
      SetReportSink(sink);
    }
    if (!whole) break;
    scout.Clear();
    std::int64_t end = input.Taken();
    if (end - piece.offset >= kPieceBytes) {
      handOut({piece.offset, end - piece.offset, piece.linesBefore});
      piece = {end, -1, input.LineNumber()};
    }
  }
  handOut(piece);
  for (const std::shared_ptr<InputTask>& pieceTask : pieces) {
    // The naming thread stops at a piece not done, and so at this input.
    if (await.Await(*pieceTask) != TaskOutcome::kDone) return false;
  }
  if (IoError error = input.CheckUnchanged()) {
    ReportIo("Cannot read input file", name, error);
    return false;
  }
  return true;
}

// Descriptors a worker holds besides unnamed outputs: its input, its
// temporary streams (63 at most, kept for the next blocks), and a few more.
constexpr rlim_t kWorkerDescriptors = 68;
// Those of what a one-worker run needs besides (the station files, the
// standard streams, the committer's files opened ahead), and the files
// replaced that wait for a worker to free them.
constexpr rlim_t kRunDescriptors = 100 + InputWorkers::kMostToClose;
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
    std::size_t units = 0;  // inputs and pieces of large ones
    if (options.jobs > 1) {
      for (const char* input : inputs) {
        shapes.push_back(ShapeOf(input));
        units += shapes.back() == InputShape::kLarge ? 2 : 1;
      }
      if (units < static_cast<std::size_t>(options.jobs) &&
          std::find(shapes.begin(), shapes.end(), InputShape::kLarge) != shapes.end()) {
        units = static_cast<std::size_t>(options.jobs);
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
              List<std::int16_t> codes = ParseStringToList(String(operands[0]));
              List<std::int16_t> monthList = ParseStringToList(String(operands[1]));
              return StripFile(inputs[i], codes, monthList, run);
            });
          },
          [&](std::size_t i) { return shapes[i] != InputShape::kRegular; });
    }
    if (workers != nullptr && workers->Count() > 0) {
      // The workers free the files replaced while they last; the committer
      // frees those left itself.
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

String StripExtension(String name) {
  const char* text = name.CStr();
  const char* slash = std::strrchr(text, '/');
  std::uint16_t baseStart = slash == nullptr ? 1 : static_cast<std::uint16_t>(slash - text + 2);
  std::uint16_t length = name.Length();
  // A '.' that begins the last component, or ends the name, starts no
  // extension.
  for (std::uint16_t p = baseStart + 1; p < length; ++p) {
    if (name[p] == '.') return name.SubString(1, p - 1);
  }
  return name;
}
