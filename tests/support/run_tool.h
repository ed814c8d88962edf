// End-to-end harness: runs the real iiwgstrip binary in a fresh temporary
// working directory, with its own TMPDIR inside, and reports its status, its
// output and the files it left.
#ifndef IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_
#define IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_

#include <string>
#include <vector>

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ToolOptions {
  std::string argv0 = "iiwgstrip";  // invocation name the tool sees
  std::string tmpdir;               // TMPDIR; empty means the sandbox's own
  long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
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

 private:
  std::string dir_;
};

// Reads a file of the source tree (a golden file, a fixture).
std::string ReadSourceFile(const std::string& relative);

#endif  // IIWGSTRIP_TESTS_SUPPORT_RUN_TOOL_H_
