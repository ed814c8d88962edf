// SPDX-License-Identifier: MIT
// OutputCommitter: while one lives, complete output files get their names on
// a thread of its own while the run reads and writes on, and the program's
// messages are written on that thread too, in their turn among the files.
// Nothing can tell the difference from naming each file at once: a file
// that fails is reported where it stands, as "Cannot write output file NAME:
// REASON", and whatever was handed over after it is dropped, files unnamed
// and messages unwritten; the run then ends at its next handing over. With
// sync, each file reaches stable storage before it is named, and each
// directory after its last file.
//
// Threads: the main thread makes the committer and alone calls its public
// members; while the committer lives it is the main thread's report sink,
// so that the main thread's messages take their turn here. The committer's
// thread runs Run and what it calls, and allocates nothing: the main thread
// makes and frees every item, and the room the committer's thread writes
// into is reserved ahead. With workers, the main thread names at once
// (NameOnThisThread) and the committer's thread never starts.
#ifndef IIWGSTRIP_COMMAND_OUTPUT_COMMITTER_H_
#define IIWGSTRIP_COMMAND_OUTPUT_COMMITTER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "foundation/exception.h"
#include "foundation/mutex.h"
#include "iiwg/text_file.h"
#include "io/descriptors_to_close.h"
#include "io/io_error.h"

class OutputCommitter : private ReportSink {
 public:
  // The thread is started for the first file; where none can be, files are
  // named at once.
  explicit OutputCommitter(bool sync = false);
  // Does what is left to do, so that no message is lost.
  ~OutputCommitter();
  OutputCommitter(const OutputCommitter&) = delete;
  OutputCommitter& operator=(const OutputCommitter&) = delete;

  // Has what was handed over done now, not when more has come: the run is
  // about to wait.
  void Wake();

  // Waits until everything handed over is done; ends the run when a file
  // failed.
  void WaitUntilNamed() EXCLUDES(mutex_);
  // The same, and with sync the last directory synchronized.
  void Finish() EXCLUDES(mutex_);

  // From now on, before the first file, files are named and messages
  // written at once on the main thread: where that thread has nothing else
  // to do, handing them over would only cost.
  void NameOnThisThread() { atOnce_ = true; }

  // From now on the descriptor that holds a file replaced (see
  // ReplacingFile::TakeReplaced()) goes to `close` when its item is freed:
  // freeing a file costs, and `close` may do it on threads with nothing
  // else to do. Null: the committer's thread frees them when idle, as at
  // first.
  void HandReplacedTo(std::function<void(int)> close) { closeReplaced_ = std::move(close); }

  // The entries (messages and files) taken so far, in their order: where the
  // split stands.
  std::size_t Shown() const { return shown_; }
  // Of those, the ones done: written, or named.
  std::size_t Done() EXCLUDES(mutex_);
  // The run ran out of memory, room or descriptors: does what was handed
  // over (ending the run where that failed otherwise), drops what followed
  // a file that ran out too, frees the files opened ahead and the files
  // replaced, and names at once from now on. The entries done, up to the
  // step to do again; the report of its failure is kept, from this
  // thread's HeldReport() unless a file ran out before.
  std::size_t DropAhead() EXCLUDES(mutex_);
  // The next `count` entries are done already: they are dropped, and until
  // then running out throws Exhausted (see RetryingExhaustion()).
  void SkipNext(std::size_t count);
  // The run ends before the entries to drop are all dropped: it ran out
  // again (`runOut`), and the report kept is written; or the last message
  // dropped is no entry done already but the report that ends the run, and
  // is written.
  void WriteEndingReport(bool runOut);

  // An output file for `name`, on a file the committer has opened ahead
  // for it where there is one; the directories after the first
  // `rootLength` characters of the name are made as needed.
  std::unique_ptr<TextOutputFile> CreateFile(
      const std::string& name, std::size_t rootLength = ReplacingFile::kNoDirectoriesMade);

  // Commits `file` in its turn, or at once where the file has failed
  // already. No failure when committed or handed over; else what
  // TextOutputFile::Commit() returned.
  IoError Commit(std::unique_ptr<TextOutputFile> file);

 private:
  // Files and messages handed over and not yet freed: a bound on memory.
  static constexpr std::size_t kSlots = 8;
  // The thread is woken for a few items at a time: each waking costs more
  // than an item.
  static constexpr std::size_t kWakeAt = 4;
  // Unnamed files kept open ahead: enough that one is there when needed.
  static constexpr std::size_t kMaxReady = 2 * kWakeAt;

  struct FileItem {
    std::unique_ptr<TextOutputFile> file;
    std::string directory;  // the file's, for the files opened ahead
  };
  struct MessageItem {
    Console console = Console::kError;
    std::string text;
  };
  using Item = std::variant<FileItem, MessageItem>;

  // Called on the main thread only.

  // Starts the thread unless it runs or cannot be started.
  void EnsureThread();
  bool ThreadRuns() const { return thread_.joinable(); }
  // Ends the run instead once a file has failed.
  void Add(Item item) EXCLUDES(mutex_);
  // Ends the run, a file having failed; throws Exhausted instead where it
  // ran out, its failure held back.
  [[noreturn]] void EndAfterFailure() REQUIRES(mutex_);
  // Whether the entry taken now is one done already, dropped.
  bool Skips();
  // The main thread's messages, in their turn among the files.
  void Take(Console console, std::string_view text) override;
  // Writes `text` on the main thread once everything handed over is done,
  // without allocating; ends the run instead once a file has failed.
  void WriteInTurn(Console console, std::string_view text) EXCLUDES(mutex_);
  // Frees the items done; gives the mutex back meanwhile.
  void FreeDone() REQUIRES(mutex_);

  // Called on the committer's thread only.

  void Run() EXCLUDES(mutex_);
  // Commits the file or writes the message of `item`; false when its file
  // failed. A file that ran out is not reported where holdRunOut_.
  bool CommitOrWrite(Item& item, bool& runOut) EXCLUDES(mutex_);
  // Opens unnamed files ahead in the directory of `item`, the last file
  // named, whose copy of it it may take; gives the mutex back meanwhile.
  void OpenReady(FileItem& item) REQUIRES(mutex_);

  // Called on the thread that does the items: the committer's, or the
  // main thread where none runs, and the main thread in Finish once all is
  // done.

  // Commits `file`; with sync, first synchronizes the directory of the file
  // before, when this one's is another. The failure and the name of the file
  // it concerns. Allocates nothing.
  IoError CommitFile(TextOutputFile& file, const std::string*& failedName);
  // With sync, synchronizes the directory of the last file named.
  IoError SyncLastDirectory();

  Mutex mutex_;
  CondVar work_;  // something is waiting, or the end has come
  CondVar done_;  // something is done
  // Items go round the slots, counted from the start: those from `first_`
  // to `next_` are done, those from `next_` to `end_` wait (the one at
  // `next_` maybe being done). A slot is the thread's that the counters give
  // it to, so the slots themselves are not guarded: the main thread fills
  // the one at `end_`, the committer's thread does the one at `next_`, and
  // the main thread frees those before `next_`. Memory does not depend on
  // how the two threads keep pace.
  Item slots_[kSlots];
  std::size_t first_ = 0;  // the main thread's
  std::size_t next_ GUARDED_BY(mutex_) = 0;
  std::size_t end_ GUARDED_BY(mutex_) = 0;
  bool ending_ GUARDED_BY(mutex_) = false;
  bool failed_ GUARDED_BY(mutex_) = false;
  // The failure ran out, and was held back; at the item counted so.
  bool runOut_ GUARDED_BY(mutex_) = false;
  std::size_t failedAt_ GUARDED_BY(mutex_) = 0;
  // Whether a file that runs out on the thread is held back, for the run
  // to do again: set before the thread starts.
  bool holdRunOut_ = false;
  // Entries taken, and those still to drop. The main thread's.
  std::size_t shown_ = 0;
  std::size_t skip_ = 0;
  // The last message dropped, in room reserved: it may report a failed
  // allocation. The main thread's.
  std::string lastSkipped_;
  Console lastSkippedConsole_ = Console::kError;
  // The report of the failure that ran out, for the step done again; room
  // reserved, for the committer's thread, which writes it where the file
  // that ran out was its own.
  std::string runOutReport_;
  bool idle_ GUARDED_BY(mutex_) = false;  // the thread waits for work
  // The files replaced, freed by the thread when it has nothing else to do.
  DescriptorsToClose toClose_ GUARDED_BY(mutex_);
  // Files are named at once: no thread could be started, or none is
  // wanted. The main thread's.
  bool atOnce_ = false;
  const bool sync_;
  // With sync: the last file named, while its directory is not synchronized;
  // room is reserved, for the committer's thread. The thread's that does the
  // items, as CommitFile.
  std::string lastNamed_;
  // Buffers of files freed, for the next files: there are no more of them
  // than files in flight, whatever the length of the run. The main
  // thread's.
  std::vector<std::unique_ptr<TextOutputBuf>> spareBuffers_;
  std::function<void(int)> closeReplaced_;
  // Outputs come in runs of one directory. Room for kMaxReady descriptors is
  // reserved, for the committer's thread, which alone adds them and changes
  // the directory; the main thread takes them in CreateFile.
  std::vector<int> readyFds_ GUARDED_BY(mutex_);
  std::string readyDirectory_ GUARDED_BY(mutex_);
  std::thread thread_;  // the main thread's
};

// "Cannot write output file NAME: REASON", then the end of the run.
[[noreturn]] void FailOutputFile(std::string_view name, const IoError& error);

#endif  // IIWGSTRIP_COMMAND_OUTPUT_COMMITTER_H_
