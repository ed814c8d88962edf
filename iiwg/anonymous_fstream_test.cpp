// SPDX-License-Identifier: MIT
#include "iiwg/anonymous_fstream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// Exercises the temporary line stream from outside: lines come back in the order written, a write
// after a read starts over, and empty lines are not stored. Reads mostly go through ReadLine,
// which turns the String result into a std::string that the assertions can compare and print. The
// tests about the directory put a ScopedTmpdir in force before they construct a stream, since the
// stream takes its directory from the environment, and list the directory with Entries.
std::string ReadLine(AnonymousFStream& stream) {
  // Starts as a text that no test expects, so a read that left `line` untouched could not pass for
  // the empty line that marks the end.
  String line = "not read";
  stream >> line;
  return line.CStr();
}

// Sets TMPDIR for the life of the object and puts back what was there.
// NOLINTBEGIN(concurrency-mt-unsafe): the tests change the environment on one thread
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& dir) {
    // Copied into a string at once: the pointer from getenv may no longer hold the old text after
    // the setenv below.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    // An unset variable and an empty one are put back differently: no value in old_ removes
    // TMPDIR, while a stored "" sets it to "".
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  std::optional<std::string> old_;
};
// NOLINTEND(concurrency-mt-unsafe)

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator leaves out "." and "..", so an empty directory gives an empty vector.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(AnonymousFStream, GivesBackTheLinesWrittenThenStartsOverOnAWrite) {
  AnonymousFStream stream;
  stream << "first"
         << "second";
  EXPECT_EQ(ReadLine(stream), "first");
  EXPECT_EQ(ReadLine(stream), "second");
  stream << "third";
  EXPECT_EQ(ReadLine(stream), "third");
  // "first" and "second" took 13 bytes with their line ends, and "third" overwrites 6 of them. As
  // a file is not truncated, these reads must stop at the size written and not run on into the old
  // "second".
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadLine(stream), "");
  }
}

TEST(AnonymousFStream, AWriteInTheMiddleOfReadingDropsTheUnreadLines) {
  AnonymousFStream stream;
  stream << "one"
         << "two"
         << "three";
  EXPECT_EQ(ReadLine(stream), "one");
  stream << "four";
  // Only the first write after a read starts over; this one finds the stream already writing and
  // must append.
  stream << "five";
  EXPECT_EQ(ReadLine(stream), "four");
  EXPECT_EQ(ReadLine(stream), "five");
  EXPECT_EQ(ReadLine(stream), "");
}

TEST(AnonymousFStream, NeverStoresAnEmptyLine) {
  struct Case {
    std::vector<const char*> written;
    std::vector<const char*> read;  // followed by an empty line
  };
  const Case cases[] = {
      {{}, {}},
      {{""}, {}},
      {{"", "a", "", "", "b", ""}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case with " + std::to_string(c.written.size()) + " lines written");
    AnonymousFStream stream;
    for (const char* line : c.written)
      stream << line;
    for (const char* line : c.read)
      EXPECT_EQ(ReadLine(stream), line);
    EXPECT_EQ(ReadLine(stream), "");
  }

  // Nor does an empty write after reading start the file over.
  AnonymousFStream stream;
  stream << "kept"
         << "too";
  EXPECT_EQ(ReadLine(stream), "kept");
  // Write returns on a length of 0 before it looks at the mode, and operator<< has to behave
  // alike: the stream stays in reading and "too" is still next.
  stream << "";
  EXPECT_EQ(ReadLine(stream), "too");
}

TEST(AnonymousFStream, KeepsLongLinesAndManyLinesInOrder) {
  const std::string longLine(kMaxLineLength, 'v');  // the longest a line read may be
  std::vector<std::string> records;
  for (int i = 0; i < 20000; ++i) {
    char record[32];
    // Each record has 13 characters: i = 31 gives "01000031   31". With line ends, 20000 of them
    // make 280000 bytes, about 17 times kBufferSize.
    std::snprintf(record, sizeof record, "%02d%06d%5d", i % 31 + 1, i, i % 100000);
    records.push_back(record);
  }

  // Both ways of reading, the second after the file has started over; the
  // lines run across many buffer refills.
  AnonymousFStream stream;
  for (bool asView : {false, true}) {
    SCOPED_TRACE(asView ? "ReadLine()" : "operator>>");
    // The view from ReadLine() holds only until the next read, so it is copied into a string here.
    auto Read = [&] { return asView ? std::string(stream.ReadLine()) : ReadLine(stream); };
    stream << longLine.c_str();
    for (const std::string& record : records)
      stream << record.c_str();
    stream << longLine.c_str();

    EXPECT_EQ(Read(), longLine);
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(Read(), records[i]) << "line " << i + 2;
    }
    EXPECT_EQ(Read(), longLine);
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(Read(), "");
  }
}

TEST(AnonymousFStream, LeavesNoFileInTheTemporaryDirectory) {
  ToolSandbox sandbox;
  const std::string dir = sandbox.Path("tmp");
  std::filesystem::create_directory(dir);
  ScopedTmpdir tmpdir(dir);
  {
    auto stream = std::make_unique<AnonymousFStream>();
    // Listed while the stream is open, so a file that is removed only on destruction would be
    // seen.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
    *stream << "a line";
    EXPECT_EQ(ReadLine(*stream), "a line");
    *stream << "another";
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

TEST(AnonymousFStream, EndsTheRunWhenTheTemporaryDirectoryIsMissing) {
  ToolSandbox sandbox;
  const std::string dir = sandbox.Path("no/such/dir");
  ScopedTmpdir tmpdir(dir);
  // Constructing the stream is enough to fail; nothing needs to be written.
  EXPECT_EQ(ExpectUnwind([] { AnonymousFStream stream; }),
            "Cannot use temporary file in " + dir + ": No such file or directory\n");
}

}  // namespace
