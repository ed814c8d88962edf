// SPDX-License-Identifier: MIT
#include "iiwg/from_iiwg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/exception.h"
#include "foundation/line_reader.h"
#include "iiwg/block_checks.h"
#include "iiwg/characteristic_table.h"
#include "iiwg/digits.h"
#include "iiwg/iiwg_format.h"

namespace {

[[noreturn]] void RaiseInputEnds() {
  Raise(Exception("input ends", "inside a block", "ReadBlock"));
}

// Checks that columns `first` to `last` lie in the line just read from
// `in`, of `length` characters, as SubString checks them. A last line cut
// off before its line end is no short line: the input ended inside the block.
void CheckColumns(const std::istream& in, std::size_t length, std::uint16_t first,
                  std::uint16_t last) {
  if (std::max(first, last) > length && in.eof()) RaiseInputEnds();
  String::CheckSubString(static_cast<std::uint16_t>(length), first, last);
}

String TextColumns(const std::istream& in, const String& line, Columns columns) {
  CheckColumns(in, line.Length(), columns.first, columns.last);
  return Field(line, columns);
}

// A field read by its leading digits, as the station line's number and the
// codes are.
std::int32_t LeadingDigits(const std::istream& in, const String& line, std::uint16_t first,
                           std::uint16_t last) {
  CheckColumns(in, line.Length(), first, last);
  return ParseInteger(line.CStr() + first - 1, std::size_t{last} - first + 1);
}

// A field of the counts or the continuation line, which must be a number.
std::int32_t Number(const std::istream& in, const String& line, std::uint16_t first,
                    std::uint16_t last) {
  CheckColumns(in, line.Length(), first, last);
  std::int32_t value = 0;
  if (!ParseNumberField(line.CStr() + first - 1, std::size_t{last} - first + 1, value)) {
    Raise(Exception("invalid", "number", "ReadHeader"));
  }
  return value;
}
std::int32_t Number(const std::istream& in, const String& line, Columns columns) {
  return Number(in, line, columns.first, columns.last);
}

// Column where field `fieldIndex` of a line of `width`-wide fields begins.
constexpr int FieldColumn(int fieldIndex, int width) {
  return width * (fieldIndex % (kLineWidth / width)) + 1;
}

}  // namespace

std::string_view ReadBlockLine(std::istream& in, LineReader& lines) {
  // At its end, or after a last line without its line end.
  if (!in.good()) RaiseInputEnds();
  std::string_view text = lines.Read();
  if (in.fail()) RaiseInputEnds();
  return text;
}

namespace {

void ReadBlockLine(std::istream& in, String& line) {
  LineReader lines(in);
  std::string_view text = ReadBlockLine(in, lines);
  line = String(text.empty() ? "" : text.data(), static_cast<std::uint16_t>(text.size()));
}

}  // namespace

FromIIWG::PackedFields::PackedFields(std::istream& in, const FromIIWG& reader, int width)
    : in_(in), reader_(reader), lines_(in), width_(width) {}

void FromIIWG::PackedFields::NextLine() {
  text_ = ReadBlockLine(in_, lines_);
  line_ = reader_.LineJustRead(in_);
  column_ = 1;
}

void FromIIWG::PackedFields::ReportOutside() const {
  auto first = static_cast<std::uint16_t>(column_);
  CheckColumns(in_, text_.size(), first, static_cast<std::uint16_t>(first + width_ - 1));
}

std::istream& operator>>(std::istream& in, FromIIWG& reader) {
  reader.ReadPreamble(in);
  if (!in.fail()) {
    for (std::int16_t i = 0; i < reader.characteristicCount; ++i)
      reader.ReadValues(in, i);
  }
  return in;
}

std::istream& FromIIWG::ReadPreamble(std::istream& in) {
  ReadHeader(in);
  if (!in.fail()) {
    ReadCharacteristics(in);
    ReadKeys(in);
    if (checks_ != nullptr) checks_->CheckPreamble(*this);
  }
  return in;
}

std::istream& FromIIWG::ReadHeader(std::istream& in) {
  String line;
  blockStarted_ = false;
  // Empty lines between blocks, or after the last one, are passed over.
  do {
    in >> line;
  } while (!in.fail() && line.IsEmpty());
  if (in.fail()) return in;
  blockStarted_ = true;
  lineBuf_ = dynamic_cast<const LineBuf*>(in.rdbuf());
  stationLine_ = LineJustRead(in);

  stationName = TextColumns(in, line, kStationNameColumns);
  stationCode = TextColumns(in, line, kStationCodeColumns);
  headerNumber = static_cast<std::int16_t>(
      LeadingDigits(in, line, kHeaderNumberColumns.first, kHeaderNumberColumns.last));
  latitude = ParseDecimal(TextColumns(in, line, kLatitudeColumns));
  longitude = ParseDecimal(TextColumns(in, line, kLongitudeColumns));
  stationInfo1 = TextColumns(in, line, kStationInfo1Columns);
  stationInfo2 = TextColumns(in, line, kStationInfo2Columns);
  CheckColumns(in, line.Length(), kStationInfo3Column, line.Length());
  stationInfo3 = line.SubString(kStationInfo3Column, line.Length());

  ReadBlockLine(in, line);
  year = static_cast<std::int16_t>(Number(in, line, kYearColumns));
  std::int32_t monthField = Number(in, line, kMonthColumns);
  month = static_cast<std::uint16_t>(monthField);
  dayCount = static_cast<std::uint16_t>(Number(in, line, kDayCountColumns));
  characteristicCount = static_cast<std::int16_t>(Number(in, line, kCharacteristicCountColumns));
  if (characteristicCount < 0 || characteristicCount > kMaxCharacteristics) {
    Raise(OutOfRange("number of characteristics", "ReadHeader"));
  }
  if (dayCount > kMaxDays) Raise(OutOfRange("number of days", "ReadHeader"));
  // A negative month would be written back wider than its field, and its
  // output file would not read back.
  if (monthField < 0) Raise(OutOfRange("month", "ReadHeader"));
  for (int d = 1; d <= kDaysOnCountsLine; ++d) {
    auto first = static_cast<std::uint16_t>(kFirstDayCountColumn + kCountWidth * (d - 1));
    dayKeyCounts[d] = static_cast<std::int16_t>(
        Number(in, line, first, static_cast<std::uint16_t>(first + kCountWidth - 1)));
  }
  // The day counts have shown that the line reaches column 120.
  keyTotal_ = ParseInteger(line.CStr() + kKeyTotalColumns.first - 1, Width(kKeyTotalColumns));

  ReadBlockLine(in, line);
  for (int d = kDaysOnCountsLine + 1; d <= dayCount; ++d) {
    auto first = static_cast<std::uint16_t>(kCountWidth * (d - kDaysOnCountsLine - 1) + 1);
    dayKeyCounts[d] = static_cast<std::int16_t>(
        Number(in, line, first, static_cast<std::uint16_t>(first + kCountWidth - 1)));
  }
  return in;
}

std::istream& FromIIWG::ReadCharacteristics(std::istream& in) {
  String line;
  for (String* table : {names, units}) {
    for (int i = 0; i < characteristicCount; ++i) {
      auto column = static_cast<std::uint16_t>(FieldColumn(i, kNameWidth));
      if (column == 1) ReadBlockLine(in, line);
      table[i] =
          TextColumns(in, line, {column, static_cast<std::uint16_t>(column + kNameWidth - 1)});
    }
  }
  for (int i = 0; i < characteristicCount; ++i) {
    auto column = static_cast<std::uint16_t>(FieldColumn(i, kCodeWidth));
    if (column == 1) ReadBlockLine(in, line);
    codes[i] = static_cast<std::int16_t>(
        LeadingDigits(in, line, column, static_cast<std::uint16_t>(column + kCodeWidth - 1)));
  }
  lastCodeLine_ = LineJustRead(in);
  return in;
}

std::istream& FromIIWG::ReadKeys(std::istream& in) {
  PackedFields fields(in, *this, kKeyWidth);
  std::vector<std::int32_t> keys;
  for (int d = 1; d <= dayCount; ++d) {
    keys.clear();
    for (int k = 0; k < dayKeyCounts[d]; ++k) {
      std::int32_t key = 0;
      if (!ParseNumberField(fields.Next(), kKeyWidth, key)) {
        Raise(Exception("invalid", "key", "ReadKeys"));
      }
      keys.push_back(key);
    }
    // Built from the back: each Insert is one step, each Append a walk.
    dayKeys[d].Clear();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      dayKeys[d].Insert(*key);
  }
  lastKeyLine_ = LineJustRead(in);
  return in;
}

std::istream& FromIIWG::ReadValues(std::istream& in, std::int16_t index) {
  return ReadCharacteristicValues(in, index, true);
}

std::istream& FromIIWG::ReadCharacteristicValues(std::istream& in, std::int16_t index, bool store) {
  if (!store && checks_ == nullptr) {
    // A line is read for every 24 values, whatever their days.
    LineReader(in).Skip((KeyCount() + kLineWidth / kValueWidth - 1) / (kLineWidth / kValueWidth) +
                        kClosingLines);
    if (in.fail()) RaiseInputEnds();
    return in;
  }
  if (!store) {
    ReadFields(
        in, [](std::int16_t, std::int32_t, const char*, std::int32_t) {},
        [](int, std::string_view) {});
    return in;
  }
  String key = names[index];
  // The stream is created at the first line it gets, and stays the same.
  AnonymousFStream* stream = nullptr;
  auto Stream = [&] { return stream != nullptr ? stream : (stream = streams[key]); };
  char record[kRecordLength];
  ReadFields(
      in,
      [&](std::int16_t day, std::int32_t k, const char* field, std::int32_t) {
        FormatRecord(record, field, day, k);
        Stream()->Write(record, kRecordLength);
      },
      [&](int, std::string_view line) { Stream()->Write(line.data(), line.size()); });
  return in;
}

std::int32_t FromIIWG::KeyCount() const {
  std::int32_t keys = 0;
  for (int d = 1; d <= dayCount; ++d)
    keys += std::max<std::int16_t>(dayKeyCounts[d], 0);
  return keys;
}

namespace {

constexpr int kCodesPerLine = kLineWidth / kCodeWidth;
constexpr int kKeysPerLine = kLineWidth / kKeyWidth;

}  // namespace

std::int32_t FromIIWG::CodeLine(std::int16_t index) const {
  int codeLines = (characteristicCount + kCodesPerLine - 1) / kCodesPerLine;
  return lastCodeLine_ - codeLines + 1 + index / kCodesPerLine;
}

std::int32_t FromIIWG::KeyLine(std::int32_t field) const {
  std::int32_t keyLines = (KeyCount() + kKeysPerLine - 1) / kKeysPerLine;
  return lastKeyLine_ - keyLines + 1 + field / kKeysPerLine;
}

std::int32_t FromIIWG::LineJustRead(const std::istream& in) const {
  // A last line without its line end has not been counted yet.
  return lineBuf_ == nullptr ? 0 : lineBuf_->LineEnds() + (in.eof() ? 1 : 0);
}

void FromIIWG::CheckValue(const char* field, std::int32_t line) {
  checks_->CheckValue(field, line);
}

void FromIIWG::CheckClosingLine(std::string_view text, std::int32_t line) {
  checks_->CheckClosingLine(text, line);
}

int FromIIWG::FindName(const String& name) const {
  for (int i = 0; i < kTableSize && !names[i].IsEmpty(); ++i) {
    if (names[i] == name) return i;
  }
  return -1;
}

String FromIIWG::TrimIIWGName(String name) {
  return name;
}

std::int16_t FromIIWG::IIWGNameToInt(String name) {
  int i = FindName(name);
  return i < 0 ? kUnknownCode : codes[i];
}

String FromIIWG::IIWGNameToUnits(String name) {
  int i = FindName(name);
  return i < 0 ? String() : units[i];
}

namespace {

// A day or key too wide for its digits, or negative: the general way.
[[gnu::noinline]] void FormatWideRecord(char* record, const char* value, std::int16_t day,
                                        std::int32_t key) {
  // At most 6 characters of day, 11 of key and the value.
  char line[6 + 11 + kValueWidth + 1];
  int length = std::snprintf(line, sizeof line, "%02d%06ld", day, static_cast<long>(key));
  std::memcpy(line + length, value, kValueWidth);
  std::memcpy(record, line, kRecordLength);
}

}  // namespace

void FormatRecord(char* record, const char* value, std::int16_t day, std::int32_t key) {
  constexpr int kDayDigits = Width(kRecordDayColumns);
  constexpr int kKeyDigits = Width(kRecordKeyColumns);
  if (day < 0 || day >= PowerOfTen(kDayDigits) || key < 0 || key >= PowerOfTen(kKeyDigits)) {
    FormatWideRecord(record, value, day, key);
    return;
  }
  PutDigits(record + kRecordDayColumns.first - 1, static_cast<std::uint32_t>(day), kDayDigits);
  PutDigits(record + kRecordKeyColumns.first - 1, static_cast<std::uint32_t>(key), kKeyDigits);
  std::memcpy(record + kRecordValueColumns.first - 1, value, kValueWidth);
}
