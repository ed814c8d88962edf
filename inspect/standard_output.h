// SPDX-License-Identifier: MIT
// The standard output of iiwg: one large buffer, written with write(2) when
// full, at the end of each input file and before any message. A closed pipe
// ends the run quietly, as it ends cat; any other failure is reported as
// "PROGRAM: cannot write the standard output: REASON". Either way the
// writer throws OutputClosed, which only the command line catches.
#ifndef IIWGSTRIP_INSPECT_STANDARD_OUTPUT_H_
#define IIWGSTRIP_INSPECT_STANDARD_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/exception.h"

struct OutputClosed {};

class StandardOutput : private ReportSink {
 public:
  // While it lives, every message on the standard error stream flushes it
  // first, so that the two streams keep their order on one terminal.
  // `program` names the tool in its message; it must outlive the object.
  explicit StandardOutput(std::string_view program, int fd = 1);
  // Whatever is not flushed is dropped: a run that ends well flushes.
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // The text to append to; it is written once it grows past the buffer.
  std::string& Text() { return text_; }
  // Writes when the text has grown past the buffer size.
  void FlushIfFull() {
    if (text_.size() >= kBufferSize) Flush();
  }
  void Flush();

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // A message: the text before it goes out first.
  void Take(Console console, std::string_view text) override;

  std::string_view program_;
  int fd_;
  std::string text_;
};

#endif  // IIWGSTRIP_INSPECT_STANDARD_OUTPUT_H_
