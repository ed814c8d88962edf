// SPDX-License-Identifier: MIT
#include "io/gzip_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

namespace {

// Writes compressed bytes to a file, reads them back through GzipReader and compares the data and
// the error with those expected. Gzip() makes the members and Text() their contents; Decompress()
// returns what was read up to the end or the first error, so the tests of sound and of damaged
// data share it.
struct Decompressed {
  std::string data;
  IoError error;
};

// Decompresses `bytes`, read from a file as an input is: its first two
// bytes read already, the rest `readSize` bytes at a time.
Decompressed Decompress(const std::string& bytes, std::size_t readSize) {
  ToolSandbox sandbox;
  sandbox.WriteFile("in.gz", bytes);
  int fd = open(sandbox.Path("in.gz").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  char start[2];
  // Leaves the descriptor at byte 2, where the reader goes on after the two bytes handed to it.
  EXPECT_EQ(read(fd, start, 2), 2);
  Decompressed result;
  {
    // The reader does not close `fd`, so the caller does, once the reader is gone.
    GzipReader reader(fd, start, 2);
    std::string block(readSize, '\0');
    // `got` starts at 1 only to enter the loop. A failed Read() leaves it at 0, so nothing is
    // appended for it.
    for (std::size_t got = 1; got != 0 && !result.error;) {
      result.error = reader.Read(block.data(), block.size(), got);
      result.data.append(block, 0, got);
    }
  }
  close(fd);
  return result;
}

// Text of a few lines, long enough that its compressed form is read in
// several blocks when it is made of many.
std::string Text(char mark, int lines) {
  std::string text;
  // The numbers jump about (0, 7919, 5831, ...), so that the lines do not shrink to almost
  // nothing; at 30000 lines the product still fits an int.
  for (int i = 0; i < lines; ++i)
    text += std::string(1, mark) + " line " + std::to_string(i * 7919 % 10007) + "\r\n";
  return text;
}

TEST(GzipReader, ReadsEveryMemberWholeInReadsOfAnySize) {
  const std::string first = Text('a', 30000);  // compressed, several input blocks
  const std::string second = Text('b', 3);
  struct Row {
    const char* what;
    std::string bytes;
    std::string data;
  } rows[] = {
      {"one member", Gzip(first), first},
      {"two members", Gzip(first) + Gzip(second), first + second},
      {"an empty member between", Gzip(second) + Gzip("") + Gzip(second), second + second},
  };
  // The empty member gives no bytes, yet Read() must go on to the next one: a `got` of 0 would
  // mean the end of the data.
  for (const Row& row : rows) {
    for (std::size_t readSize : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 16}) {
      SCOPED_TRACE(testing::Message() << row.what << ", reads of " << readSize);
      Decompressed result = Decompress(row.bytes, readSize);
      EXPECT_FALSE(result.error) << result.error.Reason();
      EXPECT_TRUE(result.data == row.data)
          << result.data.size() << " bytes, not " << row.data.size();
    }
  }
}

TEST(GzipReader, CorruptCutOrFollowedByOtherDataIsCorrupt) {
  const std::string text = Text('a', 2000);
  const std::string whole = Gzip(text);
  std::string flipped = whole;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  std::string badCheck = whole;
  // The trailer is four bytes of check sum and four of length, so the sixth byte from the end is
  // in the check sum: the data decompress in full and only the final comparison fails.
  badCheck[badCheck.size() - 6] = static_cast<char>(badCheck[badCheck.size() - 6] ^ 1);
  // Whatever follows a whole member is read as the header of another, so plain text fails there.
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"a byte changed", flipped},
      {"its check sum wrong", badCheck},
      {"cut in its data", whole.substr(0, whole.size() / 2)},
      {"cut in its trailer", whole.substr(0, whole.size() - 3)},
      {"cut in its header", whole.substr(0, 5)},
      {"the magic alone", whole.substr(0, 2)},
      {"followed by text", whole + "not compressed\r\n"},
      {"followed by a member cut short", whole + whole.substr(0, 20)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Decompressed result = Decompress(row.bytes, 4096);
    EXPECT_EQ(result.error.error, IoError::kCorruptCompressedData);
    EXPECT_EQ(result.error.call, IoCall::kRead);
    EXPECT_STREQ(result.error.Reason(), "corrupt compressed data");
  }
}

TEST(GzipReader, KnowsGzipDataByTheirFirstTwoBytes) {
  const std::string whole = Gzip("x");
  EXPECT_TRUE(StartsCompressed(whole.data(), whole.size()));
  EXPECT_TRUE(StartsCompressed("\x1f\x8b", 2));
  // The size is tested before the second byte is looked at, so one byte is enough to ask about.
  EXPECT_FALSE(StartsCompressed("\x1f", 1));
  EXPECT_FALSE(StartsCompressed("\x1f\x8c", 2));
  EXPECT_FALSE(StartsCompressed("JULIUSRUH", 9));
}

}  // namespace
