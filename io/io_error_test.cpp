// SPDX-License-Identifier: MIT
#include "io/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/exception.h"
#include "tests/support/capture.h"

namespace {

// Checks the texts made from an IoError, the two ways of reporting one, and the table of call
// names. The reporting test captures the standard error output and compares it whole, so one extra
// line would fail it.
TEST(IoError, MessagesNameWhatFailedAndTheSystemsReason) {
  struct Row {
    IoError error;
    const char* message;
  } rows[] = {
      {{IoCall::kOpen, ENOENT}, "Cannot open input file in.iiw: No such file or directory"},
      {{IoCall::kWrite, ENOSPC}, "Cannot open input file in.iiw: No space left on device"},
      {{IoCall::kStat, IoError::kChangedWhileRead},
       "Cannot open input file in.iiw: file changed while being read"},
      {{IoCall::kRead, IoError::kCorruptCompressedData},
       "Cannot open input file in.iiw: corrupt compressed data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // The negative codes count as failures too: the test is for not 0, not for above 0.
    EXPECT_TRUE(static_cast<bool>(row.error));
    EXPECT_EQ(IoMessage("Cannot open input file", "in.iiw", row.error), row.message);
  }
  EXPECT_FALSE(static_cast<bool>(IoError{}));
}

TEST(IoError, ReportGoesOnAndFailEndsTheRunWithoutAContextLine) {
  class Context : public ReadingContext {
   public:
    Context() : ReadingContext("in.iiw") {}
    std::int32_t LineNumber() const override { return 3; }
  } context;
  // EIO is not among the errors RunOut() accepts, so neither call can throw Exhausted for it.
  IoError error{IoCall::kRead, EIO};
  EXPECT_EQ(CaptureStderr([&] { ReportIo("Cannot read input file", "in.iiw", error); }),
            "Cannot read input file in.iiw: Input/output error\n");
  EXPECT_EQ(ExpectUnwind([&] { FailIo("Cannot use temporary file in", "/tmp", error); }),
            "Cannot use temporary file in /tmp: Input/output error\n");
}

TEST(IoError, EveryCallHasAName) {
  for (int call = 0; call < kIoCallKinds; ++call)
    EXPECT_STRNE(IoCallName(static_cast<IoCall>(call)), "") << call;
  EXPECT_STREQ(IoCallName(IoCall::kRename), "rename");
  // The last kind: a name left out of the table anywhere before it would shift this one.
  EXPECT_STREQ(IoCallName(IoCall::kClose), "close");
}

}  // namespace
