// SPDX-License-Identifier: MIT
#include "command/split_run.h"

#include <utility>

#include "command/output_committer.h"
#include "foundation/exception.h"

namespace {

// The selected values that `seen` lacks, as "16,42", each once, in the order
// selected.
template <std::size_t N>
std::string NotSeen(const List<std::int16_t>& selection, const std::bitset<N>& seen) {
  // `listed` drops repeats: a selection of 16,42,16 with only 42 seen gives "16". An empty
  // selection, which selects everything, gives an empty string.
  std::string list;
  std::bitset<N> listed;
  for (ListIterator<std::int16_t> it(selection); it.IsValid(); it.Next()) {
    auto value = static_cast<std::size_t>(it.Current());
    if (seen[value] || listed[value]) continue;
    listed[value] = true;
    if (!list.empty()) list += ',';
    list += std::to_string(value);
  }
  return list;
}

}  // namespace

// `stations_` reads `options_`, not the parameter, which has been moved from by then; this relies
// on `options_` being declared first in the class.
SplitRun::SplitRun(SplitOptions options)
    : options_(std::move(options)),
      stations_(options_.catalogue ? StationDatabase(*options_.catalogue) : StationDatabase()) {
  // A catalogue the user names must be there before any input is read.
  if (options_.catalogue) stations_.CheckCatalogue();
}

SplitNotes& SplitNotes::operator+=(const SplitNotes& other) {
  inputs += other.inputs;
  blocks += other.blocks;
  codes |= other.codes;
  months |= other.months;
  return *this;
}

bool SplitRun::Named(const std::string& fileName) {
  MutexLock lock(&mutex_);
  return written_.Contains(fileName);
}

void SplitRun::AddNotes(const SplitNotes& notes) {
  MutexLock lock(&mutex_);
  notes_ += notes;
}

// `files_` counts replacements too, but `added_` takes only names new to the run, so a rollback
// never erases a name that was already there at the mark.
bool SplitRun::NoteFile(const std::string& fileName) {
  MutexLock lock(&mutex_);
  ++files_;
  if (!written_.Insert(fileName)) {
    added_.push_back(fileName);
    return false;
  }
  ++replacements_;
  return true;
}

SplitRun::Mark SplitRun::MarkNow() {
  MutexLock lock(&mutex_);
  // `added` counts from the start of the run, not from the front of `added_`, so a mark stays
  // valid when Forget shortens the deque.
  return Mark{files_, replacements_, addedBefore_ + added_.size(), notes_};
}

// With `addedBefore_` 3 and four names in `added_`, a mark at 5 erases the last two. The mark must
// be no older than the last one forgotten, as names before that can no longer be erased.
// `filesGiven_` is not set back.
void SplitRun::RollBack(const Mark& mark) {
  MutexLock lock(&mutex_);
  while (addedBefore_ + added_.size() > mark.added) {
    written_.Erase(added_.back());
    added_.pop_back();
  }
  files_ = mark.files;
  replacements_ = mark.replacements;
  notes_ = mark.notes;
}

// The names dropped here stay in `written_`, so a later file of the same name still counts as a
// replacement.
void SplitRun::Forget(const Mark& mark) {
  MutexLock lock(&mutex_);
  while (addedBefore_ < mark.added && !added_.empty()) {
    added_.pop_front();
    ++addedBefore_;
  }
}

IoError SplitRun::NameOutput(std::unique_ptr<TextOutputFile> file, OutputCommitter* committer,
                             IoError flushError) {
  // Copied now, because `file` may be moved to the committer before the last message needs the
  // name.
  std::string name = file->Name();
  // A failure of the early flush is held back until the directories are made and the replacement
  // is reported, so that it shows at its place in the order.
  if (file->Error() && !flushError) return file->Error();
  if (file->DirectoriesToMake() && !options_.dryRun) {
    // In their turn: after every file before this one is named.
    if (committer != nullptr) committer->WaitUntilNamed();
    if (IoError error = file->MakeDirectories(options_.sync)) return error;
  }
  // Noted after the directories are made: the name's hash depends on whether its directory exists,
  // and a later lookup would otherwise miss it.
  if (NoteFile(name)) {
    Report("Output file " + name + " replaces the one written earlier in this run.");
    file->ExpectNameTaken();
  }
  if (flushError) return flushError;
  if (options_.dryRun) {
    // Written in full and its name looked at, so that what would fail
    // fails, but never named.
    file->flush();
    if (IoError error = file->Error()) return error;
    if (IoError error = file->CheckName()) return error;
    ReportOutput("Would write " + name);
    return IoError{};
  }
  IoError error = committer != nullptr ? committer->Commit(std::move(file)) : file->Commit();
  // Counted even when the commit failed. The release pairs with the acquire in FilesGiven.
  filesGiven_.fetch_add(1, std::memory_order_release);
  if (!error && options_.verbose) ReportOutput("Wrote " + name);
  return error;
}

void SplitRun::ReportLastWord() {
  std::int32_t replacements = 0;
  {
    // The lock covers only the copy, so the report is written without holding it.
    MutexLock lock(&mutex_);
    replacements = replacements_;
  }
  if (replacements == 0) return;
  Report(std::to_string(replacements) + " output files " +
         (options_.dryRun ? "would replace" : "replaced") +
         " others written earlier in this run; --with-year or --names can keep them apart.");
}

void SplitRun::ReportSummary(const List<std::int16_t>& characteristics,
                             const List<std::int16_t>& months) {
  MutexLock lock(&mutex_);
  Report(std::to_string(files_) +
         (options_.dryRun ? " files would be written from " : " files written from ") +
         std::to_string(notes_.blocks) + " blocks of " + std::to_string(notes_.inputs) +
         " input files.");
  // With both kinds missing, the line reads "Selected but not found: characteristics 16,42; months
  // 3."
  std::string codes = NotSeen(characteristics, notes_.codes);
  std::string monthList = NotSeen(months, notes_.months);
  if (codes.empty() && monthList.empty()) return;
  std::string line = "Selected but not found: ";
  if (!codes.empty()) line += "characteristics " + codes;
  if (!codes.empty() && !monthList.empty()) line += "; ";
  if (!monthList.empty()) line += "months " + monthList;
  Report(line + ".");
}
