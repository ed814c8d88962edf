#include "iiwg/from_iiwg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/exception.h"
#include "foundation/line_reader.h"
#include "iiwg/characteristic_table.h"
#include "iiwg/iiwg_format.h"

namespace {

// Fields of one width packed into lines of 120 columns from column 1: the
// first field, and each one past the line's end, starts a new line.
class PackedFields {
 public:
  PackedFields(std::istream& in, int width) : lines_(in), width_(width) {}

  // The next field's first character, checked as SubString would check it.
  const char* Next() {
    if (column_ >= kLineWidth) {
      line_ = lines_.Read();
      column_ = 1;
    }
    auto first = static_cast<std::uint16_t>(column_);
    String::CheckSubString(static_cast<std::uint16_t>(line_.size()), first,
                           static_cast<std::uint16_t>(first + width_ - 1));
    column_ += width_;
    return line_.data() + first - 1;
  }

 private:
  LineReader lines_;
  const int width_;
  std::string_view line_;
  int column_ = kLineWidth;
};

// Column where field `fieldIndex` of a line of `width`-wide fields begins.
constexpr int FieldColumn(int fieldIndex, int width) {
  return width * (fieldIndex % (kLineWidth / width)) + 1;
}

}  // namespace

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

  stationName = Field(line, kStationNameColumns);
  stationCode = Field(line, kStationCodeColumns);
  headerNumber = static_cast<std::int16_t>(ParseColumns(line, kHeaderNumberColumns));
  latitude = ParseDecimal(Field(line, kLatitudeColumns));
  longitude = ParseDecimal(Field(line, kLongitudeColumns));
  stationInfo1 = Field(line, kStationInfo1Columns);
  stationInfo2 = Field(line, kStationInfo2Columns);
  stationInfo3 = line.SubString(kStationInfo3Column, line.Length());

  in >> line;
  year = static_cast<std::int16_t>(ParseColumns(line, kYearColumns));
  std::int32_t monthField = ParseColumns(line, kMonthColumns);
  month = static_cast<std::uint16_t>(monthField);
  dayCount = static_cast<std::uint16_t>(ParseColumns(line, kDayCountColumns));
  characteristicCount = static_cast<std::int16_t>(ParseColumns(line, kCharacteristicCountColumns));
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
        ParseColumns(line, first, static_cast<std::uint16_t>(first + kCountWidth - 1)));
  }

  in >> line;
  for (int d = kDaysOnCountsLine + 1; d <= dayCount; ++d) {
    int column = kCountWidth * (d - kDaysOnCountsLine - 1) + 1;
    dayKeyCounts[d] =
        static_cast<std::int16_t>(ParseColumns(line, column, column + kCountWidth - 1));
  }
  return in;
}

std::istream& FromIIWG::ReadCharacteristics(std::istream& in) {
  String line;
  for (String* table : {names, units}) {
    for (int i = 0; i < characteristicCount; ++i) {
      int column = FieldColumn(i, kNameWidth);
      if (column == 1) in >> line;
      table[i] = line.SubString(column, column + kNameWidth - 1);
    }
  }
  for (int i = 0; i < characteristicCount; ++i) {
    int column = FieldColumn(i, kCodeWidth);
    if (column == 1) in >> line;
    codes[i] = static_cast<std::int16_t>(ParseColumns(line, column, column + kCodeWidth - 1));
  }
  return in;
}

std::istream& FromIIWG::ReadKeys(std::istream& in) {
  PackedFields fields(in, kKeyWidth);
  std::vector<std::int32_t> keys;
  for (int d = 1; d <= dayCount; ++d) {
    keys.clear();
    for (int k = 0; k < dayKeyCounts[d]; ++k)
      keys.push_back(ParseInteger(fields.Next(), kKeyWidth));
    // Built from the back: each Insert is one step, each Append a walk.
    dayKeys[d].Clear();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      dayKeys[d].Insert(*key);
  }
  return in;
}

std::istream& FromIIWG::ReadValues(std::istream& in, std::int16_t index) {
  return ReadCharacteristicValues(in, index, true);
}

std::istream& FromIIWG::ReadCharacteristicValues(std::istream& in, std::int16_t index, bool store) {
  if (!store) {
    // A line is read for every 24 values, whatever their days.
    std::int32_t keys = 0;
    for (int d = 1; d <= dayCount; ++d)
      keys += std::max<std::int16_t>(dayKeyCounts[d], 0);
    LineReader(in).Skip((keys + kLineWidth / kValueWidth - 1) / (kLineWidth / kValueWidth) +
                        kClosingLines);
    return in;
  }
  String key = names[index];
  // The stream is created at the first line it gets, and stays the same.
  AnonymousFStream* stream = nullptr;
  auto Stream = [&] { return stream != nullptr ? stream : (stream = streams[key]); };
  PackedFields values(in, kValueWidth);
  char record[kRecordLength];
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      FormatRecord(record, values.Next(), static_cast<std::int16_t>(d), k.Current());
      Stream()->Write(record, kRecordLength);
    }
  }
  LineReader lines(in);
  for (int i = 0; i < kClosingLines; ++i) {
    std::string_view line = lines.Read();
    Stream()->Write(line.data(), line.size());
  }
  return in;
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
