#include "foundation/exception.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void CopyField(char* field, const char* text, int size) {
  field[0] = '\0';
  if (text != nullptr) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
  }
}

ReadingContext* innermostContext = nullptr;
void (*reportSink)(Console console, std::string_view text) = nullptr;

void ReportTo(Console console, std::string_view text) {
  if (reportSink != nullptr) {
    reportSink(console, text);
  } else {
    WriteReport(console, text);
  }
}

}  // namespace

Exception::Exception(const char* first, const char* second, const char* operation) {
  CopyField(first_, first, kFieldSize);
  CopyField(second_, second, kFieldSize);
  CopyField(operation_, operation, kFieldSize);
}

std::ostream& operator<<(std::ostream& os, const Exception& e) {
  return os << e.first_ << ' ' << e.second_ << " in " << e.operation_ << '.';
}

void Report(std::string_view text) {
  ReportTo(Console::kError, text);
}

void ReportOutput(std::string_view text) {
  ReportTo(Console::kOutput, text);
}

void SetReportSink(void (*sink)(Console console, std::string_view text)) {
  reportSink = sink;
}

void WriteReport(Console console, std::string_view text) {
  // In one piece; the usual line without allocating, for the output
  // committer's thread.
  char buffer[512];
  std::string longLine;
  char* line = buffer;
  if (text.size() >= sizeof buffer) {
    longLine.resize(text.size() + 1);
    line = longLine.data();
  }
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\n';
  std::ostream& stream = console == Console::kOutput ? std::cout : std::cerr;
  stream.write(line, static_cast<std::streamsize>(text.size() + 1));
  stream.flush();
}

void Raise(const Exception& e) {
  if (innermostContext != nullptr && innermostContext->ReadFailed()) throw InputUnwind{};
  std::ostringstream report;
  report << "EXCEPTION: " << e;
  if (innermostContext != nullptr) {
    report << "\n  while reading " << innermostContext->fileName_ << ", line "
           << innermostContext->LineNumber();
  }
  Report(report.str());
  // Running out of memory ends the run whatever it was reading.
  if (innermostContext != nullptr && innermostContext->OfInput() &&
      dynamic_cast<const OutOfFreeStore*>(&e) == nullptr) {
    throw InputUnwind{};
  }
  EndRun();
}

void Warn(const Exception& e) {
  std::ostringstream report;
  report << "WARNING: " << e;
  Report(report.str());
}

void EndRun() {
  throw Unwind{};
}

ReadingContext::ReadingContext(const char* fileName)
    : fileName_(fileName), outer_(innermostContext) {
  innermostContext = this;
}

ReadingContext::~ReadingContext() {
  innermostContext = outer_;
}
