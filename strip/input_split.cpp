// SPDX-License-Identifier: MIT
#include "strip/input_split.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command/output_name.h"
#include "command/selection.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"
#include "strip/input_cuts.h"
#include "strip/input_task.h"
#include "strip/iroz_azazo.h"

namespace {

// Splits the blocks of `input` to its end, or, with `stopAt` not negative,
// to the end of the first block that ends `stopAt` bytes in or later; false
// when a read failed or, in a run that keeps going, the contents were at
// fault.
bool SplitBlocks(const char* name, TextInput& input, const String& baseName, IROZAzazo& engine,
                 SplitRun& run, std::int64_t stopAt = -1) {
  bool done = true;
  try {
    // A block's files are written in its context too: a report names the
    // input and its last line read.
    InputReadingContext context(name, input);
    while (true) {
      WithFreeStoreReport("ReadBlock", [&] { engine.ReadBlock(input, name); });
      if (input.fail()) break;
      WithFreeStoreReport("WriteFiles", [&] { engine.WriteFiles(baseName); });
      if (stopAt >= 0 && input.Taken() >= stopAt) break;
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

// Where a piece of an input ended: after its last block, `lines` lines in.
// Written by the piece's worker, read once its task has ended.
struct PieceEnd {
  bool split = false;  // false where it found the data ended before it
  std::int64_t end = 0;
  std::int32_t lines = 0;
  bool dataEnded = false;  // it read to the end of the data
};

// Splits, in its task, the piece of input `name` (open as `fd`) from
// `start`, after `linesBefore` lines, to the end of the first block that ends
// at or after `limit` (to the end of the data where negative), as StripFile
// splits those blocks; notes in `end` where it ended.
bool StripPiece(const char* name, int fd, std::int64_t start, std::int32_t linesBefore,
                std::int64_t limit, const char* characteristics, const char* months, SplitRun& run,
                InputTask& task, PieceEnd& end) {
  return WithFreeStoreReport("StripFile", [&] {
    TextInputPart input(fd, start, -1, linesBefore);
    Selections selections = ParseSelections(characteristics, months);
    IROZAzazo engine(selections.characteristics, selections.months, run, task);
    // The input counts once, with its first piece, which is named first.
    if (start == 0) engine.NoteInputOpened();
    bool done =
        SplitBlocks(name, input, InputBaseName(name), engine, run, limit < 0 ? -1 : limit - start);
    end.split = true;
    end.end = start + input.Taken();
    end.lines = input.LineNumber();
    end.dataEnded = input.fail();
    return done;
  });
}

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

// Its pieces are tried at once from every cut (InputCuts), as far ahead as
// there are workers, each from where the block there most likely starts.
// A piece counts only where the piece before it, counted, ended: the first
// piece starts at the input's start, and each piece tried from a guess
// counts when that piece ended exactly where it starts. One that starts
// before is dropped, and the next compared; where none starts there, the
// next piece is split from there on this thread. A piece dropped leaves
// nothing: its messages, files and failures wait in its task until it
// counts.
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
  const int fd = input.Fd();
  InputCuts cuts(fd, input.Opened().st_size, kPieceBytes);
  // Where a piece from `start` may end: at the first block end from the cut
  // after it (-1: none, the data's end).
  auto limitFrom = [&](std::int64_t start) {
    std::size_t cut = cuts.After(start);
    return cut < cuts.Count() ? cuts.Offset(cut) : std::int64_t{-1};
  };

  // A piece submitted: where it starts, and where it ended, once it has.
  struct Tried {
    std::shared_ptr<InputTask> task;
    std::int64_t start = 0;
    std::shared_ptr<PieceEnd> end;
  };
  // The pieces tried from guesses, in the order of their cuts, and those
  // that read the input's descriptor still: the input is not closed before
  // they end, however this ends.
  struct Pieces {
    ~Pieces() {
      for (const Tried& piece : tried) {
        if (!workers.Withdraw(*piece.task)) {
          piece.task->Stop();
          piece.task->WaitUntilEnded();
        }
      }
      for (const std::shared_ptr<InputTask>& piece : running)
        piece->WaitUntilEnded();
    }
    // Takes `piece` back where no worker has begun it, with the split it was
    // submitted with; else it is waited for, however this ends.
    std::function<bool(InputTask&)> Claim(const std::shared_ptr<InputTask>& piece) {
      running.reserve(running.size() + 1);  // what may fail, before the piece is let go
      std::function<bool(InputTask&)> split = workers.Withdraw(*piece);
      if (!split) running.push_back(piece);
      return split;
    }
    // Drops the first piece tried: taken back, or stopped.
    void DropFirst() {
      if (!Claim(tried.front().task)) tried.front().task->Stop();
      tried.pop_front();
    }
    InputWorkers& workers;
    std::deque<Tried> tried;
    std::vector<std::shared_ptr<InputTask>> running;
  } pieces{workers, {}, {}};

  auto split = [=, &run](std::int64_t start, std::int32_t linesBefore, std::int64_t limit,
                         const std::shared_ptr<PieceEnd>& end, InputTask& target) {
    return StripPiece(name, fd, start, linesBefore, limit, characteristics, months, run, target,
                      *end);
  };
  // Tries pieces from the cuts after the one of `from`, as many as leave
  // `maxPieces` in flight with those waiting to be named: each holds what
  // its blocks gave. Where no other worker takes one up, this thread
  // splits it when it is the next.
  std::size_t nextCut = 1;
  auto tryAhead = [&](std::int64_t from) {
    // A piece tried from the cut before `from` may start at it still.
    nextCut = std::max(nextCut, cuts.After(from) - 1);
    for (; nextCut < cuts.Count() && pieces.tried.size() + task.PiecesWaiting() < maxPieces;
         ++nextCut) {
      std::size_t cut = nextCut;
      Tried piece;
      std::int32_t linesFromCut = 0;
      if (!cuts.GuessBlockStart(cut, piece.start, linesFromCut)) continue;
      // Inside a block longer than a stretch, cuts guess the same start.
      if (!pieces.tried.empty() && piece.start <= pieces.tried.back().start) continue;
      piece.task = workers.NewPiece();
      piece.end = std::make_shared<PieceEnd>();
      workers.Submit(piece.task,
                     [=, &cuts, start = piece.start, end = piece.end](InputTask& target) {
                       std::int32_t lines = 0;
                       // Where the data end before it, it splits nothing, and counts for nothing.
                       if (!cuts.LinesBefore(cut, lines)) return true;
                       return split(start, lines + linesFromCut, limitFrom(start), end, target);
                     });
      pieces.tried.push_back(std::move(piece));
    }
  };

  std::int64_t end = 0;  // where the pieces that count have ended
  std::int32_t lines = 0;
  while (true) {
    tryAhead(end);
    while (!pieces.tried.empty() && pieces.tried.front().start < end)
      pieces.DropFirst();
    // The next piece: the one tried from here if any, else one split from
    // here now, on this thread.
    std::shared_ptr<InputTask> next;
    std::shared_ptr<PieceEnd> nextEnd;
    std::function<bool(InputTask&)> here;
    if (!pieces.tried.empty() && pieces.tried.front().start == end) {
      next = pieces.tried.front().task;
      nextEnd = pieces.tried.front().end;
      here = pieces.Claim(next);
      pieces.tried.pop_front();
    } else {
      next = workers.NewPiece();
      nextEnd = std::make_shared<PieceEnd>();
      here = [=, limit = limitFrom(end)](InputTask& target) {
        return split(end, lines, limit, nextEnd, target);
      };
    }
    task.WaitForFewerPieces(maxPieces);
    task.AddPiece(next);
    if (here) next->Run(here);
    // The main thread stops at a piece not done, and so at this input.
    if (next->WaitUntilEnded() != TaskOutcome::kDone) return false;
    // One that found the data end before it leaves the end where it was.
    if (!nextEnd->split) continue;
    end = nextEnd->end;
    lines = nextEnd->lines;
    if (nextEnd->dataEnded) break;
  }
  return ReadUnchanged(name, input);
}
