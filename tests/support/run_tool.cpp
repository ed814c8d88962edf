// SPDX-License-Identifier: MIT
#include "tests/support/run_tool.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

// Runs a program in a temporary directory and collects its status and output. ToolSandbox owns the
// directory; Start() forks, prepares the child's streams, signals and limits, executes the
// program, and hands the child's pid and output paths to a RunningTool. That object reaps the
// child, with reaped_ guarding against a second wait, and reads the output files in Wait(). Its
// destructor removes those files, so results must be taken before then.
const char* const kSplitterProgram = IIWGSTRIP_SPLITTER_PROGRAM;
const char* const kInspectProgram = IIWGSTRIP_INSPECT_PROGRAM;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file inserts nothing and sets failbit on `bytes`, yet str() still gives the right
  // empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

// Makes the standard input a pipe that a process of its own fills with
// `bytes` and closes; a reader that stops early leaves it to die of SIGPIPE.
void FeedStandardInput(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) _exit(126);
  // A pipe holds only a limited amount, so filling it in this process before it becomes the tool
  // could block for good.
  pid_t writer = fork();
  if (writer < 0) _exit(126);
  if (writer == 0) {
    // With its own read end open, the writer would never get SIGPIPE once the tool stops reading.
    close(ends[0]);
    signal(SIGPIPE, SIG_DFL);
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  if (dup2(ends[0], STDIN_FILENO) < 0) _exit(126);
  close(ends[0]);
  // The tool sees end of file only when no write end is left open, so it must not keep this one.
  close(ends[1]);
}

}  // namespace

std::string ReadSourceFile(const std::string& relative) {
  return Slurp(std::string(IIWGSTRIP_SOURCE_DIR) + "/" + relative);
}

std::string Progress(const std::string& input) {
  return "Stripping characteristics from " + input + "\n";
}

std::string LastWord(int count, bool dryRun) {
  return std::to_string(count) + " output files " + (dryRun ? "would replace" : "replaced") +
         " others written earlier in this run; --with-year or --names can keep them apart.\n";
}

ToolSandbox::ToolSandbox() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread changes the environment
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/iiwgtest.XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` then holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  fs::create_directory(TempDir());
}

ToolSandbox::~ToolSandbox() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void ToolSandbox::WriteFile(const std::string& relative, const std::string& bytes) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void ToolSandbox::CopyFixture(const std::string& source, const std::string& relative) const {
  WriteFile(relative, ReadSourceFile(source));
}

std::string ToolSandbox::ReadFile(const std::string& relative) const {
  return Slurp(Path(relative));
}

std::vector<std::string> ToolSandbox::Files() const {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir_).string());
  }
  // Directory iteration has no set order; sorting lets tests compare whole lists.
  std::sort(files.begin(), files.end());
  return files;
}

RunningTool ToolSandbox::Start(const std::vector<std::string>& args,
                               const ToolOptions& options) const {
  // Resolves to a sibling of the sandbox, such as /tmp/iiwgtest.abc123.out for
  // /tmp/iiwgtest.abc123, so that Files() does not list it.
  std::string outPath = dir_ + "/../" + fs::path(dir_).filename().string() + ".out";
  std::string errPath = dir_ + "/../" + fs::path(dir_).filename().string() + ".err";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Failures in the child leave through _exit, which skips the exit handlers and stream buffers
    // copied from the parent: 126 for setup, 127 if execv fails.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "r", stdin) || !freopen(outPath.c_str(), "w", stdout) ||
        !freopen(errPath.c_str(), "w", stderr)) {
      _exit(126);
    }
    if (options.standardInput) FeedStandardInput(*options.standardInput);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child has one thread
    setenv("TMPDIR", (options.tmpdir.empty() ? TempDir() : options.tmpdir).c_str(), 1);
    if (options.fileSizeLimit >= 0) {
      // An ignored signal stays ignored across execv, so a write past the limit then fails with
      // EFBIG instead of killing the tool.
      signal(SIGXFSZ, options.defaultFileSizeSignal ? SIG_DFL : SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.descriptorLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.descriptorLimit),
                             static_cast<rlim_t>(options.descriptorLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.addressSpaceLimit),
                             static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.onlyStandardStreams) close_range(3, ~0U, 0);
    // Closed after the redirections, so the output files exist, empty, for Wait() to read.
    for (int fd : options.closedDescriptors)
      close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.argv0.c_str()));
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(options.program.c_str(), argv.data());
    _exit(127);
  }
  // Built in the return statement, so the object needs no copy, which is deleted, and no
  // destructor kills the child here.
  return RunningTool(pid, outPath, errPath);
}

ToolResult ToolSandbox::Run(const std::vector<std::string>& args,
                            const ToolOptions& options) const {
  return Start(args, options).Wait();
}

RunningTool::RunningTool(int pid, std::string outPath, std::string errPath)
    : pid_(pid), outPath_(std::move(outPath)), errPath_(std::move(errPath)) {}

RunningTool::~RunningTool() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus_, 0);
  }
  std::error_code ignored;
  fs::remove(outPath_, ignored);
  fs::remove(errPath_, ignored);
}

bool RunningTool::Finished() {
  // WNOHANG gives 0 while the child still runs; only its pid means that wstatus_ has been filled.
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

void RunningTool::Kill(int signal) const {
  // Once reaped, the pid may belong to another process, so no signal is sent.
  if (!reaped_) kill(pid_, signal);
}

std::string RunningTool::ErrSoFar() const {
  // Until the child has made the file, nothing is written.
  std::ifstream in(errPath_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ToolResult RunningTool::Wait() {
  if (!reaped_) {
    while (waitpid(pid_, &wstatus_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  ToolResult result;
  // A tool ended by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(wstatus_) ? WEXITSTATUS(wstatus_) : 128 + WTERMSIG(wstatus_);
  result.out = Slurp(outPath_);
  result.err = Slurp(errPath_);
  return result;
}
