// OutputCommitter: while one lives, complete output files get their names on
// a thread of its own, in the order they were committed, while the run reads
// and writes on. Nothing can tell the difference from naming them at once:
// before every message the report barrier waits for the files committed so
// far, and a failure among them is reported then, in its place, and ends the
// run; files committed after a failed one are dropped unnamed.
#ifndef IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_
#define IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "iiwg/text_file.h"

class OutputCommitter {
 public:
  OutputCommitter();
  // Commits what is left; a failure is no longer reported.
  ~OutputCommitter();
  OutputCommitter(const OutputCommitter&) = delete;
  OutputCommitter& operator=(const OutputCommitter&) = delete;

  // Waits until every file handed over is committed, and reports a failure
  // among them as "Cannot write output file NAME: REASON", ending the run.
  void Finish();

  // An output file for `name`, on a file the living committer has opened
  // ahead for it where there is one.
  static std::unique_ptr<TextOutputFile> Create(const std::string& name);

  // Commits `file` through the living committer, or at once where none
  // lives or the file has failed already. 0 when committed or handed over;
  // else what TextOutputFile::Commit() returned.
  static int Commit(std::unique_ptr<TextOutputFile> file);

 private:
  // Files handed over and not yet taken: a bound on memory, a few blocks'.
  static constexpr std::size_t kMaxWaiting = 16;

  void Run();

  std::mutex mutex_;
  std::condition_variable work_;  // a file is waiting, or the end has come
  std::condition_variable done_;  // a file is committed or dropped
  std::deque<std::unique_ptr<TextOutputFile>> waiting_;
  bool committing_ = false;  // a file taken is not yet committed
  bool ending_ = false;
  int error_ = 0;  // of the first failed file
  std::string failedName_;
  bool reported_ = false;
  // An unnamed file opened ahead in the directory of the last file named:
  // outputs come in runs of one directory.
  int readyFd_ = -1;
  std::string readyDirectory_;
  std::thread thread_;  // started last, when everything else is in place
};

// "Cannot write output file NAME: REASON", then the end of the run.
[[noreturn]] void FailOutputFile(const std::string& name, int error);

#endif  // IIWGSTRIP_IIWG_OUTPUT_COMMITTER_H_
