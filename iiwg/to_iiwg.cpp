#include "iiwg/to_iiwg.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <string>

#include "iiwg/iiwg_format.h"

namespace {

// Writes straight into the stream's buffer, for the per-key and per-value
// paths; a short write marks the stream bad as a formatted one would.
void Put(std::ostream& os, const char* text, std::streamsize length) {
  if (os.rdbuf()->sputn(text, length) != length) os.setstate(std::ios::badbit);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, ToIIWG& writer) {
  writer.WriteStationLine(os);
  writer.WriteCounts(os);
  writer.WriteCharacteristics(os);
  writer.WriteKeys(os);
  for (std::int16_t i = 0; i < writer.characteristicCount; ++i) writer.WriteData(os, i);
  writer.Clear();
  return os;
}

std::int32_t ToIIWG::LineLength(std::ostream& os) const {
  return static_cast<std::int32_t>(os.tellp()) - lineStart;
}

void ToIIWG::EndLine(std::ostream& os) {
  os.put('\n');
  lineStart = static_cast<std::int32_t>(os.tellp());
}

void ToIIWG::BreakIfFull(std::ostream& os) {
  if (LineLength(os) == kLineWidth) EndLine(os);
}

std::ostream& ToIIWG::WriteStationLine(std::ostream& os) {
  CompleteStation();
  lineStart = static_cast<std::int32_t>(os.tellp());
  os << std::left << std::setw(kStationNameWidth) << stationName;
  os << std::right << std::setw(kStationCodeWidth) << stationCode;
  os << std::setw(kHeaderNumberWidth) << headerNumber;
  // From here on no justification flag is set: every later field of the
  // file is right-justified.
  os.flags(std::ios::fixed | std::ios::showpoint);
  os.precision(1);
  os << std::setw(kCoordinateWidth) << latitude << std::setw(kCoordinateWidth) << longitude;
  os << std::setw(kStationInfoWidth) << stationInfo1 << std::setw(kStationInfoWidth)
     << stationInfo2 << std::setw(kStationInfo3Width) << stationInfo3;
  EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteCounts(std::ostream& os) {
  std::int32_t total = 0;
  for (std::int16_t d = 1; d <= dayCount; ++d) total += TimeCount(d);
  os << std::setw(kCountWidth) << year << std::setw(kCountWidth) << month
     << std::setw(kCountWidth) << dayCount << std::setw(kCountWidth) << characteristicCount
     << std::setw(kCountWidth) << total;
  // The counts line always carries 25 day fields and is always followed by a
  // continuation line, empty for short months, so that it reads back.
  int days = std::max<int>(dayCount, kDaysOnCountsLine);
  for (std::int16_t d = 1; d <= days; ++d) {
    if (LineLength(os) >= kLineWidth) EndLine(os);
    os << std::setw(kCountWidth) << (d <= dayCount ? TimeCount(d) : 0);
  }
  EndLine(os);
  if (dayCount <= kDaysOnCountsLine) EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteCharacteristics(std::ostream& os) {
  for (std::int16_t i = 0; i < characteristicCount; ++i) {
    BreakIfFull(os);
    os << std::setw(kNameWidth) << TrimIIWGName(streams.Key(i));
  }
  EndLine(os);
  for (std::int16_t i = 0; i < characteristicCount; ++i) {
    BreakIfFull(os);
    os << std::setw(kNameWidth) << IIWGNameToUnits(TrimIIWGName(streams.Key(i)));
  }
  EndLine(os);
  for (std::int16_t i = 0; i < characteristicCount; ++i) {
    BreakIfFull(os);
    std::int16_t code = IIWGNameToInt(TrimIIWGName(streams.Key(i)));
    os << std::setfill('0') << std::setw(kCodeWidth) << code;
  }
  os << std::setfill(' ');
  EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteKeys(std::ostream& os) {
  // As `os << std::setw(6) << key` with blank fill, counted here rather than
  // asked of the stream for each key.
  std::int32_t length = LineLength(os);
  char field[16];
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      if (length == kLineWidth) {
        EndLine(os);
        length = 0;
      }
      char* digits = std::to_chars(field, field + sizeof field, k.Current()).ptr;
      auto width = std::max<std::ptrdiff_t>(digits - field, kKeyWidth);
      std::ptrdiff_t padding = width - (digits - field);
      std::memmove(field + padding, field, static_cast<std::size_t>(digits - field));
      std::memset(field, ' ', static_cast<std::size_t>(padding));
      Put(os, field, width);
      length += static_cast<std::int32_t>(width);
    }
  }
  // A full last line is ended by the first value's break test instead. With
  // no keys there is no key line at all: the reader reads none, and would
  // take an empty one for the first closing line.
  if (length != 0 && length != kLineWidth) EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteData(std::ostream& os, std::int16_t index) {
  AnonymousFStream& stream = *streams[index];
  std::string record;
  bool haveRecord = false;  // the record line holds a day and a key
  std::int32_t recordDay = 0;
  std::int32_t recordKey = 0;
  bool needRecord = true;
  // Every value is 5 characters, so the line length is counted here rather
  // than asked of the stream for each one.
  std::int32_t length = LineLength(os);
  auto PutValue = [&os, &length](const char* value) {
    Put(os, value, kValueWidth);
    length += kValueWidth;
  };
  for (int d = 1; d <= dayCount; ++d) {
    ListIterator<std::int32_t> k(dayKeys[d]);
    while (k.IsValid()) {
      if (length == kLineWidth) {
        EndLine(os);
        length = 0;
      }
      if (needRecord) {
        stream.ReadLine(record);
        needRecord = false;
        haveRecord = !record.empty();
        if (haveRecord) {
          auto size = static_cast<std::uint16_t>(record.size());
          String::CheckSubString(size, 1, 2);
          String::CheckSubString(size, 3, 8);
          recordDay = ParseInteger(record.data(), 2);
          recordKey = ParseInteger(record.data() + 2, 6);
        }
      }
      std::int32_t key = k.Current();
      // An exhausted stream counts as later than every key: blanks to the end.
      bool later = !haveRecord || recordDay > d || (recordDay == d && recordKey > key);
      if (haveRecord && recordDay == d && recordKey == key) {
        PutValue(record.data() + record.size() - kValueWidth);  // the value field
        needRecord = true;
        k.Next();
      } else if (later) {
        PutValue("     ");
        k.Next();
      } else {
        needRecord = true;  // an earlier record is dropped
      }
    }
  }
  if (length != 0) EndLine(os);
  String line;
  for (int i = 0; i < kClosingLines; ++i) {
    stream >> line;
    os << line;
    EndLine(os);
  }
  return os;
}
