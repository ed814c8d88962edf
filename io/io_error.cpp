// SPDX-License-Identifier: MIT
#include "io/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/exception.h"

// Turns a failed call into the text a user sees. IoError::Reason() chooses the words, from
// ErrorText() or for the two codes that are not the system's, and IoMessagePieces() sets their
// order for both forms of IoMessage(). ReportIo() and FailIo() first pass the error to
// ThrowIfRetried(), which may leave by throwing Exhausted; otherwise they report, and FailIo()
// then ends the run.
const char* IoCallName(IoCall call) {
  static constexpr const char* kNames[kIoCallKinds] = {"none",   "open", "read",  "pread", "write",
                                                       "seek",   "stat", "chmod", "link",  "rename",
                                                       "unlink", "sync", "mkdir", "close"};
  // The value is the index, so the names stand in the order of IoCall: kRename is 9, and kNames[9]
  // is "rename".
  return kNames[static_cast<int>(call)];
}

namespace {

// The GNU strerror_r returns its text, the POSIX one writes it into the
// buffer; either is safe where several threads report.
[[maybe_unused]] const char* ChosenText(const char* text, const char*) {
  return text;
}
// Overload resolution picks the form by what strerror_r returns here, leaving the other unused. A
// result other than 0 means the buffer may hold no text.
[[maybe_unused]] const char* ChosenText(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

// The pieces of "WHAT NAME: REASON", each handed to `append`.
template <typename Append>
void IoMessagePieces(std::string_view what, std::string_view name, const IoError& error,
                     Append append) {
  // Reason() may point into the thread's buffer, so `append` must copy the piece before anything
  // calls ErrorText() again.
  for (std::string_view piece : {what, std::string_view(" "), name, std::string_view(": "),
                                 std::string_view(error.Reason())}) {
    append(piece);
  }
}

}  // namespace

const char* ErrorText(int error) {
  thread_local char buffer[128];
  return ChosenText(strerror_r(error, buffer, sizeof buffer), buffer);
}

const char* IoError::Reason() const {
  // Both codes are negative, where no errno is, and must not reach strerror_r.
  switch (error) {
    case kChangedWhileRead:
      return "file changed while being read";
    case kCorruptCompressedData:
      return "corrupt compressed data";
    default:
      return ErrorText(error);
  }
}

bool RunOut(const IoError& error) {
  return error.error == ENOMEM || error.error == ENOSPC || error.error == EDQUOT ||
         DescriptorsRunOut(error);
}

bool DescriptorsRunOut(const IoError& error) {
  return error.error == EMFILE || error.error == ENFILE;
}

std::string IoMessage(std::string_view what, std::string_view name, const IoError& error) {
  std::string message;
  IoMessagePieces(what, name, error, [&message](std::string_view piece) { message += piece; });
  return message;
}

std::string_view IoMessage(std::span<char> room, std::string_view what, std::string_view name,
                           const IoError& error) {
  std::size_t size = 0;
  IoMessagePieces(what, name, error, [room, &size](std::string_view piece) {
    // Once the room is full, n is 0 for the pieces left. Ten bytes of room keep "Cannot ope" of
    // "Cannot open input file"; no null is added.
    std::size_t n = std::min(piece.size(), room.size() - size);
    std::memcpy(room.data() + size, piece.data(), n);
    size += n;
  });
  return {room.data(), size};
}

namespace {

// While the run retries what ran out, throws Exhausted for such an error,
// its report held.
void ThrowIfRetried(std::string_view what, std::string_view name, const IoError& error) {
  if (!RunOut(error) || !RetryingExhaustion()) return;
  // On the stack, as the error may be that memory ran out.
  char room[8192];
  HoldReport(IoMessage(room, what, name, error));
  throw Exhausted{};
}

}  // namespace

void ReportIo(std::string_view what, std::string_view name, const IoError& error) {
  ThrowIfRetried(what, name, error);
  Report(IoMessage(what, name, error));
}

void FailIo(std::string_view what, std::string_view name, const IoError& error) {
  ThrowIfRetried(what, name, error);
  Report(IoMessage(what, name, error));
  EndRun();
}
