// SPDX-License-Identifier: MIT
// End-to-end harness: runs a real program of the build (iiwgstrip, or iiwg)
// in a fresh temporary working directory, with its own TMPDIR inside, and
// reports its status, its output and the files it left.
#ifndef IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_
#define IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_

#include <optional>
#include <string>
#include <vector>

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// The programs the build made, by path.
extern const char* const kSplitterProgram;  // iiwgstrip
extern const char* const kInspectProgram;   // iiwg

struct ToolOptions {
  std::string program = kSplitterProgram;  // the program run
  std::string argv0 = "iiwgstrip";         // invocation name the tool sees
  std::string tmpdir;                      // TMPDIR; empty means the sandbox's own
  long fileSizeLimit = -1;                 // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  // With fileSizeLimit: leave SIGXFSZ at its default (the tool is killed
  // unless it handles the signal itself), as under a shell's `ulimit -f`.
  bool defaultFileSizeSignal = false;
  long descriptorLimit = -1;    // RLIMIT_NOFILE, soft and hard
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes
  // Descriptors above 2 closed before the tool starts, whatever the test
  // has open.
  bool onlyStandardStreams = false;
  // Closed when the tool starts, as by the shell's `>&- 2>&-`; what it
  // writes on them is lost, and reads as empty.
  std::vector<int> closedDescriptors;
  // Bytes the tool reads on its standard input, a pipe; without, /dev/null.
  std::optional<std::string> standardInput;
};

// A run of the tool in the background, for tests that interrupt it. If it is
// still running when destroyed, it is killed and reaped.
class RunningTool {
 public:
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  // True once the tool has ended (it is then reaped; Wait() gives its result).
  bool Finished();
  void Kill(int signal) const;
  // What it has written on its standard error stream so far.
  std::string ErrSoFar() const;
  ToolResult Wait();

 private:
  friend class ToolSandbox;
  RunningTool(int pid, std::string outPath, std::string errPath);

  int pid_;
  std::string outPath_;
  std::string errPath_;
  bool reaped_ = false;
  int wstatus_ = 0;
};

class ToolSandbox {
 public:
  ToolSandbox();
  ~ToolSandbox();
  ToolSandbox(const ToolSandbox&) = delete;
  ToolSandbox& operator=(const ToolSandbox&) = delete;

  const std::string& Dir() const { return dir_; }
  // The TMPDIR given to the tool, inside the sandbox.
  std::string TempDir() const { return dir_ + "/.tmp"; }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }

  void WriteFile(const std::string& relative, const std::string& bytes) const;
  // Copies a fixture file (path relative to the source tree) into the sandbox.
  void CopyFixture(const std::string& source, const std::string& relative) const;
  std::string ReadFile(const std::string& relative) const;
  // Regular files below the sandbox, relative paths, sorted; the tool's
  // TMPDIR is listed too, so leftovers there show.
  std::vector<std::string> Files() const;

  ToolResult Run(const std::vector<std::string>& args, const ToolOptions& options = {}) const;
  // Starts the tool like Run() and returns at once. One at a time per sandbox.
  RunningTool Start(const std::vector<std::string>& args, const ToolOptions& options = {}) const;

 private:
  std::string dir_;
};

// Reads a file of the source tree (a golden file, a fixture).
std::string ReadSourceFile(const std::string& relative);

// The progress line the tool writes for input file `input`.
std::string Progress(const std::string& input);

// The last line of a run in which `count` outputs replaced others of the
// same run; of a dry run with `dryRun`.
std::string LastWord(int count, bool dryRun = false);

#endif  // IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_
