// SPDX-License-Identifier: MIT
#include "io/fault_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/run_tool.h"

namespace {

// Runs the fault-injecting double over the portable file system and real files in a sandbox. The
// tests arm a failure or an action, make calls through the double, and check both what comes back
// and what the double remembers. An IoError is true when it holds an error, so EXPECT_FALSE around
// a call means that it succeeded.
TEST(FaultFileSystem, FailsOnlyTheNthCallOfItsKindAndCountsThemAll) {
  ToolSandbox sandbox;
  sandbox.WriteFile("in", "abc");
  FaultFileSystem files(PortableFileSystem());
  files.FailNth(IoCall::kRead, 2, EIO);
  int fd = -1;
  ASSERT_FALSE(files.Open(sandbox.Path("in").c_str(), O_RDONLY, 0, fd));
  char data[1];
  std::size_t got = 0;
  EXPECT_FALSE(files.Read(fd, data, 1, got));
  EXPECT_EQ(got, 1u);
  EXPECT_FALSE(files.HasFailed());
  IoError error = files.Read(fd, data, 1, got);
  EXPECT_EQ(error.call, IoCall::kRead);
  EXPECT_EQ(error.error, EIO);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(files.HasFailed());
  EXPECT_EQ(files.FailedPath(), sandbox.Path("in"));
  // The failed read did not go through: the next one reads on at 'b'.
  EXPECT_FALSE(files.Read(fd, data, 1, got));
  EXPECT_EQ(data[0], 'b');
  EXPECT_FALSE(files.Close(fd));
  EXPECT_EQ(files.Count(IoCall::kOpen), 1);
  // The read that passed, the one that failed and the one after it: a failed call counts too,
  // though the base never saw it.
  EXPECT_EQ(files.Count(IoCall::kRead), 3);
  EXPECT_EQ(files.Count(IoCall::kClose), 1);
  EXPECT_EQ(files.Count(IoCall::kWrite), 0);
}

TEST(FaultFileSystem, AFailedOpenOrCloseLeavesNoDescriptor) {
  ToolSandbox sandbox;
  FaultFileSystem files(PortableFileSystem());
  files.FailNth(IoCall::kOpen, 1, EMFILE);
  // Starts as a valid descriptor number, so the -1 below can only come from the failed open.
  int fd = 0;
  EXPECT_EQ(files.Open(sandbox.Path("f").c_str(), O_WRONLY | O_CREAT, 0600, fd).error, EMFILE);
  EXPECT_EQ(fd, -1);
  // No file despite O_CREAT: the failed open was not passed on.
  EXPECT_EQ(sandbox.Files(), std::vector<std::string>{});
  files.FailNth(IoCall::kClose, 1, EIO);
  ASSERT_FALSE(files.Open(sandbox.Path("f").c_str(), O_WRONLY | O_CREAT, 0600, fd));
  EXPECT_EQ(files.Close(fd).error, EIO);
  // close(2) lets the descriptor go even when it fails.
  EXPECT_EQ(PortableFileSystem().Close(fd).error, EBADF);
}

TEST(FaultFileSystem, WithAPathFailsOnlyTheCallsAboutIt) {
  ToolSandbox sandbox;
  sandbox.WriteFile("a", "");
  sandbox.WriteFile("b", "");
  FaultFileSystem files(PortableFileSystem());
  files.FailNth(IoCall::kStat, 2, ENOENT, sandbox.Path("b"));
  struct stat info;
  // Only "b" counts towards the 2 armed: this loop makes its first call and two about "a", so the
  // next stat of "b" fails, the fourth in all.
  for (const char* name : {"b", "a", "a"})
    EXPECT_FALSE(files.StatName(sandbox.Path(name).c_str(), info)) << name;
  EXPECT_EQ(files.StatName(sandbox.Path("b").c_str(), info).error, ENOENT);
  EXPECT_FALSE(files.StatName(sandbox.Path("b").c_str(), info));
  EXPECT_EQ(files.Count(IoCall::kStat), 5);
}

TEST(FaultFileSystem, FromTheNthOnFailsEveryCallOfItsKindAboutThePath) {
  ToolSandbox sandbox;
  sandbox.WriteFile("a", "");
  sandbox.WriteFile("b", "");
  FaultFileSystem files(PortableFileSystem());
  files.FailFromNth(IoCall::kStat, 2, EMFILE, sandbox.Path("b"));
  struct stat info;
  EXPECT_FALSE(files.StatName(sandbox.Path("b").c_str(), info));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(files.StatName(sandbox.Path("b").c_str(), info).error, EMFILE) << i;
    EXPECT_FALSE(files.StatName(sandbox.Path("a").c_str(), info)) << i;
  }
  // FailNth fails once again.
  files.FailNth(IoCall::kStat, 1, ENOENT, sandbox.Path("b"));
  // `nth` counts from the arming: four stats of "b" came before it, yet 1 means the next one.
  EXPECT_EQ(files.StatName(sandbox.Path("b").c_str(), info).error, ENOENT);
  EXPECT_FALSE(files.StatName(sandbox.Path("b").c_str(), info));
}

TEST(FaultFileSystem, RunsTheActionJustBeforeItsCall) {
  ToolSandbox sandbox;
  FaultFileSystem files(PortableFileSystem());
  std::string seen = "not run";
  // The file is written after this arming, so "full" shows that the action ran at the stat and not
  // here.
  files.BeforeNth(IoCall::kStat, 1, [&] { seen = sandbox.Files().empty() ? "empty" : "full"; });
  sandbox.WriteFile("f", "x");
  struct stat info;
  EXPECT_FALSE(files.StatName(sandbox.Path("f").c_str(), info));
  EXPECT_EQ(seen, "full");
}

}  // namespace
