#include "strip/command_line.h"

#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "strip/driver.h"

namespace {

const char* const kHelpBody[] = {
    "For each input file given, this program splits up the data",
    "into separate IIWG files, each one containing only",
    "the data for one characteristic and one month.",
    "Only the data for the specified characteristics and",
    "months are extracted into new files.  The new file-",
    "names have the format nameMM.CC, where MM is the month",
    "contained in the file, CC is the characteristic",
    "code, and name is the name of the original IIWG file",
    "from which the data was taken.  Both characteristic",
    "and month specifications take the form of a list of",
    "integers separated by commas, or a range of two",
    "integers separated by a hyphen, or any combinations of",
    "these two forms.  The word \"all\" can be substituted",
    "for either specification.",
};

}  // namespace

std::int16_t RunCommandLine(int argc, const char* const* argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-?") == 0) {
    Report(std::string("Usage: ") + argv[0] + " characteristics months inputfiles");
    Report("");
    for (const char* line : kHelpBody)
      Report(line);
    return 0;
  }
  if (argc < 3) {
    Report(std::string(argv[0]) + ": Wrong number of arguments.");
    Report(std::string("Try \"") + argv[0] + " -?\" for help.");
    return 1;
  }
  return Drive(argc, argv);
}
