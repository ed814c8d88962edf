// SPDX-License-Identifier: MIT
// A month of one characteristic as an SVG picture: days down, keys across,
// each value a cell coloured on a perceptually uniform scale (viridis) with
// a labelled colour bar in physical units where the units text gives them.
// A field without a number is a hatched cell, never a colour of the scale; a
// field with a letter gets a dot. Below the map, on the same scale and key
// axis, the month's curve from the closing lines: median, quartile band and
// deciles. Plain SVG 1.1, with nothing that needs scripts or fonts of its own.
#ifndef IIWGSTRIP_INSPECT_SVG_MAP_H_
#define IIWGSTRIP_INSPECT_SVG_MAP_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "iiwg/iiwg_format.h"

struct MapCell {
  std::int16_t day = 0;
  std::int32_t key = 0;
  std::array<char, kValueWidth> field{};
};

struct MapData {
  std::string station;  // as the title shows them
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::string characteristic;
  std::int32_t code = 0;
  std::string units;           // empty for none
  std::int32_t meridian = 0;   // of the station's time, degrees east
  std::int32_t dayCount = 0;   // rows, whether or not a day has values
  std::vector<MapCell> cells;  // one per key and day
  // The closing lines as read, and the keys their fields go by; no curve
  // when `curve` is false.
  bool curve = true;
  std::array<std::string, kClosingLines> closing;
  std::vector<std::int32_t> statisticKeys;
};

std::string RenderSvgMap(const MapData& map);

#endif  // IIWGSTRIP_INSPECT_SVG_MAP_H_
