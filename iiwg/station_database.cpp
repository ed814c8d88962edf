// SPDX-License-Identifier: MIT
#include "iiwg/station_database.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/text_file.h"
#include "io/io_error.h"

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

bool CatalogueMatches(const String& line, const String& name) {
  std::uint16_t length = name.Length();
  if (length <= kCatalogueNameWidth) return BeginsWith(line, name, length);
  for (std::uint16_t i = kCatalogueNameWidth + 1; i <= length; ++i) {
    if (name[i] != ' ') return false;
  }
  return BeginsWith(line, name, kCatalogueNameWidth);
}

[[noreturn]] void FailStationFile(const std::string& name, const IoError& error) {
  FailIo("Cannot read station file", name, error);
}

// Searches station file `name` with `find`, which reads its records until
// it finds the station (true) or the file ends (false). A missing file is
// searched as empty unless it is `required`.
template <typename Find>
StationDatabase::Search SearchStationFile(const std::string& name, bool required, Find find) {
  StationDatabase::Search search;
  TextInputFile file(name.c_str());
  if (const IoError& error = file.OpenError()) {
    if (error.error != ENOENT || required) FailStationFile(name, error);
    search.openError = error.error;
    return search;
  }
  FileReadingContext context(name.c_str(), file);
  search.found = find(file);
  if (!search.found && file.ReadError()) FailStationFile(name, file.ReadError());
  return search;
}

}  // namespace

StationDatabase::StationDatabase()
    : catalogue_(kCatalogueFile), catalogueRequired_(false), header_(kHeaderFile) {}

StationDatabase::StationDatabase(std::string catalogue)
    : catalogue_(std::move(catalogue)), catalogueRequired_(true), header_(kHeaderFile) {}

StationDatabase::Search StationDatabase::FindCoordinates(const String& name,
                                                         Coordinates& coordinates) const {
  return SearchStationFile(catalogue_, catalogueRequired_, [&](TextInputFile& file) {
    String line;
    while (file >> line) {
      if (CatalogueMatches(line, name)) {
        coordinates.latitude = 90.0 - ParseDecimal(Field(line, kColatitudeColumns)) / 10.0;
        coordinates.longitude = ParseDecimal(Field(line, kCatalogueLongitudeColumns)) / 10.0;
        return true;
      }
    }
    return false;
  });
}

void StationDatabase::CheckCatalogue() const {
  SearchStationFile(catalogue_, catalogueRequired_, [](TextInputFile& file) {
    String line;
    while (file >> line) {
    }
    return false;
  });
}

StationDatabase::Search StationDatabase::FindDescription(const String& name,
                                                         Description& description) const {
  return SearchStationFile(header_, false, [&](TextInputFile& file) {
    String first;
    String second;
    while (file >> first && file >> second) {
      if (BeginsWith(second, name, name.Length())) {
        description.code = Field(first, kHeaderCodeColumns);
        description.info1 = Field(second, kHeaderInfo1Columns);
        description.info2 = Field(second, kHeaderInfo2Columns);
        description.info3 = second.SubString(kHeaderInfo3Column, second.Length());
        return true;
      }
    }
    return false;
  });
}
