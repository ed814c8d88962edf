// SPDX-License-Identifier: MIT
#include "io/spill_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/fault_file_system.h"
#include "io/io_test_support.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// Checks SpillFile against a plain string that receives the same appends and cuts, then against
// planted I/O failures. Each test runs once for every file system in kRealFileSystems. The sizes
// are chosen around the 1 MiB buffer, so that data takes each path: buffered, flushed, or written
// directly.
class SpillFileTest : public testing::TestWithParam<FileSystemParam> {
 protected:
  ToolSandbox sandbox_;
};

// Text of `size` bytes that differs from offset to offset.
std::string Pattern(std::size_t size, char seed) {
  std::string text(size, '\0');
  // 61 is prime, so text shifted by a power of two, such as the buffer's size, no longer matches.
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(seed + static_cast<char>(i % 61));
  return text;
}

std::string ReadBack(SpillFile& spill, std::int64_t offset, std::size_t size) {
  std::string got(size, '\0');
  spill.Read(offset, got.data(), size);
  return got;
}

TEST_P(SpillFileTest, ReadsBackWhatWasAppendedAndNotCut) {
  // Must equal SpillFile's private kBufferSize, or the rows below miss the edges they are named
  // for.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Appends of `sizes` in turn; then the spill is cut to `cut` (none when
  // negative) and `tail` appended: what it holds is the same text.
  struct Row {
    const char* what;
    // In the second row the 7 bytes find only 3 free, so the buffer is flushed first; in the
    // third, 3 bytes are flushed and the large piece bypasses the buffer.
    std::vector<std::size_t> sizes;
    // In the fifth row the first piece is in the file and the second fills the buffer exactly; the
    // cut to 17 drops the buffer and seeks back in the file.
    std::int64_t cut;
    std::size_t tail;
  } rows[] = {
      {"small pieces", {5, 5, 8}, -1, 0},
      {"across the buffer's end", {kMiB - 3, 7, 11}, -1, 0},
      {"one piece larger than the buffer", {3, 2 * kMiB + 5}, -1, 0},
      {"cut within the buffer", {100, 50}, 120, 30},
      {"cut into what was written out", {kMiB + 10, kMiB}, 17, 40},
      {"cut to nothing", {kMiB + 1}, 0, 9},
  };
  // Declared before the spills, so it outlives them: their destructors close through
  // FileSystemInUse().
  UsingFileSystem files(GetParam().get());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SpillFile spill(sandbox_.TempDir());
    std::string expected;
    char seed = 'A';
    for (std::size_t size : row.sizes) {
      std::string piece = Pattern(size, seed++);
      spill.Append(piece.data(), piece.size());
      expected += piece;
    }
    if (row.cut >= 0) {
      spill.CutTo(row.cut);
      expected.resize(static_cast<std::size_t>(row.cut));
      std::string tail = Pattern(row.tail, 'a');
      spill.Append(tail.data(), tail.size());
      expected += tail;
    }
    ASSERT_EQ(spill.Size(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(ReadBack(spill, 0, expected.size()), expected);
    // A piece from the middle, then appending goes on after the reads.
    std::size_t from = expected.size() / 3;
    EXPECT_EQ(ReadBack(spill, static_cast<std::int64_t>(from), expected.size() - from),
              expected.substr(from));
    // Reading must not move the place where writing goes on, or these bytes would land inside the
    // earlier text. They stay buffered until the read flushes them.
    spill.Append("xyz", 3);
    EXPECT_EQ(ReadBack(spill, static_cast<std::int64_t>(expected.size()), 3), "xyz");
  }
  EXPECT_EQ(sandbox_.Files(), std::vector<std::string>{});
}

TEST_P(SpillFileTest, AFailedCallEndsTheRunNamingTheDirectory) {
  const std::string dir = sandbox_.TempDir();
  // One byte more than the buffer, so the first append already creates and writes the file.
  const std::string big = Pattern((std::size_t{1} << 20) + 1, 'A');
  struct Row {
    IoCall call;
    int error;
  } rows[] = {{IoCall::kOpen, EMFILE},
              {IoCall::kWrite, ENOSPC},
              {IoCall::kSeek, EIO},
              {IoCall::kReadAt, EIO}};
  // Each row fails the first call of its kind, and the steps below reach all four kinds.
  for (const Row& row : rows) {
    SCOPED_TRACE(IoCallName(row.call));
    FaultFileSystem files(GetParam().get());
    files.FailNth(row.call, 1, row.error);
    UsingFileSystem faulty(files);
    SpillFile spill(dir);
    std::string report = ExpectUnwind([&] {
      spill.Append(big.data(), big.size());
      // One byte is less than what the file holds, so this cut has to seek.
      spill.CutTo(1);
      spill.Append("bc", 2);
      // Three bytes remain, one kept and two buffered; reading them flushes first and then calls
      // ReadAt.
      ReadBack(spill, 0, 3);
    });
    EXPECT_EQ(report,
              IoMessage("Cannot use temporary file in", dir, IoError{row.call, row.error}) + "\n");
    EXPECT_TRUE(files.HasFailed());
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SpillFileTest, testing::ValuesIn(kRealFileSystems),
                         FileSystemName);

}  // namespace
