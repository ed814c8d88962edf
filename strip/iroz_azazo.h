// SPDX-License-Identifier: MIT
// IROZAzazo: the splitting engine for one input file. Reader and writer at
// once over one shared IIWGData: it reads a block, keeping the values of the
// selected characteristics only, then writes each of them as a complete
// one-characteristic file nameMM.CC when the block's month is selected. The
// run says how files are named; the engine hands each file, and what it
// read, to its target: the run itself on the main thread, or a worker's
// task.
#ifndef IIWGSTRIP_STRIP_IROZ_AZAZO_H_
#define IIWGSTRIP_STRIP_IROZ_AZAZO_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "command/output_name.h"
#include "command/split_run.h"
#include "foundation/list.h"
#include "foundation/string.h"
#include "iiwg/block_checks.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "iiwg/to_iiwg.h"
#include "io/io_error.h"
#include "strip/split_target.h"

class IROZAzazo : public ToIIWG, public FromIIWG {
 public:
  // Empty lists select everything. `run` and `target` must outlive the
  // engine.
  IROZAzazo(const List<std::int16_t>& characteristics, const List<std::int16_t>& months,
            SplitRun& run, SplitTarget& target);
  ~IROZAzazo() override = default;

  // Reads one block of input `name`. A failed stream means the input has
  // ended; a block cut off by the end of the input ends the run with a
  // report. With the run's strict checks, so does a block with warnings,
  // which are written first.
  std::istream& ReadBlock(std::istream& in, const char* name);
  // Writes the files of the block just read and hands them to the target,
  // then clears the record.
  IROZAzazo& WriteFiles(String baseName);

  std::istream& ReadValues(std::istream& in, std::int16_t index) override;
  // The name, units and code lines of the characteristic of stream `index`.
  std::ostream& WriteCharacteristic(std::ostream& os, std::int16_t index);

  // Hands what the blocks read so far held to the target.
  void KeepNotes() { target_.KeepNotes(notes_); }
  // The input read is opened: it counts among the inputs.
  void NoteInputOpened() { notes_.inputs = 1; }

 protected:
  // The warning is marked as such for the target: the main thread writes
  // it once for each input, however many pieces met it.
  void ReportStationNotFound(const std::string& detail) override;

 private:
  static bool Selects(const List<std::int16_t>& selection, std::int16_t value);

  List<std::int16_t> characteristics_;
  List<std::int16_t> months_;
  SplitRun& run_;
  SplitTarget& target_;
  SplitNotes notes_;
  BlockChecks checks_;  // with strict checks
};

#endif  // IIWGSTRIP_STRIP_IROZ_AZAZO_H_
