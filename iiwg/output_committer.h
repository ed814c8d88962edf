// OutputCommitter: while one lives, complete output files get their names on
// a thread of its own while the run reads and writes on, and the program's
// messages are written on that thread too, in their turn among the files.
// Nothing can tell the difference from naming each file at once: a file
// that fails is reported where it stands, as "Cannot write output file NAME:
// REASON", and whatever was handed over after it is dropped, files unnamed
// and messages unwritten; the run then ends at its next handing over. With
// sync, each file reaches stable storage before it is named, and each
// directory after its last file. The committer is the thread's that made
// it: Create and Commit called on another thread see none.
#ifndef IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_
#define IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

class OutputCommitter {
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

  // Waits until everything handed over is done (the last directory
  // synchronized, with sync); ends the run when a file failed.
  void Finish();

  // An output file for `name`, on a file the living committer has opened
  // ahead for it where there is one.
  static std::unique_ptr<TextOutputFile> Create(const std::string& name);

  // Commits `file` through the living committer, or at once where none
  // lives or the file has failed already. No failure when committed or
  // handed over; else what TextOutputFile::Commit() returned.
  static IoError Commit(std::unique_ptr<TextOutputFile> file);

 private:
  // Files and messages handed over and not yet freed: a bound on memory.
  static constexpr std::size_t kSlots = 8;
  // The thread is woken for a few items at a time: each waking costs more
  // than an item.
  static constexpr std::size_t kWakeAt = 4;
  // Unnamed files kept open ahead: enough that one is there when needed.
  static constexpr std::size_t kMaxReady = 2 * kWakeAt;

  struct Item {
    std::unique_ptr<TextOutputFile> file;  // or else
    std::string message;
    Console console = Console::kError;  // the message's
    std::string directory;              // the file's
  };

  // Whether the thread runs, started now if need be.
  bool Started();
  // Ends the run instead once a file has failed.
  void Add(Item item);
  static void TakeReport(Console console, std::string_view text);
  // Writes `text` on this thread once everything handed over is done,
  // without allocating; ends the run instead once a file has failed.
  void WriteInTurn(Console console, std::string_view text);
  void Run();
  // Does `item` on the committer's thread; false when its file failed.
  bool Do(Item& item);
  // Commits `file`; with sync, first synchronizes the directory of the file
  // before, when this one's is another. The failure and the name of the file
  // it concerns. Allocates nothing.
  IoError CommitFile(TextOutputFile& file, const std::string*& failedName);
  // With sync, synchronizes the directory of the last file named.
  IoError SyncLastDirectory();
  // Opens unnamed files ahead in `directory`, the last file's, which it may
  // take; gives the lock back meanwhile.
  void OpenReady(std::unique_lock<std::mutex>& lock, std::string& directory);
  // Frees the items done, on the run's thread.
  void FreeDone(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable work_;  // something is waiting, or the end has come
  std::condition_variable done_;  // something is done
  // Items go round the slots, counted from the start: those from `first_`
  // to `next_` are done, those from `next_` to `end_` wait (the one at
  // `next_` maybe being done). Only the run's thread makes and frees items,
  // so the committer's thread allocates nothing, and memory does not depend
  // on how the two threads keep pace.
  Item slots_[kSlots];
  std::size_t first_ = 0;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ending_ = false;
  bool failed_ = false;
  bool unstartable_ = false;
  const bool sync_;
  // With sync: the last file named, while its directory is not synchronized;
  // room is reserved, for the committer's thread.
  std::string lastNamed_;
  // Buffers of files freed, for the next files: there are no more of them
  // than files in flight, whatever the length of the run.
  std::vector<std::unique_ptr<TextOutputBuf>> spareBuffers_;
  // Outputs come in runs of one directory.
  std::vector<int> readyFds_;
  std::string readyDirectory_;
  std::thread thread_;
};

// "Cannot write output file NAME: REASON", then the end of the run.
[[noreturn]] void FailOutputFile(std::string_view name, const IoError& error);

#endif  // IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_
