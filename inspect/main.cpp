// SPDX-License-Identifier: MIT
#include <csignal>

#include "inspect/command_line.h"
#include "io/hidden_names.h"
#include "io/standard_streams.h"

int main(int argc, char** argv) {
  // Before any descriptor is opened: none may take a closed stream's number.
  if (!HoldStandardStreams()) return 1;
#ifdef SIGXFSZ
  // A picture that hits a file size limit is reported and its hidden name
  // removed, rather than the run killed with the name left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  InstallSignalCleanup();
  return RunInspect(argc, argv);
}
