// SPDX-License-Identifier: MIT
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/reference_counted.h"
#include "tests/support/capture.h"
#include "tests/support/text.h"

namespace {

// The counts carry on from one line to the next, so the order of the steps matters.
// RemoveReference returns the object and leaves it alive even at 0; the caller decides what to do
// then, which is why objects on the stack can be counted down here.
TEST(ReferenceCountedTest, CountsHoldersOnly) {
  ReferenceCounted a;
  EXPECT_EQ(a.ReferenceCount(), 1);
  EXPECT_FALSE(a.IsShared());
  EXPECT_EQ(&a.AddReference(), &a);
  EXPECT_EQ(a.ReferenceCount(), 2);
  EXPECT_TRUE(a.IsShared());

  ReferenceCounted copy(a);  // a new object: its creator is its one holder
  EXPECT_EQ(copy.ReferenceCount(), 1);
  // This brings the copy to 3 while `a` stands at 2, so the 1 expected after the assignment can
  // come from neither: assigning starts the target's count afresh.
  copy.AddReference().AddReference();
  copy = a;
  EXPECT_EQ(copy.ReferenceCount(), 1);
  EXPECT_EQ(a.ReferenceCount(), 2);
  // Self-assignment is the exception to that restart: the count must stay 2, since the holders are
  // still there.
  const ReferenceCounted& same = a;  // not `a = a`, which compilers warn of
  a = same;
  EXPECT_EQ(a.ReferenceCount(), 2);
  EXPECT_EQ(&a.RemoveReference(), &a);
  EXPECT_EQ(a.RemoveReference().ReferenceCount(), 0);
}

TEST(StringTest, Construction) {
  String empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(static_cast<const char*>(empty), "");

  String abc("abc");
  EXPECT_EQ(abc.Length(), 3);
  EXPECT_FALSE(abc.IsEmpty());
  EXPECT_EQ(Str(abc), "abc");

  // The count is an upper limit: 3 of six characters give "abc", while a count of 5 on "ab" stops
  // at the NUL after two.
  EXPECT_EQ(Str(String("abcdef", 3)), "abc");
  EXPECT_EQ(Str(String("ab", 5)), "ab");  // the source ends first
  EXPECT_EQ(Str(String("abc", 0)), "");
  EXPECT_TRUE(String("abc", 0).IsEmpty());

  // The copy is the string's own: changing the source afterwards shows nowhere.
  char source[] = "xyz";
  String copied(source);
  String counted(source, 2);
  source[0] = 'Q';
  EXPECT_EQ(Str(copied), "xyz");
  EXPECT_EQ(Str(counted), "xy");
}

// Both pointer constructors report the same text, so one expected string serves for both. A count
// does not excuse a null pointer.
TEST(StringTest, NullPointerIsReported) {
  const char* null = nullptr;
  const char* report = "EXCEPTION: char pointer is null in String::String().\n";
  EXPECT_EQ(ExpectUnwind([&] { String s(null); }), report);
  EXPECT_EQ(ExpectUnwind([&] { String s(null, 3); }), report);
}

TEST(StringTest, IndexingReachesFirstToLastAndReportsTheRest) {
  String s("abc");
  // A const view of the same string, which makes the compiler pick the const operator[].
  const String& c = s;
  EXPECT_EQ(s[1], 'a');
  EXPECT_EQ(s[3], 'c');
  EXPECT_EQ(c[1], 'a');
  EXPECT_EQ(c[3], 'c');
  s[2] = 'X';
  EXPECT_EQ(Str(s), "aXc");

  const char* mutableReport = "EXCEPTION: String index out of range in String::operator[]().\n";
  const char* constReport = "EXCEPTION: String index out of range in String::operator[]() const.\n";
  String empty;
  const String& constEmpty = empty;
  // Index 4 is one past the last of three characters and 0 lies before the first. In an empty
  // string even 1 is out of range, so the terminating NUL cannot be reached by index.
  struct {
    std::uint16_t index;
    String* target;
  } const cases[] = {{0, &s}, {4, &s}, {1, &empty}, {0, &empty}};
  for (const auto& row : cases) {
    SCOPED_TRACE("index " + std::to_string(row.index) + " of \"" + Str(*row.target) + "\"");
    String& t = *row.target;
    const String& ct = t;
    // `t` and `ct` name one string; only the constness differs, and with it the overload called
    // and the "const" at the end of the report.
    EXPECT_EQ(ExpectUnwind([&] { t[row.index]; }), mutableReport);
    EXPECT_EQ(ExpectUnwind([&] { ct[row.index]; }), constReport);
  }
  EXPECT_EQ(ExpectUnwind([&] { constEmpty[1]; }), constReport);
}

TEST(StringTest, CopiesShareCharactersUntilReplacedWhole) {
  String a("abc");
  String b;
  b = a;
  String c(a);
  b[1] = 'X';  // no copy-on-write: every sharer sees it
  EXPECT_EQ(Str(a), "Xbc");
  EXPECT_EQ(Str(c), "Xbc");
  // Sharing has no owner: the write through `a` shows in `b`, just as the write through `b` showed
  // in `a`.
  a[3] = 'Z';
  EXPECT_EQ(Str(b), "XbZ");

  // Each row changes one of two strings that share "abc". The change must land in a new
  // representation, leaving the other string as it was.
  struct {
    const char* name;
    std::function<void(String&)> change;
    const char* changed;
  } const cases[] = {
      {"Append(String)", [](String& s) { s.Append(String("!")); }, "abc!"},
      {"Append(char)", [](String& s) { s.Append('!'); }, "abc!"},
      {"ToUpper", [](String& s) { s.ToUpper(); }, "ABC"},
      {"ToLower", [](String& s) { s.ToLower(); }, "abc"},
      {"read",
       [](String& s) {
         std::istringstream in("new\n");
         in >> s;
       },
       "new"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    String one("abc");
    String other = one;
    row.change(one);
    EXPECT_EQ(Str(one), row.changed);
    EXPECT_EQ(Str(other), "abc");
    // ToLower leaves "abc" looking the same, so for that row the texts above prove nothing; only
    // this write can show whether the two strings still share.
    other[1] = 'Q';  // and they no longer share
    EXPECT_EQ(Str(one), row.changed);
  }

  String self("x");
  // `self` is the only holder of its characters here. An assignment that released the old
  // representation before adding a reference to the new one would destroy the text it is meant to
  // keep.
  const String& same = self;  // not `self = self`, which compilers warn of
  self = same;
  EXPECT_EQ(Str(self), "x");
}

TEST(StringTest, AppendChainsAndMayReadItself) {
  String name("base");
  name.Append('.').Append(String("ext"));
  EXPECT_EQ(Str(name), "base.ext");

  String s("ab");
  // The argument is the target itself, so its characters must be copied before the old
  // representation is released.
  EXPECT_EQ(Str(s.Append(s)), "abab");
  // operator[] returns a reference into the buffer and Append takes the character by reference, so
  // it must be read before that buffer goes. Position 2 of "abab" is 'b', which gives "ababb".
  s.Append(s[2]);  // the character lives in the representation being replaced
  EXPECT_EQ(Str(s), "ababb");

  String empty;
  empty.Append(empty);
  EXPECT_TRUE(empty.IsEmpty());
  empty.Append(String("z"));
  EXPECT_EQ(Str(empty), "z");
}

TEST(StringTest, SubString) {
  const String abcdef("abcdef");
  // Both positions are inclusive and count from 1, so 2 to 4 yields 4 - 2 + 1 = 3 characters, and
  // equal positions yield one.
  struct {
    std::uint16_t start, end;
    const char* result;
  } const good[] = {{2, 4, "bcd"}, {6, 6, "f"}, {1, 6, "abcdef"}, {1, 1, "a"}};
  for (const auto& row : good) {
    EXPECT_EQ(Str(abcdef.SubString(row.start, row.end)), row.result)
        << "case: " << row.start << "-" << row.end;
  }
  EXPECT_EQ(Str(abcdef), "abcdef");

  const char* start = "EXCEPTION: start index out of range in String::SubString().\n";
  const char* end = "EXCEPTION: end index out of range in String::SubString().\n";
  const char* order = "EXCEPTION: invalid sub-string indices in String::SubString().\n";
  const String empty;
  // Rows with two errors fix the order of the checks: start, then end, then their order. For 7 and
  // 2 the start is reported although the end is also smaller; for 3 and 0 it is the end. An empty
  // string has no valid start, so even 1 to 1 is refused.
  struct {
    const String* s;
    std::uint16_t start, end;
    const char* report;
  } const bad[] = {
      {&abcdef, 3, 2, order}, {&abcdef, 0, 1, start}, {&abcdef, 1, 7, end}, {&abcdef, 7, 7, start},
      {&abcdef, 0, 0, start}, {&abcdef, 7, 2, start}, {&abcdef, 3, 0, end}, {&abcdef, 4, 9, end},
      {&empty, 1, 1, start},  {&empty, 0, 0, start},
  };
  for (const auto& row : bad) {
    EXPECT_EQ(ExpectUnwind([&] { row.s->SubString(row.start, row.end); }), row.report)
        << "case: \"" << Str(*row.s) << "\" " << row.start << "-" << row.end;
  }

  // The result is a string of its own.
  String whole("abc");
  String part = whole.SubString(1, 2);
  part[1] = 'X';
  EXPECT_EQ(Str(whole), "abc");
}

TEST(StringTest, CaseConversionTouchesBasicLatinLettersOnly) {
  // Neighbours of the letter ranges and bytes above 127 stay as they are.
  String s("az AZ 09 @[`{ \xe4\xc4\xff\x80");
  // This shares the characters when ToUpper runs, so its unchanged text shows that the conversion
  // does not write into the shared array.
  String before = s;
  EXPECT_EQ(Str(s.ToUpper()), "AZ AZ 09 @[`{ \xe4\xc4\xff\x80");
  EXPECT_EQ(Str(before), "az AZ 09 @[`{ \xe4\xc4\xff\x80");
  // This works on the result of ToUpper, so both letter pairs come out small, including the one
  // that began as capitals.
  EXPECT_EQ(Str(s.ToLower()), "az az 09 @[`{ \xe4\xc4\xff\x80");

  String empty;
  EXPECT_TRUE(empty.ToUpper().IsEmpty());
  EXPECT_TRUE(empty.ToLower().IsEmpty());
}

// Bytes compare as unsigned: e4 hex is 228 and sorts after 'a' at 97, where a signed char would be
// negative and sort before it. The first difference decides, so "b" follows "a\xff" despite being
// shorter.
TEST(StringTest, TwelveComparisons) {
  // order: -1 when left sorts first, 0 when equal, 1 when left sorts last.
  struct {
    const char* left;
    const char* right;
    int order;
  } const cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},
      {"ab", "abc", -1}, {"abc", "ab", 1},   {"", "a", -1},
      {"a", "", 1},      {"", "", 0},        {"B", "a", -1},
      {"a", "\xe4", -1}, {"\xe4", "a", 1},   {"\x7f", "\x80", -1},
      {"a\xff", "a", 1}, {"b", "a\xff", 1},  {"\xe4\x01", "\xe4", 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string("\"") + row.left + "\" vs \"" + row.right + "\"");
    const String a(row.left);
    const String b(row.right);
    // The same right-hand text as a plain pointer, for the six overloads that take const char*.
    const char* p = row.right;
    const int o = row.order;
    // The operators return int, and exactly 1 or 0 is expected, not just any nonzero value.
    EXPECT_EQ(a == b, o == 0 ? 1 : 0);
    EXPECT_EQ(a != b, o != 0 ? 1 : 0);
    EXPECT_EQ(a < b, o < 0 ? 1 : 0);
    EXPECT_EQ(a <= b, o <= 0 ? 1 : 0);
    EXPECT_EQ(a > b, o > 0 ? 1 : 0);
    EXPECT_EQ(a >= b, o >= 0 ? 1 : 0);
    EXPECT_EQ(a == p, o == 0 ? 1 : 0);
    EXPECT_EQ(a != p, o != 0 ? 1 : 0);
    EXPECT_EQ(a < p, o < 0 ? 1 : 0);
    EXPECT_EQ(a <= p, o <= 0 ? 1 : 0);
    EXPECT_EQ(a > p, o > 0 ? 1 : 0);
    EXPECT_EQ(a >= p, o >= 0 ? 1 : 0);
  }
}

TEST(StringTest, OutputHonoursWidthAndFill) {
  const String ab("ab");
  // Width lasts for one output only: after setw(3) the first "ab" is padded to " ab" and the
  // second is written bare.
  struct {
    const char* name;
    std::function<void(std::ostream&)> write;
    const char* written;
  } const cases[] = {
      {"plain", [&](std::ostream& os) { os << ab; }, "ab"},
      {"right", [&](std::ostream& os) { os << std::setw(5) << ab; }, "   ab"},
      {"left fill",
       [&](std::ostream& os) { os << std::left << std::setfill('*') << std::setw(5) << ab; },
       "ab***"},
      {"right fill",
       [&](std::ostream& os) { os << std::right << std::setfill('0') << std::setw(4) << ab; },
       "00ab"},
      {"narrower", [&](std::ostream& os) { os << std::setw(1) << ab; }, "ab"},
      {"width once", [&](std::ostream& os) { os << std::setw(3) << ab << ab << '|'; }, " abab|"},
      {"empty", [&](std::ostream& os) { os << std::setw(2) << String() << '|'; }, "  |"},
  };
  for (const auto& row : cases) {
    // A new stream for each row, because fill and alignment stay set on a stream and would carry
    // over into the next row.
    std::ostringstream os;
    row.write(os);
    EXPECT_EQ(os.str(), row.written) << "case: " << row.name;
  }
}

// The state after one read. kGood: a newline ended the line. kEof: characters were read but the
// stream ended before a newline, so eofbit is set without failbit. kFailed: there was nothing left
// to read, and both bits are set.
enum class After { kGood, kEof, kFailed };  // kFailed: failed at end of stream

struct Read {
  std::string text;
  After state;
};

TEST(StringTest, ReadsOneLineAtATime) {
  const std::string longLine(300, 'x');
  // The explicit length of 9 keeps the NUL and what follows it; built from the pointer alone, the
  // input would end after "ab". The read still consumes the whole line, so "cd" is dropped and the
  // next read gives "ef".
  const std::string nulLine("ab\0cd\nef\n", 9);
  struct {
    const char* name;
    std::string input;
    std::vector<Read> reads;
  } const cases[] = {
      {"two lines",
       "abc\ndef\n",
       {{"abc", After::kGood}, {"def", After::kGood}, {"", After::kFailed}}},
      {"300 characters", longLine + "\nz\n", {{longLine, After::kGood}, {"z", After::kGood}}},
      {"empty line", "\nx\n", {{"", After::kGood}, {"x", After::kGood}}},
      {"blanks kept", "  a \t\n", {{"  a \t", After::kGood}}},
      {"CR is data", "a\r\nb\r\n", {{"a\r", After::kGood}, {"b\r", After::kGood}}},
      {"NUL ends the stored characters", nulLine, {{"ab", After::kGood}, {"ef", After::kGood}}},
      {"last line without newline",
       "abc\nxyz",
       {{"abc", After::kGood}, {"xyz", After::kEof}, {"", After::kFailed}}},
      {"long last line without newline", longLine, {{longLine, After::kEof}, {"", After::kFailed}}},
      {"at the very end", "", {{"", After::kFailed}, {"", After::kFailed}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.input);
    // Starts with text so that a failed read is seen to empty the string, not leave it alone. The
    // string and the stream then serve all reads of the row in turn.
    String s("old");
    for (std::size_t i = 0; i < row.reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i + 1));
      const Read& expected = row.reads[i];
      std::istream& result = in >> s;
      EXPECT_EQ(&result, &in);
      EXPECT_EQ(Str(s), expected.text);
      EXPECT_EQ(in.good(), expected.state == After::kGood);
      EXPECT_EQ(in.eof(), expected.state != After::kGood);
      EXPECT_EQ(in.fail(), expected.state == After::kFailed);
    }
  }
}

TEST(StringTest, StreamNotGoodOnEntryIsNotRead) {
  // With eofbit alone the stream has not failed yet; the attempt to read must add failbit, as well
  // as emptying the string.
  for (std::ios::iostate entry : {std::ios::eofbit, std::ios::failbit}) {
    SCOPED_TRACE("entry state " + std::to_string(entry));
    std::istringstream in("abc\n");
    in.setstate(entry);
    String s("old");
    in >> s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(in.fail());
    // Without this the second read would be refused too. It removes the state bits and leaves the
    // read position alone, so the full line must still be there.
    in.clear();
    in >> s;  // nothing was taken from it
    EXPECT_EQ(Str(s), "abc");
  }
}

// Only Length() is 16 bits wide; the characters of longer strings are all
// kept. A line read is bounded, though.
TEST(StringTest, LongerThan65535Characters) {
  // 70000 does not fit in 16 bits: a length kept in a uint16_t would wrap to 4464, and the append
  // and the conversion below would lose characters.
  const std::string half(70000, 'x');
  String s(half.c_str());
  s.Append(s);
  EXPECT_EQ(Str(s), half + half);
  s.Append('y');
  EXPECT_EQ(Str(s.ToUpper()), std::string(140000, 'X') + 'Y');

  // One line of 140000 characters, ended by a newline, so it is the length alone that exceeds the
  // limit of 65535. The read reports this and does not return a shortened line.
  std::istringstream in(half + half + "\n");
  String line;
  EXPECT_EQ(ExpectUnwind([&] { in >> line; }),
            "EXCEPTION: line length out of range in String operator>>().\n");
}

}  // namespace
