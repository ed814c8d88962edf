// SPDX-License-Identifier: MIT
// What the options ask of a split, and what one run shares among its inputs:
// the station files, the names written so far, and the counts for the
// summary. Owned by the driver for the whole run; each engine holds it.
// iiwg plot names its pictures through one too.
// Any thread may call it: the engines of parallel inputs count into it, and
// the main thread asks it whether a name was written before.
#ifndef IIWGSTRIP_COMMAND_SPLIT_RUN_H_
#define IIWGSTRIP_COMMAND_SPLIT_RUN_H_

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "command/output_name.h"
#include "command/written_names.h"
#include "foundation/list.h"
#include "foundation/mutex.h"
#include "iiwg/station_database.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

class OutputCommitter;

struct SplitOptions {
  OutputNaming naming;
  bool keepGoing = false;                // a broken input ends only itself
  bool quiet = false;                    // no progress lines
  bool verbose = false;                  // a line per file named, and the summary
  bool dryRun = false;                   // everything but naming files
  bool sync = false;                     // outputs on stable storage before they are named
  bool strict = false;                   // a block that iiwg check warns about is refused
  std::optional<std::string> catalogue;  // instead of iondcat.srt
  int jobs = 1;                          // inputs read at once
};

// What the blocks of an input, or of a piece of one, held, for the summary:
// noted by the engine that reads them and added to the run's in input order,
// so that blocks read ahead of an error that ends their input never count.
struct SplitNotes {
  void NoteBlock(std::uint16_t month) {
    ++blocks;
    months.set(month);
  }
  void NoteCode(std::int16_t code) {
    if (code >= 0) codes.set(static_cast<std::size_t>(code));
  }
  SplitNotes& operator+=(const SplitNotes& other);

  std::int32_t inputs = 0;  // opened
  std::int32_t blocks = 0;
  std::bitset<32768> codes;   // of the characteristics read
  std::bitset<65536> months;  // of the blocks read
};

class SplitRun {
 public:
  explicit SplitRun(SplitOptions options);

  const SplitOptions& Options() const { return options_; }
  const StationDatabase& Stations() const { return stations_; }

  void AddNotes(const SplitNotes& notes) EXCLUDES(mutex_);
  // How many files the run has named, or handed over to be named, so far:
  // an input opened ahead with none named since stands as it was opened.
  std::uint64_t FilesGiven() const { return filesGiven_.load(std::memory_order_acquire); }
  // Names an output file written in full through `committer`, or at once
  // where null, or in a dry run says it would, with the lines that go with
  // it, after making the directories its name needs (not in a dry run); the
  // failure, if any. Files are named in input order, so one thread at a
  // time names them: the main thread, where there is a committer.
  // `flushError`: the failure of writing the file out ahead, which shows
  // where naming it would have failed.
  IoError NameOutput(std::unique_ptr<TextOutputFile> file, OutputCommitter* committer,
                     IoError flushError = {}) EXCLUDES(mutex_);

  // Whether an output of that name was named, or handed over to be named
  // (in a dry run, would have been), so far; never false for one that was.
  bool Named(const std::string& fileName) EXCLUDES(mutex_);

  // What the run has noted so far, to go back to (see RollBack).
  struct Mark {
    std::int32_t files = 0;
    std::int32_t replacements = 0;
    std::size_t added = 0;  // names first written
    SplitNotes notes;
  };
  Mark MarkNow() EXCLUDES(mutex_);
  // Forgets what was noted since `mark`, the names first written included:
  // the split is done again from there.
  void RollBack(const Mark& mark) EXCLUDES(mutex_);
  // No mark before `mark` will be gone back to.
  void Forget(const Mark& mark) EXCLUDES(mutex_);

  // The verbose closing lines: the counts, and what was selected but
  // matched no block.
  void ReportSummary(const List<std::int16_t>& characteristics, const List<std::int16_t>& months)
      EXCLUDES(mutex_);
  // The last line of a run that reaches its end, when outputs replaced
  // others of the same run: how many, and what keeps them apart.
  void ReportLastWord() EXCLUDES(mutex_);

 private:
  // Records an output file about to be named; true when it replaces one
  // named earlier in this run.
  bool NoteFile(const std::string& fileName) EXCLUDES(mutex_);

  const SplitOptions options_;
  const StationDatabase stations_;
  Mutex mutex_;
  WrittenNames written_ GUARDED_BY(mutex_);
  std::int32_t files_ GUARDED_BY(mutex_) = 0;
  std::int32_t replacements_ GUARDED_BY(mutex_) = 0;  // of outputs of this run
  SplitNotes notes_ GUARDED_BY(mutex_);
  std::atomic<std::uint64_t> filesGiven_ = 0;
  // The names first written since the oldest mark kept, from the
  // `addedBefore_`th name first written on.
  std::deque<std::string> added_ GUARDED_BY(mutex_);
  std::size_t addedBefore_ GUARDED_BY(mutex_) = 0;
};

#endif  // IIWGSTRIP_COMMAND_SPLIT_RUN_H_
