#include "inspect/file_scan.h"

#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "iiwg/text_file.h"

namespace {

// Reports raised while an input is read end only that input.
class InputReadingContext : public FileReadingContext {
 public:
  using FileReadingContext::FileReadingContext;
  bool OfInput() const override { return true; }
};

}  // namespace

ScanResult ScanFile(const char* name, BlockVisitor& visitor) {
  ScanResult result;
  TextInputFile input(name);
  if (input.OpenError() != 0) {
    Report(std::string("Cannot open input file ") + name + ": " + std::strerror(input.OpenError()));
    return result;
  }
  BlockScanner scanner(input, visitor);
  try {
    while (true) {
      {
        InputReadingContext context(name, input);
        if (!scanner.Next(input)) break;
      }
      ++result.blocks;
    }
  } catch (const InputUnwind&) {
    // The report has been written; this file ends here, the run goes on.
    return result;
  }
  if (input.ReadError() != 0) {
    Report(std::string("Cannot read input file ") + name + ": " + std::strerror(input.ReadError()));
    return result;
  }
  result.ok = true;
  return result;
}
