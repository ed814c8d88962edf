// SPDX-License-Identifier: MIT
#include "iiwg/digits.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Scans numbers out of text fields character by character. The two length-bounded integer readers
// add up digits in unsigned 32-bit arithmetic, so a long field wraps instead of overflowing, and
// apply the sign last. The header's inline readers fall back to them at a character their short
// way cannot take.
std::int32_t ParseInteger(const String& field) {
  return ParseInteger(field.CStr(), std::strlen(field.CStr()));
}

std::int32_t ParseIntegerField(const char* text, std::size_t length) {
  const char* p = text;
  const char* end = text + length;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
    ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  std::uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  // Subtracting from 0u negates modulo 2^32, so "-2147483648" gives the smallest 32-bit integer
  // without signed overflow.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

bool ParseNumberFieldSlowly(const char* text, std::size_t length, std::int32_t& value) {
  const char* p = text;
  const char* end = text + length;
  while (p < end && *p == ' ')
    ++p;
  if (p == end) {
    value = 0;
    return true;
  }
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  std::uint32_t number = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    number = number * 10 + static_cast<std::uint32_t>(*p - '0');
  // No digit moved p: a sign alone fails here, and so does "- 5", stopped by its blank.
  if (p == digits) return false;
  while (p < end && *p == ' ')
    ++p;
  if (p != end) return false;
  value = static_cast<std::int32_t>(negative ? 0u - number : number);
  return true;
}

double ParseDecimal(const String& field) {
  // Only the plain decimal form is taken: strtod on the whole field would
  // also read hexadecimal numbers, "inf" and "nan".
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = field.CStr();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  bool digits = false;
  for (; isDigit(*p); ++p)
    digits = true;
  if (*p == '.') {
    for (++p; isDigit(*p); ++p)
      digits = true;
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '-' || *q == '+') ++q;
    // An exponent needs a digit: "7e+" leaves p at the "e" and reads as 7.
    if (isDigit(*q)) {
      while (isDigit(*q))
        ++q;
      p = q;
    }
  }
  // The copy ends at p, so strtod gets only "0" from "0x1A".
  return std::strtod(std::string(start, p).c_str(), nullptr);
}
