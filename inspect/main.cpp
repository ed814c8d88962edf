#include "inspect/command_line.h"

int main(int argc, char** argv) {
  return RunInspect(argc, argv);
}
