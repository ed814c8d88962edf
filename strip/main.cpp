// SPDX-License-Identifier: MIT
#include <csignal>

#include "foundation/exception.h"
#include "io/hidden_names.h"
#include "io/standard_streams.h"
#include "strip/command_line.h"

int main(int argc, char** argv) {
  // Before any descriptor is opened: none may take a closed stream's number.
  if (!HoldStandardStreams()) return 1;
#ifdef SIGXFSZ
  // Under a file size limit the signal would kill the run mid-file, leaving a
  // partial hidden output behind; as an error it is reported and cleaned up.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // A closed standard error stream must not end the split: messages that
  // cannot be written are given up, and the status tells.
  std::signal(SIGPIPE, SIG_IGN);
  InstallSignalCleanup();
  int status = 1;
  try {
    // Memory may run out before any input is read, too.
    status = WithFreeStoreReport("RunCommandLine", [&] { return RunCommandLine(argc, argv); });
  } catch (const Unwind&) {
  }
  return ReportLost() ? 1 : status;
}
