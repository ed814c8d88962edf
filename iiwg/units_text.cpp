// SPDX-License-Identifier: MIT
#include "iiwg/units_text.h"

namespace {

// Turns a units text into an integer and a count of decimals, and writes values times that scale
// back as text. ParseUnitsText gathers the digits as if there were no point; FormatScaled
// multiplies by them in integers and sets the point again from the count. Only Factor goes through
// floating point.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view WithoutBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

double UnitsScale::Factor() const {
  double factor = static_cast<double>(digits);
  for (int i = 0; i < decimals; ++i)
    factor /= 10;
  return factor;
}

std::optional<UnitsScale> ParseUnitsText(std::string_view text) {
  text = WithoutBlanks(text);
  UnitsScale scale;
  scale.digits = 0;
  std::size_t i = 0;
  int significant = 0;
  bool point = false;
  bool digitBefore = false;
  for (; i < text.size() && text[i] != ' '; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      if (point) ++scale.decimals;
      // Leading zeros do not count: 000.5 has one significant digit, 0.10 has two.
      if (scale.digits != 0 || c != '0') ++significant;
      if (significant > kMostScaleDigits || scale.decimals > kMostScaleDecimals)
        return std::nullopt;
      scale.digits = scale.digits * 10 + (c - '0');
      digitBefore = digitBefore || !point;
    } else if (c == '.' && !point && digitBefore) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // A number ends in a digit, and a unit follows it.
  if (i == 0 || !IsDigit(text[i - 1]) || i == text.size()) return std::nullopt;
  // Both ends were trimmed above, so the blank at i has a nonblank somewhere after it and the unit
  // is not empty.
  scale.unit = WithoutBlanks(text.substr(i));
  return scale;
}

std::size_t FormatScaled(std::int32_t value, const UnitsScale& scale, char* out) {
  // For a parsed scale the widest product, 2^31 times 999999999, is about 2.1e18 and fits, as does
  // its negation.
  std::int64_t product = value * scale.digits;
  char* at = out;
  if (product < 0) {
    *at++ = '-';
    product = -product;
  }
  // The digits from the last, at least one before the point.
  char reversed[kFormattedScaledSize];
  int count = 0;
  // Runs on past the last nonzero digit to fill the decimals: 5 at 0.01 gives 5, 0, 0, written
  // 0.05.
  do {
    reversed[count++] = static_cast<char>('0' + product % 10);
    product /= 10;
  } while (product != 0 || count <= scale.decimals);
  while (count > 0) {
    *at++ = reversed[--count];
    if (count == scale.decimals && count > 0) *at++ = '.';
  }
  return static_cast<std::size_t>(at - out);
}
