// SPDX-License-Identifier: MIT
// Whole blocks made to measure for tests, with CR LF line ends.
#ifndef IIWGSTRIP_TESTS_SUPPORT_BLOCKS_H_
#define IIWGSTRIP_TESTS_SUPPORT_BLOCKS_H_

#include <cstddef>
#include <string>
#include <vector>

// One characteristic, `days` days of `keys` keys each.
inline std::string BlockOfKeys(int month, int days, int keys) {
  // Pads on the left to a fixed column width; the value must fit in that width, as the pad count
  // is unsigned.
  auto field = [](int value, int width) {
    std::string digits = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
  };
  // Ends a line after every perLine fields and after the last one, so a full final line gets one
  // line end, and no fields give no line at all.
  auto packed = [](const std::vector<std::string>& fields, std::size_t perLine) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      text += fields[i];
      if ((i + 1) % perLine == 0 || i + 1 == fields.size()) text += "\r\n";
    }
    return text;
  };
  std::string text =
      "STN                           ST001   0 40.0 20.0    Manual    Edited          DPS-4D\r\n";
  text += "2023" + field(month, 4) + field(days, 4) + field(1, 4) + field(9999, 4);
  // Days 26 and up go here; the line is written even when empty, which keeps the lines after it in
  // place.
  std::string continuation;
  for (int d = 1; d <= days; ++d)
    (d <= 25 ? text : continuation) += field(keys, 4);
  text += "\r\n" + continuation + "\r\n      foF2\r\n   0.1 MHz\r\n00\r\n";
  std::vector<std::string> keyFields;
  std::vector<std::string> valueFields;
  for (int d = 1; d <= days; ++d) {
    for (int k = 0; k < keys; ++k) {
      keyFields.push_back(field(k * 100, 6));
      valueFields.push_back("035  ");
    }
  }
  // With 28 days of 2 keys, 56 fields make key lines of 20, 20 and 16 and value lines of 24, 24
  // and 8.
  text += packed(keyFields, 20) + packed(valueFields, 24);
  for (int i = 0; i < 6; ++i)
    text += "035  \r\n";
  return text;
}

#endif  // IIWGSTRIP_TESTS_SUPPORT_BLOCKS_H_
