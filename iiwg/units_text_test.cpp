// SPDX-License-Identifier: MIT
#include "iiwg/units_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Checks ParseUnitsText on texts it takes and texts it refuses, then uses it to build the scales
// for the Factor and FormatScaled tests. Every units text in those later tests therefore has to be
// one the parser accepts. The table tests put the case at hand into the failure message.
TEST(ParseUnitsText, TakesTheScaleAndTheUnit) {
  struct Case {
    const char* text;
    std::int64_t digits;
    int decimals;
    const char* unit;
  };
  // Zeros after the point are kept, since they set the decimals written later: 0.10 is 10 with 2
  // decimals, not 1 with 1.
  const Case cases[] = {
      {" 0.1 MHz", 1, 1, "MHz"},
      {" 0.01 MHz", 1, 2, "MHz"},
      {" 1.0 km", 10, 1, "km"},
      {" 1.0 e/cm^3 ", 10, 1, "e/cm^3"},
      {"5 km", 5, 0, "km"},
      {"10   km  ", 10, 0, "km"},
      {"0.10 MHz", 10, 2, "MHz"},
      {"000.5 MHz", 5, 1, "MHz"},
      {"2.5 deg C", 25, 1, "deg C"},
      {"0.000000000000000001 x", 1, 18, "x"},
      {"999999999 x", 999999999, 0, "x"},
      {"0.0 km", 0, 1, "km"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + '"');
    std::optional<UnitsScale> scale = ParseUnitsText(c.text);
    // Ends the whole test on a refusal, because the lines below read through the optional.
    ASSERT_TRUE(scale.has_value());
    EXPECT_EQ(scale->digits, c.digits);
    EXPECT_EQ(scale->decimals, c.decimals);
    EXPECT_EQ(scale->unit, c.unit);
  }
}

TEST(ParseUnitsText, RefusesWhatIsNotANumberAndAUnit) {
  // The long numbers are one past each limit: 19 decimals, and ten significant digits. A tab is
  // not a blank, so it counts as a bad character of the number.
  for (const char* text : {"", "   ", "MHz", " 0.1", "0.1 ", "0.1MHz", ".5 MHz", "5. MHz",
                           "1.2.3 km", "-1 km", "+1 km", "1e3 km", "1,5 km", "x 1.0 km",
                           "0.0000000000000000001 x", "1000000000 x", "1\t km"}) {
    EXPECT_EQ(ParseUnitsText(text), std::nullopt) << "text: \"" << text << '"';
  }
}

TEST(UnitsScale, FactorIsTheScaleAsANumber) {
  // Compares within a few units in the last place, which leaves room for the rounding of repeated
  // division by 10.
  EXPECT_DOUBLE_EQ(ParseUnitsText("0.1 MHz")->Factor(), 0.1);
  EXPECT_DOUBLE_EQ(ParseUnitsText("0.01 MHz")->Factor(), 0.01);
  EXPECT_DOUBLE_EQ(ParseUnitsText("1.0 km")->Factor(), 1.0);
  EXPECT_DOUBLE_EQ(ParseUnitsText("25 km")->Factor(), 25.0);
}

TEST(FormatScaled, WritesTheExactProductWithTheScalesDecimals) {
  struct Case {
    std::int32_t value;
    const char* units;
    const char* text;
  };
  // The last two rows take the ends of the 32-bit range, against the largest digits and the most
  // decimals.
  const Case cases[] = {
      {48, "0.1 MHz", "4.8"},
      {230, "1.0 km", "230.0"},
      {48, "0.01 MHz", "0.48"},
      {5, "0.01 MHz", "0.05"},
      {0, "0.1 MHz", "0.0"},
      {0, "5 km", "0"},
      {999, "0.10 MHz", "99.90"},
      {7, "2.5 x", "17.5"},
      {12, "10 km", "120"},
      {-48, "0.1 MHz", "-4.8"},
      {3, "0.001 x", "0.003"},
      {1, "0.000000000000000001 x", "0.000000000000000001"},
      {2147483647, "999999999 x", "2147483644852516353"},
      {-2147483647 - 1, "0.000000000000000001 x", "-0.000000002147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " of " + std::to_string(c.value));
    char out[kFormattedScaledSize];
    // The length is needed to build the string, as no terminating null is written.
    std::size_t size = FormatScaled(c.value, *ParseUnitsText(c.units), out);
    EXPECT_EQ(std::string(out, size), c.text);
  }
}

}  // namespace
