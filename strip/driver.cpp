#include "strip/driver.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/exception.h"
#include "iiwg/output_committer.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"
#include "strip/iroz_azazo.h"
#include "strip/selection.h"

namespace {

// Reports raised while this lives are about the input's contents, unless
// a read of it failed: then they are about what the failure cut short.
class InputReadingContext : public FileReadingContext {
 public:
  InputReadingContext(const char* name, const TextInputFile& file)
      : FileReadingContext(name, file), file_(file) {}
  bool OfInput() const override { return true; }
  bool ReadFailed() const override { return static_cast<bool>(file_.ReadError()); }

 private:
  const TextInputFile& file_;
};

// A malformed selection is reported with the argument it was found in.
List<std::int16_t> ParseSelection(const char* selection, const char* what) {
  try {
    return ParseStringToList(String(selection));
  } catch (const Unwind&) {
    try {
      Report(std::string("  in the ") + what + " argument \"" + selection + "\"");
    } catch (const std::bad_alloc&) {
      // The report was of memory run out: it stands alone.
    }
    throw;
  }
}

// Splits one input file; false when it could not be opened or read, or,
// in a run that keeps going, its contents were at fault.
bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months, SplitRun& run) {
  // Before the open, which may wait (a FIFO without a writer).
  if (!run.Options().quiet) Report(std::string("Stripping characteristics from ") + name);
  TextInputFile input(name);
  String baseName = StripExtension(String(name));
  IROZAzazo engine(characteristics, months, run);
  if (input.OpenError()) {
    ReportIo("Cannot open input file", name, input.OpenError());
    return false;
  }
  run.NoteInputOpened();
  try {
    // A block's files are written in its context too: a report names the
    // input and its last line read.
    InputReadingContext context(name, input);
    while (true) {
      WithFreeStoreReport("ReadBlock", [&] { engine.ReadBlock(input); });
      if (input.fail()) break;
      WithFreeStoreReport("WriteFiles", [&] { engine.WriteFiles(baseName); });
    }
  } catch (const InputUnwind&) {
    if (input.ReadError()) {
      ReportIo("Cannot read input file", name, input.ReadError());
      return false;
    }
    if (!run.Options().keepGoing) throw;
    return false;
  }
  IoError error = input.ReadError() ? input.ReadError() : input.CheckUnchanged();
  if (error) {
    ReportIo("Cannot read input file", name, error);
    return false;
  }
  return true;
}

}  // namespace

std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands) {
  return WithFreeStoreReport("Drive", [&] {
    List<std::int16_t> characteristics = ParseSelection(operands[0], "characteristics");
    List<std::int16_t> months = ParseSelection(operands[1], "months");
    SplitRun run(options);
    OutputCommitter committer(options.sync);
    std::int16_t status = 0;
    for (const char* input : operands.subspan(2)) {
      bool done = WithFreeStoreReport(
          "StripFile", [&] { return StripFile(input, characteristics, months, run); });
      if (!done) status = 1;
    }
    committer.Finish();
    if (options.verbose) run.ReportSummary(characteristics, months);
    return status;
  });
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
