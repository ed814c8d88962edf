// SPDX-License-Identifier: MIT
#include "foundation/exception.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <iostream>
#include <utility>

namespace {

void CopyField(char* field, const char* text, int size) {
  field[0] = '\0';
  if (text != nullptr) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
  }
}

// Room for a report line: the longest path a file can be opened by, and more.
constexpr std::size_t kReportSize = 8192;

// Each thread reads its own file and routes its own messages: the report
// of a failed allocation, which takes no argument, finds both here.
thread_local ReadingContext* innermostContext = nullptr;
thread_local ReportSink* reportSink = nullptr;
// Whether a message could not be written, for each console stream.
std::atomic<bool> reportLost[2] = {false, false};
// Set before any thread starts, read by all.
std::atomic<bool> consoleClosed[2] = {false, false};

std::size_t ConsoleIndex(Console console) {
  return console == Console::kOutput ? 1 : 0;
}

void ReportTo(Console console, std::string_view text) {
  if (reportSink != nullptr) {
    reportSink->Take(console, text);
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

void Report(std::string_view text) {
  ReportTo(Console::kError, text);
}

void ReportOutput(std::string_view text) {
  ReportTo(Console::kOutput, text);
}

ReportSink* SetReportSink(ReportSink* sink) {
  return std::exchange(reportSink, sink);
}

void WriteReport(Console console, std::string_view text) {
  // Once one fails (the stream closed, say), no more are tried on it.
  std::atomic<bool>& lost = reportLost[ConsoleIndex(console)];
  if (lost.load(std::memory_order_relaxed)) return;
  if (ConsoleClosed(console)) {
    lost.store(true, std::memory_order_relaxed);
    return;
  }
  // In one piece where it fits; never allocating, for the output committer's
  // thread and for the report of a failed allocation.
  std::ostream& stream = console == Console::kOutput ? std::cout : std::cerr;
  char buffer[512];
  bool whole = text.size() < sizeof buffer;
  if (whole) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\n';
  } else {
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  stream.write(whole ? buffer : "\n", static_cast<std::streamsize>(whole ? text.size() + 1 : 1));
  stream.flush();
  if (!stream) lost.store(true, std::memory_order_relaxed);
}

void MarkConsoleClosed(Console console) {
  consoleClosed[ConsoleIndex(console)].store(true, std::memory_order_relaxed);
}

bool ConsoleClosed(Console console) {
  return consoleClosed[ConsoleIndex(console)].load(std::memory_order_relaxed);
}

bool ReportLost() {
  return reportLost[0].load(std::memory_order_relaxed) ||
         reportLost[1].load(std::memory_order_relaxed);
}

namespace {

// A report line made in room of its own, without allocating.
class ReportText {
 public:
  ReportText& operator<<(std::string_view text) {
    std::size_t n = std::min(text.size(), sizeof text_ - size_);
    std::memcpy(text_ + size_, text.data(), n);
    size_ += n;
    return *this;
  }
  ReportText& operator<<(std::int32_t number) {
    char digits[16];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  ReportText& operator<<(const Exception& e) {
    return *this << e.First() << " " << e.Second() << " in " << e.Operation() << ".";
  }
  std::string_view Text() const { return {text_, size_}; }

 private:
  char text_[kReportSize];
  std::size_t size_ = 0;
};

}  // namespace

void Raise(const Exception& e) {
  if (innermostContext != nullptr && innermostContext->ReadFailed()) throw InputUnwind{};
  ReportText report;
  report << "EXCEPTION: " << e;
  if (innermostContext != nullptr) {
    report << "\n  while reading " << innermostContext->fileName_ << ", line "
           << innermostContext->LineNumber();
  }
  if (RetryingExhaustion() && dynamic_cast<const OutOfFreeStore*>(&e) != nullptr) {
    HoldReport(report.Text());
    throw Exhausted{};
  }
  Report(report.Text());
  // Running out of memory ends the run whatever it was reading.
  if (innermostContext != nullptr && innermostContext->OfInput() &&
      dynamic_cast<const OutOfFreeStore*>(&e) == nullptr) {
    throw InputUnwind{};
  }
  EndRun();
}

void Warn(const Exception& e) {
  ReportText report;
  report << "WARNING: " << e;
  Report(report.Text());
}

namespace {

bool retryingExhaustion = false;
thread_local char heldReport[kReportSize];
thread_local std::size_t heldReportSize = 0;

}  // namespace

std::string_view HeldReport() {
  return {heldReport, heldReportSize};
}

void HoldReport(std::string_view text) {
  heldReportSize = std::min(text.size(), sizeof heldReport);
  std::memcpy(heldReport, text.data(), heldReportSize);
}

bool RetryingExhaustion() {
  return retryingExhaustion;
}

void SetRetryingExhaustion(bool on) {
  retryingExhaustion = on;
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
