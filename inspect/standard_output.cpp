#include "inspect/standard_output.h"

#include <cerrno>
#include <cstring>

#include "foundation/exception.h"
#include "iiwg/text_file.h"

namespace {

StandardOutput* current = nullptr;

void FlushThenReport(Console console, std::string_view text) {
  current->Flush();
  WriteReport(console, text);
}

}  // namespace

StandardOutput::StandardOutput(std::string_view program, int fd) : program_(program), fd_(fd) {
  text_.reserve(2 * kBufferSize);
  current = this;
  SetReportSink(FlushThenReport);
}

StandardOutput::~StandardOutput() {
  SetReportSink(nullptr);
  current = nullptr;
}

void StandardOutput::Flush() {
  if (text_.empty()) return;
  bool written = WriteAll(fd_, text_.data(), text_.size());
  int error = errno;
  text_.clear();
  if (written) return;
  SetReportSink(nullptr);
  if (error != EPIPE) {
    Report(std::string(program_) + ": cannot write the standard output: " + std::strerror(error));
  }
  throw OutputClosed{};
}
