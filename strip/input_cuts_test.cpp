// SPDX-License-Identifier: MIT
#include "strip/input_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// A stretch between two cuts in these tests: small, so that a few lines make
// several.
constexpr std::int64_t kStride = 512;

// The counts line of a block of 31 days of 24 keys, and its continuation.
std::string CountsLines() {
  std::string line = "2023   1  31  24 744";
  for (int day = 1; day <= 25; ++day)
    line += "  24";
  return line + "\n  24  24  24  24  24  24\n";
}

std::string StationLine() {
  return "JULIUSRUH                     JR055   0 -1.0 -1.0    Manual    Edited        DPS-4D\n";
}

// Lines of values, as many as `count`, none of which reads as a counts line.
std::string ValueLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "  398  396  400  396  397  378  371  368  368  362  362  362\n";
  return lines;
}

// A file holding `text`, open for reading, removed when closed.
class OpenText {
 public:
  explicit OpenText(const std::string& text) : file_(std::tmpfile(), &std::fclose) {
    std::fwrite(text.data(), 1, text.size(), file_.get());
    std::fflush(file_.get());
  }
  int Fd() const { return fileno(file_.get()); }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

std::int32_t LineFeedsIn(const std::string& text, std::size_t from, std::size_t to) {
  return static_cast<std::int32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                              text.begin() + static_cast<std::ptrdiff_t>(to),
                                              '\n'));
}

// From the first cut, the guess is where the next block most likely starts,
// with the empty lines before it, or there is none: not past the next cut,
// nor past a Ctrl-Z, nor on a sparse value line that reads as numbers.
TEST(InputCuts, TheGuessFromACutIsTheNextBlockStartOrNone) {
  const std::string block = StationLine() + CountsLines();
  // A value line of blanks and a few values, and a line of counts of
  // nothing: numbers, but no year, no month, no days.
  const std::string sparse = std::string(116, ' ') + "  17\n";
  const std::string nothing = "   0   0   0   0   0" + std::string(100, ' ') + "\n";
  struct Row {
    const char* what;
    std::string before;  // up to the cut and a little further
    std::string after;   // then, where a guess should start, if `found`
    bool found;
  } rows[] = {
      {"values, then a block", ValueLines(12), block + ValueLines(8), true},
      {"values, empty lines, a block", ValueLines(12), "\n\r\n\n" + block, true},
      {"a sparse value line before the block", ValueLines(12) + sparse, block, true},
      {"counts of nothing before the block", ValueLines(12) + nothing, block, true},
      {"a Ctrl-Z before the block", ValueLines(12) + "\x1a", block, false},
      {"no block before the next cut", ValueLines(30), block, false},
      {"a station line and its counts line cut off", ValueLines(12),
       StationLine() + CountsLines().substr(0, 60), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_GT(row.before.size(), static_cast<std::size_t>(kStride));
    const std::string text = row.before + row.after;
    OpenText file(text);
    InputCuts cuts(file.Fd(), static_cast<std::int64_t>(text.size()), kStride);
    std::int64_t start = -1;
    std::int32_t lines = -1;
    ASSERT_EQ(cuts.GuessBlockStart(1, start, lines), row.found);
    if (!row.found) continue;
    EXPECT_EQ(start, static_cast<std::int64_t>(row.before.size()));
    EXPECT_EQ(lines, LineFeedsIn(text, kStride, row.before.size()));
  }
}

// A cut that falls on a line's start looks from that line: a block there is
// the guess, with no line between.
TEST(InputCuts, ACutAtABlockStartIsTheGuess) {
  std::string text = ValueLines(1);
  text += std::string(kStride - 1 - text.size(), 'x') + "\n";
  ASSERT_EQ(text.size(), static_cast<std::size_t>(kStride));
  text += StationLine() + CountsLines() + ValueLines(20);
  OpenText file(text);
  InputCuts cuts(file.Fd(), static_cast<std::int64_t>(text.size()), kStride);
  std::int64_t start = -1;
  std::int32_t lines = -1;
  ASSERT_TRUE(cuts.GuessBlockStart(1, start, lines));
  EXPECT_EQ(start, kStride);
  EXPECT_EQ(lines, 0);
}

// The lines before each cut are the line feeds of the stretches before it,
// whichever cut is asked first; a Ctrl-Z ends the data, and no cut after it
// has lines before it.
TEST(InputCuts, TheLinesBeforeACutCountTheStretchesBefore) {
  const std::string values = ValueLines(40);
  struct Row {
    const char* what;
    std::string text;
    std::int64_t ctrlZ;  // where a Ctrl-Z lies, or -1
  } rows[] = {
      {"values alone", values, -1},
      {"a Ctrl-Z in the third stretch",
       values.substr(0, 2 * kStride + 10) + "\x1a" + values.substr(2 * kStride + 10),
       2 * kStride + 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OpenText file(row.text);
    InputCuts cuts(file.Fd(), static_cast<std::int64_t>(row.text.size()), kStride);
    ASSERT_GT(cuts.Count(), 4u);
    // From the last cut down, so that each is counted by a later cut's ask.
    for (std::size_t cut = cuts.Count(); cut-- > 0;) {
      SCOPED_TRACE(testing::Message() << "cut " << cut);
      std::int32_t lines = -1;
      bool ended = row.ctrlZ >= 0 && cuts.Offset(cut) > row.ctrlZ;
      ASSERT_EQ(cuts.LinesBefore(cut, lines), !ended);
      if (!ended) {
        EXPECT_EQ(lines, LineFeedsIn(row.text, 0, static_cast<std::size_t>(cuts.Offset(cut))));
      }
    }
  }
}

TEST(InputCuts, TheCutAfterAnOffset) {
  OpenText file(ValueLines(40));
  const std::int64_t size = static_cast<std::int64_t>(ValueLines(40).size());
  InputCuts cuts(file.Fd(), size, kStride);
  EXPECT_EQ(cuts.Count(), static_cast<std::size_t>((size + kStride - 1) / kStride));
  EXPECT_EQ(cuts.After(0), 1u);
  EXPECT_EQ(cuts.After(kStride - 1), 1u);
  EXPECT_EQ(cuts.After(kStride), 2u);
  EXPECT_EQ(cuts.After(size), cuts.Count());
  EXPECT_EQ(cuts.Offset(cuts.Count()), size);
}

}  // namespace
