// SPDX-License-Identifier: MIT
#include "strip/input_split.h"

#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "command/output_name.h"
#include "command/selection.h"
#include "foundation/exception.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"
#include "strip/input_task.h"
#include "strip/iroz_azazo.h"

namespace {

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
      WithFreeStoreReport("ReadBlock", [&] { engine.ReadBlock(input, name); });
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
  engine.KeepNotes();
  return done;
}

// Where a piece of an input lies: whole blocks from `offset`, `size` bytes
// of them (all the rest when negative), after `linesBefore` lines.
struct InputPiece {
  std::int64_t offset = 0;
  std::int64_t size = -1;
  std::int32_t linesBefore = 0;
};

// Splits the piece of input `name`, open as `fd`, in its task: the blocks of
// the piece as StripFile would.
bool StripPiece(const char* name, int fd, const InputPiece& piece, const char* characteristics,
                const char* months, SplitRun& run, InputTask& task) {
  return WithFreeStoreReport("StripFile", [&] {
    TextInputPart input(fd, piece.offset, piece.size, piece.linesBefore);
    Selections selections = ParseSelections(characteristics, months);
    IROZAzazo engine(selections.characteristics, selections.months, run, task);
    // The input counts once, with its first piece, which is named first.
    if (piece.offset == 0) engine.NoteInputOpened();
    return SplitBlocks(name, input, InputBaseName(name), engine, run);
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

struct DiscardReports : ReportSink {
  void Take(Console /*console*/, std::string_view /*text*/) override {}
};

// An input opened, or failed to, after the run had given `filesBefore`
// files: a worker's task notes which file, for the main thread to check in
// the input's turn that its name still names it.
void NoteOpen(const TextInputFile& input, std::uint64_t filesBefore, SplitTarget& target) {
  OpenedInput opened;
  opened.filesBefore = filesBefore;
  opened.state = input.OpenError() ? OpenedInput::State::kFailed : OpenedInput::State::kOpened;
  opened.device = input.Opened().st_dev;
  opened.inode = input.Opened().st_ino;
  target.NoteOpen(opened);
}

// Reports why input `name` could not be opened, and goes on; too many files
// open is no fault of the input's, and ends the run.
void ReportOpenFailure(const char* name, const IoError& error) {
  constexpr const char* kWhat = "Cannot open input file";
  if (DescriptorsRunOut(error)) FailIo(kWhat, name, error);
  ReportIo(kWhat, name, error);
}

// Whether `input`, read to its end, is still as it was when opened; if not,
// that is reported.
bool ReadUnchanged(const char* name, const TextInputFile& input) {
  if (IoError error = input.CheckUnchanged()) {
    ReportIo("Cannot read input file", name, error);
    return false;
  }
  return true;
}

// Splits the blocks of `input`, open, to its end; the input counts.
bool SplitWhole(const char* name, TextInputFile& input, IROZAzazo& engine, SplitRun& run) {
  engine.NoteInputOpened();
  return SplitBlocks(name, input, InputBaseName(name), engine, run) && ReadUnchanged(name, input);
}

}  // namespace

bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months, SplitRun& run, SplitTarget& target) {
  // Before the open, which may wait (a FIFO without a writer).
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  std::uint64_t filesBefore = run.FilesGiven();
  TextInputFile input(name, InputName::kOperand);
  NoteOpen(input, filesBefore, target);
  IROZAzazo engine(characteristics, months, run, target);
  if (input.OpenError()) {
    ReportOpenFailure(name, input.OpenError());
    return false;
  }
  return SplitWhole(name, input, engine, run);
}

// It reads the input for where its blocks end, and hands out a piece each
// kPieceBytes or so. Where reading finds a fault in the contents, the rest
// of the input from the block it is in is one last piece, whose worker meets
// the fault as StripFile would. Then it waits for the pieces.
bool StripInPieces(const char* name, const char* characteristics, const char* months, SplitRun& run,
                   InputTask& task, InputWorkers& workers, std::size_t maxPieces) {
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  std::uint64_t filesBefore = run.FilesGiven();
  TextInputFile input(name, InputName::kOperand);
  NoteOpen(input, filesBefore, task);
  if (input.OpenError()) {
    ReportOpenFailure(name, input.OpenError());
    return false;
  }
  // Compressed data have no offsets to share out, and a failed first read
  // is met as StripFile meets it: the input is split whole in this task.
  if (input.Compressed() || input.ReadError()) {
    Selections selections = ParseSelections(characteristics, months);
    IROZAzazo engine(selections.characteristics, selections.months, run, task);
    return SplitWhole(name, input, engine, run);
  }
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
    workers.Submit(pieceTask, [=, &run](InputTask& target) {
      return StripPiece(name, fd, piece, characteristics, months, run, target);
    });
    pieces.push_back(std::move(pieceTask));
    TaskOutcome outcome = TaskOutcome::kDone;
    while (!pieces.empty() && pieces.front()->Ended(outcome) && outcome == TaskOutcome::kDone)
      pieces.pop_front();
  };
  InputPiece piece;
  std::int64_t wholeEnd = 0;  // of the blocks read whole so far
  BlockScout scout;
  DiscardReports discard;
  while (true) {
    bool whole = false;
    {
      ReportSink* sink = SetReportSink(&discard);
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
    wholeEnd = end;
    if (end - piece.offset >= kPieceBytes) {
      handOut({piece.offset, end - piece.offset, piece.linesBefore});
      piece = {end, -1, input.LineNumber()};
    }
  }
  // A read that failed here is not left to a piece, which might read what
  // this one could not: the blocks read whole are split, then the failure
  // reported, as StripFile would.
  const IoError& readError = input.ReadError();
  if (readError) piece.size = wholeEnd - piece.offset;
  if (piece.size != 0) handOut(piece);
  for (const std::shared_ptr<InputTask>& pieceTask : pieces) {
    // The main thread stops at a piece not done, and so at this input.
    if (await.Await(*pieceTask) != TaskOutcome::kDone) return false;
  }
  if (readError) {
    ReportIo("Cannot read input file", name, readError);
    return false;
  }
  return ReadUnchanged(name, input);
}
