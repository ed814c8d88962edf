#include "io/io_error.h"

#include <cstring>

#include "foundation/exception.h"

const char* IoCallName(IoCall call) {
  static constexpr const char* kNames[kIoCallKinds] = {"none",   "open",   "read",  "write",
                                                       "seek",   "stat",   "chmod", "link",
                                                       "rename", "unlink", "sync",  "close"};
  return kNames[static_cast<int>(call)];
}

const char* IoError::Reason() const {
  return error == kChangedWhileRead ? "file changed while being read" : std::strerror(error);
}

std::string IoMessage(std::string_view what, std::string_view name, const IoError& error) {
  std::string message(what);
  message.append(1, ' ').append(name).append(": ").append(error.Reason());
  return message;
}

void ReportIo(std::string_view what, std::string_view name, const IoError& error) {
  Report(IoMessage(what, name, error));
}

void FailIo(std::string_view what, std::string_view name, const IoError& error) {
  Report(IoMessage(what, name, error));
  EndRun();
}
