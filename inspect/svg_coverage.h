// SPDX-License-Identifier: MIT
// What an archive holds as an SVG picture: one row per station, one column
// per month from the first to the last read, each cell coloured by the share
// of its values that hold a number, on the maps' colour scale in percent. A
// month without a block is an empty cell, never 0%.
#ifndef IIWGSTRIP_INSPECT_SVG_COVERAGE_H_
#define IIWGSTRIP_INSPECT_SVG_COVERAGE_H_

#include <cstdint>
#include <map>
#include <string>

struct CoverageCell {
  std::int64_t withNumber = 0;  // values that hold a number
  std::int64_t fields = 0;      // keys times the characteristics counted
};

// Cells by station label, then by month: year * 12 + month - 1.
using CoverageData = std::map<std::string, std::map<std::int64_t, CoverageCell>>;

std::string RenderSvgCoverage(const CoverageData& coverage);

#endif  // IIWGSTRIP_INSPECT_SVG_COVERAGE_H_
