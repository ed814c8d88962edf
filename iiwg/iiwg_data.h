// SPDX-License-Identifier: MIT
// IIWGData: one block of an IIWG file in memory. The station line, the
// counts, the characteristic table and each day's keys are fields; the values
// travel through one temporary stream per characteristic in `streams`. It is
// the virtual base that the reader and the writer share.
#ifndef IIWGSTRIP_IIWG_IIWG_DATA_H_
#define IIWGSTRIP_IIWG_IIWG_DATA_H_

#include <cstdint>

#include "foundation/list.h"
#include "foundation/string.h"
#include "iiwg/fstream_array.h"
#include "iiwg/iiwg_format.h"

class IIWGData {
 public:
  IIWGData() = default;
  virtual ~IIWGData();
  IIWGData(const IIWGData&) = delete;
  IIWGData& operator=(const IIWGData&) = delete;

  // Deletes the temporary streams and resets `month` and
  // `characteristicCount`; the header fields stay for the next block to
  // overwrite.
  void Clear();

  // Number of keys of `day` (1 to kMaxDays).
  virtual std::int16_t TimeCount(std::int16_t day) const;
  // Name and code lookups; these bodies use the standard table.
  virtual String TrimIIWGName(String name);
  virtual String IntToIIWGName(std::int16_t code);
  virtual std::int16_t IIWGNameToInt(String name);
  virtual String IIWGNameToUnits(String name);

  // One entry more than a block may have: the last stays empty and ends a
  // search through the names.
  static constexpr int kTableSize = kMaxCharacteristics + 1;

  FStreamArray streams;
  std::uint16_t month = 0;
  std::uint16_t dayCount = 0;
  std::int32_t lineLength = 0;               // of the line the writer has begun
  List<std::int32_t> dayKeys[kMaxDays + 1];  // entry 0 unused
  std::int16_t characteristicCount = 0;
  String names[kTableSize];
  std::int16_t codes[kTableSize] = {};
  String units[kTableSize];
  String stationName;
  String stationCode;
  std::int16_t headerNumber = 0;
  double latitude = -1.0;  // -1.0: unknown
  double longitude = -1.0;
  String stationInfo1;
  String stationInfo2;
  String stationInfo3;
  std::int16_t year = 0;
  std::int16_t stationWarned = 0;
};

#endif  // IIWGSTRIP_IIWG_IIWG_DATA_H_
