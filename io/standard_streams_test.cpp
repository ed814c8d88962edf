// SPDX-License-Identifier: MIT
#include "io/standard_streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "foundation/exception.h"
#include "io/fault_file_system.h"
#include "io/io_test_support.h"

namespace {

// Runs `body` in a child process with the standard output closed, so that
// the test's own streams stay as they are; its exit status.
int WithStandardOutputClosed(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    close(STDOUT_FILENO);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsDevNull(int fd) {
  struct stat held = {};
  struct stat devNull = {};
  return fstat(fd, &held) == 0 && stat("/dev/null", &devNull) == 0 && S_ISCHR(held.st_mode) &&
         held.st_rdev == devNull.st_rdev;
}

TEST(StandardStreamsTest, AClosedStreamIsHeldByDevNullAndMarkedClosed) {
  int status = WithStandardOutputClosed([] {
    if (!HoldStandardStreams()) return 1;
    if (!IsDevNull(STDOUT_FILENO)) return 2;
    if (IsDevNull(STDERR_FILENO)) return 3;  // open streams are left alone
    if (!ConsoleClosed(Console::kOutput) || ConsoleClosed(Console::kError)) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(ConsoleClosed(Console::kOutput));  // in this process, nothing closed
}

TEST(StandardStreamsTest, WithoutDevNullTheProgramIsToEnd) {
  int status = WithStandardOutputClosed([] {
    FaultFileSystem faults(SystemFileSystem());
    faults.FailNth(IoCall::kOpen, 1, ENOENT);
    UsingFileSystem use(faults);
    return HoldStandardStreams() ? 0 : 1;
  });
  EXPECT_EQ(status, 1);
}

}  // namespace
