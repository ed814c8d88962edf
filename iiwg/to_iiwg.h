// SPDX-License-Identifier: MIT
// ToIIWG: writes its IIWGData as one IIWG file: the station line (after the
// station database has completed it), the counts, the characteristic table,
// the keys, and each characteristic's values merged from its temporary stream
// with the day key lists. Each section goes on with the line the one before
// left (a full last key line is ended by the first value), so they are
// written in this order, from the station line on; `lineLength` carries the
// line between them. The stream's format state is neither used nor changed.
// Output errors are left in the stream's state for the caller.
#ifndef IIWGSTRIP_IIWG_TO_IIWG_H_
#define IIWGSTRIP_IIWG_TO_IIWG_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "iiwg/iiwg_data.h"
#include "iiwg/station_database.h"

class ToIIWG : public virtual IIWGData {
 public:
  ToIIWG() = default;
  ~ToIIWG() override = default;

  virtual std::ostream& WriteData(std::ostream& os, std::int16_t index);
  virtual std::ostream& WriteKeys(std::ostream& os);
  // Completes station fields the record lacks from the station files; warns
  // once, with the station and the file, when not found.
  virtual ToIIWG& CompleteStation();
  // The station files to complete from; those of the working directory
  // unless set. `stations` must outlive the writer.
  void UseStations(const StationDatabase& stations) { stations_ = &stations; }
  virtual std::ostream& WriteStationLine(std::ostream& os);
  virtual std::ostream& WriteCounts(std::ostream& os);
  virtual std::ostream& WriteCharacteristics(std::ostream& os);

 protected:
  // Writes the warning of a station not found, with `detail`, the line that
  // says what was searched.
  virtual void ReportStationNotFound(const std::string& detail);
  // The name, units and code lines of the `count` characteristics of the
  // streams from `first` on.
  std::ostream& WriteTable(std::ostream& os, std::int16_t first, std::int16_t count);

 private:
  const StationDatabase* stations_ = nullptr;
};

// The key total of the counts line the writer writes for `data`; a block of
// more keys than its field holds ends the run with "number of keys out of
// range in WriteCounts.", before anything of it is written.
std::int32_t WrittenKeyTotal(const IIWGData& data);

// Writes one complete file, then clears the record.
std::ostream& operator<<(std::ostream& os, ToIIWG& writer);

#endif  // IIWGSTRIP_IIWG_TO_IIWG_H_
