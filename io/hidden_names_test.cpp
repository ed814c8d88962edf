// SPDX-License-Identifier: MIT
#include "io/hidden_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Runs `body` in a child process and returns its wait status.
int InChild(void (*body)(const std::string& dir), const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    body(dir);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void Touch(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "w");
  if (file != nullptr) std::fclose(file);
}

// A signal removes every name held and ends the process as it would have:
// names let go of stay.
TEST(HiddenNames, ACaughtSignalRemovesTheNamesHeldAndEndsTheProcessAsItWould) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ToolSandbox sandbox;
    static int raised;
    raised = signal;
    int status = InChild(
        [](const std::string& dir) {
          InstallSignalCleanup();
          static HiddenName held[3];
          for (int i = 0; i < 2; ++i) {
            std::string name = dir + "/." + std::to_string(i);
            held[i].Hold(AT_FDCWD, name.c_str());
            Touch(name);
          }
          // One relative to its directory's descriptor.
          int at = open(dir.c_str(), O_PATH | O_DIRECTORY);
          held[2].Hold(at, ".2");
          Touch(dir + "/.2");
          held[1].Forget();
          Touch(dir + "/never held");
          raise(raised);
          _exit(0);  // not reached
        },
        sandbox.Dir());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{".1", "never held"}));
  }
}

TEST(HiddenNames, ASignalIgnoredAtTheStartStaysIgnored) {
  ToolSandbox sandbox;
  int status = InChild(
      [](const std::string& dir) {
        std::signal(SIGHUP, SIG_IGN);
        InstallSignalCleanup();
        HiddenName held;
        std::string name = dir + "/.held";
        held.Hold(AT_FDCWD, name.c_str());
        Touch(name);
        raise(SIGHUP);
        _exit(3);
      },
      sandbox.Dir());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(sandbox.Files(), std::vector<std::string>{".held"});
}

// A signal that comes inside a section waits for its end, and then finds
// the name made there.
TEST(HiddenNames, ASignalInsideASectionWaitsForItsEnd) {
  ToolSandbox sandbox;
  int status = InChild(
      [](const std::string& dir) {
        InstallSignalCleanup();
        HiddenName held;
        {
          NamingSection section;
          raise(SIGTERM);
          std::string name = dir + "/.made in the section";
          held.Hold(AT_FDCWD, name.c_str());
          Touch(name);
          Touch(dir + "/reached");
        }
        _exit(0);
      },
      sandbox.Dir());
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(sandbox.Files(), std::vector<std::string>{"reached"});
}

}  // namespace
