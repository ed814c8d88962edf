// SPDX-License-Identifier: MIT
// The scanner reads as the splitter reads: the same blocks, the same values
// and, for a damaged file, the same report at the same line; and it knows
// the lines the inspecting commands point at.
#include "inspect/block_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command/output_committer.h"
#include "command/split_run.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "strip/committer_target.h"
#include "strip/iroz_azazo.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// A block of two days, three keys a day, two characteristics, 24 key total
// written as `total`.
std::string Block(const std::string& total = "   6") {
  std::string counts = "2023   6   2   2" + total + "   3   3";
  counts += std::string(120 - counts.size(), ' ');
  return "STATION                       XY123   0 -1.0 -1.0   Info1     Info2     Info3\n" +
         counts + "\n" + "\n" +
         "      foF2   M3000F2\n"
         "   0.1 MHz  0.01 MHz\n"
         "0003\n"
         "     0 10000 20000     0 10000 20000\n"
         "100  101UF    A102  103  104  \n"
         "m\nc\n\n\n\n\n"
         "300  301  302  303  304  305  \n"
         "1\n2\n3\n4\n5\n6\n";
}

struct Seen {
  std::int16_t index, day;
  std::int32_t key;
  std::string field;
  std::int32_t line;
};

class Recorder : public BlockVisitor {
 public:
  bool WantsValues(const BlockScanner&, std::int16_t index) override { return index != skip; }
  void Value(const BlockScanner&, std::int16_t index, std::int16_t day, std::int32_t key,
             const char* field, std::int32_t line) override {
    values.push_back({index, day, key, std::string(field, 5), line});
  }
  void ClosingLine(const BlockScanner&, std::int16_t, int, std::string_view text) override {
    closing.emplace_back(text);
  }
  void BlockRead(const BlockScanner& block) override {
    stationLines.push_back(block.StationLine());
    keyTotals.push_back(block.KeyTotal());
    codeLines.push_back(block.CodeLine(1));
    keyLines.push_back(block.KeyLine(5));
  }

  int skip = -1;
  std::vector<Seen> values;
  std::vector<std::string> closing;
  std::vector<std::int32_t> stationLines, keyTotals, codeLines, keyLines;
};

class ScannerTest : public ::testing::Test {
 protected:
  ScannerTest() : path_(sandbox_.Path("in.iiw")) {}

  // Reads the whole file; returns the number of blocks.
  int Scan(const std::string& text, Recorder& recorder) {
    sandbox_.WriteFile("in.iiw", text);
    TextInputFile file(path_.c_str());
    BlockScanner scanner(recorder);
    FileReadingContext context("in.iiw", file);
    int blocks = 0;
    while (scanner.Next(file))
      ++blocks;
    return blocks;
  }

  // What the splitter's engine reports for the same file, selecting all.
  std::string SplitterReport(const std::string& text) {
    sandbox_.WriteFile("in.iiw", text);
    return ExpectUnwind([&] {
      TextInputFile file(path_.c_str());
      SplitRun run{SplitOptions()};
      OutputCommitter committer;
      CommitterTarget target(run, committer);
      IROZAzazo engine{List<std::int16_t>(), List<std::int16_t>(), run, target};
      FileReadingContext context("in.iiw", file);
      while (!engine.ReadBlock(file, "in.iiw").fail())
        engine.Clear();
    });
  }

  ToolSandbox sandbox_;
  std::string path_;
};

TEST_F(ScannerTest, HandsOverEveryValueWithItsLine) {
  Recorder recorder;
  ASSERT_EQ(Scan(Block(), recorder), 1);
  ASSERT_EQ(recorder.values.size(), 12u);
  EXPECT_EQ(recorder.values[1].field, "101UF");
  EXPECT_EQ(recorder.values[1].line, 8);
  EXPECT_EQ(recorder.values[2].field, "    A");
  EXPECT_EQ(recorder.values[3].day, 2);
  EXPECT_EQ(recorder.values[3].key, 0);
  EXPECT_EQ(recorder.values[5].field, "104  ");
  EXPECT_EQ(recorder.values[6].index, 1);
  EXPECT_EQ(recorder.values[6].field, "300  ");
  EXPECT_EQ(recorder.values[6].line, 15);
  EXPECT_EQ(recorder.closing.size(), 12u);
  EXPECT_EQ(recorder.closing[0], "m");
  EXPECT_EQ(recorder.closing[2], "");
  EXPECT_EQ(recorder.stationLines, std::vector<std::int32_t>{1});
  EXPECT_EQ(recorder.keyTotals, std::vector<std::int32_t>{6});
  EXPECT_EQ(recorder.codeLines, std::vector<std::int32_t>{6});
  EXPECT_EQ(recorder.keyLines, std::vector<std::int32_t>{7});
}

TEST_F(ScannerTest, PassesOverCharacteristicsNotWanted) {
  Recorder recorder;
  recorder.skip = 0;
  ASSERT_EQ(Scan(Block() + "\n\n" + Block("  24"), recorder), 2);
  ASSERT_EQ(recorder.values.size(), 12u);
  EXPECT_EQ(recorder.values[0].field, "300  ");
  EXPECT_EQ(recorder.values[6].line, 15 + 23);
  // Blank lines between blocks are passed over, as the reader does.
  EXPECT_EQ(recorder.stationLines, (std::vector<std::int32_t>{1, 24}));
  EXPECT_EQ(recorder.keyTotals, (std::vector<std::int32_t>{6, 24}));
}

TEST_F(ScannerTest, DamagedFilesGiveTheSplittersReport) {
  const std::string block = Block();
  const std::string cases[] = {
      block.substr(0, block.find("100  101")),           // cut off before the values
      block.substr(0, block.size() - 3),                 // among the closing lines
      block.substr(0, block.find('\n') + 1) + "2023\n",  // counts line too short
      [&] {
        std::string s = block;
        s.replace(s.find("101UF    A102  103  104  "), 25, "101UF");  // value line too short
        return s;
      }(),
      [&] {
        std::string s = block;
        s.replace(s.find("     0 10000 20000     0"), 24, "     0 1");  // key line too short
        return s;
      }(),
      "\n\nshort\n",
      block + "x\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string expected = SplitterReport(text);
    ASSERT_EQ(expected.rfind("EXCEPTION: ", 0), 0u) << expected;
    Recorder recorder;
    EXPECT_EQ(ExpectUnwind([&] { Scan(text, recorder); }), expected);
  }
}

}  // namespace
