#include <csignal>

#include "inspect/command_line.h"
#include "io/hidden_names.h"
#include "io/input_file.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A picture that hits a file size limit is reported and its hidden name
  // removed, rather than the run killed with the name left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  HoldStandardInput();
  InstallSignalCleanup();
  return RunInspect(argc, argv);
}
