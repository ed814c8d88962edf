#include "io/io_error.h"

#include <algorithm>
#include <cstring>

#include "foundation/exception.h"

const char* IoCallName(IoCall call) {
  static constexpr const char* kNames[kIoCallKinds] = {"none",   "open",   "read",  "write",
                                                       "seek",   "stat",   "chmod", "link",
                                                       "rename", "unlink", "sync",  "close"};
  return kNames[static_cast<int>(call)];
}

const char* IoError::Reason() const {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc's strerror is thread-safe (2.32 on)
  return error == kChangedWhileRead ? "file changed while being read" : std::strerror(error);
}

namespace {

// The pieces of "WHAT NAME: REASON", each handed to `append`.
template <typename Append>
void IoMessagePieces(std::string_view what, std::string_view name, const IoError& error,
                     Append append) {
  for (std::string_view piece : {what, std::string_view(" "), name, std::string_view(": "),
                                 std::string_view(error.Reason())}) {
    append(piece);
  }
}

}  // namespace

std::string IoMessage(std::string_view what, std::string_view name, const IoError& error) {
  std::string message;
  IoMessagePieces(what, name, error, [&message](std::string_view piece) { message += piece; });
  return message;
}

std::string_view IoMessage(std::span<char> room, std::string_view what, std::string_view name,
                           const IoError& error) {
  std::size_t size = 0;
  IoMessagePieces(what, name, error, [room, &size](std::string_view piece) {
    std::size_t n = std::min(piece.size(), room.size() - size);
    std::memcpy(room.data() + size, piece.data(), n);
    size += n;
  });
  return {room.data(), size};
}

void ReportIo(std::string_view what, std::string_view name, const IoError& error) {
  Report(IoMessage(what, name, error));
}

void FailIo(std::string_view what, std::string_view name, const IoError& error) {
  Report(IoMessage(what, name, error));
  EndRun();
}
