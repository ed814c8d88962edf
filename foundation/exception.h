// SPDX-License-Identifier: MIT
// Error reports. An error found in the data is an Exception handed to Raise:
// one of the thirteen kinds below, or a plain Exception for the reports
// that have no kind ("input ends inside a block", "characteristic name
// repeated", "invalid number", "invalid key", "block fails the checks"). A failed system call is
// reported by FailIo (io/io_error.h). Either writes one report on the standard error stream and
// ends the run through EndRun, which throws Unwind up to the command's entry, so that destructors
// on the way still remove temporary and half-written files.
#ifndef IIWGSTRIP_FOUNDATION_EXCEPTION_H_
#define IIWGSTRIP_FOUNDATION_EXCEPTION_H_

#include <cstdint>
#include <new>
#include <string_view>

class Exception {
 public:
  Exception(const char* first, const char* second, const char* operation);
  virtual ~Exception() = default;

  // The report is "FIRST SECOND in OPERATION."
  const char* First() const { return first_; }
  const char* Second() const { return second_; }
  const char* Operation() const { return operation_; }

 private:
  static constexpr int kFieldSize = 64;  // 63 characters and a NUL

  char first_[kFieldSize];
  char second_[kFieldSize];
  char operation_[kFieldSize];
};

// The kinds differ only in the fixed text they place before or after the item.
#define IIWGSTRIP_ITEM_FIRST_KIND(Kind, text)                                           \
  class Kind : public Exception {                                                       \
   public:                                                                              \
    Kind(const char* item, const char* operation) : Exception(text, item, operation) {} \
  };
#define IIWGSTRIP_ITEM_SECOND_KIND(Kind, text)                                          \
  class Kind : public Exception {                                                       \
   public:                                                                              \
    Kind(const char* item, const char* operation) : Exception(item, text, operation) {} \
  };

IIWGSTRIP_ITEM_FIRST_KIND(FileOpen, "error opening")
IIWGSTRIP_ITEM_FIRST_KIND(FileRead, "error reading")
IIWGSTRIP_ITEM_FIRST_KIND(OutOfFreeStore, "out of free store allocating")
IIWGSTRIP_ITEM_SECOND_KIND(Incomplete, "imcomplete")
IIWGSTRIP_ITEM_FIRST_KIND(InvalidItem, "invalid")
IIWGSTRIP_ITEM_SECOND_KIND(IsEmptyError, "is empty")
IIWGSTRIP_ITEM_SECOND_KIND(NotSet, "not set")
IIWGSTRIP_ITEM_SECOND_KIND(NullPointer, "is null")
IIWGSTRIP_ITEM_SECOND_KIND(Overflow, "overflow")
IIWGSTRIP_ITEM_SECOND_KIND(OutOfRange, "out of range")
IIWGSTRIP_ITEM_FIRST_KIND(Invalid, "invalid")
IIWGSTRIP_ITEM_SECOND_KIND(NotFound, "is not found")
IIWGSTRIP_ITEM_SECOND_KIND(InUse, "is in use")

#undef IIWGSTRIP_ITEM_FIRST_KIND
#undef IIWGSTRIP_ITEM_SECOND_KIND

class Warning : public Exception {
 public:
  Warning(const char* first, const char* second, const char* operation)
      : Exception(first, second, operation) {}
};

// Thrown by EndRun once a fatal report has been written, and, with no
// report, where a thread's work would go on past the end of the run. Each
// command's entry catches it and returns status 1; within a run only a
// thread that must go on catches it, its report kept where it belongs.
// Whoever adds a line to a report (the argument a selection came in)
// throws it on.
struct Unwind {};
// Thrown by Raise instead when the report is about the contents of the
// input being read, or, with no report, when a read of that input failed
// (the caller then reports the failure). A run survives it: it ends only
// the input being read, where the run keeps going.
struct InputUnwind : Unwind {};

// Thrown instead of a report, while the run may still retry, where memory,
// room on a device or descriptors ran out: work done ahead of its turn may
// be what holds them. The driver drops that work and does the step again on
// its own; only a second failure is reported. Not an Unwind: none but the
// driver and the tasks of its workers catch it.
struct Exhausted {};

// Whether running out is thrown as Exhausted now rather than reported. Set
// only while no thread but the caller's looks.
bool RetryingExhaustion();
void SetRetryingExhaustion(bool on);
// The report that running out would have written, kept when it threw
// Exhausted instead, in room of the calling thread's own (cut to 8 KiB);
// the report of a failure tried again in vain.
std::string_view HeldReport();
void HoldReport(std::string_view text);

// Ends the run, its report written: throws Unwind.
[[noreturn]] void EndRun();

// Writes "EXCEPTION: " and the report, then the context line of the file
// being read, if any, and ends the run. It allocates nothing, so that it
// can report a failed allocation; a report sink must then do without too.
[[noreturn]] void Raise(const Exception& e);

// Does `step`; an allocation that fails in it, in a container or a `new`,
// ends the run as "EXCEPTION: out of free store allocating memory in
// OPERATION.", with the context line.
template <typename Step>
decltype(auto) WithFreeStoreReport(const char* operation, Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    Raise(OutOfFreeStore("memory", operation));
  }
}

// Writes "WARNING: " and the report, and returns.
void Warn(const Exception& e);

enum class Console { kError, kOutput };

// Writes `text` and a line end on the standard error stream, in one piece.
// Every message of the program is written this way. While a report sink is
// set, the message goes to it instead.
void Report(std::string_view text);
// The same on the standard output, for the lines that name files written.
void ReportOutput(std::string_view text);

// A sink takes the messages while work that must come before them is still
// in flight (output files being committed), and writes them with
// WriteReport in their turn.
class ReportSink {
 public:
  virtual void Take(Console console, std::string_view text) = 0;

 protected:
  ~ReportSink() = default;
};
// Sets the calling thread's sink, null for none; it takes the messages of
// that thread alone. Returns the sink it replaces. Kept for each thread
// rather than passed: Report is called from every layer, and Raise reports
// a failed allocation where nothing can be handed to it.
ReportSink* SetReportSink(ReportSink* sink);

// What Report and ReportOutput do where no sink is set. It allocates
// nothing. Once a message could not be written on a stream, no more are
// tried on it.
void WriteReport(Console console, std::string_view text);

// A standard stream closed when the program started, whose descriptor
// holds /dev/null instead (io/standard_streams.h): every message on it is
// lost as on the closed descriptor, and so is every write to it.
void MarkConsoleClosed(Console console);
bool ConsoleClosed(Console console);

// Whether a message could not be written: the run then ends with status 1,
// though it does its work.
bool ReportLost();

// While one of these lives, reports raised name the file being read and the
// line reached: "  while reading FILE, line N". They nest; the innermost
// speaks. Each is its thread's: a report names the file its thread reads.
// Kept for each thread rather than passed, as the sink: the report of a
// failed allocation names the file from wherever the allocation failed.
class ReadingContext {
 public:
  explicit ReadingContext(const char* fileName);
  virtual ~ReadingContext();
  ReadingContext(const ReadingContext&) = delete;
  ReadingContext& operator=(const ReadingContext&) = delete;

  // 1-based number of the line last read, 0 before the first.
  virtual std::int32_t LineNumber() const = 0;
  // Whether the file is an input being split, whose faults end only that
  // input when the run keeps going (InputUnwind).
  virtual bool OfInput() const { return false; }
  // Whether a read of the file failed. A report raised then is about what
  // the failure cut short: it is not written, and gives way to the report
  // of the failure itself (InputUnwind, to the caller that makes it).
  virtual bool ReadFailed() const { return false; }

 private:
  friend void Raise(const Exception& e);

  const char* fileName_;
  ReadingContext* outer_;
};

#endif  // IIWGSTRIP_FOUNDATION_EXCEPTION_H_
