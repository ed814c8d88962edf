// FromIIWG: reads an IIWG file one block at a time into its IIWGData: the
// header, the characteristic table and the day keys into memory, every value
// as a record line into its characteristic's temporary stream. Names, codes
// and units are looked up in the block's own table.
#ifndef IIWGSTRIP_IIWG_FROM_IIWG_H_
#define IIWGSTRIP_IIWG_FROM_IIWG_H_

#include <cstdint>
#include <istream>

#include "iiwg/iiwg_data.h"
#include "iiwg/iiwg_format.h"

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

  // Whether the last read got as far as a station line: a failed stream
  // after that means the block was cut off.
  bool BlockStarted() const { return blockStarted_; }

  std::int16_t dayKeyCounts[kMaxDays + 1] = {};  // entry 0 unused

 protected:
  // Reads the value lines and the closing lines of characteristic `index`;
  // stores them in its stream only when `store` is set, and otherwise does
  // not look inside the lines.
  std::istream& ReadCharacteristicValues(std::istream& in, std::int16_t index, bool store);

 private:
  // Index of the first entry of the table equal to `name`, or -1.
  int FindName(const String& name) const;

  bool blockStarted_ = false;
};

// Reads one whole block; a failed stream afterwards means the input had ended.
std::istream& operator>>(std::istream& in, FromIIWG& reader);

// The record line of one value into record[0] to record[kRecordLength - 1]:
// the day in 2 digits and the key in 6, both with leading zeros, then the
// kValueWidth characters at `value`. A negative or wider day or key takes
// more room, as printf's "%02d%06d" gives it, and pushes the value's end off
// the line.
void FormatRecord(char* record, const char* value, std::int16_t day, std::int32_t key);

#endif  // IIWGSTRIP_IIWG_FROM_IIWG_H_
