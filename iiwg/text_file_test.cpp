// SPDX-License-Identifier: MIT
#include "iiwg/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/string.h"
#include "io/fault_file_system.h"
#include "io/file_system.h"
#include "tests/support/capture.h"
#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

namespace {

using Lines = std::vector<std::string>;

// Reads lines until a read leaves the stream failed.
Lines ReadAll(TextInputFile& in) {
  Lines lines;
  for (;;) {
    String line;
    in >> line;
    // Checked before the line is kept. A last line without a line end does not fail the stream;
    // the read after it does.
    if (in.fail()) break;
    lines.push_back(line.CStr());
  }
  return lines;
}

std::string ReadLine(TextInputFile& in) {
  // The starting text shows whether a failed read empties the String or leaves it alone: the tests
  // expect "" after a failure.
  String line = "not read";
  in >> line;
  return line.CStr();
}

class TextFileTest : public ::testing::Test {
 protected:
  // Writes `bytes` as they stand; returns the full path.
  std::string Write(const std::string& name, const std::string& bytes) {
    sandbox_.WriteFile(name, bytes);
    return sandbox_.Path(name);
  }

  // GoogleTest makes a new fixture for each test, so no test sees the files of another.
  ToolSandbox sandbox_;
};

TEST_F(TextFileTest, ReadsLinesWhateverTheirEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // With CR LF handling, a carriage return is dropped wherever it stands, not only before a line
  // feed: "a\rb" reads as "ab". Data of carriage returns alone hold no line at all, while "\n"
  // holds one empty line.
  const Case cases[] = {
      {"LF", "ab\ncd\n", {"ab", "cd"}},
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"mixed", "ab\r\ncd\n\r\nef\r\n", {"ab", "cd", "", "ef"}},
      {"lone CR", "a\rb\r\n\rc\n", {"ab", "c"}},
      {"CR before CR LF", "ab\r\r\n", {"ab"}},
      {"Ctrl-Z after a line",
       "ab\r\ncd\r\n\x1a"
       "ef\r\n",
       {"ab", "cd"}},
      {"Ctrl-Z inside a line",
       "ab\ncd\x1a"
       "ef\n",
       {"ab", "cd"}},
      {"Ctrl-Z first",
       "\x1a"
       "ab\n",
       {}},
      {"no final line end", "ab\r\ncd", {"ab", "cd"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"empty file", "", {}},
      {"only CRs", "\r\r\r", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextInputFile in(Write("in.txt", c.bytes).c_str());
    EXPECT_EQ(in.OpenError().error, 0);
    EXPECT_EQ(ReadAll(in), c.lines);
    // Holds after the failed read that ended ReadAll(). "ab\r\ncd" has one line end but counts 2,
    // as the line cut off by the end of the data is counted too.
    EXPECT_EQ(in.LineNumber(), static_cast<std::int32_t>(c.lines.size()));
    EXPECT_EQ(in.ReadError().error, 0);
  }
}

TEST_F(TextFileTest, ALastLineWithoutLineEndIsReadAndTheNextReadFails) {
  TextInputFile in(Write("in.txt", "first\r\nlast").c_str());
  // Nothing is buffered yet, and the earlier data count as ending in '\n', so no line is begun.
  EXPECT_EQ(in.LineNumber(), 0);
  EXPECT_EQ(ReadLine(in), "first");
  EXPECT_EQ(in.LineNumber(), 1);
  EXPECT_EQ(ReadLine(in), "last");
  EXPECT_FALSE(in.fail());
  // One line end was counted, and the last character taken is 't', not '\n': 1 + 1 = 2.
  EXPECT_EQ(in.LineNumber(), 2);
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.LineNumber(), 2);
  EXPECT_EQ(ReadLine(in), "");
  // Reading on a stream that has already failed must not move the count either.
  EXPECT_EQ(in.LineNumber(), 2);
}

TEST_F(TextFileTest, AnEmptyFileFailsAtTheFirstRead) {
  TextInputFile in(Write("in.txt", "").c_str());
  // An empty file opens well and fails only when read, unlike a file that cannot be opened, whose
  // stream fails from the start.
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.LineNumber(), 0);
}

TEST_F(TextFileTest, AFileThatCannotBeReadStartsFailed) {
  std::filesystem::create_directory(sandbox_.Path("dir"));
  struct Case {
    std::string path;
    int error;
  };
  // The directory is the case where the path exists and yet cannot be read as text; it must be
  // told at opening, not at the first read.
  const Case cases[] = {
      {sandbox_.Path("missing.txt"), ENOENT},
      {sandbox_.Path("no/such/dir/in.txt"), ENOENT},
      {sandbox_.Path("dir"), EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TextInputFile in(c.path.c_str());
    EXPECT_EQ(in.OpenError().error, c.error);
    // Checked before any read: the constructor itself sets the failbit.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(ReadLine(in), "");
    EXPECT_EQ(in.LineNumber(), 0);
  }
}

TEST_F(TextFileTest, CountsLinesAcrossBufferBoundaries) {
  // 122 bytes a line: the 64 KiB boundaries fall inside lines.
  std::string bytes;
  for (int i = 1; i <= 10000; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%06d", i);
    bytes += head + std::string(114, 'x') + "\r\n";
  }
  TextInputFile in(Write("big.txt", bytes).c_str());
  for (int i = 1; i <= 10000; ++i) {
    std::string line = ReadLine(in);
    // The size shows a line cut or joined at a boundary, the number in front a line lost or read
    // twice. ASSERT stops at the first, as all later lines would fail with it.
    ASSERT_EQ(line.size(), 120u) << "line " << i;
    ASSERT_EQ(std::stoi(line.substr(0, 6)), i);
    ASSERT_EQ(in.LineNumber(), i);
  }
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.LineNumber(), 10000);
}

TEST_F(TextFileTest, HandlesALineEndOnABufferBoundary) {
  // One byte short of the 65536 of a block, so that the character after it is the last of the
  // first block.
  const std::string first(65535, 'a');
  struct Case {
    const char* name;
    std::string bytes;
  };
  // In the first case the CR ends one block and the LF begins the next. In the last, the whole
  // second block is dropped characters, and the count must still know that the first block ended
  // in '\n'.
  const Case cases[] = {
      {"CR LF split by the boundary", first + "\r\nb"},
      {"LF last in the buffer", first + "\nb"},
      {"a whole buffer of CRs", first + "\n" + std::string(65536, '\r') + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextInputFile in(Write("in.txt", c.bytes).c_str());
    EXPECT_EQ(ReadLine(in), first);
    EXPECT_EQ(in.LineNumber(), 1);
    EXPECT_EQ(ReadLine(in), "b");
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(in.LineNumber(), 2);
    EXPECT_EQ(ReadLine(in), "");
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.LineNumber(), 2);
  }
  // A file that ends exactly at the boundary, with its line end.
  TextInputFile in(Write("in.txt", first + "\n").c_str());
  EXPECT_EQ(ReadLine(in), first);
  // The refill finds no more bytes. As the last character before it was '\n', no further line is
  // counted.
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.LineNumber(), 1);
}

TEST_F(TextFileTest, ReportsRaisedWhileReadingNameTheFileAndLine) {
  const std::string path = Write("in.txt", "one\ntwo\nthree\n");
  TextInputFile in(path.c_str());
  // Raises the same report each time, so that only the lines added by the reading contexts differ.
  auto raise = [] { Raise(OutOfRange("start index", "String::SubString()")); };
  const std::string report = "EXCEPTION: start index out of range in String::SubString().\n";
  {
    FileReadingContext context("STATION.IIW", in);
    EXPECT_EQ(ExpectUnwind(raise), report + "  while reading STATION.IIW, line 0\n");
    ReadLine(in);
    ReadLine(in);
    EXPECT_EQ(ExpectUnwind(raise), report + "  while reading STATION.IIW, line 2\n");
    {
      // A second file read while the first is still open, as a nested context. Reports name the
      // innermost one only.
      TextInputFile inner(Write("iondcat.srt", "x\n").c_str());
      FileReadingContext innerContext("iondcat.srt", inner);
      ReadLine(inner);
      EXPECT_EQ(ExpectUnwind(raise), report + "  while reading iondcat.srt, line 1\n");
    }
    // The inner context has ended, and the outer one is back with its own line, untouched by the
    // reads of the inner file.
    EXPECT_EQ(ExpectUnwind(raise), report + "  while reading STATION.IIW, line 2\n");
  }
  // With no context alive, the report names no file.
  EXPECT_EQ(ExpectUnwind(raise), report);
}

// Lines of 122 bytes, numbered: the 64 KiB boundaries fall inside lines.
std::string NumberedLines(int count) {
  std::string bytes;
  // The number at the start of each line lets a test tell a lost, repeated or misplaced block from
  // a good one.
  for (int i = 1; i <= count; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%06d", i);
    bytes += head + std::string(114, 'x') + "\r\n";
  }
  return bytes;
}

// The first read of each descriptor gives one byte at most, as a pipe may.
class OneByteFirst : public FaultFileSystem {
 public:
  // Passes everything on to the system's files; only Read() is changed.
  OneByteFirst() : FaultFileSystem(SystemFileSystem()) {}
  IoError Read(int fd, char* data, std::size_t size, std::size_t& got) override {
    // insert() tells whether the descriptor is new to the set. A later file that gets the same
    // descriptor number counts as already read.
    bool first = read_.insert(fd).second;
    return FaultFileSystem::Read(fd, data, first ? 1 : size, got);
  }

 private:
  std::set<int> read_;
};

// An input file of a command line that is gzip-compressed reads as its
// data, lines numbered as they are decompressed, whether or not its first
// two bytes come in one read; the same file as a path, or a plain input,
// reads as it stands.
TEST_F(TextFileTest, ACompressedInputFileReadsDecompressed) {
  const std::string plain = NumberedLines(10000);
  const std::string compressed = Gzip(plain);
  const std::string path = Write("in.gz", compressed);
  for (bool oneByteFirst : {false, true}) {
    SCOPED_TRACE(oneByteFirst ? "one byte first" : "as much as there is");
    OneByteFirst files;
    // The file system used before is kept and put back at the end of the round, before `files`
    // goes out of scope.
    FileSystem* before = UseFileSystem(oneByteFirst ? &files : nullptr);
    TextInputFile in(path.c_str(), InputName::kOperand);
    EXPECT_TRUE(in.Compressed());
    for (int i = 1; i <= 10000; ++i) {
      std::string line = ReadLine(in);
      ASSERT_EQ(std::stoi(line.substr(0, 6)), i);
      ASSERT_EQ(in.LineNumber(), i);
    }
    EXPECT_EQ(ReadLine(in), "");
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.ReadError());
    // Counts decompressed bytes, 10000 * 122 = 1220000, not those of the compressed file.
    EXPECT_EQ(in.Taken(), static_cast<std::int64_t>(plain.size()));
    UseFileSystem(before);
  }
  TextInputFile asPath(path.c_str());
  EXPECT_FALSE(asPath.Compressed());
  // Only the first two bytes are compared: the compressed data after them may hold any byte, a
  // line end or a Ctrl-Z included.
  EXPECT_EQ(ReadLine(asPath).substr(0, 2), compressed.substr(0, 2));
  TextInputFile plainInput(Write("plain.txt", plain).c_str(), InputName::kOperand);
  EXPECT_FALSE(plainInput.Compressed());
  EXPECT_EQ(ReadLine(plainInput).substr(0, 6), "000001");
}

// A fault met in what corrupt data decompress to is the corruption's: no
// report is written, the read error says why. In sound compressed data the
// fault is reported at its line, after the rest is found sound.
TEST_F(TextFileTest, AFaultInCorruptCompressedDataGivesWayToTheCorruption) {
  const std::string compressed = Gzip(NumberedLines(3000));
  std::string corrupt = compressed;
  // A gzip file ends with 4 bytes of CRC and 4 of length, so the sixth byte from the end lies in
  // the CRC. The data still decompress in full, and only the check at their end fails.
  corrupt[corrupt.size() - 6] = static_cast<char>(corrupt[corrupt.size() - 6] ^ 1);  // its CRC
  auto raise = [] { Raise(OutOfRange("start index", "String::SubString()")); };
  {
    TextInputFile in(Write("bad.gz", corrupt).c_str(), InputName::kOperand);
    InputReadingContext context("bad.gz", in);
    ReadLine(in);
    ReadLine(in);
    // Raising asks the context whether the read failed, which reads the rest of the data and meets
    // the bad CRC. The unwinding still happens, but nothing is written.
    std::string report = CaptureStderr([&] { EXPECT_THROW(raise(), InputUnwind); });
    EXPECT_EQ(report, "");
    EXPECT_EQ(in.ReadError().error, IoError::kCorruptCompressedData);
  }
  {
    TextInputFile in(Write("good.gz", compressed).c_str(), InputName::kOperand);
    InputReadingContext context("good.gz", in);
    ReadLine(in);
    ReadLine(in);
    std::string report = CaptureStderr([&] { EXPECT_THROW(raise(), InputUnwind); });
    EXPECT_EQ(report,
              "EXCEPTION: start index out of range in String::SubString().\n"
              "  while reading good.gz, line 2\n");
    EXPECT_FALSE(in.ReadError());
  }
}

// Reading a line into a String, taking a view of it and skipping it must
// leave the stream alike, however they are mixed and wherever the buffer's
// refills fall: their results are checked against String reads alone.
TEST_F(TextFileTest, EveryWayOfReadingALineAgrees) {
  // The mixes of carriage returns, line ends and cut-off tails are where the ways of reading could
  // differ. The string with a NUL byte is given its length, 9, since a plain literal would end at
  // the NUL.
  const std::string inputs[] = {
      "ab\ncd\n",
      "ab\r\ncd\r\n",
      "ab\r\ncd\n\r\nef\r\n",
      "a\rb\r\n\rc\n",
      "ab\r\r\n",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split to end the escape
      "ab\r\ncd\x1a"
      "ef\r\n",
      "ab\r\ncd",
      "ab\r\ncd\r",
      "x\n\r",
      "x\n\r\r\r\r\r\r\r\r",
      "\n\r\n\n",
      "\r\r\r",
      "",
      std::string("a\0b\r\ncd\r\n", 9),
      "long line\r\n\r\nof text\r\r\r\nand\r\r a tail",
  };
  // g: into a String; v: a view; s: skip one; S: skip two at once.
  const char* patterns[] = {"v", "s", "S", "gv", "vg", "sv", "vs", "gS", "Sv", "vvs"};
  // What can be seen after one operation. Two runs agree when all their steps are equal.
  struct Step {
    std::string line;  // of g and v
    bool fail, eof;
    std::int32_t lineNumber;
    bool operator==(const Step&) const = default;
  };
  // Runs `ops` over and over on the bytes, one step per operation, up to and including the first
  // step that fails.
  auto run = [&](const std::string& bytes, std::size_t bufferSize, const std::string& ops) {
    std::string path = Write("in.txt", bytes);
    int fd = open(path.c_str(), O_RDONLY);
    TextInputBuf buf(fd, bufferSize, true);
    std::istream in(&buf);
    LineReader reader(in);
    std::vector<Step> steps;
    // The bound of 40 ends the run even if the stream never fails; the check for a failed last
    // step then shows it.
    for (std::size_t i = 0; steps.size() < 40; ++i) {
      char op = ops[i % ops.size()];
      std::string line;
      // Reads through the stream itself, while the other two go through `reader` on the same
      // stream. Each must find the position the other left.
      if (op == 'g') {
        String s;
        in >> s;
        line = s.CStr();
      } else if (op == 'v') {
        line = std::string(reader.Read());
      } else {
        reader.Skip(op == 's' ? 1 : 2);
      }
      steps.push_back({line, in.fail(), in.eof(), buf.LineNumber()});
      if (in.fail()) break;
    }
    close(fd);
    return steps;
  };
  for (const std::string& bytes : inputs) {
    // With a size of 1 a refill falls between any two characters, while 64 holds the longest input
    // whole.
    for (std::size_t bufferSize : {1, 2, 3, 5, 64}) {
      for (const char* pattern : patterns) {
        SCOPED_TRACE(::testing::Message()
                     << '"' << bytes << "\" buffer " << bufferSize << " " << pattern);
        // The same reads with String reads alone: a skip of two is two reads.
        std::string ops = pattern;
        std::string reference;
        for (char op : ops)
          reference += op == 'S' ? "gg" : "g";
        // Has two steps for each 'S', so it can be longer than the mixed run and is matched to it
        // below.
        std::vector<Step> expected = run(bytes, bufferSize, reference);
        std::vector<Step> actual = run(bytes, bufferSize, ops);
        // Map the reference onto the mixed run's steps: a skip shows no line.
        std::vector<Step> mapped;
        std::size_t r = 0;
        for (std::size_t i = 0; i < actual.size() && r < expected.size(); ++i) {
          char op = ops[i % ops.size()];
          // A skip of two shows the state after its second read. If the first already failed, the
          // skip ended there. For "ab\r\ncd", the first 'S' maps to the step of "cd", the second
          // to the failed read.
          if (op == 'S' && r + 1 < expected.size() && !expected[r].fail) ++r;
          Step step = expected[r++];
          if (op == 's' || op == 'S') step.line.clear();
          mapped.push_back(step);
        }
        EXPECT_EQ(actual, mapped);
        // At the end, every line of the text is counted.
        std::string text = bytes.substr(0, bytes.find('\x1a'));
        // Counts the lines apart from the reader: the text up to a Ctrl-Z, without carriage
        // returns, has one line per '\n' and one more for an unfinished tail. "x\n\r" gives 1,
        // "ab\r\ncd" gives 2.
        std::erase(text, '\r');
        auto lines = std::count(text.begin(), text.end(), '\n');
        if (!text.empty() && text.back() != '\n') ++lines;
        ASSERT_TRUE(actual.back().fail);
        EXPECT_EQ(actual.back().lineNumber, lines);
      }
    }
  }
}

TEST_F(TextFileTest, WithoutCrLfTheDataIsTakenAsItStands) {
  // Two blocks of 4 bytes: the second line, "b\x1a", starts in one and ends in the other. The
  // Ctrl-Z and the carriage returns must come through as plain characters.
  const std::string bytes = "a\r\nb\x1a\n\rc";
  const Lines expected = {"a\r", "b\x1a", "\rc"};
  for (bool views : {false, true}) {
    SCOPED_TRACE(views ? "views" : "Strings");
    int fd = open(Write("in.txt", bytes).c_str(), O_RDONLY);
    TextInputBuf buf(fd, 4, false);
    std::istream in(&buf);
    LineReader reader(in);
    Lines lines;
    while (true) {
      String s;
      std::string line = views ? std::string(reader.Read()) : (in >> s, std::string(s.CStr()));
      if (in.fail()) break;
      lines.push_back(line);
    }
    close(fd);
    EXPECT_EQ(lines, expected);
    // Two line ends and the unfinished "\rc".
    EXPECT_EQ(buf.LineNumber(), 3);
  }
}

// The bytes that reached a file descriptor's file.
class OutputBufTest : public TextFileTest {
 protected:
  void SetUp() override {
    path_ = sandbox_.Path("out.bin");
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd_, 0);
  }
  // TextOutputBuf does not close the descriptor it is given, so the fixture does.
  void TearDown() override { close(fd_); }

  std::string OnDisk() const { return sandbox_.ReadFile("out.bin"); }

  std::string path_;
  int fd_ = -1;
};

TEST_F(OutputBufTest, WritesLineEndsAsCrLfAndCountsCharactersBeforeThat) {
  struct Case {
    std::size_t bufferSize;
    bool crlf;
    const char* text;
    const char* bytes;
  };
  // The small buffers force flushes in the middle of the text: with 3, "a\nbc\n\nd\n" goes out as
  // "a\nb", "c\n\n" and "d\n". With 1, a lone '\n' fills the translation buffer to its last byte.
  const Case cases[] = {
      {1024, true, "ab\ncd", "ab\r\ncd"},    {1024, true, "\n\n", "\r\n\r\n"},
      {1024, false, "ab\ncd\n", "ab\ncd\n"}, {3, true, "a\nbc\n\nd\n", "a\r\nbc\r\n\r\nd\r\n"},
      {1, true, "\nx\n", "\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("buffer ") + std::to_string(c.bufferSize) + ", text " + c.text);
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    // Truncating leaves the descriptor's position where the last case ended; writing from there
    // would leave a gap of zero bytes in front.
    ASSERT_EQ(lseek(fd_, 0, SEEK_SET), 0);
    TextOutputBuf buf(fd_, c.bufferSize, c.crlf);
    std::ostream out(&buf);
    out << c.text;
    // Asked while characters may still be in the buffer: "ab\ncd" gives 5, though 6 bytes will
    // reach the file.
    EXPECT_EQ(static_cast<long>(out.tellp()), static_cast<long>(std::string(c.text).size()));
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(OnDisk(), c.bytes);
    // The flush moves characters from the buffered to the flushed part of the count, and their sum
    // must stay the same.
    EXPECT_EQ(static_cast<long>(out.tellp()), static_cast<long>(std::string(c.text).size()));
    EXPECT_EQ(buf.Error().error, 0);
  }
}

TEST_F(OutputBufTest, RestartForgetsTheCount) {
  TextOutputBuf buf(fd_, 16, true);
  std::ostream out(&buf);
  out << "abc\n";
  out.flush();
  // Resets the buffer's own state only; the file keeps the bytes already written.
  buf.Restart();
  EXPECT_EQ(static_cast<long>(out.tellp()), 0);
  out << "de";
  // Nothing has been flushed since the restart, so the count comes from the buffer alone.
  EXPECT_EQ(static_cast<long>(out.tellp()), 2);
}

class OutputFileTest : public TextFileTest {
 protected:
  // Files in the sandbox other than those of its own temporary directory.
  Lines Files() const {
    Lines files;
    for (const std::string& file : sandbox_.Files()) {
      // Searching backwards from position 0 can match only at the start of the name, so this is a
      // test for the prefix.
      if (file.rfind(".tmp/", 0) != 0) files.push_back(file);
    }
    return files;
  }
};

TEST_F(OutputFileTest, AppearsUnderItsNameOnlyAtCommit) {
  const std::string name = sandbox_.Path("STN05.01");
  {
    TextOutputFile out(name);
    EXPECT_EQ(out.OpenError().error, 0);
    out << "line one\nline two\n";
    // Sends the data to the file first, to show that even written data do not appear under the
    // final name.
    out.flush();
    // Unnamed where the system allows it, else under a hidden name.
    Lines files = Files();
    ASSERT_LE(files.size(), 1u);
    for (const std::string& file : files) {
      // The hidden name is a dot, the final name, another dot and six more characters.
      EXPECT_EQ(file.rfind(".STN05.01.", 0), 0u) << file;
      EXPECT_EQ(file.size(), std::string(".STN05.01.XXXXXX").size()) << file;
    }

    EXPECT_EQ(out.Commit().error, 0);
    EXPECT_EQ(Files(), Lines{"STN05.01"});
  }
  // The destructor of a committed file must leave it in place.
  EXPECT_EQ(Files(), Lines{"STN05.01"});
  EXPECT_EQ(sandbox_.ReadFile("STN05.01"), "line one\r\nline two\r\n");

  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  // The mask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  // The file gets the rights of any newly created one: with a mask of 022, 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFileTest, ReplacesAnExistingFileOnlyAtCommit) {
  const std::string name = Write("STN05.01", "old\r\n");
  TextOutputFile out(name);
  out << "new\n";
  out.flush();
  // The new text is already flushed, yet a reader of the name still finds the old file whole.
  EXPECT_EQ(sandbox_.ReadFile("STN05.01"), "old\r\n");
  EXPECT_EQ(out.Commit().error, 0);
  EXPECT_EQ(sandbox_.ReadFile("STN05.01"), "new\r\n");
}

TEST_F(OutputFileTest, LeavesNothingWhenNotCommitted) {
  {
    TextOutputFile out(sandbox_.Path("fresh"));
    out << "never seen\n";
    // Even data already written out must go when the file is destroyed without a commit.
    out.flush();
  }
  EXPECT_EQ(Files(), Lines{});

  Write("kept", "old\n");
  {
    TextOutputFile out(sandbox_.Path("kept"));
    // Left in the buffer, unflushed: giving up must not touch the file that has the name.
    out << "never seen\n";
  }
  EXPECT_EQ(Files(), Lines{"kept"});
  EXPECT_EQ(sandbox_.ReadFile("kept"), "old\n");
}

TEST_F(OutputFileTest, ReportsAFileThatCannotBeMade) {
  TextOutputFile out(sandbox_.Path("no/such/dir/STN05.01"));
  EXPECT_EQ(out.OpenError().error, ENOENT);
  // The stream is bad from the start, so this is dropped, and Commit() gives the open error, not a
  // write error.
  out << "lost\n";
  EXPECT_EQ(out.Commit().error, ENOENT);
  EXPECT_EQ(Files(), Lines{});
}

TEST_F(OutputFileTest, ACommitThatCannotRenameLeavesNoTemporaryFile) {
  std::filesystem::create_directory(sandbox_.Path("taken"));
  {
    TextOutputFile out(sandbox_.Path("taken"));
    // The name is free to be a directory until the commit: opening does not fail, renaming over it
    // does.
    ASSERT_EQ(out.OpenError().error, 0);
    out << "data\n";
    EXPECT_EQ(out.Commit().error, EISDIR);
  }
  // The failed commit must take its hidden file away. The directory itself is not listed as a
  // file.
  EXPECT_EQ(Files(), Lines{});
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Path("taken")));
}

}  // namespace
