// The station database: iiwghdr.dat (two-line records of descriptive station
// fields) and iondcat.srt (one catalogue line per station with coordinates),
// both searched by station name in the working directory on every call.

#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/text_file.h"
#include "iiwg/to_iiwg.h"

namespace {

constexpr const char* kHeaderFile = "iiwghdr.dat";
constexpr const char* kCatalogueFile = "iondcat.srt";
// iiwghdr.dat: a record's first line holds the station code, its second the
// name and then the three station texts, the last to the end of the line.
constexpr Columns kHeaderCodeColumns{1, 5};
constexpr Columns kHeaderInfo1Columns{31, 40};
constexpr Columns kHeaderInfo2Columns{41, 50};
constexpr std::uint16_t kHeaderInfo3Column = 51;

// iondcat.srt: colatitude and longitude in tenths of a degree. The
// colatitude starts in column 30, so only columns 1-29 can hold the name.
constexpr Columns kColatitudeColumns{30, 33};
constexpr Columns kCatalogueLongitudeColumns{34, 37};
constexpr std::uint16_t kCatalogueNameWidth = 29;

// Whether the line begins with the first `length` characters of `name`. A
// line too short for them does not match.
bool BeginsWith(const String& line, const String& name, std::uint16_t length) {
  return line.Length() >= length && std::strncmp(line.CStr(), name.CStr(), length) == 0;
}

// The catalogue line matches when its columns 1-29 equal the name's first 29
// characters and the name is blank from column 30 on.
bool CatalogueMatches(const String& line, const String& name) {
  std::uint16_t length = name.Length();
  if (length <= kCatalogueNameWidth) return BeginsWith(line, name, length);
  for (std::uint16_t i = kCatalogueNameWidth + 1; i <= length; ++i) {
    if (name[i] != ' ') return false;
  }
  return BeginsWith(line, name, kCatalogueNameWidth);
}

}  // namespace

ToIIWG& ToIIWG::CompleteStation() {
  bool searched = false;
  bool found = false;

  if (stationCode.IsEmpty() || stationInfo1.IsEmpty() || stationInfo2.IsEmpty() ||
      stationInfo3.IsEmpty()) {
    searched = true;
    TextInputFile file(kHeaderFile);
    FileReadingContext context(kHeaderFile, file);
    String first;
    String second;
    while (true) {
      file >> first;
      if (file.fail()) break;
      file >> second;
      if (file.fail()) break;
      if (BeginsWith(second, stationName, stationName.Length())) {
        found = true;
        stationCode = Field(first, kHeaderCodeColumns);
        stationInfo1 = Field(second, kHeaderInfo1Columns);
        stationInfo2 = Field(second, kHeaderInfo2Columns);
        stationInfo3 = second.SubString(kHeaderInfo3Column, second.Length());
        break;
      }
    }
  }

  if (latitude == -1.0 && longitude == -1.0) {
    searched = true;
    found = false;
    TextInputFile file(kCatalogueFile);
    FileReadingContext context(kCatalogueFile, file);
    String line;
    while (true) {
      file >> line;
      if (file.fail()) break;
      if (CatalogueMatches(line, stationName)) {
        found = true;
        latitude = 90.0 - ParseDecimal(Field(line, kColatitudeColumns)) / 10.0;
        longitude = ParseDecimal(Field(line, kCatalogueLongitudeColumns)) / 10.0;
        break;
      }
    }
  }

  if (searched && !found && stationWarned == 0) {
    Report("Station not found in database; some information may be missing in output file.");
    stationWarned = 1;
  }
  return *this;
}
