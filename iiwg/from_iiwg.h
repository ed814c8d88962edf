// SPDX-License-Identifier: MIT
// FromIIWG: reads an IIWG file one block at a time into its IIWGData: the
// header, the characteristic table and the day keys into memory, every value
// as a record line into its characteristic's temporary stream. Names, codes
// and units are looked up in the block's own table. It notes the input lines
// that held the block's parts, and hands the block to its checks, if given,
// as it reads.
#ifndef IIWGSTRIP_IIWG_FROM_IIWG_H_
#define IIWGSTRIP_IIWG_FROM_IIWG_H_

#include <cstdint>
#include <istream>
#include <string_view>

#include "foundation/line_reader.h"
#include "iiwg/iiwg_data.h"
#include "iiwg/iiwg_format.h"

class BlockChecks;

class FromIIWG : public virtual IIWGData {
 public:
  FromIIWG() = default;
  ~FromIIWG() override = default;

  virtual std::istream& ReadPreamble(std::istream& in);
  virtual std::istream& ReadHeader(std::istream& in);
  virtual std::istream& ReadCharacteristics(std::istream& in);
  virtual std::istream& ReadKeys(std::istream& in);
  virtual std::istream& ReadValues(std::istream& in, std::int16_t index);

  String TrimIIWGName(String name) override;
  std::int16_t IIWGNameToInt(String name) override;
  String IIWGNameToUnits(String name) override;

  // Whether the last read got as far as a station line.
  bool BlockStarted() const { return blockStarted_; }

  // From now on every block read goes through `checks` (none when null),
  // every characteristic's values included; `checks` must outlive the
  // reading.
  void CheckWith(BlockChecks* checks) { checks_ = checks; }

  // Input lines of the block just read (or being read), counted from 1; 0
  // where the stream does not count its lines.
  std::int32_t StationLine() const { return stationLine_; }
  std::int32_t CountsLine() const { return stationLine_ == 0 ? 0 : stationLine_ + 1; }
  std::int32_t CodeLine(std::int16_t index) const;
  // The key line of key number `field` of the block, counted from 0 across
  // its days.
  std::int32_t KeyLine(std::int32_t field) const;

  // The key total of the counts line, columns 17-20, as its leading digits;
  // the reader itself neither needs nor checks it.
  std::int32_t KeyTotal() const { return keyTotal_; }
  // The number of keys of days 1 to dayCount, as read.
  std::int32_t KeyCount() const;

  std::int16_t dayKeyCounts[kMaxDays + 1] = {};  // entry 0 unused

 protected:
  // Reads the value lines and the closing lines of characteristic `index`;
  // stores them in its stream only when `store` is set, and otherwise,
  // unless there are checks, does not look inside the lines.
  std::istream& ReadCharacteristicValues(std::istream& in, std::int16_t index, bool store);

  // Reads the value lines and the closing lines of the characteristic whose
  // values come next, taking each value field as the reader takes those it
  // stores: hands `value(day, key, field, line)` the kValueWidth characters
  // of each, then `closingLine(which, text)` each closing line. The checks
  // see them too.
  template <typename Value, typename ClosingLine>
  void ReadFields(std::istream& in, Value&& value, ClosingLine&& closingLine);

 private:
  // Fields of one width packed into lines of 120 columns from column 1: the
  // first field, and each one past the line's end, starts a new line.
  class PackedFields {
   public:
    PackedFields(std::istream& in, const FromIIWG& reader, int width);
    // The next field's first character, checked as SubString would check it.
    // Inline: it is called for every key and value.
    const char* Next() {
      if (column_ >= kLineWidth) NextLine();
      int first = column_;
      if (static_cast<std::size_t>(first + width_ - 1) > text_.size()) ReportOutside();
      column_ += width_;
      return text_.data() + first - 1;
    }
    // The input line of the field last taken.
    std::int32_t Line() const { return line_; }

   private:
    void NextLine();
    // Ends the run with the report of the next field, which the line does
    // not hold.
    void ReportOutside() const;

    std::istream& in_;
    const FromIIWG& reader_;
    LineReader lines_;
    const int width_;
    std::string_view text_;
    int column_ = kLineWidth;
    std::int32_t line_ = 0;
  };

  // Index of the first entry of the table equal to `name`, or -1.
  int FindName(const String& name) const;
  // The input line just read.
  std::int32_t LineJustRead(const std::istream& in) const;
  // Hand a value field or a closing line to the checks, which are set.
  void CheckValue(const char* field, std::int32_t line);
  void CheckClosingLine(std::string_view text, std::int32_t line);

  bool blockStarted_ = false;
  BlockChecks* checks_ = nullptr;
  const LineBuf* lineBuf_ = nullptr;  // of the stream being read, if it is one
  std::int32_t stationLine_ = 0;
  std::int32_t keyTotal_ = 0;
  std::int32_t lastCodeLine_ = 0;
  std::int32_t lastKeyLine_ = 0;
};

// Reads one whole block; a failed stream afterwards means the input had
// ended before it. Once a block's station line is read, the input ending
// before the block does, or a last line without its line end that is too
// short for a field, ends the run with "input ends inside a block".
std::istream& operator>>(std::istream& in, FromIIWG& reader);

// The record line of one value into record[0] to record[kRecordLength - 1]:
// the day in 2 digits and the key in 6, both with leading zeros, then the
// kValueWidth characters at `value`. A negative or wider day or key takes
// more room, as printf's "%02d%06d" gives it, and pushes the value's end off
// the line.
void FormatRecord(char* record, const char* value, std::int16_t day, std::int32_t key);

// The next line of a block whose station line has been read, from `lines`
// on `in`; the input ending before it ends the run with "input ends inside
// a block".
std::string_view ReadBlockLine(std::istream& in, LineReader& lines);

template <typename Value, typename ClosingLine>
void FromIIWG::ReadFields(std::istream& in, Value&& value, ClosingLine&& closingLine) {
  PackedFields values(in, *this, kValueWidth);
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      const char* field = values.Next();
      if (checks_ != nullptr) CheckValue(field, values.Line());
      value(static_cast<std::int16_t>(d), k.Current(), field, values.Line());
    }
  }
  LineReader lines(in);
  for (int i = 0; i < kClosingLines; ++i) {
    std::string_view text = ReadBlockLine(in, lines);
    if (checks_ != nullptr) CheckClosingLine(text, LineJustRead(in));
    closingLine(i, text);
  }
}

#endif  // IIWGSTRIP_IIWG_FROM_IIWG_H_
