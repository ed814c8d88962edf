// SPDX-License-Identifier: MIT
// The station files that complete a block's station line: the catalogue
// (iondcat.srt, coordinates by station name) and iiwghdr.dat (descriptive
// fields by station name), both searched anew on every lookup. A missing
// file reads as empty, unless it is a catalogue the user named; a file that
// exists but cannot be read ends the run with "Cannot read station file
// NAME: REASON", since searching it as empty would write wrong coordinates
// for a listed station.
#ifndef IIWGSTRIP_IIWG_STATION_DATABASE_H_
#define IIWGSTRIP_IIWG_STATION_DATABASE_H_

#include <string>

#include "foundation/string.h"

class StationDatabase {
 public:
  // iondcat.srt and iiwghdr.dat in the working directory.
  StationDatabase();
  // The catalogue `catalogue`, which must exist, and iiwghdr.dat in the
  // working directory.
  explicit StationDatabase(std::string catalogue);

  struct Coordinates {
    double latitude = -1.0;
    double longitude = -1.0;
  };
  struct Description {
    String code;
    String info1;
    String info2;
    String info3;
  };
  // How a search ended: found, not listed, or the file missing (openError,
  // ENOENT, and searched as empty).
  struct Search {
    bool found = false;
    int openError = 0;
  };

  // A catalogue line names the station when its columns 1-29 equal the
  // name's first 29 characters and the rest of the name is blank.
  Search FindCoordinates(const String& name, Coordinates& coordinates) const;
  // The second line of a record names the station when it begins with the
  // whole name.
  Search FindDescription(const String& name, Description& description) const;

  // Reads the catalogue through, as a search that finds nothing does: one
  // the user named that cannot be read ends the run now, before any input
  // is read, rather than at the first block that needs it.
  void CheckCatalogue() const;

  const std::string& CatalogueName() const { return catalogue_; }
  const std::string& HeaderName() const { return header_; }

 private:
  std::string catalogue_;
  bool catalogueRequired_;
  std::string header_;
};

#endif  // IIWGSTRIP_IIWG_STATION_DATABASE_H_
