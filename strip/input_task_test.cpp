// SPDX-License-Identifier: MIT
#include "strip/input_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "command/split_run.h"
#include "foundation/exception.h"
#include "io/replacing_file.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// The split that a task runs gives its messages and files to the task, in
// their order, and only while it runs: the worker's messages go where they
// went before once it has ended. However the split ends, the main thread
// takes all it gave, then how it ended and what its blocks held.
TEST(InputTask, TheSplitItRunsGivesItsMessagesAndFilesInOrderThenHowItEnded) {
  struct Row {
    const char* what;
    std::function<bool()> end;
    TaskOutcome outcome;
    std::string lastEntry;  // besides "message before", "file out", "message after the file"
  } rows[] = {
      {"split in full", [] { return true; }, TaskOutcome::kDone, ""},
      {"at fault",
       [] {
         Report("input at fault");
         return false;
       },
       TaskOutcome::kFailed, "message input at fault\n"},
      {"ended the run", []() -> bool { Raise(Invalid("value", "Split")); }, TaskOutcome::kEnded,
       "message EXCEPTION: invalid value in Split.\n"},
      {"ran out",
       []() -> bool {
         HoldReport("held back");
         throw Exhausted{};
       },
       TaskOutcome::kRunOut, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ToolSandbox sandbox;
    SplitRun run{SplitOptions()};
    InputTask task(run, 4, nullptr);
    std::string outside = CaptureStderr([&] {
      task.Run([&](InputTask& target) {
        EXPECT_EQ(&target, &task);
        Report("before");
        std::unique_ptr<TextOutputFile> file =
            target.CreateFile(sandbox.Path("out"), ReplacingFile::kNoDirectoriesMade);
        *file << "x\n";
        EXPECT_FALSE(target.GiveFile(std::move(file)));
        Report("after the file");
        SplitNotes notes;
        notes.NoteBlock(3);
        target.KeepNotes(notes);
        return row.end();
      });
      Report("the worker's own");
    });
    EXPECT_EQ(outside, "the worker's own\n");
    std::string entries;
    TaskEntry entry;
    TaskOutcome outcome = TaskOutcome::kDone;
    while (task.Next(entry, outcome, [] {})) {
      if (auto* message = std::get_if<TaskMessage>(&entry)) {
        entries += "message " + message->text + "\n";
      } else if (auto* file = std::get_if<TaskFile>(&entry)) {
        entries += "file " + file->file->Name().substr(sandbox.Dir().size() + 1) + "\n";
      }
    }
    EXPECT_EQ(entries, "message before\nfile out\nmessage after the file\n" + row.lastEntry);
    EXPECT_EQ(outcome, row.outcome);
    std::unique_ptr<SplitNotes> notes = task.TakeNotes();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->blocks, 1);
    EXPECT_EQ(task.RunOutReport(), row.outcome == TaskOutcome::kRunOut ? "held back" : "");
    // The file taken and never named leaves nothing behind.
    entry = TaskEntry();
    EXPECT_EQ(sandbox.Files(), std::vector<std::string>{});
  }
}

}  // namespace
