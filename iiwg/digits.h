// SPDX-License-Identifier: MIT
// Numbers in the fixed-width fields of IIWG files and record lines: reading
// them the way the format's readers always have, and writing digits fast.
#ifndef IIWGSTRIP_IIWG_DIGITS_H_
#define IIWGSTRIP_IIWG_DIGITS_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/string.h"

// A number field read the IIWG way: leading white space, an optional sign,
// then the digits up to the first other character; no digits read as 0.
// The value wraps as a 32-bit integer would.
std::int32_t ParseInteger(const String& field);
// The same on the `length` characters at `text`. Fields of blanks and digits
// alone, as every record line and key is, take the short way.
std::int32_t ParseIntegerField(const char* text, std::size_t length);
inline std::int32_t ParseInteger(const char* text, std::size_t length) {
  if (length > 9) return ParseIntegerField(text, length);
  std::size_t i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  std::uint32_t value = 0;
  for (; i < length; ++i) {
    std::uint32_t digit = static_cast<unsigned char>(text[i]) - std::uint32_t{'0'};
    if (digit > 9) return ParseIntegerField(text, length);
    value = value * 10 + digit;
  }
  return static_cast<std::int32_t>(value);
}

// A number field of the counts, continuation and key lines, which must hold
// a number: blanks, an optional sign, one or more digits, then blanks; blanks
// alone read as 0. False for anything else (a sign alone, a blank after the
// sign or among the digits, a tab), `value` then left alone.
bool ParseNumberFieldSlowly(const char* text, std::size_t length, std::int32_t& value);
inline bool ParseNumberField(const char* text, std::size_t length, std::int32_t& value) {
  // Blanks then digits, as nearly every field is, take the short way.
  std::size_t i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  std::uint32_t number = 0;
  for (; i < length; ++i) {
    std::uint32_t digit = static_cast<unsigned char>(text[i]) - std::uint32_t{'0'};
    if (digit > 9) return ParseNumberFieldSlowly(text, length, value);
    number = number * 10 + digit;
  }
  value = static_cast<std::int32_t>(number);
  return true;
}

// Whether the 8 characters at `text` are all digits; if so, `value` is
// their number. The day and key of a record line take this short way.
inline bool ParseEightDigits(const char* text, std::uint32_t& value) {
  if constexpr (std::endian::native != std::endian::little) {
    bool digits = true;
    value = 0;
    for (int i = 0; i < 8; ++i) {
      std::uint32_t digit = static_cast<unsigned char>(text[i]) - std::uint32_t{'0'};
      digits &= digit <= 9;
      value = value * 10 + digit;
    }
    return digits;
  }
  // All 8 bytes at once, the first character in the lowest byte. A digit is
  // 0x30 to 0x39: its high half is 3, and adding 6 to its low half carries
  // nothing into it.
  std::uint64_t chunk;
  std::memcpy(&chunk, text, sizeof chunk);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  if ((chunk & kHigh) != kZeros || ((chunk + 0x0606060606060606) & kHigh) != kZeros) return false;
  chunk -= kZeros;
  // Neighbours are joined into numbers of 2, then 4, then 8 digits.
  chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FF;
  chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFF;
  chunk = (chunk * 10000 + (chunk >> 32)) & 0x00000000FFFFFFFF;
  value = static_cast<std::uint32_t>(chunk);
  return true;
}

// A decimal field: leading white space, an optional sign, digits with an
// optional decimal point and an optional exponent, up to the first character
// that cannot continue the number; no digits (blanks) read as 0.0.
double ParseDecimal(const String& field);

// 10 to the power `n`, for `n` from 0 to 18: the first number too wide for
// `n` digits.
constexpr std::int64_t PowerOfTen(int n) {
  std::int64_t power = 1;
  for (; n > 0; --n)
    power *= 10;
  return power;
}

// "00" to "99", for writing digits two at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes `value`, below 10 to the power `width`, as `width` digits with
// leading zeros.
inline void PutDigits(char* out, std::uint32_t value, int width) {
  for (; width >= 2; width -= 2) {
    std::memcpy(out + width - 2, &kDigitPairs[std::size_t{2} * (value % 100)], 2);
    value /= 100;
  }
  if (width == 1) out[0] = static_cast<char>('0' + value % 10);
}

#endif  // IIWGSTRIP_IIWG_DIGITS_H_
