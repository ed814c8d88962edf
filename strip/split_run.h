// What the options ask of a split, and what one run shares among its inputs:
// the station files, the names written so far, and the counts for the
// summary. Owned by the driver for the whole run; each engine holds it.
#ifndef IIWGSTRIP_STRIP_SPLIT_RUN_H_
#define IIWGSTRIP_STRIP_SPLIT_RUN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/list.h"
#include "iiwg/station_database.h"
#include "strip/output_name.h"
#include "strip/written_names.h"

struct SplitOptions {
  OutputNaming naming;
  bool keepGoing = false;                // a broken input ends only itself
  bool quiet = false;                    // no progress lines
  bool verbose = false;                  // a line per file named, and the summary
  bool dryRun = false;                   // everything but naming files
  bool sync = false;                     // outputs on stable storage before they are named
  std::optional<std::string> catalogue;  // instead of iondcat.srt
};

class SplitRun {
 public:
  explicit SplitRun(SplitOptions options);

  const SplitOptions& Options() const { return options_; }
  const StationDatabase& Stations() const { return stations_; }

  void NoteInputOpened() { ++inputs_; }
  // A block read whole, with its month; and each code it holds.
  void NoteBlock(std::uint16_t month);
  void NoteCode(std::int16_t code);
  // Records an output file about to be named; true when it replaces one
  // named earlier in this run.
  bool NoteFile(const std::string& fileName);

  // The verbose closing lines: the counts, and what was selected but
  // matched no block.
  void ReportSummary(const List<std::int16_t>& characteristics,
                     const List<std::int16_t>& months) const;

 private:
  SplitOptions options_;
  StationDatabase stations_;
  WrittenNames written_;
  std::int32_t files_ = 0;
  std::int32_t blocks_ = 0;
  std::int32_t inputs_ = 0;
  std::vector<bool> codesSeen_;   // by code, 0 to 32767
  std::vector<bool> monthsSeen_;  // by month, 0 to 65535
};

#endif  // IIWGSTRIP_STRIP_SPLIT_RUN_H_
