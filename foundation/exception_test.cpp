// SPDX-License-Identifier: MIT
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "tests/support/capture.h"

namespace {

// Compares the text of reports with what is expected, down to the spaces and the line end. A
// raising call is handed as a callable to ExpectUnwind, whose result is matched against the whole
// report, while warnings go through CaptureStderr. Reading contexts are objects on the test's
// stack, so their scopes decide which file a report names. The last test swaps the buffers of the
// standard streams and causes a loss that stays for the rest of the process, so its body runs in a
// child process.
struct KindCase {
  const char* name;
  std::function<void()> raise;
  const char* line;
};

// The prefix belongs to the function called, not to the type: the Warning row goes through Raise
// and so expects "EXCEPTION: ". The expected lines are written out in full, so a change to a
// kind's fixed text must be made here too.
TEST(ExceptionTest, EveryKindWritesItsFixedTextInItsPlace) {
  const KindCase cases[] = {
      {"FileOpen", [] { Raise(FileOpen("f.dat", "Op()")); },
       "EXCEPTION: error opening f.dat in Op().\n"},
      {"FileRead", [] { Raise(FileRead("f.dat", "Op()")); },
       "EXCEPTION: error reading f.dat in Op().\n"},
      {"OutOfFreeStore", [] { Raise(OutOfFreeStore("node", "List::Append()")); },
       "EXCEPTION: out of free store allocating node in List::Append().\n"},
      {"Incomplete", [] { Raise(Incomplete("header", "ReadHeader")); },
       "EXCEPTION: header imcomplete in ReadHeader.\n"},
      {"InvalidItem", [] { Raise(InvalidItem("iterator", "ListIterator::Next()")); },
       "EXCEPTION: invalid iterator in ListIterator::Next().\n"},
      {"IsEmptyError", [] { Raise(IsEmptyError("list", "List::First()")); },
       "EXCEPTION: list is empty in List::First().\n"},
      {"NotSet", [] { Raise(NotSet("month", "Op()")); }, "EXCEPTION: month not set in Op().\n"},
      {"NullPointer", [] { Raise(NullPointer("char pointer", "String::String()")); },
       "EXCEPTION: char pointer is null in String::String().\n"},
      {"Overflow", [] { Raise(Overflow("counter", "Op()")); },
       "EXCEPTION: counter overflow in Op().\n"},
      {"OutOfRange", [] { Raise(OutOfRange("String index", "String::operator[]()")); },
       "EXCEPTION: String index out of range in String::operator[]().\n"},
      {"Invalid", [] { Raise(Invalid("parse string", "ParseStrintToList")); },
       "EXCEPTION: invalid parse string in ParseStrintToList.\n"},
      {"NotFound", [] { Raise(NotFound("item", "List::Remove()")); },
       "EXCEPTION: item is not found in List::Remove().\n"},
      {"InUse", [] { Raise(InUse("file", "Op()")); }, "EXCEPTION: file is in use in Op().\n"},
      {"Warning", [] { Raise(Warning("one", "two", "Op()")); }, "EXCEPTION: one two in Op().\n"},
  };
  for (const KindCase& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the name
    // tells which one failed.
    EXPECT_EQ(ExpectUnwind(c.raise), c.line) << "case: " << c.name;
  }
}

TEST(ExceptionTest, WarnWritesWarningLineAndReturns) {
  // Set only after Warn has come back, so that the right text alone does not pass the test.
  bool returned = false;
  std::string err = CaptureStderr([&] {
    Warn(NotFound("item", "List::Remove()"));
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(err, "WARNING: item is not found in List::Remove().\n");
}

// The long text stands in each of the three places in turn, between short ones, so a cut that
// spilled into a neighbouring field would show. 70 characters are 7 more than the 63 that a field
// of 64 holds beside its NUL.
TEST(ExceptionTest, EachFieldIsCutTo63Characters) {
  const std::string seventy(70, 'x');
  const std::string cut(63, 'x');
  const char* t = seventy.c_str();
  EXPECT_EQ(ExpectUnwind([&] { Raise(Exception(t, "b", "c")); }),
            "EXCEPTION: " + cut + " b in c.\n");
  EXPECT_EQ(ExpectUnwind([&] { Raise(Exception("a", t, "c")); }),
            "EXCEPTION: a " + cut + " in c.\n");
  EXPECT_EQ(ExpectUnwind([&] { Raise(Exception("a", "b", t)); }),
            "EXCEPTION: a b in " + cut + ".\n");
  // 63 characters fit whole.
  EXPECT_EQ(ExpectUnwind([&] { Raise(OutOfRange(cut.c_str(), "Op()")); }),
            "EXCEPTION: " + cut + " out of range in Op().\n");
}

// A null argument counts as empty text while the fixed separators stay. With three nulls the space
// after the colon, the one between the first two fields and the one before "in" stand together,
// hence three spaces in the expected line.
TEST(ExceptionTest, NullArgumentsLeaveFieldsEmpty) {
  EXPECT_EQ(ExpectUnwind([] { Raise(Exception(nullptr, nullptr, nullptr)); }),
            "EXCEPTION:   in .\n");
  EXPECT_EQ(ExpectUnwind([] { Raise(OutOfRange(nullptr, nullptr)); }),
            "EXCEPTION:  out of range in .\n");
  EXPECT_EQ(ExpectUnwind([] { Raise(FileOpen(nullptr, "Op()")); }),
            "EXCEPTION: error opening  in Op().\n");
}

TEST(ExceptionTest, EndRunUnwindsWithoutWriting) {
  EXPECT_EQ(ExpectUnwind([] { EndRun(); }), "");
}

// A context whose line number is given, so no file need be read. OfInput and ReadFailed keep their
// default of false: a report raised under it is written, not held back for the report of a failed
// read.
class FixedLineContext : public ReadingContext {
 public:
  FixedLineContext(const char* fileName, std::int32_t line)
      : ReadingContext(fileName), line_(line) {}
  std::int32_t LineNumber() const override { return line_; }

 private:
  std::int32_t line_;
};

TEST(ExceptionTest, ReadingContextNamesFileAndLineInnermostFirst) {
  const char* report = "EXCEPTION: list is empty in List::First().\n";
  auto raise = [] { Raise(IsEmptyError("list", "List::First()")); };
  {
    // 70000 does not fit in 16 bits: a line number narrowed on its way to the report would come
    // out as 4464.
    FixedLineContext outer("outer.dat", 70000);
    EXPECT_EQ(ExpectUnwind(raise), std::string(report) + "  while reading outer.dat, line 70000\n");
    {
      // 0 is the number before the first line is read, and it is still printed.
      FixedLineContext inner("inner.dat", 0);
      EXPECT_EQ(ExpectUnwind(raise), std::string(report) + "  while reading inner.dat, line 0\n");
    }
    // The inner context ended with its block, so the outer one must speak again.
    EXPECT_EQ(ExpectUnwind(raise), std::string(report) + "  while reading outer.dat, line 70000\n");
    // Warnings carry no context line.
    EXPECT_EQ(CaptureStderr([] { Warn(NotSet("x", "Op()")); }), "WARNING: x not set in Op().\n");
  }
  // With no context alive the report is its first line alone.
  EXPECT_EQ(ExpectUnwind(raise), report);
}

// A stream that takes `room` characters and then fails, as a closed pipe
// does.
class FailingBuf : public std::streambuf {
 public:
  // No put area is ever set, so characters reach overflow one by one and the stream fails at
  // exactly `room` characters.
  explicit FailingBuf(std::size_t room) : room(room) {}
  // Public, so that the test can enlarge it while the stream is in use.
  std::size_t room;
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (text.size() >= room || traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::eof();
    }
    text += traits_type::to_char_type(c);
    return c;
  }
};

// Once a message cannot be written, no more are tried on that stream, the
// other one still works, and the loss is remembered for the status. In a
// child process: the loss is for the rest of the process.
TEST(ReportDeathTest, AMessageThatCannotBeWrittenEndsTheWritingOfMessages) {
  // Runs in the child, so the checks are gathered in `ok` and handed to the parent as the exit
  // status.
  auto body = [] {
    // Room for 5: "abc" and its line end take 4, so of "defgh" the 'd' still fits and the 'e'
    // fails, which leaves "abc\nd".
    FailingBuf error(5);
    FailingBuf output(100);
    std::cerr.rdbuf(&error);
    std::cout.rdbuf(&output);
    bool ok = !ReportLost();
    WriteReport(Console::kError, "abc");  // fits
    ok = ok && !ReportLost() && error.text == "abc\n";
    WriteReport(Console::kError, "defgh");  // does not
    ok = ok && ReportLost();
    // With the error bits cleared and room made, the stream itself would take "x"; only the
    // remembered loss can keep it out.
    std::cerr.clear();  // however the stream recovers, it is not tried again
    error.room = 100;
    WriteReport(Console::kError, "x");
    ok = ok && error.text == "abc\nd";
    WriteReport(Console::kOutput, std::string(600, 'o'));  // a long line, in two pieces
    ok = ok && output.text == std::string(100, 'o');
    // Leaves at once: a return would destroy the two buffers while std::cerr and std::cout still
    // point to them.
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
