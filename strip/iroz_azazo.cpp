// SPDX-License-Identifier: MIT
#include "strip/iroz_azazo.h"

#include <memory>
#include <string>
#include <vector>

#include "command/output_committer.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"

IROZAzazo::IROZAzazo(const List<std::int16_t>& characteristics, const List<std::int16_t>& months,
                     SplitRun& run, SplitTarget& target)
    : characteristics_(characteristics), months_(months), run_(run), target_(target) {
  UseStations(run.Stations());
  // Only a strict run attaches checks_, and ReadBlock takes warnings from it under the same
  // option.
  if (run.Options().strict) CheckWith(&checks_);
}

// An empty selection means no restriction: with no months given, 7 is selected; with 1 and 2
// given, it is not.
bool IROZAzazo::Selects(const List<std::int16_t>& selection, std::int16_t value) {
  return selection.IsEmpty() || selection.Contains(value);
}

std::istream& IROZAzazo::ReadBlock(std::istream& in, const char* name) {
  in >> static_cast<FromIIWG&>(*this);
  // A block that failed to read is neither checked nor noted.
  if (in.fail()) return in;
  if (run_.Options().strict) {
    std::vector<BlockWarning> warnings = checks_.Take();
    // Every warning is reported before the raise, so a block with three gives three lines and then
    // one exception.
    for (const BlockWarning& warning : warnings)
      Report(WarningLine(name, warning));
    // What follows a block that is not what it says may be misread too.
    if (!warnings.empty()) Raise(Exception("block", "fails the checks", "ReadBlock"));
  }
  // The month is noted whether or not months_ selects it; that selection is applied later, in
  // WriteFiles.
  notes_.NoteBlock(month);
  return in;
}

std::istream& IROZAzazo::ReadValues(std::istream& in, std::int16_t index) {
  String key = names[index];
  std::int16_t code = IIWGNameToInt(TrimIIWGName(key));
  // Noted before the selection is looked at, so the notes cover characteristics that get no file
  // too.
  notes_.NoteCode(code);
  bool selected = Selects(characteristics_, code);
  // Two selected characteristics of one name would share a stream and make
  // one corrupt file.
  if (selected) RefuseRepeatedName(*this, index);
  return ReadCharacteristicValues(in, index, selected);
}

IROZAzazo& IROZAzazo::WriteFiles(String baseName) {
  if (streams.Count() != 0 && Selects(months_, static_cast<std::int16_t>(month))) {
    // Each file carries a single characteristic, so the count is 1 for them all; the loop below
    // goes by the streams instead.
    characteristicCount = 1;
    // As read: completing the first file's station line may change them.
    const String station = stationCode;
    const String stationNameRead = stationName;
    NameFields fields;
    fields.stationCode = {station.CStr(), station.Length()};
    fields.stationName = {stationNameRead.CStr(), stationNameRead.Length()};
    fields.year = year;
    fields.month = month;
    for (std::uint16_t i = 0; i < streams.Count(); ++i) {
      String characteristic = streams.Key(i);
      fields.characteristic = {characteristic.CStr(), characteristic.Length()};
      fields.code = IIWGNameToInt(TrimIIWGName(characteristic));
      OutputPath path = OutputFileName(run_.Options().naming, baseName, fields);
      const std::string& fileName = path.name;
      std::unique_ptr<TextOutputFile> os = target_.CreateFile(fileName, path.rootLength);
      IoError error = os->OpenError();
      // A file that did not open is neither written nor given to the target; its error goes
      // straight to FailOutputFile.
      if (!error) {
        WriteStationLine(*os);
        WriteCounts(*os);
        WriteCharacteristic(*os, static_cast<std::int16_t>(i));
        WriteKeys(*os);
        WriteData(*os, static_cast<std::int16_t>(i));
        // An InputTask returns no error here: a failed write travels with the file and is met when
        // the file's turn comes.
        error = target_.GiveFile(std::move(os));
      }
      if (error) FailOutputFile(fileName, error);
    }
  }
  // Reached for a month not selected as well, so a skipped block is cleared like a written one.
  Clear();
  return *this;
}

void IROZAzazo::ReportStationNotFound(const std::string& detail) {
  // While the mark is set, an InputTask tags each message it takes as part of the station warning,
  // so it must enclose just this call.
  target_.MarkStationWarning(true);
  ToIIWG::ReportStationNotFound(detail);
  target_.MarkStationWarning(false);
}

std::ostream& IROZAzazo::WriteCharacteristic(std::ostream& os, std::int16_t index) {
  return WriteTable(os, index, 1);
}
