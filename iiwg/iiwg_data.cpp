// SPDX-License-Identifier: MIT
#include "iiwg/iiwg_data.h"

#include "foundation/exception.h"
#include "iiwg/characteristic_table.h"
#include "iiwg/iiwg_format.h"

// Resets a record between blocks, guards the day index and passes name lookups to the standard
// table, unless a derived class overrides them.
IIWGData::~IIWGData() {
  Clear();
}

void IIWGData::Clear() {
  streams.Clear();
  month = 0;
  characteristicCount = 0;
}

std::int16_t IIWGData::TimeCount(std::int16_t day) const {
  // Entry 0 of dayKeys exists but is unused, so day 0 is refused too.
  if (day < 1 || day > kMaxDays) Raise(OutOfRange("day", "IIWGData::TimeCount()"));
  return static_cast<std::int16_t>(dayKeys[day].Count());
}

String IIWGData::TrimIIWGName(String name) {
  return StandardTrimIIWGName(name);
}

String IIWGData::IntToIIWGName(std::int16_t code) {
  return StandardIIWGName(code);
}

std::int16_t IIWGData::IIWGNameToInt(String name) {
  return StandardIIWGNameToInt(name);
}

String IIWGData::IIWGNameToUnits(String name) {
  return StandardIIWGNameToUnits(name);
}
