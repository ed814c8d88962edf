// SPDX-License-Identifier: MIT
// iiwg csv: tidy CSV, one row per value (or, with --stats, per key and
// statistic of the closing lines), written as the values are read.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command/selection.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/units_text.h"
#include "iiwg/universal_time.h"
#include "iiwg/value_field.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"

namespace {

enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kCodes, kMonths, kStats };
constexpr OptionSpec kOptions[] = {
    kHelpOption, kVersionOption, {'c', "codes", true}, {'m', "months", true}, {0, "stats", false}};

constexpr const char* kValuesHeader =
    "station,station_code,meridian,year,month,day,time,ursi_code,characteristic,units,value,"
    "qualifier,descriptor,raw,time_utc,physical_value,physical_units\n";
constexpr const char* kStatsHeader =
    "station,station_code,meridian,year,month,statistic,time,ursi_code,characteristic,units,"
    "value,qualifier,descriptor,raw,time_utc,physical_value,physical_units\n";
// The closing lines of a characteristic, in their order.
constexpr const char* kStatistics[kClosingLines] = {
    "median", "count", "upper_quartile", "lower_quartile", "upper_decile", "lower_decile"};

class CsvWriter : public BlockVisitor {
 public:
  CsvWriter(List<std::int16_t> codes, List<std::int16_t> months, bool stats, StandardOutput& out)
      : codes_(codes), months_(months), stats_(stats), out_(out) {}

  void Header() { out_.Text() += stats_ ? kStatsHeader : kValuesHeader; }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    // Read and checked as the splitter reads a selected characteristic,
    // whatever the month.
    writing_ = false;
    if (!Selects(codes_, block.codes[index])) return false;
    writing_ = Selects(months_, static_cast<std::int16_t>(block.month));
    if (!writing_) return true;
    MakePrefix(block);
    characteristic_.clear();
    characteristic_ += std::to_string(block.codes[index]);
    characteristic_ += ',';
    AppendCsvField(characteristic_, TrimBlanks(block.names[index].CStr()));
    characteristic_ += ',';
    std::string_view units = TrimBlanks(block.units[index].CStr());
    AppendCsvField(characteristic_, units);
    characteristic_ += ',';
    scale_ = ParseUnitsText(units);
    unit_.clear();
    if (scale_) AppendCsvField(unit_, scale_->unit);
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t day, std::int32_t key,
             const char* field, std::int32_t) override {
    if (!writing_ || stats_) return;
    RowText row(out_.Text(), prefix_.size() + characteristic_.size() + unit_.size());
    row.Put(prefix_);
    row.PutNumber(static_cast<std::uint16_t>(day));
    row.Put(',');
    row.PutKey(key);
    row.Put(',');
    row.Put(characteristic_);
    ValueField value = row.PutValue(field, kValueWidth);
    row.Put(',');
    if (day != utcDay_) {
      utcDay_ = day;
      utcDayStart_ = UtcDayStart(year_, month_, day, meridian_);
    }
    if (utcDayStart_ && IsTimeOfDay(key)) row.PutUtc(utc_, *utcDayStart_ + SecondsOfDay(key));
    row.Put(',');
    PutPhysical(row, value);
    row.End();
    out_.FlushIfFull();
  }

  void ClosingLine(const BlockScanner& block, std::int16_t, int which,
                   std::string_view line) override {
    if (!writing_ || !stats_) return;
    if (which == 0) keys_ = StatisticKeys(block);
    for (std::size_t start = 0, j = 0; start < line.size(); start += kValueWidth, ++j) {
      std::string_view raw = line.substr(start, kValueWidth);
      RowText row(out_.Text(), prefix_.size() + characteristic_.size() + unit_.size());
      row.Put(prefix_);
      row.Put(kStatistics[which]);
      row.Put(',');
      if (j < keys_.size()) row.PutKey(keys_[j]);
      row.Put(',');
      row.Put(characteristic_);
      ValueField value = row.PutValue(raw.data(), raw.size());
      row.Put(',');
      row.Put(',');
      if (which == kCountLine) {
        PutCount(row, value);
      } else {
        PutPhysical(row, value);
      }
      row.End();
    }
    out_.FlushIfFull();
  }

 private:
  // One row written straight into the output's text, with room made once:
  // at most `fixed` characters of the prefix and characteristic parts, and
  // kRoom for the rest. End() must follow the last part.
  class RowText {
   public:
    RowText(std::string& text, std::size_t fixed) : text_(text) {
      std::size_t start = text.size();
      text.resize(start + fixed + kRoom);
      at_ = text.data() + start;
    }
    // Gives back the room not used.
    void End() { text_.resize(static_cast<std::size_t>(at_ - text_.data())); }
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    void Put(char c) { *at_++ = c; }
    void Put(std::string_view text) { at_ = std::copy(text.begin(), text.end(), at_); }
    void PutNumber(std::uint32_t n) {
      char digits[10];
      char* end = digits + sizeof digits;
      char* first = end;
      do {
        *--first = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n != 0);
      Put(std::string_view(first, static_cast<std::size_t>(end - first)));
    }
    void PutKey(std::int32_t key) { at_ += FormatKey(key, at_); }
    void PutUtc(UtcWriter& writer, std::int64_t seconds) {
      if (writer.Write(seconds, at_)) at_ += kFormattedUtcSize;
    }
    void PutScaled(std::int32_t value, const UnitsScale& scale) {
      at_ += FormatScaled(value, scale, at_);
    }
    // value,qualifier,descriptor,raw for a field of `size` characters (5,
    // or fewer at the end of a closing line); its parts.
    ValueField PutValue(const char* field, std::size_t size) {
      char padded[kValueWidth];
      std::memset(padded, ' ', kValueWidth);
      std::memcpy(padded, field, size);
      ValueField value = ParseValueField(padded);
      if (value.hasNumber) PutNumber(static_cast<std::uint32_t>(value.number));
      Put(',');
      if (value.qualifier != 0) PutText(std::string_view(&value.qualifier, 1), false);
      Put(',');
      if (value.descriptor != 0) PutText(std::string_view(&value.descriptor, 1), false);
      Put(',');
      PutText(std::string_view(field, size), true);
      return value;
    }

   private:
    // Room for the day or statistic, the key and the value's fields, each
    // quote of which may be doubled.
    // Then the UT, the physical value and the separators.
    static constexpr std::size_t kRoom = 16 + kFormattedKeySize +
                                         std::size_t{2} * (3 * kValueWidth + 8) +
                                         kFormattedUtcSize + kFormattedScaledSize + 8;

    void PutText(std::string_view text, bool alwaysQuote) {
      at_ = PutCsvField(at_, text, alwaysQuote);
    }

    std::string& text_;
    char* at_;
  };

  // physical_value,physical_units and the line end: the value times the
  // scale of the units text, in its unit; empty without a value or a scale.
  void PutPhysical(RowText& row, const ValueField& value) {
    if (value.hasNumber && scale_) {
      row.PutScaled(value.number, *scale_);
      row.Put(',');
      row.Put(unit_);
    } else {
      row.Put(',');
    }
    row.Put('\n');
  }

  // The same for a count, which has no unit.
  static void PutCount(RowText& row, const ValueField& value) {
    if (value.hasNumber) row.PutNumber(static_cast<std::uint32_t>(value.number));
    row.Put(',');
    row.Put('\n');
  }

  void MakePrefix(const BlockScanner& block) {
    year_ = block.year;
    month_ = block.month;
    meridian_ = block.headerNumber;
    utcDay_ = -1;
    prefix_.clear();
    AppendCsvField(prefix_, TrimTrailingBlanks(block.stationName.CStr()));
    prefix_ += ',';
    AppendCsvField(prefix_, TrimBlanks(block.stationCode.CStr()));
    prefix_ += ',' + std::to_string(block.headerNumber) + ',' + std::to_string(block.year) + ',' +
               std::to_string(block.month) + ',';
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  bool stats_;
  StandardOutput& out_;
  bool writing_ = false;
  std::string prefix_;               // station,station_code,meridian,year,month,
  std::string characteristic_;       // ursi_code,characteristic,units,
  std::optional<UnitsScale> scale_;  // of the characteristic's units text
  std::string unit_;                 // its unit as a CSV field
  std::int32_t year_ = 0;
  std::int32_t month_ = 0;
  std::int32_t meridian_ = 0;
  // UT of midnight of day utcDay_ of the block, for its values.
  std::int32_t utcDay_ = -1;
  std::optional<std::int64_t> utcDayStart_;
  UtcWriter utc_;
  std::vector<std::int32_t> keys_;
};

}  // namespace

int RunCsv(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  if (!line) return status;
  const ParsedOptions& options = line->options;
  CsvWriter writer(Selection(options.given[kCodes], ParseCharacteristicList),
                   Selection(options.given[kMonths], ParseStringToList), options.Has(kStats), out);
  writer.Header();
  for (const char* file : line->files) {
    if (!ScanFile(file, writer).ok) status = 1;
    out.Flush();
  }
  return status;
}
