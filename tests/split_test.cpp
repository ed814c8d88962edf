// SPDX-License-Identifier: MIT
// Whole splits through the real binary: the sample data against golden
// files, small fixtures against the lines of the input each output must be
// made of, and the faults a user can run into.
//
// Golden files (tests/golden/split/) are the outputs of
// `iiwgstrip 0,3 all JULIUSRUH.IIW` and HOBART02.16 of `iiwgstrip all all
// HOBART.IIW`, run on examples/ with iondcat.srt, and read line by line
// against the file layout before they were checked in.
//
// Fixtures (tests/fixtures/), made with tools/iiwggen and the options
// S = --station STN --code ST001 --lat 40.0 --lon 20.0:
//   three_chars.iiw    iiwggen S --months 5 --codes 0,3,16 --days 28 --keys-per-day 2
//   twelve_months.iiw  iiwggen S --codes 0,3 --keys-per-day 1
//   same_month.iiw     iiwggen S --months 5 --codes 0 --days 28 --keys-per-day 1, once with
//                      --seed 1 and once with --seed 2, the two files concatenated
//   no_keys.iiw        iiwggen S --months 5 --codes 0,3 --days 28 --keys-per-day 0, then its
//                      empty key line removed (a reader takes none) and its empty closing
//                      lines replaced by "foF2 closing 1" ... "M3000F2 closing 6"
//   twenty_days.iiw    iiwggen S --months 5 --codes 0,3 --days 20 --keys-per-day 2
//   repeated_name.iiw  three_chars.iiw with the second name, M3000F2, changed to foF2
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return ReadSourceFile("tests/fixtures/" + name);
}

// n in two digits at least, as in the names of output files.
std::string TwoDigits(std::size_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

Lines SplitLines(const std::string& crlfText) {
  Lines lines;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = crlfText.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(crlfText.substr(start, end - start));
  }
  EXPECT_EQ(start, crlfText.size()) << "text does not end with CR LF";
  return lines;
}

std::string Crlf(const Lines& lines, std::size_t from = 0, std::size_t count = std::string::npos) {
  std::string text;
  for (std::size_t i = from; i < lines.size() && i - from < count; ++i)
    text += lines[i] + "\r\n";
  return text;
}

// Shape of a fixture block in the generator's layout, which is the writer's.
struct Shape {
  std::size_t keyLines;
  std::size_t valueLines;
};

// The file the tool must make of characteristic `index` of `block`: its
// header with a count of 1, the characteristic's own name, units and code,
// the key lines, and its value and closing lines.
std::string OneCharacteristic(const Lines& block, Shape shape, std::size_t index) {
  Lines file = {block[0],
                block[1].substr(0, 12) + "   1" + block[1].substr(16),
                block[2],
                block[3].substr(10 * index, 10),
                block[4].substr(10 * index, 10),
                block[5].substr(2 * index, 2)};
  auto at = [&block](std::size_t line) {
    return block.begin() + static_cast<std::ptrdiff_t>(line);
  };
  std::size_t keys = 6;
  file.insert(file.end(), at(keys), at(keys + shape.keyLines));
  std::size_t values = keys + shape.keyLines + index * (shape.valueLines + 6);
  file.insert(file.end(), at(values), at(values + shape.valueLines + 6));
  return Crlf(file);
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every run must leave no temporary value file in TMPDIR and no hidden
// ".NAME.XXXXXX" output that was never renamed.
void ExpectNoTemporaryFiles(const ToolSandbox& sandbox) {
  for (const auto& entry : fs::directory_iterator(sandbox.TempDir())) {
    ADD_FAILURE() << "left in TMPDIR: " << entry.path().filename();
  }
  for (const std::string& file : sandbox.Files()) {
    EXPECT_NE(fs::path(file).filename().string()[0], '.') << "hidden file left: " << file;
  }
}

ToolResult Split(const ToolSandbox& sandbox, const Args& args) {
  ToolResult result = sandbox.Run(args);
  EXPECT_EQ(result.out, "") << "standard output is never written";
  ExpectNoTemporaryFiles(sandbox);
  return result;
}

// The fixtures' codes in table order: three_chars.iiw has all three, the
// others the first two.
const char* const kCodes[] = {"00", "03", "16"};

// The outputs of three_chars.iiw split with base name `base`.
void ExpectThreeCharsOutputs(const ToolSandbox& sandbox, const std::string& base) {
  Lines input = SplitLines(Fixture("three_chars.iiw"));
  for (std::size_t i = 0; i < 3; ++i) {
    std::string name = base + "05." + kCodes[i];
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(sandbox.Path(name)));
    EXPECT_EQ(sandbox.ReadFile(name), OneCharacteristic(input, {3, 3}, i));
  }
}

Names JuliusruhOutputs() {
  Names names;
  for (int month = 1; month <= 12; ++month) {
    for (const char* code : {"00", "03"}) {
      names.push_back("JULIUSR" + TwoDigits(month) + "." + code);
    }
  }
  return names;
}

TEST(SampleSplitTest, JuliusruhYearMatchesTheGoldenFiles) {
  // Under its own name, and under the name of its first output, which then
  // replaces the input while the rest of it is still being read.
  for (const std::string input : {"JULIUSRUH.IIW", "JULIUSR01.00"}) {
    SCOPED_TRACE(input);
    ToolSandbox sandbox;
    sandbox.CopyFixture("examples/JULIUSRUH.IIW", input);
    sandbox.CopyFixture("examples/iondcat.srt", "iondcat.srt");
    ToolResult result = Split(sandbox, {"0,3", "all", input});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress(input));
    Names expected = JuliusruhOutputs();
    expected.push_back("iondcat.srt");
    if (input == "JULIUSRUH.IIW") expected.push_back(input);
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
    for (const std::string& name : JuliusruhOutputs()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(sandbox.ReadFile(name), ReadSourceFile("tests/golden/split/" + name));
    }
    // June's block carries -1.0/-1.0: the catalogue supplies the position.
    EXPECT_EQ(SplitLines(sandbox.ReadFile("JULIUSR06.00"))[0].substr(39, 10), " 54.6 13.4");
  }
}

TEST(SampleSplitTest, HobartUnknownPositionComesFromAFourDigitColatitude) {
  ToolSandbox sandbox;
  sandbox.CopyFixture("examples/HOBART.IIW", "HOBART.IIW");
  sandbox.CopyFixture("examples/iondcat.srt", "iondcat.srt");
  ToolResult result = Split(sandbox, {"all", "all", "HOBART.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Progress("HOBART.IIW"));
  Names expected = {"HOBART.IIW", "iondcat.srt"};
  for (const char* month : {"01", "02", "03"}) {
    for (const char* code : {"00", "03", "16", "20"}) {
      expected.push_back(std::string("HOBART") + month + "." + code);
    }
  }
  EXPECT_EQ(sandbox.Files(), Sorted(expected));
  EXPECT_EQ(sandbox.ReadFile("HOBART02.16"), ReadSourceFile("tests/golden/split/HOBART02.16"));
  for (const char* code : {"00", "03", "16", "20"}) {
    std::string name = std::string("HOBART02.") + code;
    EXPECT_EQ(SplitLines(sandbox.ReadFile(name))[0].substr(39, 10), "-42.9147.3") << name;
  }
}

TEST(SampleSplitTest, EveryOutputSplitsBackIntoItself) {
  ToolSandbox first;
  for (const char* input : {"JULIUSRUH.IIW", "HOBART.IIW"}) {
    first.CopyFixture(std::string("examples/") + input, input);
  }
  first.CopyFixture("examples/iondcat.srt", "iondcat.srt");
  ASSERT_EQ(Split(first, {"all", "all", "JULIUSRUH.IIW", "HOBART.IIW"}).status, 0);

  // Each output under a short name of its own, so that the second split
  // writes Rnn + the original's "MM.CC".
  ToolSandbox second;
  Args args = {"all", "all"};
  std::string progress;
  Names originals;
  for (const std::string& name : first.Files()) {
    if (name.find(".IIW") != std::string::npos || name == "iondcat.srt") continue;
    std::string input = "R" + TwoDigits(originals.size() + 1) + ".IIW";
    second.WriteFile(input, first.ReadFile(name));
    args.push_back(input);
    progress += Progress(input);
    originals.push_back(name);
  }
  ASSERT_EQ(originals.size(), 12u * 6 + 3 * 4);
  ToolResult result = Split(second, args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, progress);
  EXPECT_EQ(second.Files().size(), 2 * originals.size());
  for (std::size_t i = 0; i < originals.size(); ++i) {
    std::string output = "R" + TwoDigits(i + 1) + originals[i].substr(originals[i].size() - 5);
    SCOPED_TRACE(originals[i] + " -> " + output);
    ASSERT_TRUE(fs::exists(second.Path(output)));
    EXPECT_EQ(second.ReadFile(output), first.ReadFile(originals[i]));
  }
}

TEST(SplitTest, AllAllGivesOneFilePerCharacteristic) {
  ToolSandbox sandbox;
  sandbox.CopyFixture("tests/fixtures/three_chars.iiw", "STN.IIW");
  ToolResult result = Split(sandbox, {"all", "all", "STN.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Progress("STN.IIW"));
  EXPECT_EQ(sandbox.Files(), (Names{"STN.IIW", "STN05.00", "STN05.03", "STN05.16"}));
  ExpectThreeCharsOutputs(sandbox, "STN");
  // Replaced via a temporary file, yet with the mode of a plainly created one.
  mode_t mask = umask(0);
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat(sandbox.Path("STN05.03").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(SplitTest, MonthsSelectTheBlocksWritten) {
  struct Case {
    const char* months;
    std::vector<int> written;
  } const cases[] = {
      {"3", {3}},
      {"12,1-2", {1, 2, 12}},
      {"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  // Every block of twelve_months.iiw has 24 lines: 2 key lines, 2 value lines.
  Lines input = SplitLines(Fixture("twelve_months.iiw"));
  ASSERT_EQ(input.size(), 12u * 24);
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string("months ") + row.months);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/twelve_months.iiw", "STN.IIW");
    ToolResult result = Split(sandbox, {"0,3", row.months, "STN.IIW"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress("STN.IIW"));
    Names expected = {"STN.IIW"};
    for (int month : row.written) {
      Lines block(input.begin() + std::ptrdiff_t{24} * (month - 1),
                  input.begin() + std::ptrdiff_t{24} * month);
      for (std::size_t i = 0; i < 2; ++i) {
        std::string name = "STN" + TwoDigits(month) + "." + kCodes[i];
        expected.push_back(name);
        ASSERT_TRUE(fs::exists(sandbox.Path(name))) << name;
        EXPECT_EQ(sandbox.ReadFile(name), OneCharacteristic(block, {2, 2}, i)) << name;
      }
    }
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
  }
}

TEST(SplitTest, SelectionThatMatchesNothingWritesNothing) {
  struct Case {
    const char* characteristics;
    const char* months;
  } const cases[] = {
      {"42", "all"},  // no fmin in the block
      {"1-2,4-15", "all"},
      {"all", "6"},  // the block is May's
      {"0,3,16", "1-4"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.characteristics) + " " + row.months);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/three_chars.iiw", "STN.IIW");
    ToolResult result = Split(sandbox, {row.characteristics, row.months, "STN.IIW"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress("STN.IIW"));
    EXPECT_EQ(sandbox.Files(), Names{"STN.IIW"});
  }
}

TEST(SplitTest, LaterBlockOfTheSameMonthAndCodeReplacesTheFile) {
  // Two one-characteristic May blocks of 16 lines, each already in the
  // layout of an output file.
  Lines input = SplitLines(Fixture("same_month.iiw"));
  ASSERT_EQ(input.size(), 32u);
  std::string earlier = Crlf(input, 0, 16);
  std::string later = Crlf(input, 16);
  ASSERT_NE(earlier, later);
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
    std::string expected;
  } const cases[] = {
      {"one file", {{"S.IIW", earlier + later}}, later},
      {"same base name", {{"S.IIW", earlier}, {"S.DAT", later}}, later},
      {"same base name, reversed", {{"S.IIW", later}, {"S.DAT", earlier}}, earlier},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    ToolSandbox sandbox;
    Args args = {"all", "all"};
    std::string progress;
    Names files = {"S05.00"};
    for (const auto& [name, bytes] : row.inputs) {
      sandbox.WriteFile(name, bytes);
      args.push_back(name);
      progress += Progress(name);
      files.push_back(name);
    }
    ToolResult result = Split(sandbox, args);
    EXPECT_EQ(result.status, 0);
    // The earlier file is lost on purpose, but never without a word.
    EXPECT_EQ(result.err, progress +
                              "Output file S05.00 replaces the one written earlier in this run.\n" +
                              LastWord(1));
    EXPECT_EQ(sandbox.Files(), Sorted(files));
    EXPECT_EQ(sandbox.ReadFile("S05.00"), row.expected);
  }
}

TEST(SplitTest, CharacteristicWithoutKeysStillGetsItsClosingLines) {
  ToolSandbox sandbox;
  sandbox.CopyFixture("tests/fixtures/no_keys.iiw", "STN.IIW");
  ToolResult result = Split(sandbox, {"all", "all", "STN.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, Progress("STN.IIW"));
  EXPECT_EQ(sandbox.Files(), (Names{"STN.IIW", "STN05.00", "STN05.03"}));
  Lines input = SplitLines(Fixture("no_keys.iiw"));
  for (std::size_t i = 0; i < 2; ++i) {
    std::string name = std::string("STN05.") + kCodes[i];
    SCOPED_TRACE(name);
    std::string file = sandbox.ReadFile(name);
    EXPECT_EQ(file, OneCharacteristic(input, {0, 0}, i));

    // No key line is written, so the closing lines read back as such.
    ToolSandbox again;
    again.WriteFile("R.IIW", file);
    ToolResult result = Split(again, {"all", "all", "R.IIW"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress("R.IIW"));
    EXPECT_EQ(again.ReadFile(std::string("R05.") + kCodes[i]), file);
  }
}

TEST(SplitTest, TwentyDayMonthSplitsAndSplitsBackIdentically) {
  ToolSandbox sandbox;
  sandbox.CopyFixture("tests/fixtures/twenty_days.iiw", "STN.IIW");
  ASSERT_EQ(Split(sandbox, {"all", "all", "STN.IIW"}).status, 0);
  Lines input = SplitLines(Fixture("twenty_days.iiw"));
  for (std::size_t i = 0; i < 2; ++i) {
    std::string name = std::string("STN05.") + kCodes[i];
    SCOPED_TRACE(name);
    std::string file = sandbox.ReadFile(name);
    EXPECT_EQ(file, OneCharacteristic(input, {2, 2}, i));
    Lines lines = SplitLines(file);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), 120u) << "all 25 day fields, days 21-25 as 0";
    EXPECT_EQ(lines[2], "") << "empty continuation line";

    ToolSandbox again;
    again.WriteFile("R.IIW", file);
    ToolResult result = Split(again, {"all", "all", "R.IIW"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress("R.IIW"));
    EXPECT_EQ(again.Files(), (Names{"R.IIW", std::string("R05.") + kCodes[i]}));
    EXPECT_EQ(again.ReadFile(std::string("R05.") + kCodes[i]), file);
  }
}

TEST(SplitTest, OutputGoesNextToTheInput) {
  struct Case {
    const char* input;
    const char* base;
  } const cases[] = {
      {"data/STN.IIW", "data/STN"},
      {"a.b/STN.IIW", "a.b/STN"},      // the directory's dot starts no extension
      {"d/LONGNAME.IIW", "d/LONGNA"},  // only the file name counts towards 7
      {"deep/er/STN", "deep/er/STN"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.input);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/three_chars.iiw", row.input);
    ToolResult result = Split(sandbox, {"all", "all", row.input});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress(row.input));
    Names expected = {row.input};
    for (const char* code : kCodes)
      expected.push_back(std::string(row.base) + "05." + code);
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
    ExpectThreeCharsOutputs(sandbox, row.base);
  }
}

TEST(SplitDriverTest, InputsAreSplitInOrderAndOneThatCannotBeOpenedIsReported) {
  struct Case {
    Args inputs;
    std::string err;
    int status;
  } const cases[] = {
      {{"A.IIW", "B.IIW"}, Progress("A.IIW") + Progress("B.IIW"), 0},
      {{"A.IIW", "missing.IIW", "B.IIW"},
       Progress("A.IIW") + Progress("missing.IIW") +
           "Cannot open input file missing.IIW: No such file or directory\n" + Progress("B.IIW"),
       1},
      {{"A.IIW", "sub", "B.IIW"},
       Progress("A.IIW") + Progress("sub") + "Cannot open input file sub: Is a directory\n" +
           Progress("B.IIW"),
       1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.inputs[1]);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/three_chars.iiw", "A.IIW");
    sandbox.CopyFixture("tests/fixtures/three_chars.iiw", "B.IIW");
    fs::create_directory(sandbox.Path("sub"));
    Args args = {"all", "all"};
    args.insert(args.end(), row.inputs.begin(), row.inputs.end());
    ToolResult result = Split(sandbox, args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    Names expected = {"A.IIW", "B.IIW"};
    for (const char* base : {"A", "B"}) {
      for (const char* code : kCodes)
        expected.push_back(std::string(base) + "05." + code);
    }
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
    ExpectThreeCharsOutputs(sandbox, "A");
    ExpectThreeCharsOutputs(sandbox, "B");
  }
}

TEST(SplitDriverTest, MalformedSpecificationEndsTheRunBeforeAnyFile) {
  const std::string kString = "EXCEPTION: invalid parse string in ParseStringToList.\n";
  const std::string kStrint = "EXCEPTION: invalid parse string in ParseStrintToList.\n";
  // The line that says which argument was at fault.
  auto in = [](const char* which, const char* text) {
    return std::string("  in the ") + which + " argument \"" + text + "\"\n";
  };
  struct Case {
    const char* characteristics;
    const char* months;
    std::string err;
  } const cases[] = {
      {"1-3-5", "all", kString + in("characteristics", "1-3-5")},
      {"x", "all", kString + in("characteristics", "x")},
      {"all", "1-3-5", kString + in("months", "1-3-5")},
      {"all", "x", kString + in("months", "x")},
      {"5-", "all", kStrint + in("characteristics", "5-")},
      {"x", "5-", kString + in("characteristics", "x")},
      {"5-", "x", kStrint + in("characteristics", "5-")},
      {"0,3", "-?", kString + in("months", "-?")},
      {"foF2-3", "all", kString + in("characteristics", "foF2-3")},
      {"foF2,foo", "all", kString + in("characteristics", "foF2,foo")},
      {"foF2,", "all", kString + in("characteristics", "foF2,")},
      {"unknown-12", "all", kString + in("characteristics", "unknown-12")},
      {"foF2", "fof2", kString + in("months", "fof2")},

  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.characteristics) + " " + row.months);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/three_chars.iiw", "STN.IIW");
    ToolResult result = Split(sandbox, {row.characteristics, row.months, "STN.IIW", "missing"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(sandbox.Files(), Names{"STN.IIW"});
  }
}

TEST(SplitFaultTest, InputEndingInsideABlockKeepsTheEarlierBlocksOnly) {
  // The first two blocks of twelve_months.iiw, 24 lines each. In the second
  // (lines 25-48), the first characteristic's values are lines 33-34, its
  // closing lines 35-40; the second's values 41-42, its closing lines 43-48.
  Lines input = SplitLines(Fixture("twelve_months.iiw"));
  const std::string kEnds = "EXCEPTION: input ends inside a block in ReadBlock.\n";
  struct Case {
    const char* label;
    std::size_t lines;
    std::string tail;  // a last line cut short, without its line end
    const char* characteristics;
    std::string err;
    std::vector<std::size_t> written;  // characteristics of January written
  } const cases[] = {
      {"in the last closing lines",
       45,
       "",
       "all",
       kEnds + "  while reading CUT.IIW, line 45\n",
       {0, 1}},
      {"inside a closing line",
       45,
       "27",
       "all",
       kEnds + "  while reading CUT.IIW, line 46\n",
       {0, 1}},
      {"before a selected value line",
       41,
       "",
       "all",
       kEnds + "  while reading CUT.IIW, line 41\n",
       {0, 1}},
      {"inside a selected value line",
       41,
       "27",
       "3",
       kEnds + "  while reading CUT.IIW, line 42\n",
       {1}},
      // A short line that has its line end is no cut.
      {"a selected value line short, with its line end",
       41,
       "27\r\n",
       "3",
       "EXCEPTION: end index out of range in String::SubString().\n"
       "  while reading CUT.IIW, line 42\n",
       {1}},
      {"after the station line",
       25,
       "",
       "all",
       kEnds + "  while reading CUT.IIW, line 25\n",
       {0, 1}},
      {"inside the station line",
       24,
       "JULIUSRUH",
       "all",
       kEnds + "  while reading CUT.IIW, line 25\n",
       {0, 1}},
      {"inside the counts line",
       25,
       "2003   2",
       "all",
       kEnds + "  while reading CUT.IIW, line 26\n",
       {0, 1}},
      {"after the counts line",
       26,
       "",
       "all",
       kEnds + "  while reading CUT.IIW, line 26\n",
       {0, 1}},
      {"in the values of one not selected",
       41,
       "",
       "0",
       kEnds + "  while reading CUT.IIW, line 41\n",
       {0}},
  };
  Lines january(input.begin(), input.begin() + 24);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    ToolSandbox sandbox;
    sandbox.WriteFile("CUT.IIW", Crlf(input, 0, row.lines) + row.tail);
    ToolResult result = Split(sandbox, {row.characteristics, "all", "CUT.IIW", "CUT.IIW"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, Progress("CUT.IIW") + row.err) << "the second input is not reached";
    Names expected = {"CUT.IIW"};
    for (std::size_t i : row.written) {
      std::string name = std::string("CUT01.") + kCodes[i];
      expected.push_back(name);
      ASSERT_TRUE(fs::exists(sandbox.Path(name))) << name;
      EXPECT_EQ(sandbox.ReadFile(name), OneCharacteristic(january, {2, 2}, i)) << name;
    }
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
  }
}

TEST(SplitFaultTest, TwoSelectedCharacteristicsOfOneNameAreReported) {
  // Names 1 and 2 are both "foF2" (codes 00 and 03). Codes are looked up by
  // name in the block's table, so both answer to the first one's code 0,
  // and code 3 selects neither.
  struct Case {
    const char* characteristics;
    int status;
    std::string err;
    Names outputs;
  } const cases[] = {
      {"all",
       1,
       "EXCEPTION: characteristic name repeated in ReadValues.\n"
       "  while reading STN.IIW, line 18\n",
       {}},
      {"0",
       1,
       "EXCEPTION: characteristic name repeated in ReadValues.\n"
       "  while reading STN.IIW, line 18\n",
       {}},
      {"16", 0, "", {"STN05.16"}},
      {"3", 0, "", {}},
  };
  Lines input = SplitLines(Fixture("repeated_name.iiw"));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.characteristics);
    ToolSandbox sandbox;
    sandbox.CopyFixture("tests/fixtures/repeated_name.iiw", "STN.IIW");
    ToolResult result = Split(sandbox, {row.characteristics, "all", "STN.IIW"});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, Progress("STN.IIW") + row.err);
    Names expected = row.outputs;
    expected.push_back("STN.IIW");
    EXPECT_EQ(sandbox.Files(), Sorted(expected));
    // The third characteristic is untouched by the repeated name.
    for (const std::string& name : row.outputs) {
      EXPECT_EQ(sandbox.ReadFile(name), OneCharacteristic(input, {3, 3}, 2));
    }
  }
}

TEST(SplitFaultTest, LineEndsAndTheEndOfTheInputDoNotChangeTheSplit) {
  const std::string crlf = Fixture("three_chars.iiw");
  const std::string lf = WithoutCr(crlf);
  struct Case {
    const char* label;
    std::string bytes;
  } const cases[] = {
      {"CR LF", crlf},
      {"LF only", lf},
      {"CR LF, no final line end", crlf.substr(0, crlf.size() - 2)},
      {"LF only, no final line end", lf.substr(0, lf.size() - 1)},
      {"CR LF, then an empty line", crlf + "\r\n"},
      {"LF only, then empty lines", lf + "\n\n"},
      {"Ctrl-Z ends the data", crlf + "\x1a" + "garbage after the end of the data\r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    ToolSandbox sandbox;
    sandbox.WriteFile("STN.IIW", row.bytes);
    ToolResult result = Split(sandbox, {"all", "all", "STN.IIW"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, Progress("STN.IIW"));
    EXPECT_EQ(sandbox.Files(), (Names{"STN.IIW", "STN05.00", "STN05.03", "STN05.16"}));
    ExpectThreeCharsOutputs(sandbox, "STN");
  }
}

}  // namespace
