// SPDX-License-Identifier: MIT
// Benchmark of iiwgstrip at archive scale, side by side with the floor of
// the same work on the same machine. It prints figures and asserts nothing.
//
// Usage: iiwgbench --tool PATH --generator PATH --floor PATH --work DIR
//                  [--files N] [--runs N] [--big-mb N] [--threads N] [--baseline PATH]
//
// The archive is N station-year files made by the generator with a fixed
// seed, made in DIR, which is removed at the end. Each scenario alternates the tool and its
// floor run by run, each run in a fresh empty directory, and reports medians:
//   "0 all"   (one characteristic, every month: mostly reading) against a
//             line scan of the same files (wc -l);
//   "all all" (every characteristic and month) against write_floor, which
//             reads the same bytes and writes as many files of the same sizes,
//             on one thread and as the exact parallel floor (--threads N
//             writers, default the tool's default jobs, and one thread
//             naming in order, waking only the thread each event concerns),
//             and as the plain method of the same (write_floor --plain);
//   baseline  both scenarios at the default jobs and on one worker, against
//             --baseline PATH (another build of the tool, e.g. of the code
//             before a change) run the same way, if given;
//   one file  "0 all" on the big archive's files joined into one file (one
//             station's decades, whose outputs mostly replace each other),
//             default jobs against -j 1, against the exact floor of as many
//             files replacing each other (and that floor against -j 1, with
//             what freeing a file costs here on one thread and on many), and
//             against the baseline.
// Then the tool's peak resident memory on a 10 MB and on a big archive.
// Where a figure has a target, its line ends with the target and whether it
// was met.
// With --inspect PATH, the same for iiwg: list, check, csv (to /dev/null) and netcdf
// against "iiwgstrip -j 1 all 13" (one thread, as iiwg), which reads and
// checks every value and writes nothing, and the peak memory of each command.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string tool, generator, floor, inspect;
  fs::path work;
  int files = 100;
  int runs = 9;
  int bigMegabytes = 1000;
  int threads = 0;  // the tool's default jobs
  std::string baseline;
};

struct Measure {
  double seconds = 0;
  long maxRssKb = 0;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "iiwgbench: %s\n", message.c_str());
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the benchmark has one thread
  std::exit(2);
}

// Runs argv in `dir` with output discarded; the time and peak memory of the
// child alone.
Measure Run(const std::vector<std::string>& argv, const fs::path& dir) {
  std::fflush(stdout);  // or the child would print it again
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) {
      _exit(126);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait failed");
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("run of " + argv[0] + " failed");
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

fs::path FreshDir(const Options& o, const std::string& name) {
  fs::path dir = o.work / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> Archive(const Options& o, int files) {
  fs::path dir = o.work / ("archive-" + std::to_string(files));
  fs::path done = dir / ".complete";
  if (!fs::exists(done)) {
    fs::remove_all(dir);
    std::printf("making archive of %d files in %s ...\n", files, dir.c_str());
    std::fflush(stdout);
    Run({o.generator, "--archive", std::to_string(files), "--seed", "1", dir.string()}, o.work);
    std::ofstream(done.string()) << "ok\n";
  }
  std::vector<std::string> inputs;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".IIW") inputs.push_back(e.path().string());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::uintmax_t TotalSize(const std::vector<std::string>& files) {
  std::uintmax_t total = 0;
  for (const std::string& f : files)
    total += fs::file_size(f);
  return total;
}

// A run of the tool: the inputs are linked into the empty run directory, so
// that the outputs land there too.
Measure RunTool(const Options& o, const std::vector<std::string>& inputs, const char* chars,
                const char* months, std::vector<long>* sizes = nullptr,
                const std::vector<std::string>& head = {}) {
  fs::path dir = FreshDir(o, "run");
  std::vector<std::string> argv = head.empty() ? std::vector<std::string>{o.tool} : head;
  argv.insert(argv.end(), {chars, months});
  for (const std::string& input : inputs) {
    fs::path name = fs::path(input).filename();
    fs::create_symlink(input, dir / name);
    argv.push_back(name.string());
  }
  Measure m = Run(argv, dir);
  std::size_t outputs = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_symlink()) continue;
    ++outputs;
    if (sizes != nullptr) sizes->push_back(static_cast<long>(e.file_size()));
  }
  if (outputs == 0) Die("the tool wrote nothing");
  fs::remove_all(dir);
  return m;
}

Measure RunFloor(const Options& o, const std::vector<std::string>& argvTail,
                 const std::string& program) {
  fs::path dir = FreshDir(o, "run");
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), argvTail.begin(), argvTail.end());
  Measure m = Run(argv, dir);
  fs::remove_all(dir);
  return m;
}

// The jobs the tool runs by default: a thread for each core it may run on,
// at most 16.
int DefaultJobs() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::clamp(CPU_COUNT(&cores), 1, 16);
}

// "  target <= 1.30: met", or nothing where there is no target (0).
std::string Target(double value, double most) {
  if (most <= 0) return "";
  char text[48];
  std::snprintf(text, sizeof text, "  target <= %.2f: %s", most, value <= most ? "met" : "MISSED");
  return text;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of two programs' runs, the first's and the other's.
struct Medians {
  double first = 0, other = 0;
};

// Two programs on the same work, run by run in turn; a line of medians, with
// the target of their ratio if there is one.
Medians Compare(const Options& o, const std::string& scenario, double megabytes,
                std::size_t outputFiles, const std::string& name,
                const std::function<double()>& run, const std::string& otherName,
                const std::function<double()>& other, double target = 0) {
  std::vector<double> first, second;
  for (int i = 0; i < o.runs; ++i) {
    first.push_back(run());
    second.push_back(other());
  }
  double t = Median(first), f = Median(second);
  auto files = static_cast<double>(outputFiles);
  std::printf("%-12s %-16s %9.3f %9.1f %11.0f   %-24s %9.3f %9.1f %11.0f   %6.2f%s\n",
              scenario.c_str(), name.c_str(), t, megabytes / t, files / t, otherName.c_str(), f,
              megabytes / f, files / f, t / f, Target(t / f, target).c_str());
  return {t, f};
}

void Scenario(const Options& o, const std::vector<std::string>& inputs, const char* chars,
              const char* months, const std::string& floorName,
              const std::vector<std::string>& floorArgs, const std::string& floorProgram,
              std::size_t outputFiles, double target = 0) {
  Compare(
      o, std::string(chars) + " " + months, static_cast<double>(TotalSize(inputs)) / 1e6,
      outputFiles, "iiwgstrip", [&] { return RunTool(o, inputs, chars, months).seconds; },
      floorName, [&] { return RunFloor(o, floorArgs, floorProgram).seconds; }, target);
}

// The tool against the baseline build, run by run in turn, both on one
// worker, or both at the default jobs.
// Neither may be slower than the baseline (target 1).
void AgainstBaseline(const Options& o, const std::vector<std::string>& inputs, const char* chars,
                     const char* months, std::size_t outputFiles, bool oneWorker) {
  std::vector<std::string> tool = {o.tool};
  std::vector<std::string> baseline = {o.baseline};
  if (oneWorker) {
    tool.insert(tool.end(), {"-j", "1"});
    baseline.insert(baseline.end(), {"-j", "1"});
  }
  const std::string jobs = oneWorker ? " -j 1" : "";
  Compare(
      o, std::string(chars) + " " + months, static_cast<double>(TotalSize(inputs)) / 1e6,
      outputFiles, "iiwgstrip" + jobs,
      [&] { return RunTool(o, inputs, chars, months, nullptr, tool).seconds; }, "baseline" + jobs,
      [&] { return RunTool(o, inputs, chars, months, nullptr, baseline).seconds; }, 1.0);
}

// The files of `archive` joined into one, made once.
std::vector<std::string> OneFile(const Options& o, const std::vector<std::string>& archive) {
  fs::path file = o.work / ("one-" + std::to_string(archive.size())) / "ONE.IIW";
  if (!fs::exists(file)) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file.string() + ".part", std::ios::binary);
    for (const std::string& input : archive)
      out << std::ifstream(input, std::ios::binary).rdbuf();
    out.close();
    if (!out) Die("cannot write " + file.string());
    fs::rename(file.string() + ".part", file);
  }
  return {file.string()};
}

// One run of `program` with `head` and then every input, in a fresh empty
// directory, its output discarded.
Measure RunOn(const Options& o, const std::string& program, const std::vector<std::string>& head,
              const std::vector<std::string>& inputs) {
  fs::path dir = FreshDir(o, "run");
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), head.begin(), head.end());
  argv.insert(argv.end(), inputs.begin(), inputs.end());
  Measure m = Run(argv, dir);
  fs::remove_all(dir);
  return m;
}

// What freeing a file of `size` bytes with its blocks on the device costs
// in the work directory, in microseconds a file, with the files removed on
// `threads` threads at once: where the file system discards what it frees
// and waits for the device, freeing bounds a split whose outputs replace
// each other. Medians of a few rounds of `files` files, their blocks
// allocated (unwritten) by fallocate.
double FreeingCost(const Options& o, int threads, std::size_t files = 2000, off_t size = 9000) {
  std::vector<double> costs;
  for (int round = 0; round < std::min(o.runs, 3); ++round) {
    fs::path dir = FreshDir(o, "run");
    std::vector<std::string> names;
    names.reserve(files);
    for (std::size_t f = 0; f < files; ++f) {
      names.push_back((dir / ("F" + std::to_string(f))).string());
      int fd = open(names.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || fallocate(fd, 0, 0, size) != 0) Die("cannot make " + names.back());
      close(fd);
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> removers;
    removers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
      removers.emplace_back([&, t] {
        for (std::size_t f = static_cast<std::size_t>(t); f < files;
             f += static_cast<std::size_t>(threads))
          unlink(names[f].c_str());
      });
    }
    for (std::thread& remover : removers)
      remover.join();
    auto end = std::chrono::steady_clock::now();
    costs.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                    static_cast<double>(files));
    fs::remove_all(dir);
  }
  return Median(costs);
}

void InspectScenarios(const Options& o, const std::vector<std::string>& inputs) {
  const std::vector<std::string> baseline = {"-j", "1", "all", "13"};
  // netcdf writes its files into the run's fresh directory.
  const std::vector<std::vector<std::string>> commands = {
      {"list"}, {"check"}, {"csv"}, {"plot", "--coverage"}, {"netcdf", "-o", "."}};
  double mb = static_cast<double>(TotalSize(inputs)) / 1e6;
  std::printf("\n%-18s %9s %9s   %-18s %9s   %6s\n", "iiwg", "s", "MB/s", "baseline", "s", "ratio");
  double listSeconds = 0, coverageSeconds = 0;
  for (const auto& command : commands) {
    std::vector<double> times, base;
    for (int i = 0; i < o.runs; ++i) {
      base.push_back(RunOn(o, o.tool, baseline, inputs).seconds);
      times.push_back(RunOn(o, o.inspect, command, inputs).seconds);
    }
    double t = Median(times), b = Median(base);
    std::string name = "iiwg " + command[0] + (command.size() > 1 ? " " + command[1] : "");
    std::printf("%-18s %9.3f %9.1f   %-18s %9.3f   %6.2f\n", name.c_str(), t, mb / t,
                "iiwgstrip -j 1 all 13", b, t / b);
    if (command[0] == "list") listSeconds = t;
    if (command[0] == "plot") coverageSeconds = t;
  }
  // The inventory reads what list reads and draws one small picture.
  std::printf("iiwg plot --coverage against iiwg list: %.2f\n", coverageSeconds / listSeconds);
  std::printf("\npeak resident memory of iiwg:\n");
  for (int megabytes : {10, o.bigMegabytes}) {
    int files = std::max(1, static_cast<int>(std::lround(megabytes / 1.34)));
    std::vector<std::string> archive = Archive(o, files);
    std::printf("  %5.0f MB archive (%4d files):", static_cast<double>(TotalSize(archive)) / 1e6,
                files);
    for (const auto& command : commands) {
      Measure m = RunOn(o, o.inspect, command, archive);
      std::printf("  %s %5.1f MB",
                  (command[0] + (command.size() > 1 ? " " + command[1] : "")).c_str(),
                  static_cast<double>(m.maxRssKb) / 1024.0);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value for " + a);
      return argv[++i];
    };
    if (a == "--tool")
      o.tool = value();
    else if (a == "--generator")
      o.generator = value();
    else if (a == "--floor")
      o.floor = value();
    else if (a == "--inspect")
      o.inspect = value();
    else if (a == "--work")
      o.work = value();
    else if (a == "--files")
      o.files = std::atoi(value().c_str());
    else if (a == "--runs")
      o.runs = std::atoi(value().c_str());
    else if (a == "--big-mb")
      o.bigMegabytes = std::atoi(value().c_str());
    else if (a == "--threads")
      o.threads = std::atoi(value().c_str());
    else if (a == "--baseline")
      o.baseline = value();
    else
      Die("unknown option " + a);
  }
  if (o.tool.empty() || o.generator.empty() || o.floor.empty() || o.work.empty()) {
    Die("usage: iiwgbench --tool PATH --generator PATH --floor PATH --work DIR "
        "[--files N] [--runs N] [--big-mb N] [--threads N] [--baseline PATH] [--inspect PATH]");
  }
  o.tool = fs::absolute(o.tool).string();
  o.generator = fs::absolute(o.generator).string();
  o.floor = fs::absolute(o.floor).string();
  if (!o.inspect.empty()) o.inspect = fs::absolute(o.inspect).string();
  if (!o.baseline.empty()) o.baseline = fs::absolute(o.baseline).string();
  fs::create_directories(o.work);
  o.work = fs::absolute(o.work);
  if (o.threads <= 0) o.threads = DefaultJobs();
  // 2 MB for each of the tool's threads at the default jobs.
  const double memoryLimit = 8 + 2.0 * o.threads;
  auto memoryLine = [&](double megabytes) {
    std::printf("%6.1f MB%s\n", megabytes, Target(megabytes, memoryLimit).c_str());
  };

  std::vector<std::string> inputs = Archive(o, o.files);
  double mb = static_cast<double>(TotalSize(inputs)) / 1e6;
  std::printf("archive: %zu files, %.1f MB; %d runs each, medians; %ld cores; %d writers\n",
              inputs.size(), mb, o.runs, sysconf(_SC_NPROCESSORS_ONLN), o.threads);

  std::vector<long> zeroSizes, allSizes;
  RunTool(o, inputs, "0", "all", &zeroSizes);
  RunTool(o, inputs, "all", "all", &allSizes);
  fs::path sizesFile = o.work / "sizes-all.txt";
  {
    std::ofstream sizes(sizesFile.string());
    for (long s : allSizes)
      sizes << s << '\n';
  }

  std::printf("\n%-12s %-16s %9s %9s %11s   %-24s %9s %9s %11s   %6s\n", "scenario", "run", "s",
              "MB/s", "files/s", "against", "s", "MB/s", "files/s", "ratio");
  std::vector<std::string> wcArgs = {"-l"};
  wcArgs.insert(wcArgs.end(), inputs.begin(), inputs.end());
  Scenario(o, inputs, "0", "all", "wc -l", wcArgs, "/usr/bin/wc", zeroSizes.size(), 2.0);
  std::vector<std::string> floorArgs = {sizesFile.string()};
  floorArgs.insert(floorArgs.end(), inputs.begin(), inputs.end());
  Scenario(o, inputs, "all", "all", "write_floor", floorArgs, o.floor, allSizes.size());
  std::vector<std::string> parallelArgs = {"--threads", std::to_string(o.threads)};
  parallelArgs.insert(parallelArgs.end(), floorArgs.begin(), floorArgs.end());
  Scenario(o, inputs, "all", "all", "write_floor -t" + std::to_string(o.threads), parallelArgs,
           o.floor, allSizes.size(), 1.3);
  std::vector<std::string> plainArgs = {"--threads", std::to_string(o.threads), "--plain"};
  plainArgs.insert(plainArgs.end(), floorArgs.begin(), floorArgs.end());
  Scenario(o, inputs, "all", "all", "write_floor -t" + std::to_string(o.threads) + " --plain",
           plainArgs, o.floor, allSizes.size());
  if (!o.baseline.empty()) {
    for (bool oneWorker : {false, true}) {
      AgainstBaseline(o, inputs, "0", "all", zeroSizes.size(), oneWorker);
      AgainstBaseline(o, inputs, "all", "all", allSizes.size(), oneWorker);
    }
  }

  std::printf("\npeak resident memory of iiwgstrip all all (at most 8 MB and 2 MB a thread):\n");
  for (int megabytes : {10, o.bigMegabytes}) {
    int files = std::max(1, static_cast<int>(std::lround(megabytes / 1.34)));
    std::vector<std::string> archive = Archive(o, files);
    Measure m = RunTool(o, archive, "all", "all");
    std::printf("  %5.0f MB archive (%4d files): ", static_cast<double>(TotalSize(archive)) / 1e6,
                files);
    memoryLine(static_cast<double>(m.maxRssKb) / 1024.0);
  }

  {
    // Each generated station-year file holds 12 monthly blocks.
    const auto archiveFiles =
        static_cast<std::size_t>(std::max(1, static_cast<int>(std::lround(o.bigMegabytes / 1.34))));
    std::vector<std::string> one = OneFile(o, Archive(o, static_cast<int>(archiveFiles)));
    std::vector<long> oneSizes;
    RunTool(o, one, "0", "all", &oneSizes);
    const std::vector<std::string> oneWorker = {o.tool, "-j", "1"};
    double mb = static_cast<double>(TotalSize(one)) / 1e6;
    std::printf("\none file of %.0f MB:\n", mb);
    Medians againstOne = Compare(
        o, "0 all", mb, oneSizes.size(), "iiwgstrip",
        [&] { return RunTool(o, one, "0", "all").seconds; }, "iiwgstrip -j 1",
        [&] { return RunTool(o, one, "0", "all", nullptr, oneWorker).seconds; }, 1.0 / 3);
    // Every block gives one file, and the files replace each other under
    // the names left: the parallel floor of as many files, as many names.
    {
      std::size_t blocks = 12 * archiveFiles;
      fs::path sizesFile = o.work / "sizes-one.txt";
      std::ofstream sizes(sizesFile.string());
      for (std::size_t b = 0; b < blocks; ++b)
        sizes << oneSizes[b % oneSizes.size()] << '\n';
      sizes.close();
      std::vector<std::string> floorArgs = {"--threads", std::to_string(o.threads), "--names",
                                            std::to_string(oneSizes.size()), sizesFile.string()};
      floorArgs.insert(floorArgs.end(), one.begin(), one.end());
      Medians againstFloor = Compare(
          o, "0 all", mb, blocks, "iiwgstrip", [&] { return RunTool(o, one, "0", "all").seconds; },
          "write_floor -t" + std::to_string(o.threads) + " -n" + std::to_string(oneSizes.size()),
          [&] { return RunFloor(o, floorArgs, o.floor).seconds; });
      // Whether the target can be met here at all: no exact split takes
      // less than the floor.
      std::printf(
          "  the floor against iiwgstrip -j 1: %.2f; freeing a file of 9000 bytes here: "
          "%.0f us on one thread, %.0f us a file on %d\n",
          againstFloor.other / againstOne.other, FreeingCost(o, 1), FreeingCost(o, o.threads),
          o.threads);
    }
    if (!o.baseline.empty()) {
      for (bool oneWorker : {false, true})
        AgainstBaseline(o, one, "0", "all", oneSizes.size(), oneWorker);
    }
    Measure m = RunTool(o, one, "all", "all");
    std::printf("  peak resident memory of iiwgstrip all all: ");
    memoryLine(static_cast<double>(m.maxRssKb) / 1024.0);
  }
  if (!o.inspect.empty()) InspectScenarios(o, inputs);
  fs::remove_all(o.work);
  return 0;
}
