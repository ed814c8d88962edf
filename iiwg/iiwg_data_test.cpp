// SPDX-License-Identifier: MIT
#include "iiwg/iiwg_data.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/string.h"
#include "tests/support/capture.h"
#include "tests/support/text.h"

namespace {

// Tests IIWGData alone, without a reader or writer. The fields are set by hand, so each test shows
// one rule of the record: its initial state, what Clear resets and what it keeps, the range of
// days, and the standard name table behind the lookups. Derived classes may answer the lookups
// differently.
TEST(IIWGData, StartsWithUnknownCoordinatesAndNothingElse) {
  IIWGData data;
  EXPECT_EQ(data.latitude, -1.0);
  EXPECT_EQ(data.longitude, -1.0);
  EXPECT_EQ(data.stationWarned, 0);
  EXPECT_EQ(data.month, 0);
  EXPECT_EQ(data.streams.Count(), 0);
  for (int i = 0; i < IIWGData::kTableSize; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(data.names[i].IsEmpty());
    EXPECT_TRUE(data.units[i].IsEmpty());
  }
  for (const String* s : {&data.stationName, &data.stationCode, &data.stationInfo1,
                          &data.stationInfo2, &data.stationInfo3}) {
    EXPECT_TRUE(s->IsEmpty());
  }
  for (std::int16_t day = 1; day <= 31; ++day) {
    SCOPED_TRACE(day);
    EXPECT_EQ(data.TimeCount(day), 0);
  }
}

// Every header field gets a value different from its initial one, except the code of the first
// entry. A Clear that reset too much would therefore be noticed.
TEST(IIWGData, ClearDropsTheStreamsMonthAndCountButKeepsTheHeader) {
  IIWGData data;
  data.month = 7;
  data.dayCount = 31;
  data.characteristicCount = 2;
  data.names[0] = "      foF2";
  data.names[1] = "      h'F2";
  // Entry 40 lies far beyond the two characteristics in use. It must survive as well, since Clear
  // lowers the count without wiping the table.
  data.names[40] = "leftover";
  data.units[0] = "       MHz";
  data.units[1] = "        km";
  data.codes[0] = 0;
  data.codes[1] = 4;
  data.codes[40] = 55;
  data.dayKeys[1].Append(0).Append(100);
  data.dayKeys[31].Append(2300);
  data.stationName = "SOMEWHERE";
  data.stationCode = "SW123";
  data.headerNumber = 12;
  data.latitude = 54.6;
  data.longitude = 13.4;
  data.stationInfo1 = "info one";
  data.stationInfo2 = "info two";
  data.stationInfo3 = "info three";
  data.year = 1995;
  data.stationWarned = 1;
  *data.streams["      foF2"] << "0100000000123";
  *data.streams["      h'F2"] << "0100000000250";
  ASSERT_EQ(data.streams.Count(), 2);

  data.Clear();

  EXPECT_EQ(data.month, 0);
  EXPECT_EQ(data.characteristicCount, 0);
  EXPECT_EQ(data.streams.Count(), 0);
  EXPECT_FALSE(data.streams.Contains("      foF2"));
  EXPECT_EQ(data.dayCount, 31);
  EXPECT_EQ(Str(data.names[0]), "      foF2");
  EXPECT_EQ(Str(data.names[1]), "      h'F2");
  EXPECT_EQ(Str(data.names[40]), "leftover");
  EXPECT_EQ(Str(data.units[0]), "       MHz");
  EXPECT_EQ(Str(data.units[1]), "        km");
  EXPECT_EQ(data.codes[0], 0);
  EXPECT_EQ(data.codes[1], 4);
  EXPECT_EQ(data.codes[40], 55);
  EXPECT_EQ(data.TimeCount(1), 2);
  EXPECT_EQ(data.dayKeys[1].First(), 0);
  EXPECT_EQ(data.dayKeys[1].Last(), 100);
  EXPECT_EQ(data.TimeCount(31), 1);
  EXPECT_EQ(Str(data.stationName), "SOMEWHERE");
  EXPECT_EQ(Str(data.stationCode), "SW123");
  EXPECT_EQ(data.headerNumber, 12);
  // Exact comparison is right for these doubles, because they are only stored and never calculated
  // with.
  EXPECT_EQ(data.latitude, 54.6);
  EXPECT_EQ(data.longitude, 13.4);
  EXPECT_EQ(Str(data.stationInfo1), "info one");
  EXPECT_EQ(Str(data.stationInfo2), "info two");
  EXPECT_EQ(Str(data.stationInfo3), "info three");
  EXPECT_EQ(data.year, 1995);
  EXPECT_EQ(data.stationWarned, 1);

  // The old key gets a new, empty stream.
  String line = "not read";
  *data.streams["      foF2"] >> line;
  EXPECT_EQ(Str(line), "");
}

TEST(IIWGData, TimeCountCountsTheKeysOfDaysOneToThirtyOne) {
  IIWGData data;
  data.dayKeys[1].Append(0);
  data.dayKeys[2].Append(0).Append(600).Append(1200);
  data.dayKeys[31].Append(0).Append(1200);
  EXPECT_EQ(data.TimeCount(1), 1);
  EXPECT_EQ(data.TimeCount(2), 3);
  EXPECT_EQ(data.TimeCount(3), 0);
  EXPECT_EQ(data.TimeCount(31), 2);

  // 0 and 32 are the nearest days outside the range. 0 would reach the unused entry, and 32 would
  // lie past the end of an array whose last index is 31.
  for (std::int16_t day : {std::int16_t{0}, std::int16_t{32}, std::int16_t{-1}}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(ExpectUnwind([&] { data.TimeCount(day); }),
              "EXCEPTION: day out of range in IIWGData::TimeCount().\n");
  }
}

TEST(IIWGData, NameOperationsUseTheStandardTable) {
  IIWGData data;
  EXPECT_EQ(Str(data.IntToIIWGName(3)), "M3000F2");
  // Leading blanks are removed and trailing ones stay.
  EXPECT_EQ(Str(data.TrimIIWGName("   foE  ")), "foE  ");
  std::int16_t code = -1;
  // A name in the standard spelling is found without any message. The -1 shows whether the code
  // was assigned.
  EXPECT_EQ(CaptureStderr([&] { code = data.IIWGNameToInt("h'F2"); }), "");
  EXPECT_EQ(code, 4);
  EXPECT_EQ(Str(data.IIWGNameToUnits("h'F2")), " 1.0 km");
}

}  // namespace
