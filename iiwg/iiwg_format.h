// SPDX-License-Identifier: MIT
// The layout of IIWG files in one place: the sizes of a block, the columns
// and widths of its fields, and the record lines of the temporary value
// files; shared by the reader, the writer, the engine and the station
// database. Columns count from 1. Reading and writing the numbers in them is
// iiwg/digits.h's.
#ifndef IIWGSTRIP_IIWG_IIWG_FORMAT_H_
#define IIWGSTRIP_IIWG_IIWG_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "foundation/string.h"
#include "iiwg/digits.h"

constexpr int kLineWidth = 120;          // repeated fields are packed into lines this long
constexpr char kCtrlZ = 26;              // ends an input's data: nothing after it is read
constexpr int kMaxCharacteristics = 63;  // in one block
constexpr int kMaxDays = 31;             // in one block; days count from 1
constexpr int kClosingLines = 6;         // statistics lines after each characteristic's values
// The closing lines of a characteristic, in their order.
constexpr int kMedianLine = 0;
constexpr int kCountLine = 1;  // the counts, which are no values in the units
constexpr int kUpperQuartileLine = 2;
constexpr int kLowerQuartileLine = 3;
constexpr int kUpperDecileLine = 4;
constexpr int kLowerDecileLine = 5;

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
constexpr Columns kKeyTotalColumns{17, 20};
constexpr int kFirstDayCountColumn = 21;
// The writer puts the five counts side by side, kCountWidth columns each.
static_assert(Width(kYearColumns) == kCountWidth && kKeyTotalColumns.last == 5 * kCountWidth &&
              kFirstDayCountColumn == kKeyTotalColumns.last + 1);

// Record line of a temporary value file: the day and the key with leading
// zeros, then the value field as it was read. Day and key together are the
// eight digits that ParseEightDigits takes.
constexpr Columns kRecordDayColumns{1, 2};
constexpr Columns kRecordKeyColumns{3, 8};
constexpr Columns kRecordValueColumns{9, 13};
constexpr int kRecordLength = kRecordValueColumns.last;
static_assert(Width(kRecordKeyColumns) == kKeyWidth && Width(kRecordValueColumns) == kValueWidth);
static_assert(Width(kRecordDayColumns) + Width(kRecordKeyColumns) == 8);

// The text of `line` in `columns`, as SubString takes it.
inline String Field(const String& line, Columns columns) {
  return line.SubString(columns.first, columns.last);
}

// ParseInteger(line.SubString(first, last)), checked the same way, without
// making the substring.
inline std::int32_t ParseColumns(const String& line, std::uint16_t first, std::uint16_t last) {
  String::CheckSubString(line.Length(), first, last);
  return ParseInteger(line.CStr() + first - 1, std::size_t{last} - first + 1);
}
inline std::int32_t ParseColumns(const String& line, Columns columns) {
  return ParseColumns(line, columns.first, columns.last);
}

#endif  // IIWGSTRIP_IIWG_IIWG_FORMAT_H_
