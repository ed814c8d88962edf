// SPDX-License-Identifier: MIT
// Reading number fields the IIWG way, and writing fixed-width digits.
#include "iiwg/digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs the digit readers and writers over tables of inputs and expected results, naming the case
// in the failure message. ParseInteger and ParseNumberField get several of the same fields,
// because they differ on them: "12ab" reads as 12 in the first and is rejected by the second. The
// reader tables mix fields the inline short ways finish with fields that need the slower
// functions.
TEST(ParseInteger, ReadsBlanksSignAndLeadingDigits) {
  struct Case {
    const char* field;
    std::int32_t value;
  };
  // Fields over 9 characters, such as "2147483647", go straight to ParseIntegerField; "12ab" gets
  // there at its "a". The smallest value is written as a subtraction because 2147483648 does not
  // fit a 32-bit int.
  const Case cases[] = {
      {"  12", 12},
      {"-5", -5},
      {"+7", 7},
      {"    ", 0},
      {"", 0},
      {"12ab", 12},
      {"ab", 0},
      {"1 2", 1},
      {"- 5", 0},
      {"  -0", 0},
      {"000099", 99},
      {"+-3", 0},
      {"999999", 999999},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInteger(c.field), c.value) << "case: \"" << c.field << '"';
  }
}

TEST(ParseNumberField, TakesBlanksSignDigitsBlanksAndNothingElse) {
  struct Case {
    const char* field;
    bool valid;
    std::int32_t value;
  };
  const Case cases[] = {
      {"  12", true, 12},       {"12  ", true, 12},  {" 12 ", true, 12},
      {"    ", true, 0},        {"", true, 0},       {"-5", true, -5},
      {"+7  ", true, 7},        {"  -0", true, 0},   {"999999", true, 999999},
      {"-99999", true, -99999}, {"   -", false, 0},  {"+", false, 0},
      {"- 5", false, 0},        {"1 2", false, 0},   {"12ab", false, 0},
      {"S037", false, 0},       {"\t  1", false, 0}, {"1\t", false, 0},
      {"+-3", false, 0},        {"5.0", false, 0},   {"1-", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 4242, so finding it afterwards shows that a rejected field left `value`
    // untouched.
    std::int32_t value = 4242;
    EXPECT_EQ(ParseNumberField(c.field, std::strlen(c.field), value), c.valid)
        << "case: \"" << c.field << '"';
    EXPECT_EQ(value, c.valid ? c.value : 4242) << "case: \"" << c.field << '"';
  }
}

TEST(ParseEightDigits, TakesEightDigitsAndNothingElse) {
  std::uint32_t value = 0;
  ASSERT_TRUE(ParseEightDigits("01000100", value));
  EXPECT_EQ(value, 1000100u);
  // The x is a ninth character, past the 8 that are read, and must not matter.
  ASSERT_TRUE(ParseEightDigits("99999999x", value));
  EXPECT_EQ(value, 99999999u);
  // Every byte value in every place of "12345678".
  for (int place = 0; place < 8; ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = "12345678";
      text[place] = static_cast<char>(byte);
      // The bytes just above '9' are the hard ones: ':' is 0x3A, with the same high half as a
      // digit, and only adding 6, which makes 0x40, tells it apart.
      bool digit = byte >= '0' && byte <= '9';
      SCOPED_TRACE(::testing::Message() << "byte " << byte << " at " << place);
      ASSERT_EQ(ParseEightDigits(text.c_str(), value), digit);
      if (digit) {
        EXPECT_EQ(value, std::stoul(text));
      }
    }
  }
}

TEST(ParseDecimal, ReadsBlanksSignDigitsPointAndExponent) {
  struct Case {
    const char* field;
    double value;
  };
  const Case cases[] = {
      {" 54.6", 54.6}, {" -1.0", -1.0}, {"     ", 0.0}, {"", 0.0},        {"12.5x", 12.5},
      {"  -.5", -0.5}, {"+3.", 3.0},    {"1e2", 100.0}, {"2.5E-1", 0.25}, {"1.5e", 1.5},
      {"7e+", 7.0},    {"ab", 0.0},     {"- 1", 0.0},   {"1 2", 1.0},     {"  123", 123.0},
      {"0x1A", 0.0},   {"  inf", 0.0},  {"  nan", 0.0}, {"1,5", 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.field), c.value) << "case: \"" << c.field << '"';
  }
}

TEST(PutDigits, WritesExactlyWidthDigitsWithLeadingZeros) {
  struct Case {
    std::uint32_t value;
    int width;
    const char* digits;
  };
  // Odd widths end with a single digit at the front: 42 in width 3 puts "42" in the last two
  // places, then "0" before it.
  const Case cases[] = {
      {0, 1, "0"},         {7, 1, "7"},         {0, 2, "00"},
      {5, 2, "05"},        {99, 2, "99"},       {42, 3, "042"},
      {999, 3, "999"},     {1230, 6, "001230"}, {999999, 6, "999999"},
      {12345, 5, "12345"}, {1, 7, "0000001"},   {4294967295u, 10, "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " width " << c.width);
    std::string out = "##############";
    // Writing starts one character in, so a '#' stands on both sides of the field and a stray
    // write on either side shows up.
    PutDigits(out.data() + 1, c.value, c.width);
    EXPECT_EQ(out, "#" + std::string(c.digits) + std::string(13 - c.width, '#'))
        << "nothing is written outside the field";
  }
}

TEST(PowerOfTen, IsTheFirstNumberTooWideForTheDigits) {
  const struct {
    // For 0 the loop does not run and the power stays 1; 18 is the last exponent whose power fits
    // 64 signed bits.
    int digits;
    std::int64_t power;
  } cases[] = {{0, 1}, {1, 10}, {2, 100}, {6, 1000000}, {9, 1000000000}, {18, 1000000000000000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(PowerOfTen(c.digits), c.power) << "digits " << c.digits;
  }
}

}  // namespace
