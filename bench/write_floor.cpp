// SPDX-License-Identifier: MIT
// The file-writing floor of a split: reads the given input files once (on as
// many threads as it writes on), then writes as many files of the given sizes as the split would,
// into the current directory. What the tool does beyond this is its own cost.
//
// Usage: write_floor [--threads N [--names K] [--plain]] SIZES INPUT...
//   (SIZES: one output size in bytes per line)
//
// Without --threads: one thread, ordinary buffered writes, each file made
// under its name. With --threads N: the exact parallel floor, the least an
// exact split can do: N threads write the files' contents into unnamed files
// (O_TMPFILE) and one more thread gives them their names strictly in order,
// as a split must, so that no later file is named before an earlier one is
// complete. It names them as the tool does (linked from the descriptor into
// the directory's descriptor), with as many files in flight as the tool's
// tasks hold, wakes only the thread each event concerns and takes no lock.
// With --plain, the same as an independent program would do it: as many
// files in flight as may be open, each linked through /proc. With --names K the files take K names
// round and round, as the outputs of one station's decades do: each file after the first K replaces
// the one before under its name (linked under a hidden name, then renamed over it), as a split that
// loses nothing must. The file replaced is held over the rename and freed on a writer's thread, as
// the tool frees it: freeing a file can wait for its device (a discard, where the file system is
// mounted so), which would stall the namer.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Work {
  std::vector<long> sizes;
  std::string data;  // output bytes are taken from the input, as the split's are
  // Where each file's bytes start in the data: as if all files were cut from
  // it one after the other, round and round.
  std::vector<std::size_t> starts;
};

std::string OutputName(std::size_t f) {
  char name[32];
  std::snprintf(name, sizeof name, "OUT%06zu.00", f);
  return name;
}

// How a file of the parallel floor gets its name from its unnamed
// descriptor.
enum class Linking {
  kAsTheTool,  // from the descriptor into the directory's, through /proc where refused
  kThroughProc,
};

bool Link(int fd, int directory, const char* name, Linking linking) {
  // Refused from the descriptor once, through /proc from then on, as the tool does.
  static std::atomic<bool> emptyPathLinks{true};
  bool asTheTool = linking == Linking::kAsTheTool;
  if (asTheTool && emptyPathLinks.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  bool linked = linkat(AT_FDCWD, path, directory, name, AT_SYMLINK_FOLLOW) == 0;
  if (linked && asTheTool) emptyPathLinks.store(false, std::memory_order_relaxed);
  return linked;
}

// Names file f of the parallel floor, from its unnamed `fd`, in
// `directory`: under its own name, or, with `names` names, over the file
// before of the same name, which `replaced` then holds.
bool Name(int fd, int directory, std::size_t f, std::size_t names, Linking linking, int& replaced) {
  replaced = -1;
  if (names == 0 || f < names) {
    return Link(fd, directory, OutputName(f % (names == 0 ? f + 1 : names)).c_str(), linking);
  }
  std::string name = OutputName(f % names);
  std::string hidden = "." + name + ".tmp";
  replaced = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return replaced >= 0 && Link(fd, directory, hidden.c_str(), linking) &&
         renameat(directory, hidden.c_str(), directory, name.c_str()) == 0;
}

bool WriteSequential(const Work& work) {
  std::size_t offset = 0;
  for (std::size_t f = 0; f < work.sizes.size(); ++f) {
    std::FILE* out = std::fopen(OutputName(f).c_str(), "wb");
    if (out == nullptr) return false;
    for (long left = work.sizes[f]; left > 0;) {
      std::size_t n =
          std::min<std::size_t>(static_cast<std::size_t>(left), work.data.size() - offset);
      std::fwrite(work.data.data() + offset, 1, n, out);
      offset = (offset + n) % work.data.size();
      left -= static_cast<long>(n);
    }
    if (std::fclose(out) != 0) return false;
  }
  return true;
}

// The files in flight between the writers and the namer, each in an atomic
// state of its own that only the thread it concerns waits on: a writer
// takes the next file number from a counter and, `ahead` files past the
// last one named, waits for the file that many before its own to be named;
// the namer waits for each file in turn to be written. A file written or
// named thus wakes the namer only when it waits for that file and the one
// writer at most that waits for its name, and nothing takes a lock. That
// writer also frees the file that the one named replaced.
class Handover {
 public:
  Handover(std::size_t files, std::size_t ahead) : states_(files), replaced_(files), ahead_(ahead) {
    for (std::atomic<int>& state : states_)
      state.store(kNotYet);
    for (std::atomic<int>& fd : replaced_)
      fd.store(-1);
  }
  ~Handover() {
    for (std::atomic<int>& fd : replaced_) {
      if (fd.load() >= 0) close(fd.load());
    }
  }

  // Writer threads: the next file to write, or false when there are none
  // left. A file taken is given, written or not.
  bool Take(std::size_t& f) {
    f = next_++;
    if (f >= states_.size()) return false;
    if (f >= ahead_) {
      std::atomic<int>& before = states_[f - ahead_];
      for (int state = before.load(); state != kNamed; state = before.load())
        before.wait(state);
      if (int replaced = replaced_[f - ahead_].exchange(-1); replaced >= 0) close(replaced);
    }
    return true;
  }
  bool Failed() const { return failed_.load(); }
  // Writer threads: file f written into unnamed `fd`, or -1 when it failed
  // (or was not written, the run having failed).
  void Give(std::size_t f, int fd) {
    int expected = kNotYet;
    if (!states_[f].compare_exchange_strong(expected, fd < 0 ? kFailed : fd)) {
      close(fd);  // the run failed, and its files are dropped
      return;
    }
    // The namer may wait on it, and so may the writer of the file `ahead`
    // after it, for the name: both look.
    states_[f].notify_all();
  }
  // The namer: file f's descriptor once written, or -1 when it failed.
  int Await(std::size_t f) {
    int state = states_[f].load();
    for (; state == kNotYet; state = states_[f].load())
      states_[f].wait(state);
    return state < 0 ? -1 : state;
  }
  // The namer: file f named, which may free room for one writer, or not,
  // which ends the run: every file from f on counts as named, so that no
  // writer waits, and those written are closed. `replaced` holds the file
  // it replaced, or is -1.
  void Named(std::size_t f, bool ok, int replaced) {
    replaced_[f].store(replaced);
    if (ok) {
      states_[f].store(kNamed);
      states_[f].notify_all();
      return;
    }
    failed_.store(true);
    for (std::size_t g = f; g < states_.size(); ++g) {
      int state = states_[g].exchange(kNamed);
      if (state >= 0 && g > f) close(state);
      states_[g].notify_all();
    }
  }

 private:
  static constexpr int kFailed = -1;
  static constexpr int kNotYet = -2;
  static constexpr int kNamed = -3;

  std::vector<std::atomic<int>> states_;    // a descriptor, or one of the above
  std::vector<std::atomic<int>> replaced_;  // what each file named replaced, until freed
  const std::size_t ahead_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
};

int WriteUnnamed(const Work& work, std::size_t f) {
  int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // The file's bytes in one buffer, written at once, as a buffered writer's
  // full buffers are.
  std::string bytes;
  std::size_t offset = work.starts[f];
  for (long left = work.sizes[f]; left > 0;) {
    std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(left), work.data.size() - offset);
    bytes.append(work.data, offset, n);
    offset = (offset + n) % work.data.size();
    left -= static_cast<long>(n);
  }
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// Files in flight for each writer of the exact floor: as many as a task of
// the tool holds at the least.
constexpr std::size_t kAheadEachWriter = 16;

// The parallel floor: `threads` writers, the calling thread naming, with at
// most `ahead` files in flight.
bool WriteParallel(const Work& work, int threads, std::size_t names, int directory,
                   std::size_t ahead, Linking linking) {
  Handover handover(work.sizes.size(), ahead);
  std::vector<std::thread> writers;
  writers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&] {
      for (std::size_t f = 0; handover.Take(f);)
        handover.Give(f, handover.Failed() ? -1 : WriteUnnamed(work, f));
    });
  }
  for (std::size_t f = 0; f < work.sizes.size(); ++f) {
    int fd = handover.Await(f);
    int replaced = -1;
    bool ok = fd >= 0 && Name(fd, directory, f, names, linking, replaced);
    ok = fd >= 0 && close(fd) == 0 && ok;
    handover.Named(f, ok, replaced);
    if (!ok) break;
  }
  for (std::thread& writer : writers)
    writer.join();
  return !handover.Failed();
}

// Reads every input once, in stretches of a MiB shared among `threads`
// threads (at least one), as the tool's workers share a big input. The
// first MiB of the inputs, read on this thread, is kept in `data`.
bool ReadInputs(const std::vector<std::string>& inputs, int threads, std::string& data) {
  constexpr std::size_t kStretch = std::size_t{1} << 20;  // also the bytes kept
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  struct Stretch {
    int fd;
    off_t offset;
  };
  std::vector<int> fds;
  std::vector<Stretch> stretches;
  for (const std::string& input : inputs) {
    int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
    for (off_t offset = 0, size = lseek(fd, 0, SEEK_END); offset < size; offset += kStretch)
      stretches.push_back({fd, offset});
  }
  bool ok = fds.size() == inputs.size();
  std::vector<char> block(kStretch);
  std::size_t next = 0;
  for (; ok && next < stretches.size() && data.size() < kStretch; ++next) {
    ssize_t n = pread(stretches[next].fd, block.data(), block.size(), stretches[next].offset);
    ok = n >= 0;
    data.append(block.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
  std::atomic<bool> failed{!ok};
  const std::size_t readers = static_cast<std::size_t>(std::max(threads, 1));
  std::vector<std::thread> threadsReading;
  threadsReading.reserve(readers);
  for (std::size_t t = 0; t < readers; ++t) {
    threadsReading.emplace_back([&, t] {
      // Read in chunks that stay in the core's cache, as a buffered reader's do.
      std::vector<char> buffer(kChunk);
      for (std::size_t i = next + t; i < stretches.size() && !failed.load(); i += readers) {
        for (std::size_t done = 0; done < kStretch;) {
          ssize_t n = pread(stretches[i].fd, buffer.data(), buffer.size(),
                            stretches[i].offset + static_cast<off_t>(done));
          if (n < 0) failed.store(true);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
    });
  }
  for (std::thread& thread : threadsReading)
    thread.join();
  for (int fd : fds)
    close(fd);
  return !failed.load();
}

// The soft limit on open files raised to the hard one (the tool stops at
// 65536): the plain method holds as many files ahead as may be open. The files that may be
// open then, with room for the inputs and the standard streams.
std::size_t RaiseDescriptorLimit() {
  constexpr rlim_t kBesides = 64;
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t{1} << 20)
             ? std::size_t{1} << 20
             : static_cast<std::size_t>(std::max(limit.rlim_cur, 2 * kBesides) - kBesides);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  long names = 0;
  bool plain = false;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
    threads = std::atoi(argv[2]);
    first = 3;
  }
  if (threads > 0 && argc > first + 1 && std::strcmp(argv[first], "--names") == 0) {
    names = std::atol(argv[first + 1]);
    first += 2;
  }
  if (threads > 0 && argc > first && std::strcmp(argv[first], "--plain") == 0) {
    plain = true;
    ++first;
  }
  if (argc < first + 2 || (first > 1 && threads < 1) || names < 0) {
    std::fprintf(stderr, "usage: %s [--threads N [--names K] [--plain]] SIZES INPUT...\n", argv[0]);
    return 2;
  }
  Work work;
  std::ifstream list(argv[first]);
  for (long size; list >> size;)
    work.sizes.push_back(size);

  std::vector<std::string> inputs(argv + first + 1, argv + argc);
  if (!ReadInputs(inputs, threads, work.data) || work.data.empty()) return 1;
  std::size_t offset = 0;
  for (long size : work.sizes) {
    work.starts.push_back(offset);
    offset = (offset + static_cast<std::size_t>(size)) % work.data.size();
  }
  if (threads == 0) return WriteSequential(work) ? 0 : 1;
  std::size_t mostOpen = RaiseDescriptorLimit();
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 1;
  // The plain method: as many files in flight as may be open, linked through /proc.
  bool ok = WriteParallel(work, threads, static_cast<std::size_t>(names), directory,
                          plain ? mostOpen : kAheadEachWriter * static_cast<std::size_t>(threads),
                          plain ? Linking::kThroughProc : Linking::kAsTheTool);
  return close(directory) == 0 && ok ? 0 : 1;
}
