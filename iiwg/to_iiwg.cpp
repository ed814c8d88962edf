#include "iiwg/to_iiwg.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"

namespace {

// Collects the fixed fields of the counts, key and value lines and hands
// them to the stream's buffer in pieces, counting the stream's position and
// the line's length as it goes instead of asking the stream.
class FieldWriter {
 public:
  // `lineStart` is the writer's: where its current line began.
  FieldWriter(std::ostream& os, std::int32_t& lineStart)
      : os_(os), lineStart_(lineStart), position_(static_cast<std::int32_t>(os.tellp())) {}

  std::int32_t Length() const { return position_ - lineStart_; }

  void Put(const char* text, std::size_t size) {
    position_ += static_cast<std::int32_t>(size);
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

  // As `os << std::setw(width) << value` with blank fill.
  void PutNumber(std::int32_t value, int width) {
    char field[16];
    std::int64_t limit = 1;  // 10 to the power `width`
    for (int i = 0; i < width; ++i)
      limit *= 10;
    if (value >= 0 && value < limit && width <= static_cast<int>(sizeof field)) {
      // The usual field: its digits zero-filled, then the zeros blanked.
      PutDigits(field, static_cast<std::uint32_t>(value), width);
      for (int i = 0; i < width - 1 && field[i] == '0'; ++i)
        field[i] = ' ';
      Put(field, static_cast<std::size_t>(width));
      return;
    }
    char* digits = std::to_chars(field, field + sizeof field, value).ptr;
    auto size = std::max<std::ptrdiff_t>(digits - field, width);
    std::ptrdiff_t padding = size - (digits - field);
    std::memmove(field + padding, field, static_cast<std::size_t>(digits - field));
    std::memset(field, ' ', static_cast<std::size_t>(padding));
    Put(field, static_cast<std::size_t>(size));
  }

  // The exact test: a full line is ended before the next field.
  void BreakIfFull() {
    if (Length() == kLineWidth) EndLine();
  }

  // As the writer's EndLine().
  void EndLine() {
    Put("\n", 1);
    lineStart_ = position_;
  }

  // Before anything else is written on the stream.
  void Flush() {
    Write(buffer_, used_);
    used_ = 0;
  }

 private:
  void Write(const char* text, std::size_t size) {
    auto n = static_cast<std::streamsize>(size);
    // A short write marks the stream bad, as a formatted one would.
    if (n != 0 && os_.rdbuf()->sputn(text, n) != n) os_.setstate(std::ios::badbit);
  }

  std::ostream& os_;
  std::int32_t& lineStart_;
  std::int32_t position_;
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
  os << std::left << std::setw(Width(kStationNameColumns)) << stationName;
  os << std::right << std::setw(Width(kStationCodeColumns)) << stationCode;
  os << std::setw(Width(kHeaderNumberColumns)) << headerNumber;
  // From here on no justification flag is set: every later field of the
  // file is right-justified.
  os.flags(std::ios::fixed | std::ios::showpoint);
  os.precision(1);
  os << std::setw(Width(kLatitudeColumns)) << latitude << std::setw(Width(kLongitudeColumns))
     << longitude;
  os << std::setw(Width(kStationInfo1Columns)) << stationInfo1
     << std::setw(Width(kStationInfo2Columns)) << stationInfo2 << std::setw(kStationInfo3Width)
     << stationInfo3;
  EndLine(os);
  return os;
}

std::ostream& ToIIWG::WriteCounts(std::ostream& os) {
  std::int16_t counts[kMaxDays + 1] = {};
  int days = std::min<int>(dayCount, kMaxDays);
  std::int32_t total = 0;
  for (std::int16_t d = 1; d <= dayCount; ++d) {
    std::int16_t count = TimeCount(d);
    if (d <= days) counts[d] = count;
    total += count;
  }
  // A wider total would run into the day fields: the file would not read back.
  constexpr std::int32_t kMaxTotal = 9999;  // what kCountWidth columns hold
  if (total > kMaxTotal) Raise(OutOfRange("number of keys", "WriteCounts"));
  FieldWriter fields(os, lineStart);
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
  FieldWriter fields(os, lineStart);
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
    String::CheckSubString(size, 1, 2);
    String::CheckSubString(size, 3, 8);
    if (std::uint32_t dayAndKey; ParseEightDigits(record.data(), dayAndKey)) {
      return place(static_cast<std::int32_t>(dayAndKey / 1000000),
                   static_cast<std::int32_t>(dayAndKey % 1000000));
    }
    return place(ParseInteger(record.data(), 2), ParseInteger(record.data() + 2, 6));
  };
  // A record is read when a key needs one, never before.
  bool needRecord = true;
  std::int64_t recordPlace = 0;
  FieldWriter fields(os, lineStart);
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      fields.BreakIfFull();
      std::int64_t keyPlace = place(d, k.Current());
      if (needRecord) recordPlace = nextRecord();
      needRecord = false;
      while (recordPlace < keyPlace)
        recordPlace = nextRecord();  // a record without a key is dropped
      if (recordPlace == keyPlace) {
        fields.Put(record.data() + record.size() - kValueWidth, kValueWidth);  // the value field
        needRecord = true;
      } else {
        fields.Put("     ", kValueWidth);
      }
    }
  }
  if (fields.Length() != 0) fields.EndLine();
  fields.Flush();
  String line;
  for (int i = 0; i < kClosingLines; ++i) {
    stream >> line;
    os << line;
    EndLine(os);
  }
  return os;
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
    Report("Station not found in database; some information may be missing in output file.");
    if (search.openError != 0) {
      Report("  station " + station + ": cannot open " + *searchedFile + ": " +
             std::strerror(search.openError));
    } else {
      Report("  station " + station + " not listed in " + *searchedFile);
    }
    stationWarned = 1;
  }
  return *this;
}
