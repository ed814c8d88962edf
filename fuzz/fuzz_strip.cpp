// SPDX-License-Identifier: MIT
// Fuzz target: the whole tool, in-process, on one hostile input.
//
// The input is split at the first two lines "%%" into an IIWG input file,
// iondcat.srt and iiwghdr.dat, written into a working directory with a
// TMPDIR of its own: on a MemoryFileSystem, or, built with
// IIWGSTRIP_FUZZ_ON_DISK, in a fresh directory on the system's files. The
// driver runs with the selection compiled in (IIWGSTRIP_FUZZ_CHARACTERISTICS
// / _MONTHS) on the input given twice, once with one worker and once with
// three, which must give the same messages and the same files. After each,
// no temporary file may remain and every output file must read back as one
// complete block.
// Then iiwg list and iiwg csv read the same input, their output discarded.
// One input in 32 is then split again in a file large enough to be split
// in pieces: three times over, after blocks and empty lines that put the
// second across the first cut, where a piece is tried from the block start
// most likely there, and the third, after one more block, in another piece.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "inspect/command_line.h"
#include "io/file_system.h"
#include "io/memory_file_system.h"
#include "strip/command_line.h"

namespace {

#ifdef IIWGSTRIP_FUZZ_ON_DISK
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.push_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}
#else
// In place from the first run on, for good, with the temporary files'
// directory and the run's, the current one: the pools of temporary files
// keep its descriptors from one run to the next.
MemoryFileSystem& Memory() {
  static MemoryFileSystem* files = [] {
    auto* made = new MemoryFileSystem;
    UseFileSystem(made);
    if (made->MakeDirectory("/tmp", 0700) || made->MakeDirectory("/run", 0700) ||
        made->ChangeDirectory("/run")) {
      abort();
    }
    setenv("TMPDIR", "/tmp", 1);
    return made;
  }();
  return *files;
}

std::vector<std::string> Entries(const std::string& dir) {
  return Memory().Names(dir.c_str());
}
#endif

// The harness's own files go through the file system in use too. The file
// `name` holds `pieces` one after the other; with `size`, it is made that
// long with a hole of zeros after them.
void WriteFile(const std::string& name, std::initializer_list<std::string_view> pieces,
               std::size_t size = 0) {
  FileSystem& files = FileSystemInUse();
  int fd = -1;
  if (files.Open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666, fd)) abort();
  std::size_t written = 0;
  for (std::string_view piece : pieces) {
    if (files.Write(fd, piece.data(), piece.size())) abort();
    written += piece.size();
  }
  if (size > written && (files.Seek(fd, static_cast<off_t>(size) - 1) || files.Write(fd, "", 1))) {
    abort();
  }
  if (files.Close(fd)) abort();
}

// An output file must hold exactly one block that reads without a report.
void CheckOutput(const std::string& name) {
  TextInputFile file(name.c_str());
  FromIIWG reader;
  bool unwound = false;
  try {
    file >> reader;
    if (file.fail()) {
      std::fprintf(stderr, "output %s holds no block\n", name.c_str());
      abort();
    }
    file >> reader;
  } catch (const Unwind&) {
    unwound = true;
  }
  if (unwound || !file.fail() || reader.BlockStarted()) {
    std::fprintf(stderr, "output %s does not read back as one block\n", name.c_str());
    abort();
  }
}

// The first cut of a large input, where its second piece may start; an
// input of twice the size is large.
constexpr std::size_t kFillerBytes = std::size_t{2} << 20;
// The filler blocks before it leave this much room at least, for the input
// and the empty lines that put its copy across the cut.
constexpr std::size_t kRoomBeforeTheCut = std::size_t{384} << 10;

// Keys of a filler block: eight value lines.
constexpr int kFillerKeys = 8 * 24;

// A block of foF2 for one day, whose value lines go on long after their
// values, where no reader looks: megabytes of them cost little. Lines
// shorter than the input buffer mostly lie whole in it, and are read fast.
std::string FillerBlock() {
  std::string block =
      "FILLER                        FL001   0 40.0 20.0    Manual    Edited                       "
      " "
      "DPS-4D\n";
  char field[16];
  std::snprintf(field, sizeof field, "2023  12   1   1%4d%4d", kFillerKeys, kFillerKeys);
  block += field;
  for (int day = 2; day <= 25; ++day)
    block += "   0";
  block += "\n\n      foF2\n   0.1 MHz\n00\n";
  for (int k = 0; k < kFillerKeys; ++k) {
    std::snprintf(field, sizeof field, "%6d", k * 100);
    block += field;
    if (k % 20 == 19 || k == kFillerKeys - 1) block += '\n';  // 20 keys a line
  }
  for (int line = 0; line < kFillerKeys / 24; ++line) {
    for (int value = 0; value < 24; ++value)
      block += "038  ";
    block += std::string(16000, 'x') + '\n';
  }
  for (int line = 0; line < 6; ++line)
    block += "038  \n";  // the closing lines
  return block;
}

std::string ReadFile(const std::string& name) {
  std::string bytes;
  if (ReadWholeFile(FileSystemInUse(), name.c_str(), bytes)) abort();
  return bytes;
}

bool IsInput(const std::string& name) {
  return name == "in.iiw" || name == "iondcat.srt" || name == "iiwghdr.dat";
}

// What a split leaves for comparison: its messages, on both streams in their
// order, and its output files, which it then removes after checking them.
struct Split {
  std::string messages;
  std::map<std::string, std::string> files;
};

Split RunSplit(const char* jobs, const std::string& tmpdir, const std::string& dir) {
  const char* argv[] = {"iiwgstrip",           "-j",     jobs,     IIWGSTRIP_FUZZ_CHARACTERISTICS,
                        IIWGSTRIP_FUZZ_MONTHS, "in.iiw", "in.iiw", nullptr};
  std::ostringstream messages;
  std::streambuf* errors = std::cerr.rdbuf(messages.rdbuf());
  std::streambuf* output = std::cout.rdbuf(messages.rdbuf());
  try {
    RunCommandLine(7, argv);
  } catch (const Unwind&) {
  }
  std::cerr.rdbuf(errors);
  std::cout.rdbuf(output);
  Split split{messages.str(), {}};
  if (!Entries(tmpdir).empty()) {
    std::fprintf(stderr, "a temporary file remains\n");
    abort();
  }
  for (const std::string& name : Entries(dir)) {
    if (IsInput(name)) continue;
    if (name[0] == '.') {
      std::fprintf(stderr, "a temporary output file remains: %s\n", name.c_str());
      abort();
    }
    CheckOutput(name);
    split.files[name] = ReadFile(name);
    FileSystemInUse().Unlink(name.c_str());
  }
  return split;
}

#ifdef IIWGSTRIP_FUZZ_ON_DISK
constexpr const char* kDiscarded = "/dev/null";

void RemoveAll(const std::string& dir) {
  for (const std::string& name : Entries(dir)) {
    std::string path = dir + "/" + name;
    if (unlink(path.c_str()) != 0) RemoveAll(path);
  }
  rmdir(dir.c_str());
}
#else
constexpr const char* kDiscarded = "/discarded";
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::ostringstream discarded;  // console output is not under test
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (int i = 0; i < 2; ++i) {
    std::string::size_type cut = bytes.find("\n%%\n");
    if (cut == std::string::npos) break;
    parts[i] = bytes.substr(0, cut + 1);
    bytes = bytes.substr(cut + 4);
  }
  parts[parts[0].empty() ? 0 : (parts[1].empty() ? 1 : 2)] = bytes;

  // One TMPDIR for the whole process: setenv leaks what it replaces.
#ifdef IIWGSTRIP_FUZZ_ON_DISK
  static const std::string origin = [] {
    char buffer[4096];
    return std::string(getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/");
  }();
  static const struct Base {
    Base() {
      char pattern[] = "/tmp/iiwgfuzz.XXXXXX";
      if (mkdtemp(pattern) == nullptr) abort();
      path = pattern;
      std::string tmp = path + "/tmp";
      if (mkdir(tmp.c_str(), 0700) != 0) abort();
      setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~Base() { RemoveAll(path); }
    std::string path;
  } work;
  const std::string& base = work.path;
  const std::string tmpdir = base + "/tmp";
  const std::string dir = base + "/run";
  if (mkdir(dir.c_str(), 0700) != 0 || chdir(dir.c_str()) != 0) abort();
#else
  Memory();
  const std::string tmpdir = "/tmp";
  const std::string dir = "/run";
#endif
  WriteFile("in.iiw", {parts[0]});
  if (!parts[1].empty()) WriteFile("iondcat.srt", {parts[1]});
  if (!parts[2].empty()) WriteFile("iiwghdr.dat", {parts[2]});

  Split one = RunSplit("1", tmpdir, dir);
  Split three = RunSplit("3", tmpdir, dir);
  if (one.messages != three.messages || one.files != three.files) {
    std::fprintf(stderr, "three workers differ from one\n");
    abort();
  }
  int nowhere = -1;
  if (FileSystemInUse().Open(kDiscarded, O_WRONLY | O_CREAT | O_TRUNC, 0666, nowhere)) abort();
  std::streambuf* console = std::cerr.rdbuf(discarded.rdbuf());
  for (const char* command : {"list", "csv"}) {
    const char* inspect[] = {"iiwg", command, "in.iiw", nullptr};
    RunInspect(3, inspect, nowhere);
  }
  std::cerr.rdbuf(console);
  FileSystemInUse().Close(nowhere);
  discarded.str("");
  // Only some inputs: megabytes are written and read.
  if (size % 32 == 0) {
    static const std::string filler = [] {
      std::string blocks;
      while (blocks.size() + FillerBlock().size() <= kFillerBytes - kRoomBeforeTheCut)
        blocks += FillerBlock();
      return blocks;
    }();
    // Empty lines put the middle of the second copy on the first cut.
    const std::string lines(kFillerBytes - parts[0].size() / 2 - parts[0].size() - filler.size(),
                            '\n');
    // The data ends at the Ctrl-Z; a hole after it makes the file large.
    WriteFile("in.iiw", {parts[0], filler, lines, parts[0], FillerBlock(), parts[0], "\x1a"},
              2 * kFillerBytes);
    Split largeOne = RunSplit("1", tmpdir, dir);
    Split largeThree = RunSplit("3", tmpdir, dir);
    if (largeOne.messages != largeThree.messages || largeOne.files != largeThree.files) {
      std::fprintf(stderr, "three workers differ from one on the pieces of a large input\n");
      abort();
    }
  }
#ifdef IIWGSTRIP_FUZZ_ON_DISK
  if (chdir(origin.c_str()) != 0) abort();
  RemoveAll(dir);
#else
  for (const std::string& name : Entries(dir))
    FileSystemInUse().Unlink(name.c_str());
#endif
  return 0;
}
