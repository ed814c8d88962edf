// SPDX-License-Identifier: MIT
// A characteristic's units text of the form "SCALE UNIT" (" 0.1 MHz",
// "1.0 km"): the scale a tabulated value is multiplied by to be in the unit,
// kept as its digits so that the product is exact and is written with the
// scale's own decimals ("0.1 MHz": 48 is 4.8 MHz; "1.0 km": 230 is 230.0 km).
#ifndef IIWGSTRIP_IIWG_UNITS_TEXT_H_
#define IIWGSTRIP_IIWG_UNITS_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UnitsScale {
  std::int64_t digits = 1;  // the scale without its point: 1 for "0.1", 10 for "1.0"
  int decimals = 0;         // digits after the point: 1 for both
  std::string unit;         // "MHz"

  // The scale as a number, digits / 10^decimals.
  double Factor() const;
};

// The most decimals and significant digits a scale may have, so that a
// 32-bit value times the scale is exact in 64 bits.
inline constexpr int kMostScaleDecimals = 18;
inline constexpr int kMostScaleDigits = 9;

// The scale and unit of `text`: blanks, a decimal number (digits, or digits,
// a point and digits; no sign, at most kMostScaleDigits significant digits and
// kMostScaleDecimals decimals), at least one blank and a unit, which is the
// rest up to trailing blanks. Nothing when the text is not of that form.
std::optional<UnitsScale> ParseUnitsText(std::string_view text);

// Room FormatScaled needs.
inline constexpr std::size_t kFormattedScaledSize = 48;
// `value` times the scale, with as many decimals as the scale has ("4.8",
// "230.0", "0.48"); writes at most kFormattedScaledSize characters to `out`
// and returns how many.
std::size_t FormatScaled(std::int32_t value, const UnitsScale& scale, char* out);

#endif  // IIWGSTRIP_IIWG_UNITS_TEXT_H_
