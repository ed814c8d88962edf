#include "iiwg/to_iiwg.h"

#include <algorithm>
#include <iomanip>

#include "iiwg/iiwg_format.h"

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
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      BreakIfFull(os);
      os << std::setw(kKeyWidth) << k.Current();
    }
  }
  // A full last line is ended by the first value's break test instead. With
  // no keys there is no key line at all: the reader reads none, and would
  // take an empty one for the first closing line.
  std::int32_t length = LineLength(os);
  if (length != 0 && length != kLineWidth) EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteData(std::ostream& os, std::int16_t index) {
  AnonymousFStream& stream = *streams[index];
  String record;
  bool haveRecord = false;  // the record line holds a day and a key
  std::int32_t recordDay = 0;
  std::int32_t recordKey = 0;
  bool needRecord = true;
  for (int d = 1; d <= dayCount; ++d) {
    ListIterator<std::int32_t> k(dayKeys[d]);
    while (k.IsValid()) {
      BreakIfFull(os);
      if (needRecord) {
        stream >> record;
        needRecord = false;
        haveRecord = !record.IsEmpty();
        if (haveRecord) {
          recordDay = ParseInteger(record.SubString(1, 2));
          recordKey = ParseInteger(record.SubString(3, 8));
        }
      }
      std::int32_t key = k.Current();
      // An exhausted stream counts as later than every key: blanks to the end.
      bool later = !haveRecord || recordDay > d || (recordDay == d && recordKey > key);
      if (haveRecord && recordDay == d && recordKey == key) {
        std::uint16_t length = record.Length();
        os << record.SubString(static_cast<std::uint16_t>(length - kValueWidth + 1), length);
        needRecord = true;
        k.Next();
      } else if (later) {
        os << "     ";
        k.Next();
      } else {
        needRecord = true;  // an earlier record is dropped
      }
    }
  }
  if (LineLength(os) != 0) EndLine(os);
  for (int i = 0; i < kClosingLines; ++i) {
    stream >> record;
    os << record;
    EndLine(os);
  }
  return os;
}
