// SPDX-License-Identifier: MIT
// The whole split, in-process, on the memory file system: with workers and
// with one, on an input large enough to be split in pieces, it gives the
// status, messages and files that the split on the system's files gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "io/memory_file_system.h"
#include "strip/command_line.h"
#include "strip/input_split.h"
#include "tests/support/run_tool.h"

namespace {

// What one run leaves behind, rebuilt by the parent from the child's report so that the runs on
// both file systems can be compared field by field. A report that cannot be opened leaves status
// at -1.
struct Outcome {
  int status = -1;
  std::string messages;
  std::map<std::string, std::string> files;
  bool temporaryLeft = false;
};

// ReadWholeFile gives true on failure. The marker then stands for the contents, so the report
// still gets a size and bytes for that name.
std::string ReadAll(FileSystem& files, const std::string& name) {
  std::string bytes;
  return ReadWholeFile(files, name.c_str(), bytes) ? "(unreadable)" : bytes;
}

// Splits `input`, named in.iiw, with `jobs` workers in a child process, in
// memory or in a sandbox on the system's files.
Outcome Split(bool inMemory, const char* jobs, const std::string& input) {
  ToolSandbox box;
  // The report lies beside the sandbox directory, not in it, so box.Files() does not take it for
  // an output.
  std::string report = box.Dir() + ".report";
  // The run changes the working directory, TMPDIR, the stream buffers and the file system in use,
  // all of them process-wide; a child keeps those changes out of the next run.
  pid_t pid = fork();
  if (pid == 0) {
    MemoryFileSystem memory;
    FileSystem& files = inMemory ? memory : FileSystemInUse();
    std::string tmpdir = inMemory ? "/tmp" : box.TempDir();
    if (inMemory) {
      UseFileSystem(&memory);
      if (memory.MakeDirectory("/tmp", 0700) || memory.MakeDirectory("/w", 0700) ||
          memory.ChangeDirectory("/w")) {
        _exit(126);
      }
    } else if (chdir(box.Dir().c_str()) != 0) {
      _exit(126);
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child has one thread
    setenv("TMPDIR", tmpdir.c_str(), 1);
    int fd = -1;
    if (files.Open("in.iiw", O_WRONLY | O_CREAT, 0666, fd) ||
        files.Write(fd, input.data(), input.size()) || files.Close(fd)) {
      _exit(126);
    }
    std::ostringstream messages;
    // Both streams share one buffer, so the order in which errors and output interleave is
    // compared too.
    std::streambuf* errors = std::cerr.rdbuf(messages.rdbuf());
    std::streambuf* output = std::cout.rdbuf(messages.rdbuf());
    const char* argv[] = {"iiwgstrip", "-j", jobs, "all", "all", "in.iiw", nullptr};
    int status = 1;
    try {
      status = RunCommandLine(6, argv);
    } catch (const Unwind&) {
    }
    std::cerr.rdbuf(errors);
    std::cout.rdbuf(output);
    std::vector<std::string> names;
    bool temporaryLeft = false;
    if (inMemory) {
      names = memory.Names(".");
      temporaryLeft = !memory.Names("/tmp").empty();
    } else {
      for (const std::string& name : box.Files()) {
        if (name.find('/') == std::string::npos) {
          names.push_back(name);
        } else {
          // This run's outputs go straight into the working directory, so a path with a slash
          // counts as a temporary.
          temporaryLeft = true;
        }
      }
    }
    std::ofstream out(report, std::ios::binary);
    // Lengths come before the bytes because messages and files may hold newlines. Status 0,
    // nothing left and 12 bytes of messages begin the report with "0 0 12".
    out << status << ' ' << temporaryLeft << ' ' << messages.str().size() << '\n' << messages.str();
    for (const std::string& name : names) {
      std::string bytes = ReadAll(files, name);
      out << name << '\n' << bytes.size() << '\n' << bytes;
    }
    // _exit runs no destructors, so the stream is closed by hand to get its buffer into the file.
    out.close();
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  Outcome outcome;
  std::ifstream in(report, std::ios::binary);
  std::size_t size = 0;
  in >> outcome.status >> outcome.temporaryLeft >> size;
  // The extraction stops before the newline; one byte is skipped so that the counted read begins
  // at the first message byte.
  in.get();
  outcome.messages.resize(size);
  in.read(outcome.messages.data(), static_cast<std::streamsize>(size));
  std::string name;
  while (std::getline(in, name)) {
    in >> size;
    in.get();
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    outcome.files[name] = bytes;
  }
  std::remove(report.c_str());
  return outcome;
}

TEST(MemorySplitTest, GivesWhatTheSystemsFilesGiveAtEveryJobCount) {
  std::string station = ReadSourceFile("examples/JULIUSRUH.IIW");
  const std::string twelve = ReadSourceFile("tests/fixtures/twelve_months.iiw");
  // An empty station file would keep the loop below from ever ending.
  ASSERT_FALSE(station.empty());
  std::string large;
  while (large.size() < 2 * static_cast<std::size_t>(kPieceBytes))
    large += station;
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"a small input", twelve},
      {"a damaged input", twelve.substr(0, 5000)},
      {"an input in pieces", large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome disk = Split(false, "1", c.input);
    EXPECT_FALSE(disk.temporaryLeft);
    // Without this, two empty file lists would compare as equal.
    ASSERT_TRUE(disk.files.count("in.iiw"));
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(jobs);
      Outcome memory = Split(true, jobs, c.input);
      EXPECT_EQ(memory.status, disk.status);
      EXPECT_EQ(memory.messages, disk.messages);
      EXPECT_EQ(memory.files, disk.files);
      EXPECT_FALSE(memory.temporaryLeft);
    }
  }
}

}  // namespace
