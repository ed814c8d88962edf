// SPDX-License-Identifier: MIT
#include "iiwg/to_iiwg.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"
#include "io/io_error.h"

namespace {

// Collects the fields of a section's lines and hands them to the stream's
// buffer in pieces, counting the length of the line as it goes. Every line
// of a file is written through one, so the stream's format state is never
// used.
class FieldWriter {
 public:
  // `lineLength` is the writer's: the length of the line it has begun. It
  // is brought up to date by Flush().
  FieldWriter(std::ostream& os, std::int32_t& lineLength)
      : os_(os), lineLength_(lineLength), length_(lineLength) {}

  std::int32_t Length() const { return length_; }

  void Put(const char* text, std::size_t size) {
    length_ += static_cast<std::int32_t>(size);
    if (used_ + size > sizeof buffer_) Flush();
    if (size > sizeof buffer_) {
      Write(text, size);
      return;
    }
    // Fields are a few characters: a plain loop beats a call to memcpy.
    for (std::size_t i = 0; i < size; ++i)
      buffer_[used_ + i] = text[i];
    used_ += size;
  }

  // As `os << std::setw(width) << text`, right-justified, or left-justified
  // with `left`.
  void PutText(const String& text, int width, bool left = false) {
    std::size_t size = std::strlen(text.CStr());
    auto fieldWidth = static_cast<std::size_t>(width);
    std::size_t padding = size < fieldWidth ? fieldWidth - size : 0;
    if (!left) PutBlanks(padding);
    Put(text.CStr(), size);
    if (left) PutBlanks(padding);
  }

  // As `os << std::setfill(fill) << std::setw(width) << value`.
  void PutNumber(std::int32_t value, int width, char fill = ' ') {
    char field[16];
    if (value >= 0 && value < PowerOfTen(width) && width <= static_cast<int>(sizeof field)) {
      // The usual field: its digits zero-filled, then the zeros blanked.
      PutDigits(field, static_cast<std::uint32_t>(value), width);
      for (int i = 0; i < width - 1 && field[i] == '0'; ++i)
        field[i] = fill;
      Put(field, static_cast<std::size_t>(width));
      return;
    }
    char* digits = std::to_chars(field, field + sizeof field, value).ptr;
    auto size = std::max<std::ptrdiff_t>(digits - field, width);
    std::ptrdiff_t padding = size - (digits - field);
    std::memmove(field + padding, field, static_cast<std::size_t>(digits - field));
    std::memset(field, fill, static_cast<std::size_t>(padding));
    Put(field, static_cast<std::size_t>(size));
  }

  // As `os << std::fixed << std::showpoint << std::setprecision(1)
  // << std::setw(width) << value`: the stream's conversion is printf's.
  void PutTenths(double value, int width) {
    char field[std::numeric_limits<double>::max_exponent10 + 8];
    int size = std::snprintf(field, sizeof field, "%#*.1f", width, value);
    Put(field, static_cast<std::size_t>(size));
  }

  // The exact test: a full line is ended before the next field.
  void BreakIfFull() {
    if (Length() == kLineWidth) EndLine();
  }

  void EndLine() {
    Put("\n", 1);
    length_ = 0;
  }

  // Before anything else is written on the stream, and at the end.
  void Flush() {
    Write(buffer_, used_);
    used_ = 0;
    lineLength_ = length_;
  }

 private:
  void PutBlanks(std::size_t count) {
    static constexpr char kBlanks[] = "                                ";
    for (std::size_t n; count > 0; count -= n) {
      n = std::min(count, sizeof kBlanks - 1);
      Put(kBlanks, n);
    }
  }

  void Write(const char* text, std::size_t size) {
    auto n = static_cast<std::streamsize>(size);
    // A short write marks the stream bad, as a formatted one would.
    if (n != 0 && os_.rdbuf()->sputn(text, n) != n) os_.setstate(std::ios::badbit);
  }

  std::ostream& os_;
  std::int32_t& lineLength_;
  std::int32_t length_;
  char buffer_[2 * kLineWidth];
  std::size_t used_ = 0;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, ToIIWG& writer) {
  writer.WriteStationLine(os);
  writer.WriteCounts(os);
  writer.WriteCharacteristics(os);
  writer.WriteKeys(os);
  for (std::int16_t i = 0; i < writer.characteristicCount; ++i)
    writer.WriteData(os, i);
  writer.Clear();
  return os;
}

std::ostream& ToIIWG::WriteStationLine(std::ostream& os) {
  CompleteStation();
  lineLength = 0;  // the first line of a file
  FieldWriter fields(os, lineLength);
  fields.PutText(stationName, Width(kStationNameColumns), true);
  fields.PutText(stationCode, Width(kStationCodeColumns));
  fields.PutNumber(headerNumber, Width(kHeaderNumberColumns));
  fields.PutTenths(latitude, Width(kLatitudeColumns));
  fields.PutTenths(longitude, Width(kLongitudeColumns));
  fields.PutText(stationInfo1, Width(kStationInfo1Columns));
  fields.PutText(stationInfo2, Width(kStationInfo2Columns));
  fields.PutText(stationInfo3, kStationInfo3Width);
  fields.EndLine();
  fields.Flush();
  return os;
}

std::int32_t WrittenKeyTotal(const IIWGData& data) {
  std::int32_t total = 0;
  for (int d = 1; d <= data.dayCount; ++d)
    total += data.TimeCount(static_cast<std::int16_t>(d));
  // A wider total would run into the day fields: the file would not read back.
  constexpr auto kMaxTotal = static_cast<std::int32_t>(PowerOfTen(kCountWidth) - 1);
  if (total > kMaxTotal) Raise(OutOfRange("number of keys", "WriteCounts"));
  return total;
}

std::ostream& ToIIWG::WriteCounts(std::ostream& os) {
  std::int32_t total = WrittenKeyTotal(*this);
  std::int16_t counts[kMaxDays + 1] = {};
  int days = std::min<int>(dayCount, kMaxDays);
  for (int d = 1; d <= days; ++d)
    counts[d] = TimeCount(static_cast<std::int16_t>(d));
  FieldWriter fields(os, lineLength);
  for (std::int32_t number : {std::int32_t{year}, std::int32_t{month}, std::int32_t{dayCount},
                              std::int32_t{characteristicCount}, total}) {
    fields.PutNumber(number, kCountWidth);
  }
  // The counts line always carries 25 day fields and is always followed by a
  // continuation line, empty for short months, so that it reads back.
  for (int d = 1; d <= std::max(days, kDaysOnCountsLine); ++d) {
    if (fields.Length() >= kLineWidth) fields.EndLine();
    fields.PutNumber(counts[d], kCountWidth);
  }
  fields.EndLine();
  if (dayCount <= kDaysOnCountsLine) fields.EndLine();
  fields.Flush();
  return os;
}

std::ostream& ToIIWG::WriteCharacteristics(std::ostream& os) {
  return WriteTable(os, 0, characteristicCount);
}

std::ostream& ToIIWG::WriteTable(std::ostream& os, std::int16_t first, std::int16_t count) {
  FieldWriter fields(os, lineLength);
  for (std::int16_t i = first; i < first + count; ++i) {
    fields.BreakIfFull();
    fields.PutText(TrimIIWGName(streams.Key(i)), kNameWidth);
  }
  fields.EndLine();
  for (std::int16_t i = first; i < first + count; ++i) {
    fields.BreakIfFull();
    fields.PutText(IIWGNameToUnits(TrimIIWGName(streams.Key(i))), kNameWidth);
  }
  fields.EndLine();
  for (std::int16_t i = first; i < first + count; ++i) {
    fields.BreakIfFull();
    fields.PutNumber(IIWGNameToInt(TrimIIWGName(streams.Key(i))), kCodeWidth, '0');
  }
  fields.EndLine();
  fields.Flush();
  return os;
}

std::ostream& ToIIWG::WriteKeys(std::ostream& os) {
  FieldWriter fields(os, lineLength);
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      fields.BreakIfFull();
      fields.PutNumber(k.Current(), kKeyWidth);
    }
  }
  // A full last line is ended by the first value's break test instead. With
  // no keys there is no key line at all: the reader reads none, and would
  // take an empty one for the first closing line.
  if (fields.Length() != 0 && fields.Length() != kLineWidth) fields.EndLine();
  fields.Flush();
  return os;
}

std::ostream& ToIIWG::WriteData(std::ostream& os, std::int16_t index) {
  AnonymousFStream& stream = *streams[index];
  // Records and keys are matched by their place in the block, day first.
  auto place = [](std::int32_t day, std::int32_t key) -> std::int64_t {
    return std::int64_t{day} * (std::int64_t{1} << 32) + key;
  };
  constexpr std::int64_t kEnded = std::numeric_limits<std::int64_t>::max();  // after every key
  std::string_view record;
  auto nextRecord = [&stream, &record, place]() -> std::int64_t {
    record = stream.ReadLine();
    if (record.empty()) return kEnded;
    auto size = static_cast<std::uint16_t>(record.size());
    String::CheckSubString(size, kRecordDayColumns.first, kRecordDayColumns.last);
    String::CheckSubString(size, kRecordKeyColumns.first, kRecordKeyColumns.last);
    if (std::uint32_t dayAndKey; ParseEightDigits(record.data(), dayAndKey)) {
      constexpr auto kKeyLimit = static_cast<std::uint32_t>(PowerOfTen(Width(kRecordKeyColumns)));
      return place(static_cast<std::int32_t>(dayAndKey / kKeyLimit),
                   static_cast<std::int32_t>(dayAndKey % kKeyLimit));
    }
    auto number = [&record](Columns columns) {
      return ParseInteger(record.data() + columns.first - 1, Width(columns));
    };
    return place(number(kRecordDayColumns), number(kRecordKeyColumns));
  };
  constexpr char kMissing[kValueWidth + 1] = "     ";
  // A record is read when a key needs one, never before.
  bool needRecord = true;
  std::int64_t recordPlace = 0;
  FieldWriter fields(os, lineLength);
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      fields.BreakIfFull();
      std::int64_t keyPlace = place(d, k.Current());
      if (needRecord) recordPlace = nextRecord();
      needRecord = false;
      while (recordPlace < keyPlace)
        recordPlace = nextRecord();  // a record without a key is dropped
      if (recordPlace == keyPlace) {
        // The value is the record's end: a wide day or key cut its start.
        fields.Put(record.data() + record.size() - kValueWidth, kValueWidth);
        needRecord = true;
      } else {
        fields.Put(kMissing, kValueWidth);
      }
    }
  }
  if (fields.Length() != 0) fields.EndLine();
  String line;
  for (int i = 0; i < kClosingLines; ++i) {
    stream >> line;
    fields.PutText(line, 0);  // as it stands
    fields.EndLine();
  }
  fields.Flush();
  return os;
}

void ToIIWG::ReportStationNotFound(const std::string& detail) {
  Report("Station not found in database; some information may be missing in output file.");
  Report(detail);
}

ToIIWG& ToIIWG::CompleteStation() {
  static const StationDatabase workingDirectory;
  const StationDatabase& stations = stations_ != nullptr ? *stations_ : workingDirectory;
  bool searched = false;
  StationDatabase::Search search;
  const std::string* searchedFile = nullptr;

  if (stationCode.IsEmpty() || stationInfo1.IsEmpty() || stationInfo2.IsEmpty() ||
      stationInfo3.IsEmpty()) {
    searched = true;
    StationDatabase::Description description;
    search = stations.FindDescription(stationName, description);
    searchedFile = &stations.HeaderName();
    if (search.found) {
      stationCode = description.code;
      stationInfo1 = description.info1;
      stationInfo2 = description.info2;
      stationInfo3 = description.info3;
    }
  }

  // The catalogue's verdict is the one that counts for the warning.
  if (latitude == -1.0 && longitude == -1.0) {
    searched = true;
    StationDatabase::Coordinates coordinates;
    search = stations.FindCoordinates(stationName, coordinates);
    searchedFile = &stations.CatalogueName();
    if (search.found) {
      latitude = coordinates.latitude;
      longitude = coordinates.longitude;
    }
  }

  if (searched && !search.found && stationWarned == 0) {
    std::string station(stationName.CStr());
    station.erase(station.find_last_not_of(' ') + 1);
    if (search.openError != 0) {
      ReportStationNotFound("  station " + station + ": cannot open " + *searchedFile + ": " +
                            ErrorText(search.openError));
    } else {
      ReportStationNotFound("  station " + station + " not listed in " + *searchedFile);
    }
    stationWarned = 1;
  }
  return *this;
}
