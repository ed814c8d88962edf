#include "strip/driver.h"

#include <csignal>
#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "iiwg/output_committer.h"
#include "iiwg/text_file.h"
#include "strip/iroz_azazo.h"
#include "strip/selection.h"

namespace {

// Splits one input file; false when it could not be opened or read.
bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months) {
  TextInputFile input(name);
  String baseName = StripExtension(String(name));
  IROZAzazo engine(characteristics, months);
  Report(std::string("Stripping characteristics from ") + name);
  if (input.OpenError() != 0) {
    Report(std::string("Cannot open input file ") + name + ": " + std::strerror(input.OpenError()));
    return false;
  }
  while (true) {
    {
      FileReadingContext context(name, input);
      engine.ReadBlock(input);
    }
    if (input.fail()) break;
    engine.WriteFiles(baseName);
  }
  if (input.ReadError() != 0) {
    Report(std::string("Cannot read input file ") + name + ": " + std::strerror(input.ReadError()));
    return false;
  }
  return true;
}

}  // namespace

std::int16_t Drive(int argc, const char* const* argv) {
#ifdef SIGXFSZ
  // Under a file size limit the signal would kill the run mid-file, leaving a
  // partial hidden output behind; as an error it is reported and cleaned up.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  List<std::int16_t> characteristics = ParseStringToList(String(argv[1]));
  List<std::int16_t> months = ParseStringToList(String(argv[2]));
  OutputCommitter committer;
  std::int16_t status = 0;
  for (int i = 3; i < argc; ++i) {
    if (!StripFile(argv[i], characteristics, months)) status = 1;
  }
  committer.Finish();
  return status;
}

String StripExtension(String name) {
  const char* text = name.CStr();
  const char* slash = std::strrchr(text, '/');
  std::uint16_t baseStart = slash == nullptr ? 1 : static_cast<std::uint16_t>(slash - text + 2);
  std::uint16_t length = name.Length();
  // A '.' that begins the last component, or ends the name, starts no
  // extension.
  for (std::uint16_t p = baseStart + 1; p < length; ++p) {
    if (name[p] == '.') return name.SubString(1, p - 1);
  }
  return name;
}
