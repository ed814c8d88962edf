// SPDX-License-Identifier: MIT
#include "inspect/block_scanner.h"

#include <istream>
#include <string_view>

BlockScanner::BlockScanner(BlockVisitor& visitor) : visitor_(visitor) {}

bool BlockScanner::Next(TextInputFile& in) {
  in >> static_cast<FromIIWG&>(*this);
  // A failed read returns before BlockRead, so a visitor that writes its row there does so for
  // whole blocks.
  if (in.fail()) return false;
  visitor_.BlockRead(*this);
  return true;
}

std::istream& BlockScanner::ReadValues(std::istream& in, std::int16_t index) {
  // The question comes before the first field, so a visitor can prepare for the characteristic
  // here.
  if (!visitor_.WantsValues(*this, index)) return ReadCharacteristicValues(in, index, false);
  ReadFields(
      in,
      [&](std::int16_t day, std::int32_t key, const char* field, std::int32_t line) {
        visitor_.Value(*this, index, day, key, field, line);
      },
      [&](int which, std::string_view text) { visitor_.ClosingLine(*this, index, which, text); });
  return in;
}

std::vector<std::int32_t> StatisticKeys(const BlockScanner& block) {
  std::vector<std::int32_t> keys;
  // Days count from 1. If day 1 has no keys and day 2 has three, those three are returned.
  for (int d = 1; d <= block.dayCount && keys.empty(); ++d) {
    for (ListIterator<std::int32_t> k(block.dayKeys[d]); k.IsValid(); k.Next())
      keys.push_back(k.Current());
  }
  return keys;
}
