#include "foundation/exception.h"
#include "strip/command_line.h"

int main(int argc, char** argv) {
  try {
    return RunCommandLine(argc, argv);
  } catch (const Unwind&) {
    return 1;
  }
}
