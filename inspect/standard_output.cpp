// SPDX-License-Identifier: MIT
#include "inspect/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/exception.h"
#include "io/file_system.h"
#include "io/io_error.h"

StandardOutput::StandardOutput(std::string_view program, int fd) : program_(program), fd_(fd) {
  // Text is flushed once it reaches kBufferSize, so a piece of up to that size again fits without
  // a new allocation.
  text_.reserve(2 * kBufferSize);
  SetReportSink(this);
}

StandardOutput::~StandardOutput() {
  SetReportSink(nullptr);
}

void StandardOutput::Take(Console console, std::string_view text) {
  Flush();
  WriteReport(console, text);
}

void StandardOutput::Flush() {
  if (text_.empty()) return;
  IoError error = fd_ == STDOUT_FILENO && ConsoleClosed(Console::kOutput)
                      ? IoError{IoCall::kWrite, EBADF}
                      : FileSystemInUse().Write(fd_, text_.data(), text_.size());
  // Cleared on failure too, so that the same text is not tried again.
  text_.clear();
  if (!error) return;
  // Unset before reporting, so that the message does not come back through Take.
  SetReportSink(nullptr);
  if (error.error != EPIPE) {
    ReportIo(std::string(program_) + ":", "cannot write the standard output", error);
  }
  throw OutputClosed{};
}
