// SPDX-License-Identifier: MIT
// The reader: what one block puts into the record and its temporary streams,
// where reading stops, and the report each malformed line gives.
#include "iiwg/from_iiwg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "iiwg/text_file.h"
#include "iiwg/to_iiwg.h"
#include "tests/support/capture.h"
#include "tests/support/roundtrip.h"
#include "tests/support/run_tool.h"
#include "tests/support/text.h"

namespace {

// Runs blocks of text through the FromIIWG side of a Roundtrip object and checks the fields, the
// temporary streams and the reports against exact expectations. Most tests start from SmallBlock,
// a sound block held as a vector of lines; they change or cut a line, turn the vector into text
// with Joined and read that. Sound input is judged by the record's fields, by Drain on the
// streams, or by writing the record out again through the ToIIWG side and comparing it with a
// stored golden text. Malformed input is judged by the whole report that ExpectUnwind returns.
// FormatRecord, which lays out the value lines kept in the streams, is tested directly near the
// end.
std::string Fields(const std::vector<long>& values, int width) {
  std::ostringstream line;
  for (long v : values)
    line << std::setw(width) << v;
  return line.str();
}

// The carriage returns are taken out because WrittenOut, whose text is compared with this, ends
// its lines with LF alone.
std::string Golden(const std::string& name) {
  return WithoutCr(ReadSourceFile("iiwg/testdata/" + name));
}

// Writes the record as a whole file (LF line ends) and clears it.
std::string WrittenOut(Roundtrip& rt) {
  std::ostringstream out;
  // The cast picks the writer's half of the object. Standard error is captured so that a warning
  // printed while writing fails the test even when the text is right.
  std::string err = CaptureStderr([&] { out << static_cast<ToIIWG&>(rt); });
  EXPECT_EQ(err, "");
  return out.str();
}

// The last line gets its line end too. A test that needs a cut last line must therefore append it
// after the call.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// Columns count from 0: name 0 to 29, station code 30 to 34, header number 35 to 38, latitude 39
// to 43, longitude 44 to 48, two info fields of ten from 49 and 59, and a third of 30 from 69. The
// line is 99 columns long, so cutting it to 69 or 35 ends it exactly where a field should start.
const std::string kStationLine = Padded("TESTHAVEN", 30) +
                                 "  TH1   4 60.0 25.0     INFO1     INFO2" + std::string(25, ' ') +
                                 "INFO3";

// A small block of 2 days (keys 0 and 1230, then 5) and 3 characteristics,
// the third with the first one's name.
std::vector<std::string> SmallBlock() {
  // Other tests address these lines by index, so their order must stay: 0 station, 1 counts, 2
  // continuation of the counts, 3 names, 4 units, 5 codes, 6 keys, then seven lines per
  // characteristic from 7, 14 and 21, one of values and six of closing text. The counts line is
  // filled to 120 columns, 30 fields of four: year, month, days, characteristics, key total and 25
  // day counts.
  return {
      kStationLine,
      Fields({2000, 1, 2, 3, 3, 2, 1}, 4) + std::string(std::size_t{23} * 4, ' '),
      "",
      "      foF2       foE      foF2",
      "       MHz      MHz#     other",
      "002021",
      Fields({0, 1230, 5}, 6),
      " 12A      DS   7",
      "c0 first",
      "c0 second",
      "",
      "c0 fourth",
      "c0 fifth",
      "c0 sixth  ",
      "    1    2    3",
      "c1 1",
      "c1 2",
      "c1 3",
      "c1 4",
      "c1 5",
      "c1 6",
      "AAAAABBBBBCCCCC",
      "c2 1",
      "c2 2",
      "c2 3",
      "c2 4",
      "c2 5",
      "c2 6",
  };
}

// Every line left in the stream, up to the first empty one.
std::vector<std::string> Drain(AnonymousFStream& stream) {
  std::vector<std::string> lines;
  String line;
  // A stream with nothing left gives an empty string, which ends the loop. An empty line stored in
  // the middle would end it as well and hide what follows.
  for (stream >> line; !line.IsEmpty(); stream >> line)
    lines.push_back(Str(line));
  return lines;
}

// Follows SmallBlock field by field. The text fields are expected with their blanks, since later
// lookups and the writer use them as they were read.
TEST(FromIIWGReader, StoresRecordLinesAndClosingLinesPerName) {
  Roundtrip rt;
  std::istringstream in(Joined(SmallBlock()));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  EXPECT_TRUE(rt.BlockStarted());

  EXPECT_EQ(Str(rt.stationName), Padded("TESTHAVEN", 30));
  EXPECT_EQ(Str(rt.stationCode), "  TH1");
  EXPECT_EQ(rt.headerNumber, 4);
  EXPECT_DOUBLE_EQ(rt.latitude, 60.0);
  EXPECT_DOUBLE_EQ(rt.longitude, 25.0);
  EXPECT_EQ(Str(rt.stationInfo1), "     INFO1");
  EXPECT_EQ(Str(rt.stationInfo2), "     INFO2");
  EXPECT_EQ(Str(rt.stationInfo3), std::string(25, ' ') + "INFO3");
  EXPECT_EQ(rt.year, 2000);
  EXPECT_EQ(rt.month, 1);
  EXPECT_EQ(rt.dayCount, 2);
  EXPECT_EQ(rt.characteristicCount, 3);
  EXPECT_EQ(Str(rt.units[1]), "      MHz#");
  // The code line "002021" is cut into pairs, 00, 20 and 21, so the third characteristic has 21.
  EXPECT_EQ(rt.codes[2], 21);
  // The key line holds the keys of all days in a row, and the day counts 2 and 1 divide it: 0 and
  // 1230 go to day 1, 5 goes to day 2.
  EXPECT_EQ(rt.dayKeys[1].Count(), 2);
  EXPECT_EQ(rt.dayKeys[1].Last(), 1230);
  EXPECT_EQ(rt.dayKeys[2].First(), 5);

  // Equal names share one stream, in table order; the empty closing line is
  // dropped.
  ASSERT_EQ(rt.streams.Count(), 2);
  EXPECT_EQ(Str(rt.streams.Key(0)), "      foF2");
  EXPECT_EQ(Str(rt.streams.Key(1)), "       foE");
  // A record line is two columns of day, six of key and five of value. The value line " 12A
  // DS   7" splits into " 12A ", five blanks and "DS   "; the 7 in column 15 lies past the third
  // value and is not stored. The third characteristic has the name of the first, so its records
  // follow the first one's closing lines in the same stream.
  EXPECT_EQ(Drain(*rt.streams[0]),
            (std::vector<std::string>{"01000000 12A ", "01001230     ", "02000005DS   ", "c0 first",
                                      "c0 second", "c0 fourth", "c0 fifth", "c0 sixth  ",
                                      "01000000AAAAA", "01001230BBBBB", "02000005CCCCC", "c2 1",
                                      "c2 2", "c2 3", "c2 4", "c2 5", "c2 6"}));
  EXPECT_EQ(Drain(*rt.streams[1]),
            (std::vector<std::string>{"01000000    1", "01001230    2", "02000005    3", "c1 1",
                                      "c1 2", "c1 3", "c1 4", "c1 5", "c1 6"}));
}

// The record answers from the names it has just read, blanks included. A name that is not in the
// table gives code 99 and empty units, without a report.
TEST(FromIIWGReader, LooksNamesUpInTheBlocksOwnTable) {
  Roundtrip rt;
  std::istringstream in(Joined(SmallBlock()));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  // The empty name is worth its row: unused table entries have empty names and code 0, so a match
  // with one of them would show as 0 instead of 99.
  struct {
    const char* name;
    std::int16_t code;
    const char* units;
  } const cases[] = {
      {"      foF2", 0, "       MHz"},  // the first of two equal names answers
      {"       foE", 20, "      MHz#"},
      {"       foF2", 99, ""},  // a leading blank more
      {"foF2", 99, ""},         // the standard spelling is not this block's
      {"", 99, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name: [") + c.name + "]");
    // No row expects -1, so a lookup that never assigned the code could not pass.
    std::int16_t code = -1;
    String units;
    EXPECT_EQ(CaptureStderr([&] {
                code = rt.IIWGNameToInt(c.name);
                units = rt.IIWGNameToUnits(c.name);
              }),
              "");
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Str(units), c.units);
  }
  // Here the name comes back unchanged, whereas the IIWGData version drops leading blanks. With
  // trimming, the ten-column names of the block would no longer match.
  EXPECT_EQ(Str(rt.TrimIIWGName("  foF2  ")), "  foF2  ");

  // A later, smaller block leaves the earlier names in the table, and they
  // are still found.
  rt.Clear();
  std::vector<std::string> lines = SmallBlock();
  // The fourth field, the number of characteristics, falls from 3 to 1; days and keys stay as they
  // were.
  lines[1] = Fields({2000, 1, 2, 1, 3, 2, 1}, 4) + std::string(std::size_t{23} * 4, ' ');
  lines[3] = "     fmin2";
  lines[4] = "        km";
  lines[5] = "42";
  // One characteristic needs 14 lines: seven up to the keys, one of values and six of closing
  // text.
  lines.resize(14);
  std::istringstream second(Joined(lines));
  second >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(second.fail());
  // The new name took entry 0, over the first "foF2". Entry 1 was not touched, so "foE" still
  // answers with its code and units from the first block.
  EXPECT_EQ(rt.IIWGNameToInt("     fmin2"), 42);
  EXPECT_EQ(rt.IIWGNameToInt("       foE"), 20);
  EXPECT_EQ(Str(rt.IIWGNameToUnits("       foE")), "      MHz#");
}

// 63 is the largest number of characteristics a block may have; the report test below shows 64
// being refused. It also makes the name, unit and code tables run over several lines.
TEST(FromIIWGReader, AcceptsSixtyThreeCharacteristics) {
  // With 0 days and day counts of 0 there is neither a key line nor a value line, so the closing
  // lines come directly after the codes.
  std::vector<std::string> lines = {
      kStationLine, Fields({2000, 1, 0, 63, 0}, 4) + Fields(std::vector<long>(25, 0), 4), ""};
  std::string names, units, codes;
  for (int i = 0; i < 63; ++i) {
    std::ostringstream name;
    // Eight characters and two digits fill the ten columns of a name.
    name << "    NAME" << std::setw(2) << std::setfill('0') << i;
    names += name.str();
    units += "      UNIT";
    // The first 60 codes are all 11 and the last three are 60, 61 and 62. The last three are the
    // ones on the second code line, so a reader that failed to change lines would get them wrong.
    codes += i < 60 ? "11" : std::to_string(i);
    // Twelve names of ten columns fill a line of 120. 63 names give five such lines and one with
    // the last three.
    if (i % 12 == 11 || i == 62) {
      lines.push_back(names);
      names.clear();
    }
  }
  // The units are cut the same way afterwards; the sixth piece starts at column 600 and holds the
  // remaining 30 characters.
  for (int i = 0; i < 63; i += 12)
    lines.push_back(units.substr(std::size_t{10} * i, 120));
  // 63 codes of two digits are 126 characters: 60 codes on the first line and three on the second.
  lines.push_back(codes.substr(0, 120));
  lines.push_back(codes.substr(120));
  // Six closing lines for each of the 63 characteristics.
  for (int i = 0; i < 63 * 6; ++i)
    lines.push_back("closing");

  Roundtrip rt;
  std::istringstream in(Joined(lines));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(rt.characteristicCount, 63);
  EXPECT_EQ(rt.streams.Count(), 63);
  EXPECT_EQ(Str(rt.names[62]), "    NAME62");
  EXPECT_EQ(Str(rt.units[62]), "      UNIT");
  EXPECT_EQ(rt.codes[59], 11);
  EXPECT_EQ(rt.codes[60], 60);
  EXPECT_EQ(rt.codes[62], 62);
  in >> static_cast<FromIIWG&>(rt);
  // The second read finds nothing, which shows that the first one used up every closing line.
  EXPECT_TRUE(in.fail());
}

// Each case spoils one line of a fresh SmallBlock, and the report tells which check stopped the
// reader.
TEST(FromIIWGReader, ReportsTheLineThatIsTooShortOrOutOfRange) {
  // The two substring reports differ by where the line ends. If it ends at or before the start of
  // a field, the start index is reported; if it ends inside the field, the end index. A unit line
  // of 10 columns stops where the second unit starts, at 10, and gives the first report. A name
  // line of 25 columns stops inside the third name, 20 to 29, and gives the second.
  const std::string kStart = "EXCEPTION: start index out of range in String::SubString().\n";
  const std::string kEnd = "EXCEPTION: end index out of range in String::SubString().\n";
  const std::string kCharacteristics =
      "EXCEPTION: number of characteristics out of range in ReadHeader.\n";
  struct {
    const char* what;
    std::function<void(std::vector<std::string>&)> change;
    std::string report;
  } const cases[] = {
      {"station line of 69 columns", [](auto& l) { l[0].resize(69); }, kStart},
      {"station line of 35 columns", [](auto& l) { l[0].resize(35); }, kStart},
      {"counts line of 119 columns", [](auto& l) { l[1].resize(119); }, kEnd},
      // The counts are checked before any day count is taken from the line.
      {"64 characteristics", [](auto& l) { l[1] = "2000   1   2  64"; }, kCharacteristics},
      {"-1 characteristics", [](auto& l) { l[1] = "2000   1   2  -1"; }, kCharacteristics},
      {"32 days", [](auto& l) { l[1] = "2000   1  32   3"; },
       "EXCEPTION: number of days out of range in ReadHeader.\n"},
      // Kept as 16 unsigned bits, -23 would be written back as 65513, five
      // columns in a field of four.
      {"month -23", [](auto& l) { l[1] = "2000 -23   2   3"; },
       "EXCEPTION: month out of range in ReadHeader.\n"},
      {"continuation line short of day 26",
       [](auto& l) {
         // The counts line has room for days 1 to 25, so day 26 is read from the first four
         // columns of the next line. "  2" is one column short of that.
         l[1] = Fields({2000, 1, 26, 3, 3, 2, 1}, 4) + std::string(std::size_t{23} * 4, ' ');
         l[2] = "  2";
       },
       kEnd},
      {"name line short of its third name", [](auto& l) { l[3].resize(25); }, kEnd},
      {"unit line short of its second unit", [](auto& l) { l[4].resize(10); }, kStart},
      {"code line short of its last code", [](auto& l) { l[5].resize(5); }, kEnd},
      {"key line short of its last key", [](auto& l) { l[6].resize(17); }, kEnd},
      {"value line short of its last value", [](auto& l) { l[7].resize(13); }, kEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    std::vector<std::string> lines = SmallBlock();
    c.change(lines);
    std::istringstream in(Joined(lines));
    Roundtrip rt;
    EXPECT_EQ(ExpectUnwind([&] { in >> static_cast<FromIIWG&>(rt); }), c.report);
  }
}

// Year, month, day count, number of characteristics, the counts per day and the keys must be whole
// numbers within their fields. The key total, the codes and the station number are not held to
// this, as the last rows show.
TEST(FromIIWGReader, ACountOrKeyThatIsNoNumberIsReported) {
  const std::string kNumber = "EXCEPTION: invalid number in ReadHeader.\n";
  const std::string kKey = "EXCEPTION: invalid key in ReadKeys.\n";
  const std::string kCounts = "2000   1   2   3   3   2   1";  // then blanks to column 120
  const std::string kKeys = Fields({0, 1230, 5}, 6);
  // Apart from the continuation line, find and replace have equal widths, so the other fields keep
  // their columns. In "2000  +12   +3  " the fields of four are "2000", "  +1", "2   " and "+3  ",
  // which read as 2000, 1, 2 and 3.
  struct {
    const char* what;
    int line;  // index in SmallBlock()
    std::string find;
    std::string replace;
    std::string report;  // empty: read as before
  } const cases[] = {
      {"year with a letter", 1, "2000", "200O", kNumber},
      {"month of a sign alone", 1, "2000   1", "2000   -", kNumber},
      {"day count with a blank inside", 1, "   1   2   3", "   1 1 2   3", kNumber},
      {"characteristic count with a tab", 1, "   2   3   3", "   2\t  3   3", kNumber},
      {"day count of the second day, a blank after the sign", 1, "   3   2   1", "   3   2 - 1",
       kNumber},
      {"day 26 on the continuation line", 2, "", "  2x", kNumber},
      {"the first key", 6, kKeys, "     S" + kKeys.substr(6), kKey},
      {"the last key", 6, kKeys, kKeys.substr(0, 12) + "   5.0", kKey},
      {"a key of a sign alone", 6, kKeys, kKeys.substr(0, 6) + "     +" + kKeys.substr(12), kKey},
      // The sound forms.
      {"signs, and blanks after the digits", 1, "2000   1   2   3", "2000  +12   +3  ", ""},
      {"a key of blanks", 6, kKeys, "      " + kKeys.substr(6), ""},
      {"a key with its sign", 6, kKeys, "    +0  1230    +5", ""},
      // Read by their leading digits, or not at all, as before.
      {"key total", 1, "   3   3   2   1", "   3 3x3   2   1", ""},
      {"code", 5, "002021", "0x2021", ""},
      {"station number", 0, "   4 60.0", "  4x 60.0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    std::vector<std::string> lines = SmallBlock();
    std::string& line = lines[static_cast<std::size_t>(c.line)];
    // For the continuation line the search text is empty. It is found at position 0 of the empty
    // line, and the replacement is simply inserted there.
    std::string::size_type at = line.find(c.find);
    // Should SmallBlock change so that the search text is gone, the test stops here instead of
    // running on an unaltered block.
    ASSERT_NE(at, std::string::npos);
    line.replace(at, c.find.size(), c.replace);
    // Columns 8 to 11 are the third field of the counts line, the number of days.
    if (c.line == 2) lines[1].replace(8, 4, "  26");  // day 26 is then read
    std::istringstream in(Joined(lines));
    Roundtrip rt;
    // For the accepted forms it is enough that the block is read to its end; the values are not
    // compared here.
    if (c.report.empty()) {
      in >> static_cast<FromIIWG&>(rt);
      EXPECT_FALSE(in.fail());
    } else {
      EXPECT_EQ(ExpectUnwind([&] { in >> static_cast<FromIIWG&>(rt); }), c.report);
    }
  }
}

// Running out of input gets a report of its own, so that a truncated file is not mistaken for one
// with a short line.
TEST(FromIIWGReader, InputEndingInsideABlockIsReportedAsSuch) {
  const std::string kEnds = "EXCEPTION: input ends inside a block in ReadBlock.\n";
  struct {
    const char* what;
    // Seven lines reach up to the keys, 14 include the whole first characteristic, and 26 lack the
    // last two closing lines of the third.
    std::size_t kept;  // lines
    std::string tail;  // a last line without its line end
    std::string report;
  } const cases[] = {
      {"after the station line", 1, "", kEnds},
      {"after the counts line", 2, "", kEnds},
      {"before the keys", 6, "", kEnds},
      {"before the second characteristic's values", 14, "", kEnds},
      {"among the last closing lines", 26, "", kEnds},
      {"inside the station line", 0, "TESTHAVEN", kEnds},
      // The station line reaches its last field; the counts line is missing.
      {"after a whole station line", 0, kStationLine, kEnds},
      {"inside the counts line", 1, "2000   1", kEnds},
      {"inside a name line", 3, "      foF2  ", kEnds},
      {"inside a key line", 6, "     0  1230", kEnds},
      {"inside a value line", 7, " 12A  D", kEnds},
      // What a cut line holds is checked as far as it goes.
      {"inside the counts line, after a field that is no number", 1, "2000   x   2",
       "EXCEPTION: invalid number in ReadHeader.\n"},
      // A short line with its line end is a short line.
      {"a short value line", 7, " 12A  D\n",
       "EXCEPTION: end index out of range in String::SubString().\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    std::vector<std::string> lines = SmallBlock();
    lines.resize(c.kept);
    // The kept lines have their line ends and the tail has none, so the tail is a line cut off by
    // the end of input. The last row carries its own line end and is therefore judged as a
    // complete but short line.
    std::istringstream in(Joined(lines) + c.tail);
    Roundtrip rt;
    EXPECT_EQ(ExpectUnwind([&] { in >> static_cast<FromIIWG&>(rt); }), c.report);
  }
  // A Ctrl-Z ends the data as the end of the file does.
  ToolSandbox sandbox;
  std::vector<std::string> lines = SmallBlock();
  lines.resize(7);
  // The Ctrl-Z stands in column 5 of the value line, right after the first value.
  sandbox.WriteFile("cut.iiw", Joined(lines) + " 12A \x1a      DS   7\n");
  TextInputFile file(sandbox.Path("cut.iiw").c_str());
  Roundtrip rt;
  EXPECT_EQ(ExpectUnwind([&] { file >> static_cast<FromIIWG&>(rt); }), kEnds);
}

// The day counts are blank and the key total is 0, so no day has keys and the block has no key or
// value line.
TEST(FromIIWGReader, CharacteristicWithoutValuesOrClosingTextGetsAStream) {
  std::vector<std::string> lines = {kStationLine, "2000   1   2   1   0" + std::string(100, ' '),
                                    "",           "      foF2",
                                    "       MHz", "00"};
  // The added strings are empty: these are the six closing lines, and they must be present even
  // without text.
  lines.resize(lines.size() + 6);
  Roundtrip rt;
  std::istringstream in(Joined(lines));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  // The stream exists although no line went into it, so every name in the table has one.
  ASSERT_EQ(rt.streams.Count(), 1);
  EXPECT_EQ(Str(rt.streams.Key(0)), "      foF2");
  EXPECT_EQ(Drain(*rt.streams[0]), std::vector<std::string>{});
  in >> static_cast<FromIIWG&>(rt);
  EXPECT_TRUE(in.fail());
}

TEST(FromIIWGReader, ReadsBlocksInTurnAndSkipsEmptyLinesBetweenThem) {
  ToolSandbox sandbox;
  sandbox.WriteFile("two.iiw", "\r\n" + ReadSourceFile("iiwg/testdata/month31.iiw") + "\r\n\r\n" +
                                   ReadSourceFile("iiwg/testdata/keys20.iiw") + "\r\n\r\n");
  TextInputFile in(sandbox.Path("two.iiw").c_str());
  Roundtrip rt;
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  // WrittenOut leaves the record cleared. Without that, a name that occurs in both blocks would
  // find its old stream and add the second block's lines to the first one's.
  EXPECT_EQ(WrittenOut(rt), Golden("month31.golden"));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(WrittenOut(rt), Golden("keys20.golden"));
  in >> static_cast<FromIIWG&>(rt);
  // The empty lines at the end of the file are skipped as well and do not count as the start of a
  // block.
  EXPECT_TRUE(in.fail());
  EXPECT_FALSE(rt.BlockStarted());
}

TEST(FromIIWGReader, ReadsEveryFileEndingAndLineEndAlike) {
  const std::string crlf = ReadSourceFile("iiwg/testdata/days20.iiw");
  const std::string lf = WithoutCr(crlf);
  // Two cases below cut off the last line end by its length, two characters here and one in the LF
  // text, so the stored file must really end in CR LF.
  ASSERT_EQ(crlf.substr(crlf.size() - 2), "\r\n");
  struct {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"CR LF", crlf},
      {"LF only", lf},
      {"no line end after the last line", crlf.substr(0, crlf.size() - 2)},
      {"LF, no line end after the last line", lf.substr(0, lf.size() - 1)},
      {"Ctrl-Z after the last block", crlf + "\x1a" + "NOT A BLOCK\r\n"},
      {"empty lines after the last block", crlf + "\r\n\n\r\n"},
  };
  const std::string golden = Golden("days20.golden");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.what);
    ToolSandbox sandbox;
    sandbox.WriteFile("in.iiw", c.bytes);
    TextInputFile in(sandbox.Path("in.iiw").c_str());
    Roundtrip rt;
    in >> static_cast<FromIIWG&>(rt);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(WrittenOut(rt), golden);
    // After a complete block, the end of the data is no error: nothing is printed, the stream
    // fails and no block is started.
    EXPECT_EQ(CaptureStderr([&] { in >> static_cast<FromIIWG&>(rt); }), "");
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(rt.BlockStarted());
  }

  // The same text is also read from a string stream, without TextInputFile in between.
  std::istringstream in(lf);
  Roundtrip rt;
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(WrittenOut(rt), golden);
}

// A record is the day in at least two columns, the key in at least six and the value, cut to 13
// characters in all. Day 1 with key 1000000 gives "01", "1000000" and "ABCDE", 14 characters, so
// the E is lost.
TEST(FormatRecord, FillsDayAndKeyWithZerosAndCutsToThirteen) {
  struct {
    const char* value;
    std::int16_t day;
    // The smallest 32-bit key takes 11 columns, which with two for the day leaves no room for the
    // value.
    std::int32_t key;
    const char* record;
  } const cases[] = {
      {" 12U ", 1, 1234, "01001234 12U "},
      {"12U  ", 1, 1234, "0100123412U  "},
      {"     ", 31, 0, "31000000     "},
      {"    7", 9, 2300, "09002300    7"},
      // Keys of every width: the seventh digit pushes the value's end off.
      {"ABCDE", 1, 5, "01000005ABCDE"},
      {"ABCDE", 1, 45, "01000045ABCDE"},
      {"ABCDE", 1, 345, "01000345ABCDE"},
      {"ABCDE", 1, 2345, "01002345ABCDE"},
      {"ABCDE", 1, 12345, "01012345ABCDE"},
      {"ABCDE", 1, 999999, "01999999ABCDE"},
      {"ABCDE", 1, 1000000, "011000000ABCD"},
      {"ABCDE", 1, 1234567, "011234567ABCD"},
      // Negative keys of every width take the sign into their six columns.
      {"ABCDE", 1, -1, "01-00001ABCDE"},
      {"ABCDE", 2, -45, "02-00045ABCDE"},
      {"ABCDE", 3, -12345, "03-12345ABCDE"},
      {"ABCDE", 4, -99999, "04-99999ABCDE"},
      {"ABCDE", 5, -123456, "05-123456ABCD"},
      {"ABCDE", 6, -2147483647 - 1, "06-2147483648"},
      // Days past two digits, or negative.
      {"  123", 99, 5, "99000005  123"},
      {"  123", 100, 5, "100000005  12"},
      {"  123", -1, 5, "-1000005  123"},
      {"  123", -10, -5, "-10-00005  12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day << " key " << c.key);
    // There are 15 marks for 13 characters. The record is written from the second one on, so the
    // first and the last must survive; a terminating zero after the record would show too.
    std::string record = "###############";
    FormatRecord(record.data() + 1, c.value, c.day, c.key);
    EXPECT_EQ(record, "#" + std::string(c.record) + "#") << "nothing is written outside the record";
  }
}

// A negative key must reach the writer as itself, through its record line.
TEST(FromIIWGReader, NegativeKeysTravelThroughTheRecordLines) {
  std::vector<std::string> lines = SmallBlock();
  // -99999 fills its six columns, so no blank separates it from the key before it.
  lines[6] = Fields({-5, 1230, -99999}, 6);
  Roundtrip rt;
  std::istringstream in(Joined(lines));
  in >> static_cast<FromIIWG&>(rt);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(rt.dayKeys[1].First(), -5);
  EXPECT_EQ(rt.dayKeys[2].First(), -99999);
  std::ostringstream out;
  // Index 1 is "foE". Its values come back in five columns each, followed by its closing lines,
  // which takes reading the records with negative keys again.
  rt.WriteData(out, 1);
  EXPECT_EQ(out.str(), "    1    2    3\nc1 1\nc1 2\nc1 3\nc1 4\nc1 5\nc1 6\n");
  // Writing the second characteristic has not touched the stream of the first, which still holds
  // all its lines.
  EXPECT_EQ(Drain(*rt.streams[0]),
            (std::vector<std::string>{"01-00005 12A ", "01001230     ", "02-99999DS   ", "c0 first",
                                      "c0 second", "c0 fourth", "c0 fifth", "c0 sixth  ",
                                      "01-00005AAAAA", "01001230BBBBB", "02-99999CCCCC", "c2 1",
                                      "c2 2", "c2 3", "c2 4", "c2 5", "c2 6"}));
}

}  // namespace
