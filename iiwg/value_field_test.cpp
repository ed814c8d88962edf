// SPDX-License-Identifier: MIT
#include "iiwg/value_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each field is five characters wide: three for the number, then one for the qualifier and one for
// the descriptor, and a blank letter reads as 0. An unsound field may still give its parts: "036
// ?" keeps the number 36 and the '?'.
TEST(ValueFieldTest, SplitsNumberAndLetters) {
  struct {
    const char* field;
    bool hasNumber;
    int number;
    char qualifier;
    char descriptor;
    bool sound;
  } const cases[] = {
      {"100  ", true, 100, 0, 0, true},   {"036UF", true, 36, 'U', 'F', true},
      {" 36 A", true, 36, 0, 'A', true},  {"  5I ", true, 5, 'I', 0, true},
      {"     ", false, 0, 0, 0, true},    {"    A", false, 0, 0, 'A', true},
      {"   U ", false, 0, 'U', 0, true},  {"000  ", true, 0, 0, 0, true},
      {"1  F ", false, 0, 'F', 0, false}, {"-12  ", false, 0, 0, 0, false},
      {"1 2  ", false, 0, 0, 0, false},   {"abc  ", false, 0, 0, 0, false},
      {"0361 ", true, 36, '1', 0, false}, {"036 ?", true, 36, 0, '?', false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string("field \"") + row.field + "\"");
    ValueField value = ParseValueField(row.field);
    EXPECT_EQ(value.hasNumber, row.hasNumber);
    // Without a number only the flag is compared, so the 0 in those rows expects nothing.
    if (row.hasNumber) {
      EXPECT_EQ(value.number, row.number);
    }
    EXPECT_EQ(value.qualifier, row.qualifier);
    EXPECT_EQ(value.descriptor, row.descriptor);
    EXPECT_EQ(value.sound, row.sound);
    EXPECT_EQ(IsBlankField(row.field), std::string(row.field) == "     ");
  }
}

// A key reads as HHMMSS: 123 is 00:01:23, but 6000 would need minute 60 and 240000 hour 24, so
// both stay plain numbers.
TEST(ValueFieldTest, KeysThatAreTimesOfDayReadAsTimes) {
  struct {
    std::int32_t key;
    const char* text;
  } const cases[] = {
      {0, "00:00:00"},    {10000, "01:00:00"},  {230000, "23:00:00"},
      {123, "00:01:23"},  {235959, "23:59:59"}, {240000, "240000"},
      {6000, "6000"},     {60, "60"},           {-5, "-5"},
      {999999, "999999"}, {1234567, "1234567"}, {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.key);
    char out[kFormattedKeySize];
    // FormatKey returns the length written, so the text needs no terminator.
    EXPECT_EQ(std::string(out, FormatKey(row.key, out)), row.text);
  }
}

}  // namespace
