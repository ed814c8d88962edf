// SPDX-License-Identifier: MIT
// CommitterTarget: the split of an input in its turn on the main thread,
// with no worker between: each file goes straight to the run, which names
// it through the output committer, and what the blocks held straight to
// the run's summary.
#ifndef IIWGSTRIP_STRIP_COMMITTER_TARGET_H_
#define IIWGSTRIP_STRIP_COMMITTER_TARGET_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "command/output_committer.h"
#include "command/split_run.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"
#include "strip/split_target.h"

class CommitterTarget final : public SplitTarget {
 public:
  // Both must outlive the target.
  CommitterTarget(SplitRun& run, OutputCommitter& committer) : run_(run), committer_(committer) {}

  std::unique_ptr<TextOutputFile> CreateFile(const std::string& name,
                                             std::size_t rootLength) override {
    return committer_.CreateFile(name, rootLength);
  }
  IoError GiveFile(std::unique_ptr<TextOutputFile> file) override {
    return run_.NameOutput(std::move(file), &committer_);
  }
  // Opened in its turn: nothing was read ahead to check.
  void NoteOpen(const OpenedInput& /*opened*/) override {}
  // Written as it comes: the input is split whole, its warning once.
  void MarkStationWarning(bool /*on*/) override {}
  void KeepNotes(const SplitNotes& notes) override { run_.AddNotes(notes); }

 private:
  SplitRun& run_;
  OutputCommitter& committer_;
};

#endif  // IIWGSTRIP_STRIP_COMMITTER_TARGET_H_
