// SPDX-License-Identifier: MIT
// Every -j gives the result of one worker: the same standard output and
// standard error bytes, the same status and the same files with the same
// bytes, on valid inputs and on inputs that fail half-way, small ones and
// large ones split in pieces, with and without --keep-going and the other
// options. Each run is made in a sandbox of its own from the same inputs,
// and compared with the one-worker run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fuse_mount.h"
#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;

std::string Sample(const std::string& name) {
  return ReadSourceFile("examples/" + name);
}

std::string Fixture(const std::string& name) {
  return ReadSourceFile("tests/fixtures/" + name);
}

// The text with line `number` (from 1) given to `change`.
std::string WithLine(const std::string& text, int number,
                     const std::function<void(std::string&)>& change) {
  std::string::size_type start = 0;
  for (int n = 1; n < number; ++n)
    start = text.find('\n', start) + 1;
  std::string::size_type end = text.find('\r', start);
  std::string line = text.substr(start, end - start);
  change(line);
  return text.substr(0, start) + line + text.substr(end);
}

// The first `lines` lines of the text.
std::string Head(const std::string& text, int lines) {
  std::string::size_type end = 0;
  for (int n = 0; n < lines; ++n)
    end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The text with `field` in the columns of four from `column` of the block
// header at line `number`: year, month, days and characteristics after the
// year.
std::string WithHeaderField(const std::string& text, int number, std::size_t column,
                            const char* field) {
  return WithLine(text, number, [&](std::string& line) { line.replace(column, 4, field); });
}

// Juliusruh's third block starts at line 511, its header at 512.
constexpr int kJuliusruhThirdHeader = 512;

std::string JuliusruhWithThirdHeader(std::size_t column, const char* field) {
  return WithHeaderField(Sample("JULIUSRUH.IIW"), kJuliusruhThirdHeader, column, field);
}

struct Input {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  Args operands;                                           // after the options
  std::optional<std::string> standardInput = std::nullopt;
};

std::vector<Input> Inputs() {
  const std::string juliusruh = Sample("JULIUSRUH.IIW");
  const std::string hobart = Sample("HOBART.IIW");
  const std::string catalogue = Sample("iondcat.srt");
  const std::string twelve = Fixture("twelve_months.iiw");
  return {
      {"samples",
       {{"JULIUSRUH.IIW", juliusruh}, {"HOBART.IIW", hobart}, {"iondcat.srt", catalogue}},
       {"all", "all", "JULIUSRUH.IIW", "HOBART.IIW"}},
      {"samples with lines ending in LF alone",
       {{"JULIUSRUH.IIW", WithoutCarriageReturns(juliusruh)},
        {"HOBART.IIW", WithoutCarriageReturns(hobart)},
        {"iondcat.srt", catalogue}},
       {"0,3", "all", "JULIUSRUH.IIW", "HOBART.IIW"}},
      {"a catalogue needed and missing",
       {{"JULIUSRUH.IIW", juliusruh}, {"HOBART.IIW", hobart}},
       {"0", "all", "HOBART.IIW", "JULIUSRUH.IIW"}},
      {"a missing input between good ones",
       {{"JULIUSRUH.IIW", juliusruh}, {"HOBART.IIW", hobart}, {"iondcat.srt", catalogue}},
       {"0", "all", "HOBART.IIW", "MISSING.IIW", "JULIUSRUH.IIW"}},
      {"repeated base names",
       {{"a/STN.IIW", twelve},
        {"b/STN.IIW", Fixture("three_chars.iiw")},
        {"c/STN.IIW", twelve},
        {"d/STN.IIW", Fixture("twenty_days.iiw")},
        {"out/.keep", ""}},
       {"all", "all", "a/STN.IIW", "b/STN.IIW", "c/STN.IIW", "d/STN.IIW"}},
      {"a block repeated under one output name",
       {{"SAME.IIW", Fixture("same_month.iiw")}, {"TWELVE.IIW", twelve}},
       {"all", "all", "SAME.IIW", "TWELVE.IIW"}},
      {"a month out of range half-way",
       {{"BAD.IIW", JuliusruhWithThirdHeader(4, "  -3")},
        {"HOBART.IIW", hobart},
        {"iondcat.srt", catalogue}},
       {"all", "all", "BAD.IIW", "HOBART.IIW"}},
      {"a number of days out of range half-way",
       {{"HOBART.IIW", hobart},
        {"BAD.IIW", JuliusruhWithThirdHeader(8, "  99")},
        {"TWELVE.IIW", twelve},
        {"iondcat.srt", catalogue}},
       {"all", "all", "HOBART.IIW", "BAD.IIW", "TWELVE.IIW"}},
      {"a number of characteristics out of range half-way",
       {{"BAD.IIW", JuliusruhWithThirdHeader(12, "9999")},
        {"TWELVE.IIW", twelve},
        {"iondcat.srt", catalogue}},
       {"0", "all", "BAD.IIW", "TWELVE.IIW"}},
      {"an input cut off half-way",
       {{"CUT.IIW", Head(juliusruh, 1500)}, {"TWELVE.IIW", twelve}, {"iondcat.srt", catalogue}},
       {"all", "all", "CUT.IIW", "TWELVE.IIW"}},
      {"the standard input between compressed and plain inputs",
       {{"JULIUSRUH.IIW.gz", Gzip(juliusruh)}, {"HOBART.IIW", hobart}, {"iondcat.srt", catalogue}},
       {"all", "all", "JULIUSRUH.IIW.gz", "-", "HOBART.IIW"},
       twelve},
      {"a compressed input cut off half-way, then the standard input",
       {{"CUT.IIW.gz", Gzip(Head(juliusruh, 1500))}, {"iondcat.srt", catalogue}},
       {"all", "all", "CUT.IIW.gz", "-"},
       Gzip(hobart)},
      {"a block that check warns about, with --strict",
       {{"BAD.IIW", JuliusruhWithThirdHeader(16, " 745")},
        {"HOBART.IIW", hobart},
        {"iondcat.srt", catalogue}},
       {"--strict", "0", "all", "BAD.IIW", "HOBART.IIW"}},
      {"a characteristic name repeated",
       {{"TWELVE.IIW", twelve},
        {"REPEATED.IIW", Fixture("repeated_name.iiw")},
        {"HOBART.IIW", hobart},
        {"iondcat.srt", catalogue}},
       {"all", "all", "TWELVE.IIW", "REPEATED.IIW", "HOBART.IIW"}},
      {"a directory under an output's name",
       {{"JULIUSRUH.IIW", juliusruh},
        {"HOBART.IIW", hobart},
        {"iondcat.srt", catalogue},
        {"HOBART02.00/kept", "old\n"},
        {"out/HOBART02.00/kept", "old\n"}},
       {"0", "all", "JULIUSRUH.IIW", "HOBART.IIW"}},
  };
}

// An archive filed by station and year, beside each input.
const Args kByStationAndYear = {"--names", "{station}/{year}/{station}{year}{month}.{code}"};

const std::vector<Args> kOptionSets = {
    {},
    {"-k"},
    {"-v"},
    {"-n", "-v", "-k"},
    {"-q", "-o", "out", "--with-year"},
    {"-o", "out"},
    kByStationAndYear,
    {"-v", "--names", "{station}/{base}/{name}.{code}"},
};

struct Outcome {
  ToolResult result;
  std::vector<std::pair<std::string, std::string>> tree;  // every file left, and its bytes
};

Outcome RunWithJobs(const Input& input, const Args& options, const std::string& jobs,
                    const ToolOptions& limits = {}) {
  ToolSandbox sandbox;
  for (const auto& [path, bytes] : input.files)
    sandbox.WriteFile(path, bytes);
  Args args = {"-j", jobs};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), input.operands.begin(), input.operands.end());
  ToolOptions tool = limits;
  tool.standardInput = input.standardInput;
  Outcome outcome{sandbox.Run(args, tool), {}};
  // Messages name the sandbox, which is another for each run.
  for (std::string* text : {&outcome.result.out, &outcome.result.err}) {
    for (std::size_t at; (at = text->find(sandbox.Dir())) != std::string::npos;)
      text->replace(at, sandbox.Dir().size(), "SANDBOX");
  }
  for (const std::string& file : sandbox.Files())
    outcome.tree.emplace_back(file, sandbox.ReadFile(file));
  return outcome;
}

// The paths of the files that differ between two trees, each with its sizes
// (-1: missing): inputs of megabytes are not printed whole.
std::string TreeDifference(const Outcome& one, const Outcome& many) {
  std::map<std::string, std::pair<const std::string*, const std::string*>> files;
  for (const auto& [path, bytes] : one.tree)
    files[path].first = &bytes;
  for (const auto& [path, bytes] : many.tree)
    files[path].second = &bytes;
  std::string difference;
  for (const auto& [path, bytes] : files) {
    if (bytes.first != nullptr && bytes.second != nullptr && *bytes.first == *bytes.second)
      continue;
    auto size = [](const std::string* file) {
      return file != nullptr ? static_cast<long>(file->size()) : -1L;
    };
    difference += path + " (" + std::to_string(size(bytes.first)) + " bytes with one worker, " +
                  std::to_string(size(bytes.second)) + " with more)\n";
  }
  return difference;
}

void ExpectTheOneWorkerResult(const Outcome& many, const Outcome& one) {
  EXPECT_EQ(many.result.status, one.result.status);
  EXPECT_EQ(many.result.out, one.result.out);
  EXPECT_EQ(many.result.err, one.result.err);
  EXPECT_TRUE(many.tree == one.tree) << TreeDifference(one, many);
}

// Runs `input` with one worker, then with 8 and with 3, and expects the
// same result of each; gives the one-worker run's.
Outcome ExpectEveryNumberOfJobsToGiveTheOneWorkerResult(const Input& input, const Args& options) {
  std::string what = input.name + ", options:";
  for (const std::string& option : options)
    what += " " + option;
  SCOPED_TRACE(what);
  Outcome one = RunWithJobs(input, options, "1");
  for (const char* jobs : {"8", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    ExpectTheOneWorkerResult(RunWithJobs(input, options, jobs), one);
  }
  return one;
}

TEST(JobsTest, EveryNumberOfJobsGivesTheOneWorkerResult) {
  for (const Input& input : Inputs()) {
    for (const Args& options : kOptionSets)
      ExpectEveryNumberOfJobsToGiveTheOneWorkerResult(input, options);
  }
}

// From this size on a regular input is split in pieces, tasks of whole
// blocks of about half of it that the workers share.
constexpr std::size_t kLargeInput = 4 << 20;

// Where the first piece of a large input ends, or after: the first cut.
constexpr std::size_t kPieceCut = 2 << 20;

// Twelve copies of Juliusruh (378 KB) make 4.5 MB, in three pieces: copies
// 0 to 5 and a half, from there to 11 and a little, and the rest. Copy 1
// lies in the first, copy 8 in the second, the last block of copy 11 in the
// third.
constexpr int kCopies = 12;
constexpr int kFirstPieceCopy = 1;
constexpr int kMiddlePieceCopy = 8;
constexpr int kLastPieceCopy = 11;
// Juliusruh's last block starts at line 2873; its header and its first foF2
// value line follow 1 and 44 lines further on.
constexpr int kJuliusruhLastBlock = 2873;
constexpr int kFirstValueLine = 44;

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string Juliusruh() {
  return Sample("JULIUSRUH.IIW");
}

std::string LargeJuliusruh() {
  return Repeated(Juliusruh(), kCopies);
}

// The number of line `line` of Juliusruh in its copy `copy` (from 0).
int LineOfCopy(int copy, int line) {
  static const int lines = [] {
    std::string text = Juliusruh();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }();
  return copy * lines + line;
}

// The report of an exception met in `input` at line `line`.
std::string InputReport(const std::string& exception, int line,
                        const std::string& input = "BIG.IIW") {
  return "EXCEPTION: " + exception + "\n  while reading " + input + ", line " +
         std::to_string(line) + "\n";
}

std::string StationWarning(const std::string& detail) {
  return "Station not found in database; some information may be missing in output file.\n  " +
         detail + "\n";
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
    ++count;
  return count;
}

struct LargeCase {
  Input input;
  std::vector<Args> optionSets;
  // Texts the one-worker run writes on its standard error stream, each so
  // many times: they show that the case is what it says.
  std::vector<std::pair<std::string, int>> reports;
};

struct LargeCaseMaker {
  const char* name;
  LargeCase (*make)(const char* name);
};

// Small inputs that follow a large one, and the catalogue.
std::vector<std::pair<std::string, std::string>> WithSmallInputs(std::string large) {
  return {{"BIG.IIW", std::move(large)},
          {"TWELVE.IIW", Fixture("twelve_months.iiw")},
          {"HOBART.IIW", Sample("HOBART.IIW")},
          {"iondcat.srt", Sample("iondcat.srt")}};
}

// A large input with a fault in one of its pieces, then a small input that
// only a run that keeps going splits.
LargeCase FaultThenSmallInput(const char* name, std::string large, const char* characteristics,
                              const std::string& report) {
  return {
      {name, WithSmallInputs(std::move(large)), {characteristics, "all", "BIG.IIW", "TWELVE.IIW"}},
      {{}, {"-k", "-v"}},
      {{report, 1}}};
}

const LargeCaseMaker kLargeCases[] = {
    {"StationWarningOncePerInput",
     [](const char* name) -> LargeCase {
       // Juliusruh's coordinates are unknown, and there is no catalogue.
       return {{name,
                {{"BIG.IIW", LargeJuliusruh()}, {"HOBART.IIW", Sample("HOBART.IIW")}},
                {"0", "all", "BIG.IIW", "HOBART.IIW", "BIG.IIW"}},
               {{}, {"-v"}},
               {{StationWarning("station JULIUSRUH: cannot open iondcat.srt: "
                                "No such file or directory"),
                 2}}};
     }},
    {"StationWarningFromALaterPieceOnly",
     [](const char* name) -> LargeCase {
       std::string nowhere = Replaced(Juliusruh(), "JULIUSRUH ", "NOWHERE   ");
       return {{name,
                {{"BIG.IIW", Repeated(Juliusruh(), 7) + Repeated(nowhere, kCopies - 7)},
                 {"iondcat.srt", Sample("iondcat.srt")}},
                {"0", "all", "BIG.IIW"}},
               {{}},
               {{StationWarning("station NOWHERE not listed in iondcat.srt"), 1}}};
     }},
    {"MonthOutOfRangeInTheMiddlePiece",
     [](const char* name) {
       int line = LineOfCopy(kMiddlePieceCopy, kJuliusruhThirdHeader);
       return FaultThenSmallInput(name, WithHeaderField(LargeJuliusruh(), line, 4, "  -3"), "0,3",
                                  InputReport("month out of range in ReadHeader.", line));
     }},
    {"DayCountOutOfRangeInTheFirstPiece",
     [](const char* name) {
       int line = LineOfCopy(kFirstPieceCopy, kJuliusruhThirdHeader);
       return FaultThenSmallInput(name, WithHeaderField(LargeJuliusruh(), line, 8, "  99"), "0,3",
                                  InputReport("number of days out of range in ReadHeader.", line));
     }},
    {"CharacteristicCountOutOfRangeInTheLastPiece",
     [](const char* name) {
       int line = LineOfCopy(kLastPieceCopy, kJuliusruhLastBlock + 1);
       return FaultThenSmallInput(
           name, WithHeaderField(LargeJuliusruh(), line, 12, "9999"), "0,3",
           InputReport("number of characteristics out of range in ReadHeader.", line));
     }},
    {"CharacteristicNameRepeatedInTheMiddlePiece",
     [](const char* name) {
       // The reader stops at the second foF2, after line 18 of the fixture.
       return FaultThenSmallInput(name,
                                  Repeated(Juliusruh(), kMiddlePieceCopy) +
                                      Fixture("repeated_name.iiw") +
                                      Repeated(Juliusruh(), kCopies - kMiddlePieceCopy),
                                  "0",
                                  InputReport("characteristic name repeated in ReadValues.",
                                              LineOfCopy(kMiddlePieceCopy, 18)));
     }},
    {"StrictChecksFailABlockInTheMiddlePiece",
     [](const char* name) -> LargeCase {
       // The key total of Juliusruh's last block, December's, is 744.
       int counts = LineOfCopy(kMiddlePieceCopy, kJuliusruhLastBlock + 1);
       int last = LineOfCopy(kMiddlePieceCopy + 1, 0);
       return {{name,
                WithSmallInputs(WithHeaderField(LargeJuliusruh(), counts, 16, " 745")),
                {"--strict", "0", "all", "BIG.IIW", "TWELVE.IIW"}},
               {{}, {"-k", "-v"}},
               {{"BIG.IIW:" + std::to_string(counts) +
                     ": warning: key total 745 differs from the sum of the day counts, 744\n",
                 1},
                {InputReport("block fails the checks in ReadBlock.", last), 1}}};
     }},
    {"ValueLineCutShortInTheMiddlePiece",
     [](const char* name) {
       // Only a reader that keeps the values looks inside their lines.
       int line = LineOfCopy(kMiddlePieceCopy, kJuliusruhLastBlock + kFirstValueLine);
       return FaultThenSmallInput(
           name, WithLine(LargeJuliusruh(), line, [](std::string& text) { text.resize(10); }), "0",
           InputReport("start index out of range in String::SubString().", line));
     }},
    {"LineTooLongInTheMiddlePiece",
     [](const char* name) {
       int line = LineOfCopy(kMiddlePieceCopy, 1);
       return FaultThenSmallInput(
           name,
           WithLine(LargeJuliusruh(), line, [](std::string& text) { text.append(70000, 'x'); }),
           "0,3", InputReport("line length out of range in String operator>>().", line));
     }},
    {"BlockCutOffAtTheEnd",
     [](const char* name) {
       // Line 1500 lies in the values of foE.
       return FaultThenSmallInput(
           name, LargeJuliusruh() + Head(Juliusruh(), 1500), "0,3",
           InputReport("input ends inside a block in ReadBlock.", LineOfCopy(kCopies, 1500)));
     }},
    {"CtrlZInsideABlockInTheMiddlePiece",
     [](const char* name) {
       // Line 100 lies in the values of M3000F2, which are not kept.
       return FaultThenSmallInput(name,
                                  Repeated(Juliusruh(), kMiddlePieceCopy) + Head(Juliusruh(), 100) +
                                      '\x1a' + Repeated(Juliusruh(), kCopies - kMiddlePieceCopy),
                                  "0",
                                  InputReport("input ends inside a block in ReadBlock.",
                                              LineOfCopy(kMiddlePieceCopy, 100)));
     }},
    {"CtrlZBetweenBlocksInTheMiddlePiece",
     [](const char* name) -> LargeCase {
       return {{name,
                {{"BIG.IIW", Repeated(Juliusruh(), kMiddlePieceCopy) + '\x1a' +
                                 Repeated(Juliusruh(), kCopies - kMiddlePieceCopy)},
                 {"iondcat.srt", Sample("iondcat.srt")}},
                {"0", "all", "BIG.IIW"}},
               {{"-v"}},
               {{"96 files written from 96 blocks of 1 input files.\n", 1}}};
     }},
    {"LinesEndingInLfAloneWithAFaultInTheMiddlePiece",
     [](const char* name) {
       int line = LineOfCopy(kMiddlePieceCopy, kJuliusruhThirdHeader);
       return FaultThenSmallInput(
           name, WithoutCarriageReturns(WithHeaderField(LargeJuliusruh(), line, 4, "  -3")), "0,3",
           InputReport("month out of range in ReadHeader.", line));
     }},
    {"ABlockStartFakedAmongValuesNotKeptAfterACut",
     [](const char* name) -> LargeCase {
       // The two lines before the first block that starts after the first
       // cut close the values of its last characteristic, which are not
       // kept: there they read as a station line and a counts line, where
       // a piece is tried first and dropped.
       std::string large = LargeJuliusruh();
       std::size_t header = large.find("\r\nJULIUSRUH", kPieceCut) + 2;
       int line = static_cast<int>(std::count(
                      large.begin(), large.begin() + static_cast<std::ptrdiff_t>(header), '\n')) +
                  1;
       large = WithLine(large, line - 1, [](std::string& text) {
         text = "2023   1  31  24 744" + Repeated("  24", 25);
       });
       large = WithLine(large, line - 2, [](std::string& text) { text = "FAKED STATION"; });
       EXPECT_GT(large.rfind("FAKED STATION", header), kPieceCut)
           << "the faked lines lie after the cut";
       return {{name,
                {{"BIG.IIW", large}, {"iondcat.srt", Sample("iondcat.srt")}},
                {"0", "all", "BIG.IIW"}},
               {{"-v"}},
               {{"144 files written from 144 blocks of 1 input files.\n", 1}}};
     }},
    {"ABlockLongerThanTwoPieces",
     [](const char* name) -> LargeCase {
       // The value lines of Juliusruh's last block after those of foF2, not
       // kept, go on far beyond their values: that block, in the second
       // copy, spans two cuts.
       std::string large = LargeJuliusruh();
       for (int line = kJuliusruhLastBlock + kFirstValueLine + 40; line < kJuliusruhLastBlock + 250;
            ++line) {
         large = WithLine(large, LineOfCopy(kFirstPieceCopy, line),
                          [](std::string& text) { text.append(24000, 'x'); });
       }
       return {{name,
                {{"BIG.IIW", large}, {"iondcat.srt", Sample("iondcat.srt")}},
                {"0,3", "all", "BIG.IIW"}},
               {{"-v"}},
               {{"288 files written from 144 blocks of 1 input files.\n", 1}}};
     }},
    {"BlankLinesBetweenBlocks",
     [](const char* name) -> LargeCase {
       std::string spaced =
           Replaced(Juliusruh(), "\r\nJULIUSRUH", "\r\n\r\n\nJULIUSRUH") + "\r\n\n";
       return {{name,
                {{"BIG.IIW", Repeated(spaced, kCopies)}, {"iondcat.srt", Sample("iondcat.srt")}},
                {"0,3", "all", "BIG.IIW"}},
               {{"-v"}},
               {{"288 files written from 144 blocks of 1 input files.\n", 1}}};
     }},
    {"OutputNamesRepeatedWithTheSummary",
     [](const char* name) -> LargeCase {
       return {
           {name, WithSmallInputs(LargeJuliusruh()), {"0,7,42", "1-13", "TWELVE.IIW", "BIG.IIW"}},
           {{"-v"}, {"-n", "-v"}},
           {{"Output file BIG01.00 replaces the one written earlier in this run.\n", kCopies - 1},
            {"Selected but not found: characteristics 7; months 13.\n", 1}}};
     }},
    {"CharacteristicsByName",
     [](const char* name) -> LargeCase {
       // Every worker and piece reads the names as the first thread does.
       return {
           {name,
            WithSmallInputs(LargeJuliusruh()),
            {"FOF2,h'F,qc", "1-13", "TWELVE.IIW", "BIG.IIW"}},
           {{"-v"}},
           {{"Output file BIG01.16 replaces the one written earlier in this run.\n", kCopies - 1},
            {"Selected but not found: characteristics 9; months 13.\n", 1}}};
     }},
    {"TwoLargeInputsInARow",
     [](const char* name) -> LargeCase {
       return {{name,
                {{"A.IIW", LargeJuliusruh()},
                 {"B.IIW", WithoutCarriageReturns(LargeJuliusruh())},
                 {"iondcat.srt", Sample("iondcat.srt")},
                 {"out/.keep", ""}},
                {"0,3", "all", "A.IIW", "B.IIW"}},
               {{"-o", "out", "--with-year"}},
               {{"Output file out/A202301.00 replaces the one written earlier in this run.\n",
                 kCopies - 1},
                {"Output file out/B202312.03 replaces the one written earlier in this run.\n",
                 kCopies - 1}}};
     }},
    {"ACompressedLargeInputIsOneTask",
     [](const char* name) -> LargeCase {
       // Stored as it is: as large compressed as not.
       std::vector<std::pair<std::string, std::string>> files =
           WithSmallInputs(Gzip(LargeJuliusruh(), Z_NO_COMPRESSION));
       files[0].first = "BIG.IIW.gz";
       return {
           {name, files, {"0,3", "all", "TWELVE.IIW", "BIG.IIW.gz", "HOBART.IIW"}},
           {{}, {"-v", "-k"}},
           {{"Output file BIG01.00 replaces the one written earlier in this run.\n", kCopies - 1}}};
     }},
    {"ALargeInputBetweenSmallOnes",
     [](const char* name) -> LargeCase {
       std::vector<std::pair<std::string, std::string>> files = WithSmallInputs(LargeJuliusruh());
       files.emplace_back("out/.keep", "");
       return {{name, files, {"0,3", "all", "TWELVE.IIW", "BIG.IIW", "HOBART.IIW"}},
               {{"-o", "out", "--with-year"},
                {"-q", "-o", "out"},
                {"-q", "-o", "out", "--names", "{station}/{year}/{base}{month}.{code}"}},
               {}};
     }},
};

// Test names stay the same from one build to the next.
void PrintTo(const LargeCaseMaker& maker, std::ostream* os) {
  *os << maker.name;
}

class LargeInputJobsTest : public testing::TestWithParam<LargeCaseMaker> {};

TEST_P(LargeInputJobsTest, EveryNumberOfJobsGivesTheOneWorkerResult) {
  const LargeCase large = GetParam().make(GetParam().name);
  bool inPieces = false;
  for (const auto& [path, bytes] : large.input.files)
    inPieces = inPieces || bytes.size() >= kLargeInput;
  ASSERT_TRUE(inPieces) << "no input is large enough to be split in pieces";
  for (const Args& options : large.optionSets) {
    Outcome one = ExpectEveryNumberOfJobsToGiveTheOneWorkerResult(large.input, options);
    for (const auto& [report, times] : large.reports)
      EXPECT_EQ(Occurrences(one.result.err, report), times) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Large, LargeInputJobsTest, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCaseMaker>& info) {
                           return std::string(info.param.name);
                         });

// A file-size limit that a file of the first input runs into, or only a
// temporary file of the second (larger than all the first's files): one report, status 1,
// nothing partial and nothing in TMPDIR, as with one worker. So too where a
// large input's first block's temporary files reach the limit, in every
// piece at once, or only the outputs of a block of its middle piece, whose
// station line is longer by far.
TEST(JobsTest, UnderAFileSizeLimitEveryNumberOfJobsGivesTheOneWorkerResult) {
  const Input input = {"three inputs",
                       {{"TWELVE.IIW", Fixture("twelve_months.iiw")},
                        {"JULIUSRUH.IIW", Sample("JULIUSRUH.IIW")},
                        {"HOBART.IIW", Sample("HOBART.IIW")},
                        {"iondcat.srt", Sample("iondcat.srt")}},
                       {"all", "all", "TWELVE.IIW", "JULIUSRUH.IIW", "HOBART.IIW"}};
  // Each copy of Juliusruh a year of its own, so that no name is written
  // twice: the standard error stream, a file, is under the limit too.
  // Juliusruh's seventh block starts at line 1559.
  std::string years;
  for (int copy = 0; copy < kCopies; ++copy)
    years += Replaced(Juliusruh(), "\r\n2023 ", "\r\n" + std::to_string(2000 + copy) + " ");
  const std::string wide = WithLine(years, LineOfCopy(kMiddlePieceCopy, 1559),
                                    [](std::string& line) { line.append(4000, ' '); });
  const Input large = {"a large input after a small one",
                       WithSmallInputs(wide),
                       {"--with-year", "all", "all", "TWELVE.IIW", "BIG.IIW"}};
  struct Row {
    const Input& input;
    long limit;
    std::string report;  // the one report, where the row says which
  } rows[] = {
      {input, 3000, ""},
      {input, 11000, ""},
      {large, 3000, "Cannot use temporary file in SANDBOX/.tmp: File too large\n"},
      // Below that block's outputs, above all other files.
      {large, 11500, "Cannot write output file BIG200807.00: File too large\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.input.name << ", limit " << row.limit);
    ToolOptions limits;
    limits.fileSizeLimit = row.limit;
    Outcome one = RunWithJobs(row.input, {}, "1", limits);
    ASSERT_EQ(one.result.status, 1) << "the limit must be reached";
    std::istringstream lines(one.result.err);
    int reports = 0;
    for (std::string line; std::getline(lines, line);)
      reports += line.rfind("Stripping characteristics from ", 0) == 0 ? 0 : 1;
    EXPECT_EQ(reports, 1) << one.result.err;
    if (!row.report.empty()) {
      EXPECT_EQ(Occurrences(one.result.err, row.report), 1) << one.result.err;
    }
    for (const auto& [path, bytes] : one.tree)
      EXPECT_NE(path.rfind(".tmp/", 0), 0u) << path << " left in TMPDIR";
    for (const char* jobs : {"8", "3"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      ExpectTheOneWorkerResult(RunWithJobs(row.input, {}, jobs, limits), one);
    }
  }
}

// Under a descriptor limit that one worker just survives, with the station
// catalogue opened at every block, and under one that leaves room for a few
// workers with few unnamed files each, more jobs use fewer threads and give
// the same result. Just: the committer's files opened ahead take what is free
// for a while, so at the very lowest limit even one worker may fail.
TEST(JobsTest, UnderADescriptorLimitThatOneWorkerSurvivesEveryNumberOfJobsDoesToo) {
  const Input input = {"samples", Inputs()[0].files, {"all", "all", "JULIUSRUH.IIW", "HOBART.IIW"}};
  ToolOptions lowest;
  Outcome one;
  for (lowest.descriptorLimit = 8; lowest.descriptorLimit < 200; ++lowest.descriptorLimit) {
    one = RunWithJobs(input, {}, "1", lowest);
    if (one.result.status == 0) break;
  }
  ASSERT_EQ(one.result.status, 0) << one.result.err;
  lowest.descriptorLimit += 16;
  one = RunWithJobs(input, {}, "1", lowest);
  ToolOptions roomForTwo = lowest;
  roomForTwo.descriptorLimit = 400;
  for (const ToolOptions& limits : {lowest, roomForTwo}) {
    SCOPED_TRACE(testing::Message() << "ulimit -n " << limits.descriptorLimit);
    for (const char* jobs : {"8", "3"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      ExpectTheOneWorkerResult(RunWithJobs(input, {}, jobs, limits), one);
    }
  }
}

std::string Replaces(const std::string& output) {
  return "Output file " + output + " replaces the one written earlier in this run.\n";
}

// Runs `operands` in a sandbox that `prepare` fills; the run's result and
// every file it left.
Outcome RunIn(const std::function<void(const ToolSandbox&)>& prepare, const Args& operands,
              const Args& options = {}) {
  ToolSandbox sandbox;
  prepare(sandbox);
  Outcome outcome{sandbox.Run(options.empty() ? operands : [&] {
                    Args args = options;
                    args.insert(args.end(), operands.begin(), operands.end());
                    return args;
                  }()),
                  {}};
  for (const std::string& file : sandbox.Files())
    outcome.tree.emplace_back(file, sandbox.ReadFile(file));
  return outcome;
}

// An input that the outputs of an earlier input replace, or make, is read
// as its name stands in its turn: the reference is the split of the final
// version alone, and after it the input rewriting the files it holds.
TEST(JobsTest, AnInputIsReadAsItsNameStandsInItsTurn) {
  const std::string oneBlock = Fixture("three_chars.iiw");  // May: codes 0, 3 and 16
  const std::string catalogue = Sample("iondcat.srt");
  const std::string twelve = Fixture("twelve_months.iiw");
  const std::string oldTwelve = Replaced(twelve, "STN   ", "OLD   ");
  Args twelveOutputs;
  for (int month = 1; month <= 12; ++month)
    twelveOutputs.push_back("STN001" + std::string(month < 10 ? "0" : "") + std::to_string(month) +
                            ".00");
  struct Row {
    const char* name;
    std::function<void(const ToolSandbox&)> prepare;
    Args operands;
    // The first input as it stands in its turn, split alone (with these
    // files beside it): the reference's files and its first lines.
    std::string finalInput;
    std::vector<std::pair<std::string, std::string>> finalFiles;
    Args selection;
    // The later inputs, each of which rewrites the one output it holds.
    Args rewritten;
  };
  const Row rows[] = {
      {"a one-block input given twice, replaced by its own output",
       [&](const ToolSandbox& box) { box.WriteFile("ABCDE05.03", oneBlock); },
       {"all", "all", "ABCDE05.03", "ABCDE05.03"},
       "ABCDE05.03",
       {{"ABCDE05.03", oneBlock}},
       {"all", "all"},
       {"ABCDE05.03"}},
      {"a large input given twice, replaced by its own output",
       [&](const ToolSandbox& box) {
         box.WriteFile("JULIUSR06.00", LargeJuliusruh());
         box.WriteFile("iondcat.srt", catalogue);
       },
       {"0", "6", "JULIUSR06.00", "JULIUSR06.00"},
       "JULIUSR06.00",
       {{"JULIUSR06.00", LargeJuliusruh()}, {"iondcat.srt", catalogue}},
       {"0", "6"},
       {"JULIUSR06.00"}},
      {"a re-run over the outputs of an older version",
       [&](const ToolSandbox& box) {
         box.WriteFile("STN001.IIW", oldTwelve);
         ASSERT_EQ(box.Run({"-q", "0", "all", "STN001.IIW"}).status, 0);
         box.WriteFile("STN001.IIW", twelve);
       },
       {},
       "STN001.IIW",
       {{"STN001.IIW", twelve}},
       {"0", "all"},
       twelveOutputs},
      {"inputs that only an earlier input makes",
       [&](const ToolSandbox& box) { box.WriteFile("STN001.IIW", twelve); },
       {},
       "STN001.IIW",
       {{"STN001.IIW", twelve}},
       {"0", "all"},
       twelveOutputs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Args operands = row.operands;
    if (operands.empty()) {
      operands = row.selection;
      operands.push_back(row.finalInput);
      operands.insert(operands.end(), row.rewritten.begin(), row.rewritten.end());
    }
    Args alone = row.selection;
    alone.push_back(row.finalInput);
    Outcome reference = RunIn(
        [&](const ToolSandbox& box) {
          for (const auto& [path, bytes] : row.finalFiles)
            box.WriteFile(path, bytes);
        },
        alone);
    ASSERT_EQ(reference.result.status, 0);
    // The reference's own last word gives way to the whole run's.
    std::string err = reference.result.err;
    int replaced = Occurrences(err, " replaces the one written earlier in this run.\n");
    if (replaced > 0) err.resize(err.size() - LastWord(replaced).size());
    for (const std::string& input : row.rewritten)
      err += Progress(input) + Replaces(input);
    err += LastWord(replaced + static_cast<int>(row.rewritten.size()));
    // Timing decides what is read ahead: five runs of each.
    for (const Args& jobs : std::vector<Args>{{"-j", "1"}, {"-j", "4"}, {}}) {
      SCOPED_TRACE(jobs.empty() ? std::string("default -j") : "-j " + jobs[1]);
      for (int run = 0; run < 5; ++run) {
        Outcome outcome = RunIn(row.prepare, operands, jobs);
        EXPECT_EQ(outcome.result.status, 0);
        EXPECT_EQ(outcome.result.err, err);
        EXPECT_TRUE(outcome.tree == reference.tree) << TreeDifference(reference, outcome);
      }
    }
  }
}

// On a FUSE mount, which has no unnamed files, every output in flight has a
// hidden name and the workers hold only a few: every -j still gives the
// one-worker result, into the inputs' directory or another, with the lines
// of -v, and over the outputs of the run before.
TEST(JobsTest, OnAFileSystemWithoutUnnamedFilesEveryNumberOfJobsGivesTheOneWorkerResult) {
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"JULIUSRUH.IIW", Sample("JULIUSRUH.IIW")},
      {"HOBART.IIW", Sample("HOBART.IIW")},
      {"TWELVE.IIW", Fixture("twelve_months.iiw")},
      {"LARGE.IIW", Repeated(Sample("JULIUSRUH.IIW"), kCopies)}};
  for (const Args& options : std::vector<Args>{{}, {"-v"}, {"-q", "-o", "mnt/out"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    auto run = [&](const Args& jobs) {
      ToolSandbox sandbox;
      sandbox.WriteFile("iondcat.srt", Sample("iondcat.srt"));
      for (const auto& [name, bytes] : inputs)
        sandbox.WriteFile("src/" + name, bytes);
      sandbox.WriteFile("src/out/.keep", "");
      std::filesystem::create_directory(sandbox.Path("mnt"));
      FuseMount mount(sandbox.Path("src"), sandbox.Path("mnt"));
      Outcome outcome;
      if (!mount.Reason().empty()) {
        outcome.result.err = mount.Reason();
        return outcome;
      }
      Args args = jobs;
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {"all", "all"});
      for (const auto& input : inputs)
        args.push_back("mnt/" + input.first);
      // Twice: the second replaces what the first wrote.
      sandbox.Run(args);
      outcome.result = sandbox.Run(args);
      for (const std::string& file : sandbox.Files()) {
        if (file.rfind("mnt/", 0) != 0) outcome.tree.emplace_back(file, sandbox.ReadFile(file));
      }
      return outcome;
    };
    Outcome one = run({"-j", "1"});
    if (one.result.status < 0) GTEST_SKIP() << one.result.err;
    EXPECT_EQ(one.result.status, 0) << one.result.err;
    for (const Args& jobs : std::vector<Args>{{"-j", "4"}, {}}) {
      SCOPED_TRACE(testing::PrintToString(jobs));
      ExpectTheOneWorkerResult(run(jobs), one);
    }
  }
}

// What happens to the names of a directory, in order: its inotify events.
class DirectoryEvents {
 public:
  struct Event {
    std::uint32_t mask;
    std::string name;
  };

  explicit DirectoryEvents(const std::string& directory)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(),
                                IN_OPEN | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE),
              0);
  }
  ~DirectoryEvents() { close(fd_); }
  DirectoryEvents(const DirectoryEvents&) = delete;
  DirectoryEvents& operator=(const DirectoryEvents&) = delete;

  // Reads events until `done` holds of them; false when none comes for a
  // minute, a bound only so that a failure does not hang the suite.
  bool ReadUntil(const std::function<bool(const std::vector<Event>&)>& done) {
    while (!done(events_)) {
      pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) return false;
      ReadReady();
    }
    return true;
  }
  // The events so far.
  const std::vector<Event>& All() {
    ReadReady();
    return events_;
  }

 private:
  void ReadReady() {
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        events_.push_back({event->mask, event->len > 0 ? std::string(event->name) : ""});
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  int fd_;
  std::vector<Event> events_;
};

// Writes `bytes` into the FIFO `path` from a process of its own, which
// waits for the reader and may be killed where the reader stops early.
pid_t FeedFifo(const std::string& path, const std::string& bytes) {
  pid_t writer = fork();
  if (writer != 0) return writer;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) _exit(1);
    done += static_cast<std::size_t>(n);
  }
  _exit(fd >= 0 ? 0 : 1);
}

// While a FIFO as the first input holds the naming thread, the workers split
// the inputs after it ahead of their turn: at most one for each of the three
// workers beyond the one being named, so that no input is opened before the
// files of the input four places before it are named. Where outputs have
// hidden names, the other tasks hold half of the eight places at most while
// one is named, and the run never more than nine. And so under a limit on
// descriptors just above what three workers take (a run's own 164, 68 for
// each worker, 16 unnamed files for each of eight tasks in flight), with
// `all all` of the sample, whose tasks then each hold all they may while the
// FIFO waits: status 0 and the one-worker result.
TEST(JobsTest, WhileAFifoHoldsTheNamingThreadTheWorkersReadAheadAsPlanned) {
  constexpr std::size_t kWorkers = 3;
  struct Row {
    const char* what;
    std::string later;  // each input after the FIFO
    std::size_t laterInputs;
    long descriptorLimit;
    // The inputs opened before the FIFO is written: all the workers may
    // take, or, where each input has more files than its task may hold, one
    // for each worker not held by the FIFO.
    std::size_t readAhead;
  };
#ifdef IIWGSTRIP_PORTABLE_IO
  // Hidden names: the tasks beyond the one named share half of the places,
  // which the first small inputs' files fill.
  constexpr std::size_t kSmallReadAhead = kWorkers - 1;
#else
  constexpr std::size_t kSmallReadAhead = kWorkers;
#endif
  const Row rows[] = {
      {"small inputs", Fixture("three_chars.iiw"), 6, -1, kSmallReadAhead},
      {"the sample under a descriptor limit", Sample("JULIUSRUH.IIW"), kWorkers, 500, kWorkers - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A.IIW, the FIFO, then B.IIW and on: each output's name starts with
    // its input's letter.
    std::vector<std::string> inputs = {"A.IIW"};
    for (std::size_t i = 1; i <= row.laterInputs; ++i)
      inputs.push_back(std::string(1, static_cast<char>('A' + i)) + ".IIW");
    Input input{row.what, {{"iondcat.srt", Sample("iondcat.srt")}}, {"all", "all"}};
    for (const std::string& name : inputs) {
      input.operands.push_back(name);
      if (name != "A.IIW") input.files.emplace_back(name, row.later);
    }
    ToolOptions limits;
    limits.descriptorLimit = row.descriptorLimit;
    Input asFile = input;
    asFile.files.emplace_back("A.IIW", Sample("JULIUSRUH.IIW"));
    Outcome one = RunWithJobs(asFile, {}, "1", limits);
    std::erase_if(one.tree, [](const auto& file) { return file.first == "A.IIW"; });
    ASSERT_EQ(one.result.status, 0) << one.result.err;

    ToolSandbox sandbox;
    for (const auto& [path, bytes] : input.files)
      sandbox.WriteFile(path, bytes);
    ASSERT_EQ(mkfifo(sandbox.Path("A.IIW").c_str(), 0600), 0);
    DirectoryEvents events(sandbox.Dir());
    Args args = {"-j", std::to_string(kWorkers)};
    args.insert(args.end(), input.operands.begin(), input.operands.end());
    RunningTool tool = sandbox.Start(args, limits);
    auto opened = [](const std::vector<DirectoryEvents::Event>& all, const std::string& name) {
      return std::any_of(all.begin(), all.end(), [&](const DirectoryEvents::Event& event) {
        return (event.mask & IN_OPEN) != 0 && event.name == name;
      });
    };
    // Real workers: those not held by the FIFO open every input they may.
    EXPECT_TRUE(events.ReadUntil([&](const std::vector<DirectoryEvents::Event>& all) {
      for (std::size_t i = 1; i <= row.readAhead; ++i) {
        if (!opened(all, inputs[i])) return false;
      }
      return true;
    })) << "not read ahead of the FIFO's turn: fewer workers than three";
    const std::string fifoBytes = Sample("JULIUSRUH.IIW");
    pid_t writer = FeedFifo(sandbox.Path("A.IIW"), fifoBytes);
    // A bound only so that a failure does not hang the suite.
    for (int wait = 0; wait < 60000 && !tool.Finished(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!tool.Finished()) tool.Kill(SIGKILL);
    Outcome many{tool.Wait(), {}};
    kill(writer, SIGKILL);  // if the tool never took all it wrote
    waitpid(writer, nullptr, 0);
    for (const std::string& file : sandbox.Files())
      many.tree.emplace_back(file, sandbox.ReadFile(file));
    ExpectTheOneWorkerResult(many, one);

    // Where each input was first opened and the last output of each named,
    // in order; then the hidden names .NAME.XXXXXX held, in all and of the
    // inputs after the FIFO while its outputs are named.
    const std::vector<DirectoryEvents::Event>& all = events.All();
    std::map<char, std::size_t> lastNamed;
    std::map<std::string, std::size_t> firstOpened;
    auto isHidden = [](const std::string& name) {
      return name.size() > 2 && name[0] == '.' && std::isupper(static_cast<unsigned char>(name[1]));
    };
    for (std::size_t at = 0; at < all.size(); ++at) {
      const auto& [mask, name] = all[at];
      if (isHidden(name)) continue;
      if ((mask & IN_OPEN) != 0) firstOpened.emplace(name, at);
      if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0 && name.size() > 1 &&
          std::isdigit(static_cast<unsigned char>(name[1]))) {
        lastNamed[name[0]] = at;
      }
    }
    std::size_t hidden = 0;
    std::size_t hiddenOfLater = 0;
    std::size_t mostHidden = 0;
    std::size_t mostHiddenOfLater = 0;
    for (std::size_t at = 0; at < all.size(); ++at) {
      const auto& [mask, name] = all[at];
      if (!isHidden(name)) continue;
      std::size_t change = (mask & IN_CREATE) != 0 ? 1 : 0;
      std::size_t gone = (mask & (IN_MOVED_FROM | IN_DELETE)) != 0 ? 1 : 0;
      hidden = hidden + change - gone;
      if (name[1] != 'A') hiddenOfLater = hiddenOfLater + change - gone;
      mostHidden = std::max(mostHidden, hidden);
      if (at < lastNamed['A']) mostHiddenOfLater = std::max(mostHiddenOfLater, hiddenOfLater);
    }
    for (std::size_t i = kWorkers + 1; i < inputs.size(); ++i) {
      SCOPED_TRACE(inputs[i]);
      const std::string& named = inputs[i - kWorkers - 1];
      ASSERT_TRUE(firstOpened.count(inputs[i]));
      ASSERT_TRUE(lastNamed.count(named[0]));
      EXPECT_GT(firstOpened[inputs[i]], lastNamed[named[0]])
          << "opened before the outputs of " << named << " were named";
    }
    EXPECT_LE(mostHidden, 9u);
    EXPECT_LE(mostHiddenOfLater, 4u);
  }
}

}  // namespace
