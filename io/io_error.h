// SPDX-License-Identifier: MIT
// IoError: how every failure of the file system travels, from the call that
// failed to the report that names it: which call, and the system's error
// number. A default one is no failure.
#ifndef IIWGSTRIP_IO_IO_ERROR_H_
#define IIWGSTRIP_IO_IO_ERROR_H_

#include <span>
#include <string>
#include <string_view>

// The kinds of call the file system makes; a test double fails them by kind.
enum class IoCall {
  kNone,
  kOpen,  // a file opened or created, named or not
  kRead,
  kReadAt,  // a read from an offset, leaving the file's position alone
  kWrite,
  kSeek,
  kStat,   // a descriptor's or a name's attributes read
  kChmod,  // an output given the permissions of the file it replaces
  kLink,   // an unnamed file given a name
  kRename,
  kUnlink,
  kSync,
  kMkdir,  // a directory made
  kClose,
};
inline constexpr int kIoCallKinds = static_cast<int>(IoCall::kClose) + 1;

const char* IoCallName(IoCall call);

// The system's text for errno `error`, in a buffer of the calling thread's
// own that the thread's next call reuses.
const char* ErrorText(int error);

struct IoError {
  // Not a system error number: an input that changed while it was read.
  static constexpr int kChangedWhileRead = -1;
  // Nor this: compressed data that are corrupt or cut short.
  static constexpr int kCorruptCompressedData = -2;

  IoCall call = IoCall::kNone;
  int error = 0;

  explicit operator bool() const { return error != 0; }
  // The system's text for the error.
  const char* Reason() const;
};

// Whether `error` is of memory, room on a device or descriptors run out
// (ENOMEM, ENOSPC, EDQUOT, EMFILE, ENFILE): what work held ahead of its turn
// may cause, and freeing it may mend.
bool RunOut(const IoError& error);
// Whether it is of descriptors run out: no fault of the file being opened.
bool DescriptorsRunOut(const IoError& error);

// "WHAT NAME: REASON", as every system error is reported.
std::string IoMessage(std::string_view what, std::string_view name, const IoError& error);
// The same made in `room`, cut to fit it, without allocating.
std::string_view IoMessage(std::span<char> room, std::string_view what, std::string_view name,
                           const IoError& error);
// Reports IoMessage() and goes on; while the run retries what ran out (see
// RetryingExhaustion()), throws Exhausted instead for such an error. The same
// for FailIo.
void ReportIo(std::string_view what, std::string_view name, const IoError& error);
// Reports IoMessage() and ends the run.
[[noreturn]] void FailIo(std::string_view what, std::string_view name, const IoError& error);

#endif  // IIWGSTRIP_IO_IO_ERROR_H_
