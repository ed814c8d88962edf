// SPDX-License-Identifier: MIT
#include "iiwg/fstream_array.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/string.h"
#include "tests/support/capture.h"

namespace {

// Checks the limits of FStreamArray, which are 63 keys and indexes below the count, and that keys
// are matched exactly. The streams are real: lines are written and read back to show which stream
// a key leads to. Both overloads of the subscript are used, a string for the key and an unsigned
// number for the slot.
const char kIndexReport[] = "EXCEPTION: index out of range in FStreamArray::operator[].\n";
const char kKeyReport[] = "EXCEPTION: String index out of range in FStreamArray::operator[].\n";

// Numbers below 10 get a leading zero, so 5 gives "  char05" and all keys used here have the same
// length.
std::string Key(int i) {
  std::string digits = std::to_string(i);
  return "  char" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

// The preset text shows up in the comparison if the read does not assign the string.
std::string ReadLine(AnonymousFStream* stream) {
  String line = "not read";
  *stream >> line;
  return line.CStr();
}

TEST(FStreamArray, HoldsSixtyThreeStreamsAndRefusesASixtyFourthKey) {
  FStreamArray array;
  std::set<AnonymousFStream*> streams;
  for (int i = 0; i < 63; ++i) {
    AnonymousFStream* stream = array[Key(i).c_str()];
    ASSERT_NE(stream, nullptr);
    streams.insert(stream);
    *stream << Key(i).c_str();
  }
  EXPECT_EQ(streams.size(), 63u);
  EXPECT_EQ(array.Count(), 63);

  // The refused key must leave no trace, so the count and the key search are checked after it.
  EXPECT_EQ(ExpectUnwind([&] { array[Key(63).c_str()]; }), kKeyReport);
  EXPECT_EQ(array.Count(), 63);
  EXPECT_FALSE(array.Contains(Key(63).c_str()));

  // Known keys still find their streams, in the slots they came in.
  AnonymousFStream* again = nullptr;
  EXPECT_EQ(CaptureStderr([&] { again = array[Key(62).c_str()]; }), "");
  // Key 62 was the last to come in, so it is in slot 62.
  EXPECT_EQ(again, array[62u]);
  for (int i = 0; i < 63; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(array.Key(i).CStr()), Key(i));
    EXPECT_TRUE(array.Contains(Key(i).c_str()));
    EXPECT_EQ(ReadLine(array[Key(i).c_str()]), Key(i));
  }
}

TEST(FStreamArray, KeysAreComparedWholeWithBlanksAndCase) {
  FStreamArray array;
  AnonymousFStream* plain = array["foF2"];
  AnonymousFStream* blank = array[" foF2"];
  AnonymousFStream* upper = array["FOF2"];
  EXPECT_NE(plain, blank);
  EXPECT_NE(plain, upper);
  EXPECT_NE(blank, upper);
  EXPECT_EQ(array.Count(), 3);
  EXPECT_EQ(array["foF2"], plain);
  EXPECT_EQ(array[" foF2"], blank);
  EXPECT_EQ(array.Count(), 3);
  EXPECT_TRUE(array.Contains(" foF2"));
  EXPECT_FALSE(array.Contains("foF2 "));
  EXPECT_FALSE(array.Contains("foF"));
  EXPECT_EQ(std::string(array.Key(1).CStr()), " foF2");
  EXPECT_EQ(array[1u], blank);
}

TEST(FStreamArray, RefusesAnIndexAtOrPastTheCount) {
  struct Case {
    int streams;
    unsigned index;
  };
  // With two streams, index 63 and 64 are refused just like 2: the count sets the bound, not the
  // size of the table.
  const Case cases[] = {{0, 0}, {0, 5}, {2, 2}, {2, 63}, {2, 64}, {2, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE("streams " + std::to_string(c.streams) + ", index " + std::to_string(c.index));
    FStreamArray array;
    for (int i = 0; i < c.streams; ++i)
      array[Key(i).c_str()];
    EXPECT_EQ(ExpectUnwind([&] { array[c.index]; }), kIndexReport);
    EXPECT_EQ(ExpectUnwind([&] { array.Key(c.index); }), kIndexReport);
  }
}

TEST(FStreamArray, ClearForgetsEveryStream) {
  FStreamArray array;
  *array["A"] << "old line";
  *array["B"] << "other line";
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_FALSE(array.Contains("A"));
  EXPECT_EQ(ExpectUnwind([&] { array.Key(0); }), kIndexReport);

  // "B" was in slot 1 before the clear and now comes first, in slot 0, with an empty stream.
  AnonymousFStream* fresh = array["B"];
  EXPECT_EQ(array.Count(), 1);
  EXPECT_EQ(array[0u], fresh);
  EXPECT_EQ(ReadLine(fresh), "");

  // After a clear all 63 slots are free again.
  array.Clear();
  for (int i = 0; i < 63; ++i)
    array[Key(i).c_str()];
  EXPECT_EQ(array.Count(), 63);
}

}  // namespace
