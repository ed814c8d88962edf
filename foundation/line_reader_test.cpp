// SPDX-License-Identifier: MIT
#include "foundation/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/string.h"
#include "tests/support/capture.h"

namespace {

// Hands out its text `chunk` characters at a time, so that lines run
// across refills wherever the test wants.
class ChunkedBuf : public LineBuf {
 public:
  ChunkedBuf(std::string text, std::size_t chunk, bool crlf = true)
      : LineBuf(crlf), text_(std::move(text)), chunk_(chunk) {
    // The get area points into text_ itself and starts empty, so the first read already has to
    // refill.
    setg(text_.data(), text_.data(), text_.data());
  }

 protected:
  int_type underflow() override {
    // A character still waiting is handed out again; moving on here would lose it.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    char* end = text_.data() + text_.size();
    if (egptr() == end) return traits_type::eof();
    char* next = egptr();
    // The last piece may be shorter: 5 characters in chunks of 3 come as 3 and then 2.
    setg(next, next, next + std::min<std::size_t>(chunk_, end - next));
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t chunk_;
};

// What one read gave, and the stream's state after it. A last line without a line end shows as eof
// without fail; a read that found nothing shows as both.
struct Step {
  std::string line;
  bool eof;
  bool fail;
  bool operator==(const Step&) const = default;
};

// Reads until the stream fails, by views or into Strings.
std::vector<Step> ReadAll(std::istream& in, bool views) {
  // Used for views only; Strings are read from the stream by their own operator, and both ways
  // must give equal steps.
  LineReader reader(in);
  std::vector<Step> steps;
  while (true) {
    std::string line;
    if (views) {
      line = std::string(reader.Read());
    } else {
      String s;
      in >> s;
      line = s.CStr();
    }
    // The failing read is recorded too, so every expected list ends with an empty line that has
    // both flags set.
    steps.push_back({line, in.eof(), in.fail()});
    if (in.fail()) return steps;
  }
}

// Wherever the refills fall, views and Strings see the same lines.
TEST(LineReaderTest, ReadsTheSameLinesWhereverTheBufferEnds) {
  // Longer than the small chunks, so it has to be put together from many pieces, yet the whole
  // text fits in one chunk of 4096.
  const std::string longLine(1000, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::vector<Step> steps;
  };
  // Texts with a NUL inside are given with their length, since a string made from the bare literal
  // would stop at the first NUL.
  const Case cases[] = {
      {"two lines", "ab\ncd\n", {{"ab", false, false}, {"cd", false, false}, {"", true, true}}},
      {"cut-off last line",
       "ab\ncd",
       {{"ab", false, false}, {"cd", true, false}, {"", true, true}}},
      {"empty lines", "\n\n", {{"", false, false}, {"", false, false}, {"", true, true}}},
      {"NUL ends the text",
       std::string("a\0b\nc\0\n", 7),
       {{"a", false, false}, {"c", false, false}, {"", true, true}}},
      {"NUL first", std::string("\0ab", 3), {{"", true, false}, {"", true, true}}},
      {"long line",
       longLine + "\n" + longLine,
       {{longLine, false, false}, {longLine, true, false}, {"", true, true}}},
      {"nothing", "", {{"", true, true}}},
  };
  for (const Case& c : cases) {
    // With 1, every line end arrives in a piece of its own. With 4096 the first line still goes
    // through ReadSlowly, because the buffer starts empty, and whole lines after it take the
    // inline path of Read.
    for (std::size_t chunk : {1, 2, 3, 7, 4096}) {
      for (bool views : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", chunk " << chunk << (views ? ", views" : ", Strings"));
        ChunkedBuf buf(c.text, chunk);
        std::istream in(&buf);
        EXPECT_EQ(ReadAll(in, views), c.steps);
      }
    }
  }
}

// Text from outside loses its carriage returns wherever they stand (a piece
// of them alone at the end is no line); the program's own text is taken as
// it stands, NULs too.
TEST(LineReaderTest, DropsCarriageReturnsOfTextFromOutside) {
  // One text with two outcomes: `kept` for a buffer made without crlf, `dropped` for one made with
  // it. In "x\n\r\r" the last two characters are a line of their own when kept, but when dropped
  // they leave nothing and the read fails.
  struct Case {
    std::string text;
    std::vector<Step> kept;
    std::vector<Step> dropped;
  };
  const Case cases[] = {
      {"ab\r\ncd\r\n",
       {{"ab\r", false, false}, {"cd\r", false, false}, {"", true, true}},
       {{"ab", false, false}, {"cd", false, false}, {"", true, true}}},
      {"a\rb\r\r\n\rc",
       {{"a\rb\r\r", false, false}, {"\rc", true, false}, {"", true, true}},
       {{"ab", false, false}, {"c", true, false}, {"", true, true}}},
      {"x\n\r\r",
       {{"x", false, false}, {"\r\r", true, false}, {"", true, true}},
       {{"x", false, false}, {"", true, true}}},
      {"\r\n", {{"\r", false, false}, {"", true, true}}, {{"", false, false}, {"", true, true}}},
      {std::string("a\0b\r\n", 5),
       {{std::string("a\0b\r", 4), false, false}, {"", true, true}},
       {{"a", false, false}, {"", true, true}}},
  };
  for (const Case& c : cases) {
    for (bool crlf : {false, true}) {
      for (std::size_t chunk : {1, 2, 3, 4096}) {
        for (bool views : {true, false}) {
          SCOPED_TRACE(::testing::Message() << c.text << (crlf ? ", CR LF" : ", own") << ", chunk "
                                            << chunk << (views ? ", views" : ""));
          ChunkedBuf buf(c.text, chunk, crlf);
          std::istream in(&buf);
          std::vector<Step> expected = crlf ? c.dropped : c.kept;
          // A String ends at a NUL whatever the text.
          for (Step& step : expected) {
            // Where a line has no NUL, find gives npos and substr keeps the whole line.
            if (!views) step.line = step.line.substr(0, step.line.find('\0'));
          }
          EXPECT_EQ(ReadAll(in, views), expected);
        }
      }
    }
  }
}

// Skip must leave the stream as the same number of reads would: good after two whole lines, failed
// after asking for more than are left.
TEST(LineReaderTest, SkipsWhatReadingWouldTake) {
  for (std::size_t chunk : {1, 3, 4096}) {
    SCOPED_TRACE(chunk);
    ChunkedBuf buf("one\ntwo that is longer\nthree\nfour", chunk);
    std::istream in(&buf);
    LineReader reader(in);
    reader.Skip(2);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(reader.Read(), "three");
    // Taking "four" sets only the end of file; the count still open then makes one more read, and
    // that one sets the fail bit.
    reader.Skip(3);  // only one is left
    EXPECT_TRUE(in.fail());
  }
}

// At most 65535 characters, NULs included; the 65536th ends the run.
TEST(LineReaderTest, ALineLongerThanTheLimitEndsTheRun) {
  // The same text is expected for all three ways of reading, since the limit is enforced in
  // ReadSlowly, which each of them reaches for such a line.
  const std::string report = "EXCEPTION: line length out of range in String operator>>().\n";
  const std::string longest(kMaxLineLength, 'x');
  std::string withNul = longest;
  // Replaces a character, so the length stays 65535. The text would end after 10 characters, but
  // the limit counts what is taken, not what is handed out.
  withNul[10] = '\0';
  enum class Way { kView, kString, kSkip };
  struct Case {
    const char* name;
    std::string text;
    bool fits;
  };
  const Case cases[] = {
      {"longest, then a line end", longest + "\nnext\n", true},
      {"longest, at the end", longest, true},
      {"one more", longest + "y\n", false},
      {"one more, at the end", longest + "y", false},
      {"one more, with a NUL", withNul + "y\n", false},
      {"far more", std::string(3 * kMaxLineLength, '\0'), false},
  };
  // Dropped carriage returns do not count.
  std::string withCrs = longest;
  // The string now has 65538 bytes, of which 65535 count.
  withCrs.insert(100, "\r\r\r");
  // 1000 cuts the line into many pieces; 1 << 20 is more than the whole text, so the limit is met
  // within a single piece.
  for (std::size_t chunk : {1000, 1 << 20}) {
    for (const std::string& text : {withCrs + "\r\n", withCrs + "y\r\n"}) {
      ChunkedBuf buf(text, chunk);
      std::istream in(&buf);
      String s;
      // Tells the two texts apart by size: the one that fits adds 2 characters, the other 3.
      if (text.size() == withCrs.size() + 2) {
        in >> s;
        EXPECT_EQ(s.Length(), kMaxLineLength);
        EXPECT_FALSE(in.fail());
      } else {
        EXPECT_EQ(ExpectUnwind([&] { in >> s; }), report);
        // Passing over a carriage return uses up no room, so the read stops right before the first
        // character too many.
        EXPECT_EQ(buf.sgetc(), 'y');
      }
    }
  }
  for (const Case& c : cases) {
    // 1 << 16 is 65536, just enough for the longest line together with its line end.
    for (std::size_t chunk : {1000, 1 << 16, 1 << 20}) {
      for (Way way : {Way::kView, Way::kString, Way::kSkip}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", chunk " << chunk << ", way " << static_cast<int>(way));
        ChunkedBuf buf(c.text, chunk);
        std::istream in(&buf);
        LineReader reader(in);
        String s;
        auto read = [&] {
          if (way == Way::kView) reader.Read();
          if (way == Way::kString) in >> s;
          // The quick loop in Skip leaves a line alone when its end lies past the limit, even if
          // that end is in the buffer, so ReadSlowly gets to raise the report.
          if (way == Way::kSkip) reader.Skip(1);
        };
        if (c.fits) {
          EXPECT_EQ(CaptureStderr(read), "");
          // Asks for fail and not for good: the longest line at the end of the text rightly leaves
          // the stream at end of file.
          EXPECT_FALSE(in.fail());
          if (way == Way::kString) {
            EXPECT_EQ(s.Length(), kMaxLineLength);
          }
        } else {
          EXPECT_EQ(ExpectUnwind(read), report);
          // The line is taken as far as the limit: no more was read.
          EXPECT_EQ(buf.sgetc(), std::char_traits<char>::to_int_type(c.text[kMaxLineLength]));
        }
      }
    }
  }
}

}  // namespace
