// SPDX-License-Identifier: MIT
#include "io/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "io/file_system.h"
#include "tests/support/run_tool.h"

namespace {

// Waits until the clock file times are taken from has passed the times of
// `name`, so that a change now gives it other times.
void WaitPastTheTimesOf(const std::string& name) {
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  timespec now;
  do {
    sched_yield();
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < info.st_ctim.tv_sec ||
           (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec <= info.st_ctim.tv_nsec));
}

TEST(InputFile, WhatDoesNotOpenSaysWhy) {
  ToolSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("dir"));
  struct Row {
    std::string name;
    int error;
  } rows[] = {{sandbox.Path("missing"), ENOENT}, {sandbox.Path("dir"), EISDIR}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InputFile file(row.name.c_str());
    EXPECT_EQ(file.OpenError().error, row.error);
    EXPECT_EQ(file.Fd(), -1);
    EXPECT_FALSE(file.CheckUnchanged());
  }
}

// Changed in place: the size, or the modification or status time differ
// from the open. Replaced under its name: the open file is as it was.
TEST(InputFile, AChangeWhileOpenIsSeenAndAReplacementIsNot) {
  struct Row {
    const char* what;
    std::function<void(const ToolSandbox&)> change;
    bool changed;
  } rows[] = {
      {"nothing", [](const ToolSandbox&) {}, false},
      {"appended", [](const ToolSandbox& box) { box.WriteFile("in", "abcdef"); }, true},
      {"rewritten, same size", [](const ToolSandbox& box) { box.WriteFile("in", "xyz"); }, true},
      {"mode changed",
       [](const ToolSandbox& box) { ASSERT_EQ(chmod(box.Path("in").c_str(), 0400), 0); }, true},
      {"replaced by rename",
       [](const ToolSandbox& box) {
         box.WriteFile("new", "other contents");
         ASSERT_EQ(std::rename(box.Path("new").c_str(), box.Path("in").c_str()), 0);
       },
       false},
      {"removed", [](const ToolSandbox& box) { ASSERT_EQ(unlink(box.Path("in").c_str()), 0); },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ToolSandbox sandbox;
    sandbox.WriteFile("in", "abc");
    InputFile file(sandbox.Path("in").c_str());
    ASSERT_FALSE(file.OpenError());
    WaitPastTheTimesOf(sandbox.Path("in"));
    row.change(sandbox);
    IoError error = file.CheckUnchanged();
    EXPECT_EQ(error.error, row.changed ? IoError::kChangedWhileRead : 0);
    if (row.changed) {
      EXPECT_STREQ(error.Reason(), "file changed while being read");
    }
  }
}

TEST(InputFile, APipeIsNotWatched) {
  ToolSandbox sandbox;
  ASSERT_EQ(mkfifo(sandbox.Path("fifo").c_str(), 0600), 0);
  // A writer first, so that opening for reading does not wait.
  int writer = open(sandbox.Path("fifo").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  InputFile file(sandbox.Path("fifo").c_str());
  ASSERT_FALSE(file.OpenError());
  ASSERT_EQ(write(writer, "abc", 3), 3);
  EXPECT_FALSE(file.CheckUnchanged());
  close(writer);
}

// Only an input file of a command line named "-" is the standard input, and
// it stays open for the rest of the run; as a path, "-" is a file's name.
TEST(InputFile, DashAsAnInputFileIsTheStandardInputLeftOpen) {
  int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  close(ends[0]);
  {
    InputFile file("-", InputName::kOperand);
    ASSERT_FALSE(file.OpenError());
    EXPECT_EQ(file.Fd(), STDIN_FILENO);
    EXPECT_TRUE(S_ISFIFO(file.Opened().st_mode));
    InputFile path("-");
    EXPECT_EQ(path.OpenError().error, ENOENT);
  }
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "the standard input was closed";
  ASSERT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO);
  close(saved);
  close(ends[1]);
}

}  // namespace
