#include "strip/driver.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <variant>

#include "foundation/exception.h"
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

// Splits one input file; false when it could not be opened or read, or,
// in a run that keeps going, its contents were at fault.
bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months, SplitRun& run) {
  // Before the open, which may wait (a FIFO without a writer).
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  TextInputFile input(name);
  String baseName = StripExtension(String(name));
  IROZAzazo engine(characteristics, months, run);
  if (input.OpenError()) {
    ReportIo("Cannot open input file", name, input.OpenError());
    return false;
  }
  run.NoteInputOpened();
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
    if (input.ReadError()) {
      ReportIo("Cannot read input file", name, input.ReadError());
      return false;
    }
    if (!run.Options().keepGoing) throw;
    return false;
  }
  IoError error = input.ReadError() ? input.ReadError() : input.CheckUnchanged();
  if (error) {
    ReportIo("Cannot read input file", name, error);
    return false;
  }
  return true;
}

// Descriptors a worker holds besides unnamed outputs: its input, its
// temporary streams (63 at most, kept for the next blocks), and a few more.
constexpr rlim_t kWorkerDescriptors = 68;
// Those of what a one-worker run needs besides: the station files, the
// standard streams, the committer's files opened ahead.
constexpr rlim_t kRunDescriptors = 100;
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

// The workers for `jobs` and the unnamed files each task may hold: as many
// workers as leave every task in flight (the one named and one ahead for
// each worker) at least the least number, under the descriptor limit.
WorkerPlan PlanWorkers(int jobs, std::size_t inputs) {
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
  for (std::size_t workers = std::min(static_cast<std::size_t>(jobs), inputs); workers > 1;
       --workers) {
    rlim_t held = kRunDescriptors + workers * kWorkerDescriptors;
    if (descriptors <= held) continue;
    std::size_t unnamed = (descriptors - held) / (workers + 1);
    if (unnamed >= kLeastUnnamed) return {workers, std::min(unnamed, kMostUnnamed)};
  }
  return {};
}

// A FIFO, a terminal or a device may wait or be read once only. Asked of
// the system itself, not through the file-system layer: the answer only
// says when the input is opened, never what is written or reported, and one
// that cannot be looked at fails to open, in its turn.
bool IsRegularFile(const char* name) {
  struct stat info = {};
  return stat(name, &info) != 0 || S_ISREG(info.st_mode);
}

// Names the files and writes the messages of the inputs split ahead on the
// workers, input by input; false when an input failed.
bool NameInTurn(InputWorkers& workers, std::size_t inputs, SplitRun& run,
                OutputCommitter& committer) {
  bool allDone = true;
  for (std::size_t i = 0; i < inputs; ++i) {
    InputTask& task = workers.Take(i);
    TaskEntry entry;
    TaskOutcome outcome = TaskOutcome::kDone;
    // Before each wait, what was handed over is done: a message is out when
    // its input has come to it.
    while (task.Next(entry, outcome, [&] { committer.Wake(); })) {
      if (auto* message = std::get_if<TaskMessage>(&entry)) {
        if (message->console == Console::kOutput) {
          ReportOutput(message->text);
        } else {
          Report(message->text);
        }
        continue;
      }
      auto& [file, flushError] = std::get<TaskFile>(entry);
      std::string name = file->Name();
      if (IoError error = run.NameOutput(std::move(file), flushError)) {
        FailOutputFile(name, error);
      }
    }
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
    WorkerPlan plan = PlanWorkers(options.jobs, inputs.size());
    std::unique_ptr<InputWorkers> workers;
    if (plan.workers > 1) {
      // Each worker parses the selections anew: lists share their nodes, and
      // only within one thread.
      workers = std::make_unique<InputWorkers>(
          inputs.size(), static_cast<int>(plan.workers), plan.maxUnnamed,
          [&](std::size_t i) {
            return WithFreeStoreReport("StripFile", [&] {
              List<std::int16_t> codes = ParseStringToList(String(operands[0]));
              List<std::int16_t> monthList = ParseStringToList(String(operands[1]));
              return StripFile(inputs[i], codes, monthList, run);
            });
          },
          [&](std::size_t i) { return !IsRegularFile(inputs[i]); });
    }
    if (workers != nullptr && workers->Count() > 0) {
      if (!NameInTurn(*workers, inputs.size(), run, committer)) status = 1;
      workers.reset();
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
