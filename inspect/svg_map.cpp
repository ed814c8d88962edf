#include "inspect/svg_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "iiwg/ursi_letters.h"
#include "iiwg/value_field.h"
#include "inspect/text_escape.h"

namespace {

// A line of a cell's hover text for its letter `letter` of `kind` (none
// for 0): the letter and its meaning, or the letter alone when unlisted.
void AppendLetter(std::string& svg, LetterKind kind, char letter) {
  if (letter == 0) return;
  svg += kind == LetterKind::kQualifying ? "\nqualifying " : "\ndescriptive ";
  AppendXmlText(svg, std::string_view(&letter, 1));
  if (std::optional<std::string_view> meaning = LetterMeaning(kind, letter)) {
    svg += ": ";
    AppendXmlText(svg, *meaning);
  }
}

// Sizes in pixels.
constexpr int kCellWidth = 22;
constexpr int kCellHeight = 16;
constexpr int kLeft = 48;    // day labels
constexpr int kTop = 64;     // title and key labels
constexpr int kBarGap = 28;  // between the map and the colour bar
constexpr int kBarWidth = 16;
constexpr int kBarLabels = 72;   // tick labels right of the bar
constexpr int kBarHeight = 200;  // at least; as tall as the map otherwise
constexpr int kBottom = 48;      // legend
constexpr int kRight = 16;

// viridis at nine even steps; linear steps between them stay close to
// perceptually uniform.
constexpr unsigned kViridis[] = {0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21908C,
                                 0x27AD81, 0x5DC863, 0xAADC32, 0xFDE725};
constexpr int kStops = sizeof kViridis / sizeof kViridis[0];

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::string Hex(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

// The colour at t from 0 to 1.
std::string Colour(double t) {
  t = std::clamp(t, 0.0, 1.0) * (kStops - 1);
  int i = std::min(static_cast<int>(t), kStops - 2);
  double f = t - i;
  unsigned rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    double a = (kViridis[i] >> shift) & 0xFF;
    double b = (kViridis[i + 1] >> shift) & 0xFF;
    rgb |= static_cast<unsigned>(std::lround(a + (b - a) * f)) << shift;
  }
  return Hex(rgb);
}

// A key as a column label: the hour, or HH:MM, for a time of day.
std::string KeyLabel(std::int32_t key) {
  char text[kFormattedKeySize + 1];
  std::size_t n = FormatKey(key, text);
  std::string label(text, n);
  if (n == 8 && label.compare(2, 6, ":00:00") == 0) return label.substr(0, 2);
  if (n == 8 && label.compare(5, 3, ":00") == 0) return label.substr(0, 5);
  return label;
}

// The step of about five round ticks from `low` to `high`, at least 1: the
// values are whole numbers of the file's units.
std::int32_t TickStep(std::int32_t low, std::int32_t high) {
  double rough = std::max(1.0, (high - low) / 5.0);
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= rough) return static_cast<std::int32_t>(m * power);
  }
  return static_cast<std::int32_t>(10 * power);
}

void Text(std::string& svg, int x, int y, const char* anchor, int size, std::string_view text,
          const char* extra = "") {
  svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" +
         anchor + "\" font-size=\"" + std::to_string(size) + "\"" + extra + ">";
  AppendXmlText(svg, text);
  svg += "</text>\n";
}

}  // namespace

std::string RenderSvgMap(const MapData& map) {
  std::vector<std::int32_t> keys;
  for (const MapCell& cell : map.cells)
    keys.push_back(cell.key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  auto column = [&](std::int32_t key) {
    return static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  };

  bool any = false;
  std::int32_t low = 0, high = 0;
  for (const MapCell& cell : map.cells) {
    ValueField value = ParseValueField(cell.field.data());
    if (!value.hasNumber) continue;
    low = any ? std::min(low, value.number) : value.number;
    high = any ? std::max(high, value.number) : value.number;
    any = true;
  }
  auto scale = [&](double v) { return high == low ? 0.5 : (v - low) / (high - low); };

  const int columns = static_cast<int>(keys.size());
  const int rows = std::max(map.dayCount, 0);
  const int mapWidth = columns * kCellWidth;
  const int mapHeight = rows * kCellHeight;
  const int barTop = kTop;
  const int barHeight = std::max(kBarHeight, mapHeight);
  const int barLeft = kLeft + mapWidth + kBarGap;
  const int width = barLeft + kBarWidth + kBarLabels + kRight;
  const int height = kTop + barHeight + kBottom;

  std::string svg;
  svg.reserve(192 * map.cells.size() + 8192);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\" font-family=\"sans-serif\">\n";
  svg +=
      "<defs>\n<pattern id=\"missing\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
      "<rect width=\"6\" height=\"6\" fill=\"#FFFFFF\"/>"
      "<path d=\"M0,6 L6,0\" stroke=\"#9A9A9A\" stroke-width=\"1\"/></pattern>\n";
  svg += "<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  for (int i = 0; i < kStops; ++i) {
    svg += "<stop offset=\"" + std::to_string(i * 100 / (kStops - 1)) + "%\" stop-color=\"" +
           Hex(kViridis[i]) + "\"/>";
  }
  svg += "</linearGradient>\n</defs>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";

  std::string title = map.station + ", ";
  title += map.month >= 1 && map.month <= 12 ? kMonthNames[map.month - 1]
                                             : "month " + std::to_string(map.month);
  title += " " + std::to_string(map.year) + ", " + map.characteristic + " (URSI code " +
           std::to_string(map.code) + ")";
  Text(svg, kLeft, 22, "start", 15, title, " font-weight=\"bold\"");
  Text(svg, kLeft - 8, kTop - 8, "end", 10, "day");

  // Key labels, spaced so that they do not overlap.
  int every = 1;
  for (std::int32_t key : keys)
    every = std::max(every, static_cast<int>(KeyLabel(key).size() * 6 + 4) / kCellWidth + 1);
  for (int c = 0; c < columns; c += every) {
    Text(svg, kLeft + c * kCellWidth + kCellWidth / 2, kTop - 8, "middle", 10, KeyLabel(keys[c]));
  }
  for (int d = 1; d <= rows; ++d) {
    Text(svg, kLeft - 8, kTop + (d - 1) * kCellHeight + kCellHeight - 4, "end", 10,
         std::to_string(d));
  }

  svg += "<g stroke=\"#FFFFFF\" stroke-width=\"0.5\">\n";
  std::string marks;
  for (const MapCell& cell : map.cells) {
    ValueField value = ParseValueField(cell.field.data());
    int x = kLeft + column(cell.key) * kCellWidth;
    int y = kTop + (cell.day - 1) * kCellHeight;
    svg += "<rect class=\"cell\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + std::to_string(kCellWidth) + "\" height=\"" +
           std::to_string(kCellHeight) + "\" fill=\"" +
           (value.hasNumber ? Colour(scale(value.number)) : std::string("url(#missing)")) +
           "\"><title>day " + std::to_string(cell.day) + " " + KeyLabel(cell.key) + ": ";
    AppendXmlText(svg, std::string_view(cell.field.data(), cell.field.size()));
    AppendLetter(svg, LetterKind::kQualifying, value.qualifier);
    AppendLetter(svg, LetterKind::kDescriptive, value.descriptor);
    svg += "</title></rect>\n";
    if (value.qualifier != 0 || value.descriptor != 0) {
      marks += "<circle class=\"letter\" cx=\"" + std::to_string(x + kCellWidth - 5) + "\" cy=\"" +
               std::to_string(y + 5) + "\" r=\"2.5\"/>\n";
    }
  }
  svg += "</g>\n<g fill=\"#000000\" stroke=\"#FFFFFF\" stroke-width=\"0.8\">\n" + marks + "</g>\n";

  // The colour bar, low values at the bottom.
  svg += "<rect x=\"" + std::to_string(barLeft) + "\" y=\"" + std::to_string(barTop) +
         "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + std::to_string(barHeight) +
         "\" fill=\"" + (any ? "url(#scale)" : "url(#missing)") +
         "\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  std::string barTitle = map.characteristic;
  if (!map.units.empty()) barTitle += " in " + map.units;
  Text(svg, barLeft + kBarWidth / 2, barTop - 24, "middle", 10, barTitle);
  if (any) {
    std::int32_t step = TickStep(low, high);
    for (std::int64_t tick = (low + step - 1) / step * std::int64_t{step}; tick <= high;
         tick += step) {
      int y = barTop + barHeight -
              static_cast<int>(std::lround(scale(static_cast<double>(tick)) * barHeight));
      if (high == low) y = barTop + barHeight / 2;
      svg += "<line x1=\"" + std::to_string(barLeft + kBarWidth) + "\" y1=\"" + std::to_string(y) +
             "\" x2=\"" + std::to_string(barLeft + kBarWidth + 4) + "\" y2=\"" + std::to_string(y) +
             "\" stroke=\"#000000\"/>\n";
      Text(svg, barLeft + kBarWidth + 7, y + 4, "start", 10, std::to_string(tick));
    }
  } else {
    Text(svg, barLeft + kBarWidth + 7, barTop + 12, "start", 10, "no values");
  }

  // Legend.
  int legendY = kTop + barHeight + 20;
  svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(legendY - 10) +
         "\" width=\"" + std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
         "\" fill=\"url(#missing)\" stroke=\"#9A9A9A\"/>\n";
  Text(svg, kLeft + kCellWidth + 6, legendY + 2, "start", 10, "no value");
  int dotX = kLeft + kCellWidth + 80;
  svg += "<circle cx=\"" + std::to_string(dotX) + "\" cy=\"" + std::to_string(legendY - 2) +
         "\" r=\"2.5\" fill=\"#000000\" stroke=\"#FFFFFF\" stroke-width=\"0.8\"/>\n";
  Text(svg, dotX + 8, legendY + 2, "start", 10, "qualifying or descriptive letter");
  svg += "</svg>\n";
  return svg;
}
