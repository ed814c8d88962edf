#include <csignal>

#include "foundation/exception.h"
#include "io/hidden_names.h"
#include "strip/command_line.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Under a file size limit the signal would kill the run mid-file, leaving a
  // partial hidden output behind; as an error it is reported and cleaned up.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  InstallSignalCleanup();
  try {
    return RunCommandLine(argc, argv);
  } catch (const Unwind&) {
    return 1;
  }
}
