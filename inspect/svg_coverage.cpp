// SPDX-License-Identifier: MIT
#include "inspect/svg_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "inspect/svg_drawing.h"
#include "inspect/text_escape.h"

namespace {

// Sizes in pixels.
constexpr int kCellWidth = 14;
constexpr int kCellHeight = 18;
constexpr int kTop = 64;  // title and year marks
constexpr int kBarGap = 28;
constexpr int kBarWidth = 16;
constexpr int kBarLabels = 44;
constexpr int kBarHeight = 160;  // at least; as tall as the rows otherwise
constexpr int kLegendRow = 28;
constexpr int kMargin = 16;
constexpr int kTitleSize = 15;
constexpr int kLabelSize = 10;

// Rounded up, so that the whole pixels set aside are not less than the estimate.
int Extent(std::string_view text, int size) {
  return static_cast<int>(std::ceil(EstimatedTextWidth(text, size)));
}

// Takes the month number apart again: 24289 / 12 is 2024 and 24289 % 12 + 1 is 2, which gives
// "2024-02".
std::string MonthText(std::int64_t month) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(month / 12),
                static_cast<long long>(month % 12 + 1));
  return text;
}

}  // namespace

// Works in two passes over the data: the first finds the range of months and the widest label,
// which fix all positions, and the second draws. Rows follow the order of the map, which is sorted
// by label, and a station without months still gets its row.
std::string RenderSvgCoverage(const CoverageData& coverage) {
  // `last` below `first` means that no month has been seen yet. The first one found is then taken
  // as it is, since the smaller of it and the starting 0 would be 0 and stretch the picture back
  // to year 0.
  std::int64_t first = 0, last = -1;
  for (const auto& [station, months] : coverage) {
    if (months.empty()) continue;
    first = last < first ? months.begin()->first : std::min(first, months.begin()->first);
    last = std::max(last, months.rbegin()->first);
  }
  // Both ends count: 2023-12 is 24287 and 2024-02 is 24289, which makes 3 columns. With no month
  // at all there are none.
  const int columns = last < first ? 0 : static_cast<int>(last - first + 1);
  const int rows = static_cast<int>(coverage.size());
  const std::string title = "Values with a number, by station and month";
  const char* const kEmpty = "no block";

  int labels = 0;
  for (const auto& [station, months] : coverage)
    labels = std::max(labels, Extent(station, kLabelSize));
  const int left = kMargin + labels + 8;
  // A year is written to the right of its line, so a mark at the last column runs past the cells;
  // room for four digits is kept there.
  const int mapWidth = columns * kCellWidth + Extent("0000", kLabelSize);  // the last year mark
  const int barLeft = left + mapWidth + kBarGap;
  // Eight rows take 144 pixels and leave the bar at 160; from nine rows, 162 pixels, it grows with
  // them.
  const int barHeight = std::max(kBarHeight, rows * kCellHeight);
  // The widest of three things decides: map with bar, title, or legend. For an empty picture the
  // bar needs 153 pixels but the title 391 and two margins, so the width is 423.
  const int width = std::max({barLeft + kBarWidth + kBarLabels + kMargin,
                              kMargin + Extent(title, kTitleSize) + kMargin,
                              left + kCellWidth + 6 + Extent(kEmpty, kLabelSize) + kMargin});
  const int height = kTop + barHeight + kLegendRow + kMargin;

  std::string svg;
  svg.reserve(160 * static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) + 8192);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\" font-family=\"sans-serif\">\n";
  svg += "<defs>\n";
  AppendScaleGradient(svg);
  svg += "</defs>\n<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  Text(svg, kMargin, 22, "start", kTitleSize, title, " font-weight=\"bold\"");

  // Year marks: a line and the year at each January, and at the first month.
  for (int c = 0; c < columns; ++c) {
    std::int64_t month = first + c;
    if (month % 12 != 0 && c != 0) continue;
    int x = left + c * kCellWidth;
    svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(kTop - 14) + "\" x2=\"" +
           std::to_string(x) + "\" y2=\"" + std::to_string(kTop + rows * kCellHeight) +
           "\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
    Text(svg, x + 2, kTop - 18, "start", kLabelSize, std::to_string(month / 12), " class=\"year\"");
  }

  int r = 0;
  for (const auto& [station, months] : coverage) {
    // Label and cells of a station share this `y`, so `r` must go up once per station, also for
    // one with no months.
    int y = kTop + r * kCellHeight;
    Text(svg, left - 8, y + kCellHeight - 5, "end", kLabelSize, station, " class=\"station\"");
    for (int c = 0; c < columns; ++c) {
      std::int64_t month = first + c;
      auto found = months.find(month);
      // A cell with no fields is treated like a missing month, which also keeps the division below
      // from having 0 as its divisor.
      bool held = found != months.end() && found->second.fields > 0;
      double share = held ? static_cast<double>(found->second.withNumber) /
                                static_cast<double>(found->second.fields)
                          : 0.0;
      svg += std::string("<rect class=\"") + (held ? "cell" : "empty") + "\" x=\"" +
             std::to_string(left + c * kCellWidth) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
             "\" fill=\"" + (held ? Colour(share) : "#FFFFFF") + "\" stroke=\"" +
             (held ? "#FFFFFF" : "#D0D0D0") + "\" stroke-width=\"0.5\"><title>";
      // The label comes from the input and may hold characters that XML reserves: "A&B" has to
      // become "A&amp;B" or the picture cannot be parsed.
      AppendXmlText(svg, station);
      svg += ", " + MonthText(month) + ": ";
      if (held) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.1f%%", share * 100);
        svg += std::to_string(found->second.withNumber) + " of " +
               std::to_string(found->second.fields) + " values with a number, " + percent;
      } else {
        svg += kEmpty;
      }
      svg += "</title></rect>\n";
    }
    ++r;
  }

  // The colour bar in percent, 0 at the bottom.
  svg += "<rect x=\"" + std::to_string(barLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
         std::to_string(kBarWidth) + "\" height=\"" + std::to_string(barHeight) +
         "\" fill=\"url(#scale)\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  for (int percent = 0; percent <= 100; percent += 20) {
    // In SVG y grows downwards, so higher shares are subtracted: with a bar of 160 pixels, 20%
    // lies at 64 + 160 - 32 = 192. The division comes last, so that the whole-number arithmetic
    // does not lose the share.
    int y = kTop + barHeight - percent * barHeight / 100;
    svg += "<line x1=\"" + std::to_string(barLeft + kBarWidth) + "\" y1=\"" + std::to_string(y) +
           "\" x2=\"" + std::to_string(barLeft + kBarWidth + 4) + "\" y2=\"" + std::to_string(y) +
           "\" stroke=\"#000000\"/>\n";
    Text(svg, barLeft + kBarWidth + 7, y + 4, "start", kLabelSize, std::to_string(percent) + "%",
         " class=\"tick\"");
  }

  int legendY = kTop + barHeight + kLegendRow;
  // The sample has the size and colours of an empty cell, but no class, so it cannot be taken for
  // one of the map's cells. It ends at legendY + 6, ten pixels above the lower edge.
  svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(legendY - 12) +
         "\" width=\"" + std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
         "\" fill=\"#FFFFFF\" stroke=\"#D0D0D0\"/>\n";
  Text(svg, left + kCellWidth + 6, legendY + 2, "start", kLabelSize, kEmpty);
  svg += "</svg>\n";
  return svg;
}
