// Column layout of IIWG files and station records, shared by the reader,
// the writer and the station database. Columns count from 1.
#ifndef IIWGSTRIP_IIWG_IIWG_FORMAT_H_
#define IIWGSTRIP_IIWG_IIWG_FORMAT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/string.h"

constexpr int kLineWidth = 120;  // repeated fields are packed into lines this long
constexpr int kMaxCharacteristics = 63;
constexpr int kMaxDays = 31;
constexpr int kClosingLines = 6;  // statistics lines after each characteristic's values

// Widths of the repeated fields.
constexpr int kCountWidth = 4;
constexpr int kNameWidth = 10;  // names and units
constexpr int kCodeWidth = 2;
constexpr int kKeyWidth = 6;
constexpr int kValueWidth = 5;
constexpr int kDaysOnCountsLine = 25;

// A field's columns, the first and the last included.
struct Columns {
  std::uint16_t first;
  std::uint16_t last;
};
constexpr int Width(Columns c) {
  return c.last - c.first + 1;
}

// Station line; its last text runs from column 70 to the end of the line,
// and is written right-justified in 30.
constexpr Columns kStationNameColumns{1, 30};
constexpr Columns kStationCodeColumns{31, 35};
constexpr Columns kHeaderNumberColumns{36, 39};
constexpr Columns kLatitudeColumns{40, 44};
constexpr Columns kLongitudeColumns{45, 49};
constexpr Columns kStationInfo1Columns{50, 59};
constexpr Columns kStationInfo2Columns{60, 69};
constexpr int kStationInfo3Column = 70;
constexpr int kStationInfo3Width = 30;

// Counts line; the day counts follow from column 21, 4 columns each.
constexpr Columns kYearColumns{1, 4};
constexpr Columns kMonthColumns{5, 8};
constexpr Columns kDayCountColumns{9, 12};
constexpr Columns kCharacteristicCountColumns{13, 16};
constexpr int kFirstDayCountColumn = 21;

// Record line of a temporary value file: day 1-2, key 3-8, value 9-13.
constexpr int kRecordLength = 13;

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

// "00" to "99", for writing digits two at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes `value`, below 10 to the power `width`, as `width` digits with
// leading zeros.
inline void PutDigits(char* out, std::uint32_t value, int width) {
  for (; width >= 2; width -= 2) {
    std::memcpy(out + width - 2, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (width == 1) out[0] = static_cast<char>('0' + value % 10);
}

// The text of `line` in `columns`, as SubString takes it.
inline String Field(const String& line, Columns columns) {
  return line.SubString(columns.first, columns.last);
}

// ParseInteger(line.SubString(first, last)), checked the same way, without
// making the substring.
inline std::int32_t ParseColumns(const String& line, std::uint16_t first, std::uint16_t last) {
  String::CheckSubString(line.Length(), first, last);
  return ParseInteger(line.CStr() + first - 1, static_cast<std::size_t>(last - first + 1));
}
inline std::int32_t ParseColumns(const String& line, Columns columns) {
  return ParseColumns(line, columns.first, columns.last);
}

// A decimal field: leading white space, an optional sign, digits with an
// optional decimal point and an optional exponent, up to the first character
// that cannot continue the number; no digits (blanks) read as 0.0.
double ParseDecimal(const String& field);

#endif  // IIWGSTRIP_IIWG_IIWG_FORMAT_H_
