// SPDX-License-Identifier: MIT
// The station database: which file is searched when, what a match supplies,
// and when the warning comes. Each test runs on a file system in memory of
// its own, since the files are found in the working directory.
#include "iiwg/station_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/string.h"
#include "iiwg/to_iiwg.h"
#include "io/io_test_support.h"
#include "io/memory_file_system.h"
#include "tests/support/capture.h"
#include "tests/support/text.h"

namespace {

// The warning with its detail line.
std::string Warning(const std::string& detail) {
  // The helper supplies the word "station", so a detail begins with the station's name, without
  // its trailing blanks.
  return "Station not found in database; some information may be missing in output file.\n  "
         "station " +
         detail + "\n";
}
const std::string kNoCatalogue =
    Warning("NORDSTRAND: cannot open iondcat.srt: No such file or directory");
const std::string kNotInCatalogue = Warning("NORDSTRAND not listed in iondcat.srt");

// Fills the 30 columns of a station name. Its column 30 is blank, as a catalogue match requires.
const std::string kName = Padded("NORDSTRAND", 30);

// Each test writes the station files it needs, sets up w_, and compares what CompleteStation()
// prints and leaves in the fields. A file not written is missing, which is a case of its own.
class StationDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // Replaces a file of that name, so a test can change the database between two lookups. A failed
  // assertion leaves only this helper, not the test that called it.
  void Write(const std::string& name, const std::string& text) {
    int fd = -1;
    ASSERT_FALSE(files_.Open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666, fd));
    ASSERT_FALSE(files_.Write(fd, text.data(), text.size()));
    ASSERT_FALSE(files_.Close(fd));
  }
  void Remove(const char* name) { ASSERT_FALSE(files_.Unlink(name)); }
  void MakeDirectory(const char* name) { ASSERT_FALSE(files_.MakeDirectory(name, 0755)); }

  // Complete texts, unknown coordinates, not warned yet.
  void Reset() {
    w_.stationName = kName.c_str();
    w_.stationCode = "NS62N";
    w_.stationInfo1 = "     INFO1";
    w_.stationInfo2 = "     INFO2";
    w_.stationInfo3 = "INFO3";
    // Both at -1.0 mean unknown, the one state in which the catalogue is searched.
    w_.latitude = -1.0;
    w_.longitude = -1.0;
    // Without this, a case after one that warned would stay silent.
    w_.stationWarned = 0;
  }

  // Returns what was printed, empty when there was no warning. Cases that end the run go through
  // ExpectUnwind instead.
  std::string Complete() {
    return CaptureStderr([&] { w_.CompleteStation(); });
  }

  // With its texts complete a station needs nothing from iiwghdr.dat, so tests of that file empty
  // them first.
  void ClearTexts() {
    w_.stationCode = "";
    w_.stationInfo1 = "";
    w_.stationInfo2 = "";
    w_.stationInfo3 = "";
  }

  // Must stand before use_, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  MemoryFileSystem files_;
  UsingFileSystem use_{files_};
  ToIIWG w_;
};

TEST_F(StationDatabaseTest, MissingFilesGiveOneWarningPerRecord) {
  EXPECT_EQ(Complete(), kNoCatalogue);
  EXPECT_EQ(w_.latitude, -1.0);
  EXPECT_EQ(w_.longitude, -1.0);
  EXPECT_EQ(w_.stationWarned, 1);
  EXPECT_EQ(Complete(), "");

  // The warning is held back per object: w_ has gone silent, while a new one still warns about the
  // same station.
  ToIIWG other;
  other.stationName = kName.c_str();
  EXPECT_EQ(CaptureStderr([&] { other.CompleteStation(); }), kNoCatalogue);
}

TEST_F(StationDatabaseTest, CatalogueSuppliesUnknownCoordinatesOnce) {
  // Columns 30-33 of the second line hold " 452", a colatitude of 45.2 and so latitude 90 - 45.2 =
  // 44.8. Columns 34-37 hold "0123", which is 12.3.
  Write("iondcat.srt", Padded("OTHER PLACE", 30) + "3001000\r\n" + kName + "4520123 more text\r\n");
  EXPECT_EQ(Complete(), "");
  EXPECT_NEAR(w_.latitude, 44.8, 1e-9);
  EXPECT_NEAR(w_.longitude, 12.3, 1e-9);
  EXPECT_EQ(w_.stationWarned, 0);

  // Known coordinates are not searched again.
  Remove("iondcat.srt");
  EXPECT_EQ(Complete(), "");
  EXPECT_NEAR(w_.latitude, 44.8, 1e-9);
  EXPECT_NEAR(w_.longitude, 12.3, 1e-9);
}

TEST_F(StationDatabaseTest, CatalogueMatchesSouthernStationsAndSkipsShortLines) {
  // Column 30 holds the first digit of a colatitude of 100 degrees or more.
  Write("iondcat.srt", "\n" + Padded("NORD", 10) + "\n" + Padded("NORDSTRAND", 29) + "13291747\n" +
                           kName + "4520123\n");
  // The first match wins: "1329" gives 90 - 132.9 = -42.9 and "1747" gives 174.7, while the last
  // line, which also matches, would give 44.8. The empty line and the one of 10 characters are too
  // short to compare.
  EXPECT_EQ(Complete(), "");
  EXPECT_NEAR(w_.latitude, -42.9, 1e-9);
  EXPECT_NEAR(w_.longitude, 174.7, 1e-9);
}

TEST_F(StationDatabaseTest, CatalogueComparesTheNameWhole) {
  struct {
    const char* what;
    std::string name;
    std::string line;
    std::string warning;
  } const cases[] = {
      {"different case", kName, Padded("Nordstrand", 30) + "4520123", kNotInCatalogue},
      {"name one character shorter", kName, Padded("NORDSTRAN", 30) + "4520123", kNotInCatalogue},
      {"name moved right", kName, " " + Padded("NORDSTRAND", 29) + "4520123", kNotInCatalogue},
      // Column 30 belongs to the colatitude, so such a name is never listed.
      {"name filling 30 columns", Padded("NORDSTRAND", 29) + "X",
       Padded("NORDSTRAND", 29) + "X4520123",
       Warning(Padded("NORDSTRAND", 29) + "X not listed in iondcat.srt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    Reset();
    w_.stationName = c.name.c_str();
    Write("iondcat.srt", c.line + "\n");
    EXPECT_EQ(Complete(), c.warning);
    EXPECT_EQ(w_.latitude, -1.0);
  }
}

// The catalogue lists the station, so a coordinate still at -1.0 afterwards shows that no search
// was made.
TEST_F(StationDatabaseTest, OnlyBothCoordinatesUnknownStartTheSearch) {
  Write("iondcat.srt", kName + "4520123\n");
  w_.latitude = -1.0;
  w_.longitude = 10.0;
  EXPECT_EQ(Complete(), "");
  EXPECT_EQ(w_.latitude, -1.0);
  EXPECT_EQ(w_.longitude, 10.0);

  w_.latitude = 0.0;
  w_.longitude = -1.0;
  EXPECT_EQ(Complete(), "");
  EXPECT_EQ(w_.longitude, -1.0);
}

// In the first case the line has 35 characters and the longitude needs column 37. In the second
// the code needs 5 characters and "NS6" has 3. In the third the line ends at column 50, and the
// last text starts at 51. The empty line counts in the reported line number.
TEST_F(StationDatabaseTest, MatchingLineTooShortForAFieldIsReported) {
  struct {
    const char* file;
    std::string text;
    bool clearTexts;
    std::string report;
  } const cases[] = {
      {"iondcat.srt", Padded("OTHER", 40) + "\n\n" + kName + "45201\n", false,
       "EXCEPTION: end index out of range in String::SubString().\n"
       "  while reading iondcat.srt, line 3\n"},
      {"iiwghdr.dat", "OTHER\nOTHER\nNS6\n" + kName + Padded("", 30) + "\n", true,
       "EXCEPTION: end index out of range in String::SubString().\n"
       "  while reading iiwghdr.dat, line 4\n"},
      {"iiwghdr.dat", "NS62N\n" + kName + Padded("", 20) + "\n", true,
       "EXCEPTION: start index out of range in String::SubString().\n"
       "  while reading iiwghdr.dat, line 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.file);
    Reset();
    if (c.clearTexts) {
      ClearTexts();
      // One known coordinate keeps the missing catalogue out of it, so the report can only come
      // from iiwghdr.dat.
      w_.latitude = 1.0;
    }
    Write(c.file, c.text);
    EXPECT_EQ(ExpectUnwind([&] { w_.CompleteStation(); }), c.report);
    Remove(c.file);
  }
}

TEST_F(StationDatabaseTest, HeaderFileFillsTheStationTexts) {
  ClearTexts();
  w_.stationCode = "OLD";  // replaced too, once a record matches
  w_.latitude = 50.0;
  // Lines are taken in pairs and only the second is compared. "NORD" is shorter than the
  // 30-character name, so its record is passed over. Of the matching record's first line, only
  // columns 1-5 are used.
  Write("iiwghdr.dat", "XX11S first record\r\n" + Padded("SOMEWHERE ELSE", 40) +
                           "\r\nYY22S short second line\r\nNORD\r\n"
                           "NS62N code of Nordstrand\r\n" +
                           kName + "INFO-ONE  INFO-TWO  third text, any length\r\n");
  EXPECT_EQ(Complete(), "");
  EXPECT_EQ(Str(w_.stationCode), "NS62N");
  EXPECT_EQ(Str(w_.stationInfo1), "INFO-ONE  ");
  EXPECT_EQ(Str(w_.stationInfo2), "INFO-TWO  ");
  EXPECT_EQ(Str(w_.stationInfo3), "third text, any length");
  EXPECT_EQ(w_.stationWarned, 0);

  // A second line of exactly 51 characters.
  ClearTexts();
  // The last line has no line end and must still be read as the second of its pair.
  Write("iiwghdr.dat", "NS62N\n" + kName + "INFO-ONE  INFO-TWO  3");
  EXPECT_EQ(Complete(), "");
  EXPECT_EQ(Str(w_.stationInfo3), "3");
}

TEST_F(StationDatabaseTest, UnpairedLastHeaderLineIsNotCompared) {
  ClearTexts();
  w_.latitude = 50.0;
  // The third line would match, but it is read as the first of a new record, and the file ends
  // before its second.
  Write("iiwghdr.dat", "XX11S\n" + Padded("OTHER", 60) + "\n" + kName + "INFO-ONE  INFO-TWO  3\n");
  EXPECT_EQ(Complete(), Warning("NORDSTRAND not listed in iiwghdr.dat"));
  EXPECT_EQ(Str(w_.stationCode), "");
  EXPECT_EQ(Str(w_.stationInfo3), "");
}

// The two files are searched independently: texts found in one are kept although the other lacks
// the station.
TEST_F(StationDatabaseTest, FoundInTheHeaderFileOnlyStillWarns) {
  ClearTexts();
  Write("iiwghdr.dat", "NS62N\n" + kName + "INFO-ONE  INFO-TWO  3\n");
  Write("iondcat.srt", Padded("OTHER", 30) + "4520123\n");
  EXPECT_EQ(Complete(), kNotInCatalogue);
  EXPECT_EQ(Str(w_.stationCode), "NS62N");
  EXPECT_EQ(w_.latitude, -1.0);

  // Found only in the catalogue: no warning.
  ToIIWG other;
  other.stationName = kName.c_str();
  Write("iondcat.srt", kName + "4520123\n");
  // A new object is needed, since w_ has warned already and would print nothing either way.
  EXPECT_EQ(CaptureStderr([&] { other.CompleteStation(); }), "");
  EXPECT_EQ(Str(other.stationCode), "NS62N");
  EXPECT_NEAR(other.latitude, 44.8, 1e-9);
}

// A catalogue that the user names, or one that exists and cannot be read,
// is no database to search as empty: it would give wrong coordinates.
TEST_F(StationDatabaseTest, UnreadableOrNamedMissingCatalogueEndsTheRun) {
  // Only ENOENT lets a catalogue pass as empty, and opening or reading a directory fails with
  // another error.
  MakeDirectory("iondcat.srt");
  EXPECT_EQ(ExpectUnwind([&] { w_.CompleteStation(); }),
            "Cannot read station file iondcat.srt: Is a directory\n");
  EXPECT_EQ(w_.latitude, -1.0);

  StationDatabase named("elsewhere/stations.srt");
  Reset();
  w_.UseStations(named);
  // The same ENOENT that gives just a warning for the default iondcat.srt is fatal here, because a
  // catalogue passed by name is required.
  EXPECT_EQ(ExpectUnwind([&] { w_.CompleteStation(); }),
            "Cannot read station file elsewhere/stations.srt: No such file or directory\n");
}

// Without a writer: what a lookup finds, and how it says why it did not.
TEST_F(StationDatabaseTest, LookupsTellFoundNotListedAndMissing) {
  StationDatabase named("cat/my.srt");
  StationDatabase::Coordinates where;
  StationDatabase::Description what;
  // Missing default files are no failure: the search comes back not found, with the reason in
  // openError.
  EXPECT_EQ(StationDatabase().FindCoordinates(kName.c_str(), where).openError, ENOENT);
  EXPECT_EQ(StationDatabase().FindDescription(kName.c_str(), what).openError, ENOENT);

  MakeDirectory("cat");
  Write("cat/my.srt", Padded("OTHER", 30) + "3001000\n" + kName + "4520123\n");
  // The default catalogue lacks the station, so finding it below proves that the named one was
  // read.
  Write("iondcat.srt", Padded("OTHER", 30) + "3001000\n");
  StationDatabase::Search search = named.FindCoordinates(kName.c_str(), where);
  EXPECT_TRUE(search.found);
  EXPECT_NEAR(where.latitude, 44.8, 1e-9);
  EXPECT_NEAR(where.longitude, 12.3, 1e-9);
  search = StationDatabase().FindCoordinates(kName.c_str(), where);
  EXPECT_FALSE(search.found);
  // Zero tells a station not listed from a file that is missing, where found is false too.
  EXPECT_EQ(search.openError, 0);
  EXPECT_EQ(named.CatalogueName(), "cat/my.srt");

  Reset();
  // The writer must now use the named catalogue as well: with iondcat.srt it would warn and leave
  // the latitude at -1.0.
  w_.UseStations(named);
  EXPECT_EQ(Complete(), "");
  EXPECT_NEAR(w_.latitude, 44.8, 1e-9);
}

}  // namespace
