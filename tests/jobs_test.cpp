// Every -j gives the result of one worker: the same standard output and
// standard error bytes, the same status and the same files with the same
// bytes, on valid inputs and on inputs that fail half-way, with and without
// --keep-going and the other options. Each run is made in a sandbox of its
// own from the same inputs, and compared with the one-worker run.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// Juliusruh's third block starts at line 511, its header at 512: year,
// month, days and characteristics in columns of four after the year.
std::string JuliusruhWithThirdHeader(std::size_t column, const char* field) {
  return WithLine(Sample("JULIUSRUH.IIW"), 512,
                  [&](std::string& line) { line.replace(column, 4, field); });
}

struct Input {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  Args operands;                                           // after the options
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
      {"a characteristic name repeated",
       {{"TWELVE.IIW", twelve},
        {"REPEATED.IIW", Fixture("repeated_name.iiw")},
        {"HOBART.IIW", hobart},
        {"iondcat.srt", catalogue}},
       {"all", "all", "TWELVE.IIW", "REPEATED.IIW", "HOBART.IIW"}},
  };
}

const std::vector<Args> kOptionSets = {
    {}, {"-k"}, {"-v"}, {"-n", "-v", "-k"}, {"-q", "-o", "out", "--with-year"}, {"-o", "out"},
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
  Outcome outcome{sandbox.Run(args, limits), {}};
  // Messages name the sandbox, which is another for each run.
  for (std::string* text : {&outcome.result.out, &outcome.result.err}) {
    for (std::size_t at; (at = text->find(sandbox.Dir())) != std::string::npos;)
      text->replace(at, sandbox.Dir().size(), "SANDBOX");
  }
  for (const std::string& file : sandbox.Files())
    outcome.tree.emplace_back(file, sandbox.ReadFile(file));
  return outcome;
}

TEST(JobsTest, EveryNumberOfJobsGivesTheOneWorkerResult) {
  for (const Input& input : Inputs()) {
    for (const Args& options : kOptionSets) {
      std::string what = input.name + ", options:";
      for (const std::string& option : options)
        what += " " + option;
      SCOPED_TRACE(what);
      Outcome one = RunWithJobs(input, options, "1");
      for (const char* jobs : {"8", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        Outcome many = RunWithJobs(input, options, jobs);
        EXPECT_EQ(many.result.status, one.result.status);
        EXPECT_EQ(many.result.out, one.result.out);
        EXPECT_EQ(many.result.err, one.result.err);
        EXPECT_EQ(many.tree, one.tree);
      }
    }
  }
}

// A file-size limit that a file of the first input runs into, or only a
// temporary file of the second (larger than all the first's files): one report, status 1,
// nothing partial and nothing in TMPDIR, as with one worker.
TEST(JobsTest, UnderAFileSizeLimitEveryNumberOfJobsGivesTheOneWorkerResult) {
  const Input input = {"three inputs",
                       {{"TWELVE.IIW", Fixture("twelve_months.iiw")},
                        {"JULIUSRUH.IIW", Sample("JULIUSRUH.IIW")},
                        {"HOBART.IIW", Sample("HOBART.IIW")},
                        {"iondcat.srt", Sample("iondcat.srt")}},
                       {"all", "all", "TWELVE.IIW", "JULIUSRUH.IIW", "HOBART.IIW"}};
  for (long limit : {3000L, 11000L}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    ToolOptions limits;
    limits.fileSizeLimit = limit;
    Outcome one = RunWithJobs(input, {}, "1", limits);
    ASSERT_EQ(one.result.status, 1) << "the limit must be reached";
    std::istringstream lines(one.result.err);
    int reports = 0;
    for (std::string line; std::getline(lines, line);)
      reports += line.rfind("Stripping characteristics from ", 0) == 0 ? 0 : 1;
    EXPECT_EQ(reports, 1) << one.result.err;
    for (const auto& [path, bytes] : one.tree)
      EXPECT_NE(path.rfind(".tmp/", 0), 0u) << path << " left in TMPDIR";
    for (const char* jobs : {"8", "3"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      Outcome many = RunWithJobs(input, {}, jobs, limits);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.err, one.result.err);
      EXPECT_EQ(many.tree, one.tree);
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
      Outcome many = RunWithJobs(input, {}, jobs, limits);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.err, one.result.err);
      EXPECT_EQ(many.tree, one.tree);
    }
  }
}

}  // namespace
