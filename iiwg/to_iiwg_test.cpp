// SPDX-License-Identifier: MIT
// The writer: whole blocks read and written back against golden files (CR LF
// bytes), and the layout of each section field by field.
#include "iiwg/to_iiwg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "tests/support/capture.h"
#include "tests/support/roundtrip.h"
#include "tests/support/run_tool.h"
#include "tests/support/text.h"

namespace {

// Builds the expected text of repeated fixed-width fields, so that a count such as 25 day fields
// can be read in the expectation; zero `times` gives an empty string.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// What `write` puts through a CR LF text buffer, as bytes. The buffer is
// small, so line lengths are measured across many flushes.
std::string CrlfBytes(const std::function<void(std::ostream&)>& write) {
  // tmpfile() gives an unnamed file that is removed when closed, so a test leaves nothing on disk.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  {
    // The text buffer writes to the descriptor beneath the FILE, whose own buffering stays unused
    // until the bytes are read back. The inner scope ends both the stream and the buffer before
    // that reading starts.
    TextOutputBuf buf(fileno(file), 256, true);
    std::ostream os(&buf);
    write(os);
    // The flush comes before the error check, so a failure in the last partly filled buffer is
    // counted too.
    os.flush();
    EXPECT_EQ(buf.Error().error, 0);
  }
  std::string bytes;
  // The FILE and the text buffer share one file offset, which the writing has left at the end;
  // without the rewind, fread would find nothing.
  std::rewind(file);
  char chunk[4096];
  // The last chunk is usually a short one, so `n` bytes are appended, not the size of the array. A
  // count of 0 ends the loop.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

// Byte comparison that names the first line that differs.
void ExpectSameBytes(const std::string& actual, const std::string& expected) {
  // Equal bytes end the comparison here, so whatever follows has a failure to report and just
  // looks for the best way to show it.
  if (actual == expected) return;
  std::istringstream a(actual), e(expected);
  std::string la, le;
  for (int line = 1;; ++line) {
    // Lines are split at LF, so the CR stays in the line and takes part in the comparison. Both
    // sides are read before either is tested, which keeps them at the same line number.
    bool moreA = static_cast<bool>(std::getline(a, la));
    bool moreE = static_cast<bool>(std::getline(e, le));
    if (!moreA && !moreE) break;
    if (!moreA || !moreE || la != le) {
      ADD_FAILURE() << "first difference at line " << line << "\n  actual:   [" << la
                    << "]\n  expected: [" << le << "]";
      return;
    }
  }
  // Reached when the lines agree but the bytes do not: getline() gives the same single line for a
  // text with a closing newline and for one without it. The two sizes are then the only clue.
  ADD_FAILURE() << "the bytes differ (" << actual.size() << " and " << expected.size() << ")";
}

// Reads the one block of fixture `input` and writes it back as CR LF bytes.
std::string ReadAndWrite(const std::string& input) {
  // The input is a relative path, so the test has to run in the directory that holds testdata.
  TextInputFile in(("testdata/" + input).c_str());
  EXPECT_EQ(in.OpenError().error, 0);
  Roundtrip rt;
  std::string bytes;
  // Reading and writing share one capture, so a warning from either side fails the test. The casts
  // pick the reading and the writing side of the same object, which share one record.
  std::string err = CaptureStderr([&] {
    in >> static_cast<FromIIWG&>(rt);
    EXPECT_FALSE(in.fail());
    bytes = CrlfBytes([&](std::ostream& os) { os << static_cast<ToIIWG&>(rt); });
  });
  EXPECT_EQ(err, "");  // no station search, no unknown name
  // operator<< ends by clearing the record, so both the streams and the characteristic count are
  // back to zero.
  EXPECT_EQ(rt.streams.Count(), 0);
  EXPECT_EQ(rt.characteristicCount, 0);
  // The block was the whole file.
  in >> static_cast<FromIIWG&>(rt);
  EXPECT_TRUE(in.fail());
  EXPECT_FALSE(rt.BlockStarted());
  return bytes;
}

TEST(ToIIWGGolden, WritesBlocksBackInTheWritersLayout) {
  struct {
    const char* input;
    const char* golden;
  } const cases[] = {
      // 31 days of 24 keys, 13 characteristics; empty closing lines move last,
      // station text 3 ends in column 99.
      {"month31.iiw", "month31.golden"},
      // No keys: no key line and no value line, only closing lines.
      {"nokeys.iiw", "nokeys.golden"},
      // 60 keys: the last key line is full and the values follow at once.
      {"keys20.iiw", "keys20.golden"},
      // 20 days: 25 day fields, the unused ones 0, and an empty continuation.
      {"days20.iiw", "days20.golden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.input);
    ExpectSameBytes(ReadAndWrite(c.input),
                    ReadSourceFile(std::string("iiwg/testdata/") + c.golden));
  }
}

// Each golden file serves as input and as expected output: the writer's layout has to be a fixed
// point, where a second pass changes nothing.
TEST(ToIIWGGolden, WrittenBlocksReadBackUnchanged) {
  for (const char* golden : {"month31.golden", "nokeys.golden", "keys20.golden", "days20.golden"}) {
    SCOPED_TRACE(std::string("case: ") + golden);
    ExpectSameBytes(ReadAndWrite(golden), ReadSourceFile(std::string("iiwg/testdata/") + golden));
  }
}

// A writer whose station fields are complete, so no station file is read.
class ToIIWGTest : public ::testing::Test {
 protected:
  // CompleteStation() searches when the code or one of the three texts is empty, or when both
  // coordinates are -1.0. A test that changes these fields has to keep clear of both conditions.
  void SetUp() override {
    w_.stationName = "KESTREL BAY";
    w_.stationCode = "KB";
    w_.headerNumber = 7;
    w_.latitude = 45.0;
    w_.longitude = -12.5;
    w_.stationInfo1 = "A";
    w_.stationInfo2 = "B2";
    w_.stationInfo3 = "Z";
  }

  // Runs `write` on a fresh string stream and returns the text, failing on any warning. The line
  // length is reset once per call, not once per section: two sections written by the same `write`
  // still hand the line on from one to the other.
  std::string Written(const std::function<void(std::ostream&)>& write) {
    std::ostringstream os;
    w_.lineLength = 0;  // every call starts a line
    EXPECT_EQ(CaptureStderr([&] { write(os); }), "");
    return os.str();
  }

  // `days[0]` is day 1, as day lists are numbered from 1. Lists beyond the new day count keep
  // their old keys, which does no harm because the writer's loops stop at `dayCount`.
  void SetKeys(const std::vector<std::vector<std::int32_t>>& days) {
    w_.dayCount = static_cast<std::uint16_t>(days.size());
    for (std::size_t d = 0; d < days.size(); ++d) {
      w_.dayKeys[d + 1].Clear();
      for (std::int32_t key : days[d])
        w_.dayKeys[d + 1].Append(key);
    }
  }

  Roundtrip w_;
};

TEST_F(ToIIWGTest, StationLineHasFixedColumnsAndLeavesTheStreamsFormatAlone) {
  // The columns are 30 for the name, then 5, 4, 5, 5, 10, 10 and 30. Widths are minimums:
  // 123456.78 becomes the 8 characters 123456.8 in a column of 5, and a name of 32 characters
  // moves the rest of the line by 2.
  struct {
    const char* what;
    const char* name;
    double latitude, longitude;
    std::string line;
  } const cases[] = {
      {"short texts", "KESTREL BAY", 45.0, -12.5,
       "KESTREL BAY                      KB   7 45.0-12.5         A        B2"
       "                             Z\n"},
      {"unknown coordinates", "KESTREL BAY", -1.0, 999.9,
       "KESTREL BAY                      KB   7 -1.0999.9         A        B2"
       "                             Z\n"},
      {"30-character name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 3.14, -1.0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234   KB   7  3.1 -1.0         A        B2"
       "                             Z\n"},
      {"coordinates wider than their columns, and rounded", "KESTREL BAY", 123456.78, -0.04,
       "KESTREL BAY                      KB   7123456.8 -0.0         A        B2"
       "                             Z\n"},
      {"longer name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", 5.0, 10.0,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456   KB   7  5.0 10.0         A        B2"
       "                             Z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    w_.stationName = c.name;
    w_.latitude = c.latitude;
    w_.longitude = c.longitude;
    std::ostringstream os;
    os << "earlier text";  // the station line starts a line wherever it is
    // A stale length, as an earlier section might leave it. WriteStationLine() sets it to 0 before
    // writing and, having ended its line, leaves it at 0.
    w_.lineLength = 99;
    // A format left on the stream changes nothing, and stays.
    os << std::left << std::hex << std::setprecision(4) << std::setfill('*');
    const std::ios::fmtflags flags = os.flags();
    EXPECT_EQ(CaptureStderr([&] { w_.WriteStationLine(os); }), "");
    EXPECT_EQ(os.str(), "earlier text" + c.line);
    EXPECT_EQ(w_.lineLength, 0);
    EXPECT_EQ(os.flags(), flags);
    EXPECT_EQ(os.precision(), 4);
    EXPECT_EQ(os.fill(), '*');
    EXPECT_DOUBLE_EQ(w_.latitude, c.latitude);  // one -1.0 alone is not searched
  }
  // A station text 3 of 30 characters reaches column 99 with no blank before.
  w_.stationName = "KESTREL BAY";
  w_.stationInfo3 = "123456789012345678901234567890";
  std::string line = Written([&](std::ostream& os) { w_.WriteStationLine(os); });
  // The columns before station text 3 add up to 69, so 30 characters and the newline make 100.
  EXPECT_EQ(line.size(), 100u);
  EXPECT_EQ(line.substr(69), "123456789012345678901234567890\n");
}

TEST_F(ToIIWGTest, CountsLineAlwaysHas25DaysAndAContinuationLine) {
  // The five leading numbers take 5 x 4 = 20 columns and 25 day fields take 100, which fills the
  // line of 120. Day 26 therefore opens the continuation line, and with 31 days that line holds 6
  // fields. Up to 25 days the continuation is an extra empty line.
  struct {
    int days;
    std::string lines;
  } const cases[] = {
      {0, "1999  12   0   4   0" + Repeated("   0", 25) + "\n\n"},
      {20, "1999  12  20   4  40" + Repeated("   2", 20) + Repeated("   0", 5) + "\n\n"},
      {25, "1999  12  25   4  50" + Repeated("   2", 25) + "\n\n"},
      {26, "1999  12  26   4  52" + Repeated("   2", 25) + "\n   2\n"},
      {31, "1999  12  31   4  62" + Repeated("   2", 25) + "\n   2   2   2   2   2   2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "days: " << c.days);
    w_.year = 1999;
    w_.month = 12;
    w_.characteristicCount = 4;
    // Two keys on each day make the total twice the day count, so 26 days give 52.
    SetKeys(std::vector<std::vector<std::int32_t>>(c.days, {100, 200}));
    EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteCounts(os); }), c.lines);
  }
  // The total fills its 4 columns at most; a wider one would move the day
  // fields, so the block is refused before anything is written.
  for (int total : {9999, 10000}) {
    SCOPED_TRACE(total);
    // Day 1 is empty and day 2 holds all the keys. Year, month and characteristic count are still
    // those of the loop above. At 9999 the total and the count of day 2 both fill their 4 columns,
    // so they touch the field before them.
    SetKeys({{}, std::vector<std::int32_t>(static_cast<std::size_t>(total), 1)});
    std::ostringstream os;
    if (total <= 9999) {
      w_.WriteCounts(os);
      EXPECT_EQ(os.str(), "1999  12   2   49999   09999" + Repeated("   0", 23) + "\n\n");
    } else {
      EXPECT_EQ(ExpectUnwind([&] { w_.WriteCounts(os); }),
                "EXCEPTION: number of keys out of range in WriteCounts.\n");
      EXPECT_EQ(os.str(), "");
    }
  }
}

TEST_F(ToIIWGTest, KeyLinesHold20KeysAndAFullLastLineIsEndedByTheValues) {
  // Without keys there is no key line, as the reader reads none.
  SetKeys({{}, {}});
  // Nothing has been put on the line, so its length is 0 and WriteKeys() does not end it.
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteKeys(os); }), "");

  // Days run on within a line; 6 columns are a minimum.
  SetKeys({{0, 600, 1200}, {}, {123456, -5, 1234567}});
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteKeys(os); }),
            "     0   600  1200123456    -51234567\n");

  const std::string fullLine = Repeated("   100", 20);
  SetKeys({std::vector<std::int32_t>(21, 100)});
  // The break test runs before a field is put: 20 keys of 6 columns reach 120, and the 21st key
  // ends that line first.
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteKeys(os); }), fullLine + "\n   100\n");

  SetKeys({std::vector<std::int32_t>(10, 100), std::vector<std::int32_t>(10, 100)});
  // The 20 keys come from two days, yet the line is full all the same. No newline follows, and
  // `lineLength` stays at 120 for the next section.
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteKeys(os); }), fullLine);
  // Looking a stream up by a new name creates it, so the statement has an effect although its
  // result is unused.
  w_.streams[String("foF2")];  // an empty stream: every value is missing
  // WriteData() starts with a line length of 120, so its first value ends the key line. Of the
  // seven newlines at the end, one closes the 20 blank values and six are the empty closing lines.
  EXPECT_EQ(Written([&](std::ostream& os) {
              w_.WriteKeys(os);
              w_.WriteData(os, 0);
            }),
            fullLine + "\n" + Repeated("     ", 20) + "\n\n\n\n\n\n\n");
}

TEST_F(ToIIWGTest, DataMergesTheRecordLinesWithTheKeys) {
  // 500 characters against a buffer of 2 x 120 = 240: the writer first flushes what is pending,
  // then writes the line directly, which keeps the order.
  const std::string kLongLine = Repeated("0123456789", 50);
  // A record is held until a key reaches its place. With keys 100 and 200 on day 1 and 100 on day
  // 2, key 200 drops records 120 and 150, then meets the record of day 2; it is written as blanks,
  // and the held record serves the next key without another read. An exhausted stream counts as a
  // place after every key, so the remaining values are blank.
  struct {
    const char* what;
    std::vector<std::vector<std::int32_t>> keys;
    std::vector<const char*> stream;
    std::string output;
  } const cases[] = {
      {"one record per key",
       {{100, 200}, {100}},
       {"01000100 12A ", "01000200    7", "02000100DS   ", "MED", "CNT", "UQ", "LQ", "five", "six"},
       " 12A     7DS   \nMED\nCNT\nUQ\nLQ\nfive\nsix\n"},
      {"a record whose key is not in the lists is skipped",
       {{100, 200}},
       {"01000100    1", "01000150    X", "01000200    2", "c1", "c2", "c3", "c4", "c5", "c6"},
       "    1    2\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"a key without a record is missing",
       {{100, 200, 300}, {100}},
       {"01000100    1", "01000300    3", "02000100    4", "c1", "c2", "c3", "c4", "c5", "c6"},
       "    1         3    4\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"stale records in a row are all skipped",
       {{100, 200}, {100}},
       {"01000050    X", "01000070    Y", "01000100    1", "01000120    X", "01000150    Y",
        "01000170    Z", "01000200    2", "02000100    3", "c1", "c2", "c3", "c4", "c5", "c6"},
       "    1    2    3\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"stale records in a row, then a key without a record",
       {{100, 200}, {100}},
       {"01000100    1", "01000120    X", "01000150    Y", "02000100    3", "c1", "c2", "c3", "c4",
        "c5", "c6"},
       "    1         3\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"negative keys sort before the others",
       {{-99999, -5, 0, 100}},
       {"01-99999    1", "01-00005    2", "01-00001    X", "01000000    3", "01000100    4", "c1",
        "c2", "c3", "c4", "c5", "c6"},
       "    1    2    3    4\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"a record of an earlier day is dropped whatever its key",
       {{100}, {100, 300}},
       {"01000100    1", "01000300    X", "02000100    2", "02000300    3", "c1", "c2", "c3", "c4",
        "c5", "c6"},
       "    1    2    3\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"records of earlier days in a row are all dropped",
       {{100}, {}, {100}},
       {"01000100    1", "01000300    X", "02000100    Y", "02000200    Z", "03000100    3", "c1",
        "c2", "c3", "c4", "c5", "c6"},
       "    1    3\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"a day without records is missing",
       {{100}, {100, 200}, {100}},
       {"01000100    1", "03000100    3", "c1", "c2", "c3", "c4", "c5", "c6"},
       "    1              3\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"the last five characters of a record are its value",
       {{100, 200}},
       {"0100010012345AB", "01000200ABCDEFGHIJ", "c1", "c2", "c3", "c4", "c5", "c6"},
       "345ABFGHIJ\nc1\nc2\nc3\nc4\nc5\nc6\n"},
      {"an exhausted stream gives blanks and empty closing lines",
       {{100, 200, 300}},
       {"01000100    1"},
       "    1          \n\n\n\n\n\n\n"},
      {"fewer closing lines come out followed by empty ones",
       {{100}},
       {"01000100    1", "c1", "c3"},
       "    1\nc1\nc3\n\n\n\n\n"},
      {"a closing line longer than the writer's buffer comes out whole, in its place",
       {{100}},
       {"01000100    1", "c1", "c2", "c3", "c4", kLongLine.c_str(), "c6"},
       "    1\nc1\nc2\nc3\nc4\n" + kLongLine + "\nc6\n"},
      {"no keys: only the closing lines",
       {{}, {}},
       {"c1", "c2", "c3", "c4", "c5", "c6"},
       "c1\nc2\nc3\nc4\nc5\nc6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    // Streams are also numbered in the order they were created, so the old ones must go for the
    // next two to be 0 and 1.
    w_.streams.Clear();
    AnonymousFStream& other = *w_.streams[String("other")];
    // A decoy in stream 0 that matches day 1, key 100: if index 1 picked the wrong stream, OTHER
    // would show up among the values.
    other << "01000100OTHER";
    AnonymousFStream& stream = *w_.streams[String("foF2")];
    for (const char* line : c.stream)
      stream << line;
    SetKeys(c.keys);
    EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteData(os, 1); }), c.output);
  }

  // 24 values fill a line; the 25th starts the next.
  w_.streams.Clear();
  AnonymousFStream& stream = *w_.streams[String("foF2")];
  std::vector<std::int32_t> keys;
  for (int k = 0; k < 25; ++k) {
    keys.push_back(k);
    // Pads by hand to a 2-digit day, a 6-digit key and a 5-character value: 7 gives `01000007
    // 7` and 24 gives `01000024   24`.
    std::string record = (k < 10 ? "0100000" : "010000") + std::to_string(k) + "  " +
                         (k < 10 ? "  " : " ") + std::to_string(k);
    stream << record.c_str();
  }
  SetKeys({keys});
  std::string line;
  for (int k = 0; k < 24; ++k)
    line += (k < 10 ? "    " : "   ") + std::to_string(k);
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteData(os, 0); }),
            line + "\n   24\n\n\n\n\n\n\n");
}

TEST_F(ToIIWGTest, TableLinesBreakOnlyAtExactly120Characters) {
  const char* names[] = {"N0", "N1", "N2", "N3",          "N4",  "N5", "N6",
                         "N7", "N8", "N9", "NAME-OF-11C", "N11", "N12"};
  // The name, units and code tables are searched by name, while the streams decide which
  // characteristics are written and in what order. The last entry gets its own units and code, so
  // that it can be told apart after a line break.
  for (int i = 0; i < 13; ++i) {
    w_.names[i] = names[i];
    w_.units[i] = i == 12 ? "km" : "MHz";
    w_.codes[i] = static_cast<std::int16_t>(i == 12 ? 7 : i);
    w_.streams[String(names[i])];
  }
  // Thirteen units of 10 columns do hit 120 exactly after the twelfth, so the units line breaks
  // before `km` although the names line above it does not. Thirteen codes of 2 columns take 26 and
  // fit easily.
  w_.characteristicCount = 13;
  // The eleventh name is one character too long, so the twelfth carries the
  // line from 111 to 121 characters, and the line runs on to the last name.
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteCharacteristics(os); }),
            "        N0        N1        N2        N3        N4        N5        N6"
            "        N7        N8        N9NAME-OF-11C       N11       N12\n" +
                Repeated("       MHz", 12) + "\n        km\n" + "00010203040506070809101107\n");

  // A name not in the table is written with code 99 and no units.
  w_.streams.Clear();
  // The tables still hold N5 from above, so it keeps its units and code 05 at its new place 0; NEW
  // is in no table and gets ten blanks for units.
  w_.streams[String("N5")];
  w_.streams[String("NEW")];
  w_.characteristicCount = 2;
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteCharacteristics(os); }),
            "        N5       NEW\n       MHz          \n0599\n");

  // Codes fill two columns with zeros; a negative or wider one takes its room.
  w_.streams.Clear();
  for (int i = 0; i < 3; ++i)
    w_.streams[String(names[i])];
  // The three codes come out as `-5`, `123` and `00`, joined without separators as `-512300`.
  w_.codes[0] = -5;
  w_.codes[1] = 123;
  w_.codes[2] = 0;
  w_.characteristicCount = 3;
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteCharacteristics(os); }),
            "        N0        N1        N2\n       MHz       MHz       MHz\n-512300\n");

  // The count decides, not the streams: three of them still exist, yet the name, units and code
  // lines are empty.
  w_.characteristicCount = 0;
  EXPECT_EQ(Written([&](std::ostream& os) { w_.WriteCharacteristics(os); }), "\n\n\n");
}

TEST_F(ToIIWGTest, FileWithoutCharacteristicsHasNoDataBlock) {
  w_.year = 2004;
  w_.month = 6;
  w_.characteristicCount = 0;
  // 30 days with one key each: 25 day fields on the counts line and 5 on the continuation, so no
  // extra empty line follows. The three empty lines after it are the table. The 30 keys then fill
  // one line of 20 and leave 10 on a second.
  SetKeys(std::vector<std::vector<std::int32_t>>(30, {1200}));
  std::string keyLine = Repeated("  1200", 20);
  EXPECT_EQ(Written([&](std::ostream& os) { os << static_cast<ToIIWG&>(w_); }),
            "KESTREL BAY                      KB   7 45.0-12.5         A        B2"
            "                             Z\n"
            "2004   6  30   0  30" +
                Repeated("   1", 25) + "\n   1   1   1   1   1\n\n\n\n" + keyLine + "\n" +
                Repeated("  1200", 10) + "\n");
  // Clearing the record after the write resets the month but keeps the station name.
  EXPECT_EQ(w_.month, 0);
  EXPECT_EQ(Str(w_.stationName), "KESTREL BAY");
}

TEST_F(ToIIWGTest, ReportsMissingStreamsAndShortRecordLines) {
  const std::string kIndex = "EXCEPTION: index out of range in FStreamArray::operator[].\n";
  SetKeys({{100}});
  w_.streams[String("foF2")];
  // The count claims two characteristics while one stream exists, so both the table and the data
  // of index 1 ask for a stream that is not there.
  w_.characteristicCount = 2;
  EXPECT_EQ(ExpectUnwind([&] {
              std::ostringstream os;
              w_.WriteCharacteristics(os);
            }),
            kIndex);
  EXPECT_EQ(ExpectUnwind([&] {
              std::ostringstream os;
              w_.WriteData(os, 1);
            }),
            kIndex);

  // The day is columns 1 to 2 and the key columns 3 to 8, checked in that order. One character is
  // short of the day's end, two leave the key no start, and seven stop one short of the key's end.
  struct {
    const char* record;
    const char* item;
  } const cases[] = {{"0", "end"}, {"01", "start"}, {"0100010", "end"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("record: ") + c.record);
    // The key set at the top of the test is still in place; it makes WriteData() read the record,
    // since without keys none would be read or checked.
    w_.streams.Clear();
    *w_.streams[String("foF2")] << c.record;
    EXPECT_EQ(
        ExpectUnwind([&] {
          std::ostringstream os;
          w_.WriteData(os, 0);
        }),
        std::string("EXCEPTION: ") + c.item + " index out of range in String::SubString().\n");
  }
}

}  // namespace
