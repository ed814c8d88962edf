// SPDX-License-Identifier: MIT
#include "inspect/svg_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "iiwg/units_text.h"
#include "iiwg/universal_time.h"
#include "iiwg/ursi_letters.h"
#include "iiwg/value_field.h"
#include "inspect/svg_drawing.h"
#include "inspect/text_escape.h"

namespace {

// A line of a cell's hover text for its letter `letter` of `kind` (none
// for 0): the letter and its meaning, or the letter alone when unlisted.
void AppendLetter(std::string& svg, LetterKind kind, char letter) {
  if (letter == 0) return;
  // The newline goes first, so each letter gets a line of its own in the hover text and a field
  // without letters leaves no blank line.
  svg += kind == LetterKind::kQualifying ? "\nqualifying " : "\ndescriptive ";
  // Escaped because the letter is a raw character of the field and may be markup itself: `<` has
  // to come out as `&lt;`.
  AppendXmlText(svg, std::string_view(&letter, 1));
  if (std::optional<std::string_view> meaning = LetterMeaning(kind, letter)) {
    svg += ": ";
    AppendXmlText(svg, *meaning);
  }
}

// Sizes in pixels.
constexpr int kCellWidth = 22;  // at least; wider where the texts need room
// Also the height of the hatched swatch in the legend.
constexpr int kCellHeight = 16;
constexpr int kLeft = 56;    // day labels, and the curve's tick labels
constexpr int kTop = 72;     // title, axis titles and key labels
constexpr int kBarGap = 28;  // between the map and the colour bar
constexpr int kBarWidth = 16;
constexpr int kBarLabels = 72;   // tick labels right of the bar
constexpr int kBarHeight = 200;  // at least; as tall as the map otherwise
constexpr int kCurveGap = 36;    // between the map and the curve
constexpr int kCurveHeight = 160;
// Distance between text rows below the drawing: one row for the map's legend, and one more above
// it when the curve is drawn.
constexpr int kLegendRow = 22;
constexpr int kRight = 16;
constexpr int kTitleSize = 15;
constexpr int kLabelSize = 10;

// Indexed by month minus one; the title checks that the month is 1 to 12 before it looks here.
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// A key as a column label: the hour, or HH:MM, for a time of day.
std::string KeyLabel(std::int32_t key) {
  char text[kFormattedKeySize + 1];
  std::size_t n = FormatKey(key, text);
  std::string label(text, n);
  // Eight characters are taken as HH:MM:SS and shortened only where nothing is lost: 12:00:00
  // becomes 12 and 06:30:00 becomes 06:30. A time with seconds, or a key of another shape, stays
  // whole.
  if (n == 8 && label.compare(2, 6, ":00:00") == 0) return label.substr(0, 2);
  if (n == 8 && label.compare(5, 3, ":00") == 0) return label.substr(0, 5);
  return label;
}

// The step of about five round ticks over `range`: 1, 2 or 5 times a power
// of ten.
double TickStep(double range) {
  // A range of zero or less counts as a rough step of 1, since the logarithm below needs a
  // positive number.
  double rough = range > 0 ? range / 5.0 : 1.0;
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0}) {
    // Takes the first round step not below the rough one. A range of 6 gives 1.2, so 1 is too
    // small and the step is 2. The small tolerance keeps a rough step that is a round number but
    // for rounding error, such as 0.01, from moving up to the next one.
    if (m * power >= rough * (1 - 1e-9)) return m * power;
  }
  // Reached when the rough step is above 5 times the power: 6 gives 10.
  return 10 * power;
}

// `value` with as many decimals as `step` needs.
std::string TickLabel(double value, double step) {
  // A step of 0.01 needs 2 decimals, 0.5 needs 1 and 20 needs none. The tolerance stops a
  // logarithm that lands a hair above 2 from being rounded up to 3.
  int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The scale of the file's numbers: physical where the units text is a number
// and a unit, the raw numbers otherwise.
struct ValueScale {
  // Empty when the units text is not a number and a unit; the factor then stays 1 and numbers are
  // shown as they stand in the file.
  std::optional<UnitsScale> units;
  double factor = 1.0;

  // With "0.1 MHz" the factor is 0.1, so the number 50 is shown as 5.0 MHz.
  explicit ValueScale(std::string_view text) : units(ParseUnitsText(text)) {
    if (units) factor = units->Factor();
  }
  // For arithmetic on the tick positions; texts go through Number, which formats from the integer
  // and the scale instead of from this double.
  double Physical(std::int32_t number) const { return number * factor; }
  // A number in the unit, with the scale's decimals, or as written.
  std::string Number(std::int32_t number) const {
    if (!units) return std::to_string(number);
    char text[kFormattedScaledSize];
    // The string is built from the returned length, so the buffer needs no terminator.
    return {text, FormatScaled(number, *units, text)};
  }
  // The same with its unit, as the hover texts give it.
  std::string Text(std::int32_t number) const {
    return units ? Number(number) + " " + units->unit : Number(number);
  }
};

// The title of the key axis: hours and their time basis, or plain keys.
std::string KeyAxisTitle(const std::vector<std::int32_t>& keys, std::int32_t meridian) {
  // A single key that is not a time of day makes the whole axis plain. With no keys at all the
  // test holds, and the title speaks of hours.
  if (!std::all_of(keys.begin(), keys.end(), IsTimeOfDay)) return "key";
  // Brings degrees counted eastward all round the globe into the range with a west side: 285
  // becomes -75 and is written as 75 degrees W, while 180 stays east.
  std::int32_t east = meridian > 180 ? meridian - 360 : meridian;
  if (east == 0) return "hour (UT)";
  return "hour (station time, " + std::to_string(std::abs(east)) + "\xC2\xB0 " +
         (east > 0 ? "E" : "W") + ")";
}

// One statistic of the curve: the number of each field of its closing line,
// none where the field holds no number.
std::vector<std::optional<std::int32_t>> StatisticNumbers(std::string_view line) {
  std::vector<std::optional<std::int32_t>> numbers;
  // Fields have a fixed width and no separators, so they are cut by position. An empty line gives
  // no fields.
  for (std::size_t start = 0; start < line.size(); start += kValueWidth) {
    char padded[kValueWidth];
    // The last field may be cut short, and the parser is handed a full field, so the rest is
    // filled with blanks: "150" is parsed as "150  ".
    std::fill(padded, padded + kValueWidth, ' ');
    std::string_view raw = line.substr(start, kValueWidth);
    std::copy(raw.begin(), raw.end(), padded);
    ValueField value = ParseValueField(padded);
    // A field without a number still takes its place in the list, because the index is what ties a
    // statistic to its key.
    numbers.push_back(value.hasNumber ? std::optional<std::int32_t>(value.number) : std::nullopt);
  }
  return numbers;
}

}  // namespace

// Works in passes that depend on each other. The distinct keys become columns, then the cells and
// the drawn statistics together set the range of values, then all sizes are fixed from the texts
// and the counts, and only then is the markup written. SVG paints in document order, so the order
// of the appends is also what lies on top of what.
std::string RenderSvgMap(const MapData& map) {
  std::vector<std::int32_t> keys;
  for (const MapCell& cell : map.cells)
    keys.push_back(cell.key);
  // Sorting gives the columns their order and lets `unique` drop repeats, which it finds only when
  // they are adjacent. The column lookup relies on the same order for its binary search: with keys
  // 0 and 120000, the latter is column 1.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  auto column = [&](std::int32_t key) {
    return static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  };
  const ValueScale values(map.units);

  // The statistics the curve draws, each with its keys' columns.
  struct Statistic {
    // The index into both `map.closing` and `statistics`.
    int line;
    const char* name;
  };
  // The order here is the order in which the lines and points are written, so a later statistic is
  // painted over an earlier one.
  constexpr Statistic kDrawn[] = {{kMedianLine, "median"},
                                  {kUpperQuartileLine, "upper quartile"},
                                  {kLowerQuartileLine, "lower quartile"},
                                  {kUpperDecileLine, "upper decile"},
                                  {kLowerDecileLine, "lower decile"}};
  // Indexed by closing line. The lines that are not drawn, and all of them when there is no curve,
  // stay empty and so add nothing to the range below.
  std::array<std::vector<std::optional<std::int32_t>>, kClosingLines> statistics;
  if (map.curve) {
    for (const Statistic& s : kDrawn) {
      statistics[s.line] = StatisticNumbers(map.closing[s.line]);
      // Drops fields beyond the last key, because each index is later used on `statisticKeys`.
      // Taking the smaller size means the list is never lengthened.
      statistics[s.line].resize(std::min(statistics[s.line].size(), map.statisticKeys.size()));
    }
  }

  bool any = false;
  std::int32_t low = 0, high = 0;
  // The first number replaces both ends instead of being compared with their initial zeros: 40 and
  // 100 give the range 40 to 100, not 0 to 100.
  auto widen = [&](std::int32_t number) {
    low = any ? std::min(low, number) : number;
    high = any ? std::max(high, number) : number;
    any = true;
  };
  for (const MapCell& cell : map.cells) {
    ValueField value = ParseValueField(cell.field.data());
    if (value.hasNumber) widen(value.number);
  }
  // The statistics widen the range too, since the curve shares the map's scale; a decile outside
  // the values of the cells would otherwise fall outside the plot.
  for (const auto& line : statistics) {
    for (const std::optional<std::int32_t>& number : line) {
      if (number) widen(*number);
    }
  }
  // The position in the range from 0 to 1: with 50 to 200, the number 100 is at one third. When
  // all numbers are equal there is nothing to divide by, and they sit in the middle.
  auto scale = [&](double v) { return high == low ? 0.5 : (v - low) / (high - low); };

  std::string title = map.station + ", ";
  // A month outside 1 to 12 is written as a number, such as "month 13", and never used as an
  // index.
  title += map.month >= 1 && map.month <= 12 ? kMonthNames[map.month - 1]
                                             : "month " + std::to_string(map.month);
  title += " " + std::to_string(map.year) + ", " + map.characteristic + " (URSI code " +
           std::to_string(map.code) + ")";
  std::string barTitle = map.characteristic;
  if (values.units) {
    // The factor is left out because the ticks are already multiplied by it. Units that could not
    // be parsed are shown in full, next to raw numbers.
    barTitle += " in " + values.units->unit;
  } else if (!map.units.empty()) {
    barTitle += " in " + map.units;
  }
  const std::string keyTitle = KeyAxisTitle(keys, map.meridian);
  const bool drawCurve = map.curve && !map.statisticKeys.empty();
  const std::string curveTitle = "the month by " + keyTitle + ", " + barTitle;
  const char* const kMapLegend = "qualifying or descriptive letter";
  // Used both to reserve the width and to draw the legend, where each position has its own swatch,
  // so the order matters.
  const char* const kCurveLegend[] = {"median", "quartiles", "deciles"};
  constexpr int kSwatch = 22, kLegendGap = 16;

  // Wide enough for every text, whatever the number of keys.
  const int columns = static_cast<int>(keys.size());
  const int rows = std::max(map.dayCount, 0);
  // Rounded up, so that the whole pixels reserved are never less than the estimate.
  auto extent = [](std::string_view text, int size) {
    return static_cast<int>(std::ceil(EstimatedTextWidth(text, size)));
  };
  int minimumMap = extent(keyTitle, kLabelSize) + 8;
  // The legend starts at the map's left edge and may run on below the gap and the colour bar, so
  // these are taken off what the map itself must provide. The curve's title further down may also
  // use the room of the tick labels.
  minimumMap = std::max(minimumMap, kSwatch + 6 + extent("no value", kLabelSize) + kLegendGap + 8 +
                                        extent(kMapLegend, kLabelSize) - kBarGap - kBarWidth);
  if (drawCurve) {
    int legend = 0;
    for (const char* text : kCurveLegend)
      legend += kSwatch + 6 + extent(text, kLabelSize) + kLegendGap;
    minimumMap = std::max(
        {minimumMap, legend, extent(curveTitle, kLabelSize) - kBarGap - kBarWidth - kBarLabels});
  }
  // Division rounded up, so that the columns together cover the minimum: 200 pixels over 3 columns
  // give 67 each, 201 in all. Without columns the division is skipped, and the map's width falls
  // back to the minimum.
  const int cellWidth =
      columns == 0 ? kCellWidth : std::max(kCellWidth, (minimumMap + columns - 1) / columns);
  const int mapWidth = std::max(columns * cellWidth, minimumMap);
  const int mapHeight = rows * kCellHeight;
  const int barTop = kTop;
  // The curve and legend are placed below the bar, not the map: three days take only 48 pixels,
  // the bar still 200.
  const int barHeight = std::max(kBarHeight, mapHeight);
  const int barLeft = kLeft + mapWidth + kBarGap;
  const int barTitleWidth = extent(barTitle, kLabelSize);
  // The picture ends where the farther of two things does: the colour bar with its labels or its
  // title, or the main title, which starts at the left margin.
  const int width = std::max({barLeft + std::max(kBarWidth + kBarLabels, barTitleWidth) + kRight,
                              kLeft + extent(title, kTitleSize) + kRight});
  const int curveTop = kTop + barHeight + kCurveGap;
  const int legendTop = drawCurve ? curveTop + kCurveHeight + kLegendRow : kTop + barHeight;
  const int height = legendTop + kLegendRow * (drawCurve ? 2 : 1) + 12;

  std::string svg;
  // Only a guess that saves reallocations; the string grows past it when needed.
  svg.reserve(256 * map.cells.size() + 16384);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\" font-family=\"sans-serif\">\n";
  // The id is referred to by cells without a number, by the colour bar when there are no values,
  // and by the legend.
  svg +=
      "<defs>\n<pattern id=\"missing\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
      "<rect width=\"6\" height=\"6\" fill=\"#FFFFFF\"/>"
      "<path d=\"M0,6 L6,0\" stroke=\"#9A9A9A\" stroke-width=\"1\"/></pattern>\n";
  AppendScaleGradient(svg);
  svg += "</defs>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";

  Text(svg, kLeft, 22, "start", kTitleSize, title, " font-weight=\"bold\"");
  Text(svg, kLeft, kTop - 26, "start", kLabelSize, keyTitle, " class=\"axis\"");
  Text(svg, kLeft - 8, kTop - 8, "end", kLabelSize, "day", " class=\"axis\"");

  // Key labels, spaced so that they do not overlap.
  int every = 1;
  // One more than the whole cells a label covers: a label of 48 pixels over cells of 22 gives 3,
  // so labels stand 66 pixels apart. The widest label decides for all.
  for (std::int32_t key : keys)
    every = std::max(every, extent(KeyLabel(key), kLabelSize) / cellWidth + 1);
  // The middle of a column. Key labels and curve points both use it, which keeps the curve's
  // points under their cells.
  auto columnX = [&](int c) { return kLeft + c * cellWidth + cellWidth / 2; };
  for (int c = 0; c < columns; c += every)
    Text(svg, columnX(c), kTop - 8, "middle", kLabelSize, KeyLabel(keys[c]));
  for (int d = 1; d <= rows; ++d) {
    Text(svg, kLeft - 8, kTop + (d - 1) * kCellHeight + kCellHeight - 4, "end", kLabelSize,
         std::to_string(d));
  }

  svg += "<g stroke=\"#FFFFFF\" stroke-width=\"0.5\">\n";
  // Collected apart and written after all cells, so that no neighbouring cell is painted over a
  // dot, and in a group with a fill and stroke of its own.
  std::string marks;
  // The start of the day is worked out again only when the day changes from one cell to the next.
  // The initial -1 is no day of a month, so the first cell sets it. Cells in any order give the
  // same result, at the cost of more calls.
  std::int32_t utcDay = -1;
  std::optional<std::int64_t> utcDayStart;
  char utc[kFormattedUtcSize + 1] = {};
  for (const MapCell& cell : map.cells) {
    ValueField value = ParseValueField(cell.field.data());
    int x = kLeft + column(cell.key) * cellWidth;
    int y = kTop + (cell.day - 1) * kCellHeight;
    svg += "<rect class=\"cell\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + std::to_string(cellWidth) + "\" height=\"" +
           std::to_string(kCellHeight) + "\" fill=\"" +
           (value.hasNumber ? Colour(scale(value.number)) : std::string("url(#missing)")) +
           "\"><title>day " + std::to_string(cell.day) + " " + KeyLabel(cell.key);
    if (cell.day != utcDay) {
      utcDay = cell.day;
      utcDayStart = UtcDayStart(map.year, map.month, cell.day, map.meridian);
    }
    // The UT part is left out when the day has no known start, the key is no time of day or the
    // formatting fails. The order matters, as the day's start is read only after it was found to
    // exist.
    if (utcDayStart && IsTimeOfDay(cell.key) &&
        FormatUtc(*utcDayStart + SecondsOfDay(cell.key), utc)) {
      svg += ", UT ";
      svg += std::string_view(utc, kFormattedUtcSize);
    }
    svg += ": \"";
    // The field exactly as written, blanks included; the number read from it follows.
    AppendXmlText(svg, std::string_view(cell.field.data(), cell.field.size()));
    svg += "\"";
    if (value.hasNumber) {
      svg += " = ";
      AppendXmlText(svg, values.Text(value.number));
    }
    AppendLetter(svg, LetterKind::kQualifying, value.qualifier);
    AppendLetter(svg, LetterKind::kDescriptive, value.descriptor);
    svg += "</title></rect>\n";
    // One dot in the upper right corner, whether the field has one letter or two.
    if (value.qualifier != 0 || value.descriptor != 0) {
      marks += "<circle class=\"letter\" cx=\"" + std::to_string(x + cellWidth - 5) + "\" cy=\"" +
               std::to_string(y + 5) + "\" r=\"2.5\"/>\n";
    }
  }
  svg += "</g>\n<g fill=\"#000000\" stroke=\"#FFFFFF\" stroke-width=\"0.8\">\n" + marks + "</g>\n";

  // Ticks on the physical scale, for the colour bar and the curve's axis:
  // `place` draws the tick at a fraction from 0 (low) to 1 (high).
  auto ticks = [&](auto&& place) {
    double physicalLow = values.Physical(low), physicalHigh = values.Physical(high);
    // Equal ends would give a range of zero. The one number is labelled in the middle, where
    // `scale` also puts it.
    if (high == low) {
      place(0.5, values.Number(low));
      return;
    }
    double step = TickStep(physicalHigh - physicalLow);
    // Starts at the first multiple of the step inside the range: 230 to 310 with a step of 20
    // gives 240, 260, 280 and 300. The tolerances at both ends keep a tick that lies on an end but
    // misses it by rounding.
    for (double tick = std::ceil(physicalLow / step - 1e-9) * step;
         tick <= physicalHigh + step * 1e-9; tick += step) {
      double t = (tick - physicalLow) / (physicalHigh - physicalLow);
      // Repeated adding may leave a tiny negative number where zero is meant, which would be
      // printed with a minus sign.
      place(t, TickLabel(std::abs(tick) < step * 1e-9 ? 0.0 : tick, step));
    }
  };

  // The colour bar, low values at the bottom.
  svg += "<rect x=\"" + std::to_string(barLeft) + "\" y=\"" + std::to_string(barTop) +
         "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + std::to_string(barHeight) +
         "\" fill=\"" + (any ? "url(#scale)" : "url(#missing)") +
         "\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  Text(svg, barLeft, barTop - 26, "start", kLabelSize, barTitle, " class=\"axis\"");
  if (any) {
    ticks([&](double t, const std::string& label) {
      // SVG's y grows downwards, so the fraction is taken off the bottom edge.
      int y = barTop + barHeight - static_cast<int>(std::lround(t * barHeight));
      svg += "<line x1=\"" + std::to_string(barLeft + kBarWidth) + "\" y1=\"" + std::to_string(y) +
             "\" x2=\"" + std::to_string(barLeft + kBarWidth + 4) + "\" y2=\"" + std::to_string(y) +
             "\" stroke=\"#000000\"/>\n";
      Text(svg, barLeft + kBarWidth + 7, y + 4, "start", kLabelSize, label, " class=\"tick\"");
    });
  } else {
    Text(svg, barLeft + kBarWidth + 7, barTop + 12, "start", kLabelSize, "no values");
  }

  if (drawCurve) {
    auto curveY = [&](std::int32_t number) {
      return curveTop + kCurveHeight - scale(number) * kCurveHeight;
    };
    // Gives "x,y" with one decimal for y. Polygon and path take it as it is, and the circles split
    // it at the comma.
    auto point = [&](std::size_t j, std::int32_t number) {
      return std::to_string(columnX(column(map.statisticKeys[j]))) + "," +
             TickLabel(curveY(number), 0.1);
    };
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(curveTop) +
           "\" width=\"" + std::to_string(mapWidth) + "\" height=\"" +
           std::to_string(kCurveHeight) +
           "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
    Text(svg, kLeft, curveTop - 8, "start", kLabelSize, curveTitle, " class=\"axis\"");
    if (any) {
      ticks([&](double t, const std::string& label) {
        int y = curveTop + kCurveHeight - static_cast<int>(std::lround(t * kCurveHeight));
        svg += "<line x1=\"" + std::to_string(kLeft - 4) + "\" y1=\"" + std::to_string(y) +
               "\" x2=\"" + std::to_string(kLeft) + "\" y2=\"" + std::to_string(y) +
               "\" stroke=\"#000000\"/>\n";
        Text(svg, kLeft - 7, y + 4, "end", kLabelSize, label, " class=\"tick\"");
      });
    }
    // The quartile band, one polygon per run of keys where both quartiles
    // are numbers: a gap in either is a gap in the band.
    const auto& upper = statistics[kUpperQuartileLine];
    const auto& lower = statistics[kLowerQuartileLine];
    // The header has no increment: each pass either steps over a gap or jumps to the end of the
    // run it has drawn, so every pass moves on.
    for (std::size_t j = 0; j < upper.size() && j < lower.size();) {
      if (!upper[j] || !lower[j]) {
        ++j;
        continue;
      }
      std::size_t end = j;
      while (end < upper.size() && end < lower.size() && upper[end] && lower[end])
        ++end;
      svg += "<polygon class=\"quartiles\" fill=\"#21908C\" fill-opacity=\"0.3\" points=\"";
      // The outline follows the upper quartile to the right, then the lower one back to the left;
      // for two keys that is upper 0, upper 1, lower 1, lower 0. Both in the same direction would
      // make the band cross itself.
      for (std::size_t k = j; k < end; ++k)
        svg += point(k, *upper[k]) + " ";
      // Compares before it decrements, so the unsigned index can reach 0 without wrapping round.
      for (std::size_t k = end; k-- > j;)
        svg += point(k, *lower[k]) + (k == j ? "" : " ");
      svg += "\"/>\n";
      j = end;
    }
    // The lines, broken where a statistic is not a number, never drawn
    // through zero; each point names its value on hover.
    for (const Statistic& s : kDrawn) {
      const bool median = s.line == kMedianLine;
      const bool decile = s.line == kUpperDecileLine || s.line == kLowerDecileLine;
      const auto& line = statistics[s.line];
      std::string path;
      for (std::size_t j = 0; j < line.size(); ++j) {
        if (!line[j]) continue;
        // "M" starts a new piece at the first key or after a gap, "L" continues one. The numbers
        // 100, none, 150 give two pieces of one point each and no line.
        path += (j == 0 || !line[j - 1] ? "M" : " L") + point(j, *line[j]);
      }
      // The quartiles get no line, as the band shows them, but their points are drawn below like
      // the others.
      if ((median || decile) && !path.empty()) {
        svg += std::string("<path class=\"") + (median ? "median" : "decile") + "\" d=\"" + path +
               "\" fill=\"none\" stroke=\"" + (median ? "#000000" : "#3B528B") +
               "\" stroke-width=\"" + (median ? "2" : "0.8") + "\"/>\n";
      }
      for (std::size_t j = 0; j < line.size(); ++j) {
        if (!line[j]) continue;
        std::string at = point(j, *line[j]);
        std::size_t comma = at.find(',');
        svg += "<circle class=\"statistic\" cx=\"" + at.substr(0, comma) + "\" cy=\"" +
               at.substr(comma + 1) + "\" r=\"" + (median ? "2" : "1") + "\" fill=\"" +
               (median ? "#000000" : "#3B528B") + "\"><title>" + s.name + " " +
               KeyLabel(map.statisticKeys[j]) + ": ";
        // Escaped because the unit comes from the units text of the data.
        AppendXmlText(svg, values.Text(*line[j]));
        svg += "</title></circle>\n";
      }
    }
    int x = kLeft;
    int y = curveTop + kCurveHeight + kLegendRow;
    svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y - 4) + "\" x2=\"" +
           std::to_string(x + kSwatch) + "\" y2=\"" + std::to_string(y - 4) +
           "\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    Text(svg, x + kSwatch + 6, y, "start", kLabelSize, kCurveLegend[0]);
    // Each step to the next entry is the same sum as in the minimum width above; a change to one
    // has to be made in the other.
    x += kSwatch + 6 + extent(kCurveLegend[0], kLabelSize) + kLegendGap;
    svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y - 10) + "\" width=\"" +
           std::to_string(kSwatch) + "\" height=\"12\" fill=\"#21908C\" fill-opacity=\"0.3\"/>\n";
    Text(svg, x + kSwatch + 6, y, "start", kLabelSize, kCurveLegend[1]);
    x += kSwatch + 6 + extent(kCurveLegend[1], kLabelSize) + kLegendGap;
    svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y - 4) + "\" x2=\"" +
           std::to_string(x + kSwatch) + "\" y2=\"" + std::to_string(y - 4) +
           "\" stroke=\"#3B528B\" stroke-width=\"0.8\"/>\n";
    Text(svg, x + kSwatch + 6, y, "start", kLabelSize, kCurveLegend[2]);
  }

  // Legend.
  int legendY = legendTop + kLegendRow;
  svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(legendY - 10) +
         "\" width=\"" + std::to_string(kSwatch) + "\" height=\"" + std::to_string(kCellHeight) +
         "\" fill=\"url(#missing)\" stroke=\"#9A9A9A\"/>\n";
  Text(svg, kLeft + kSwatch + 6, legendY + 2, "start", kLabelSize, "no value");
  // Swatch, text, gap and the 8 pixels after the dot match the sum that reserved this row's width.
  int dotX = kLeft + kSwatch + 6 + extent("no value", kLabelSize) + kLegendGap;
  svg += "<circle cx=\"" + std::to_string(dotX) + "\" cy=\"" + std::to_string(legendY - 2) +
         "\" r=\"2.5\" fill=\"#000000\" stroke=\"#FFFFFF\" stroke-width=\"0.8\"/>\n";
  Text(svg, dotX + 8, legendY + 2, "start", kLabelSize, kMapLegend);
  svg += "</svg>\n";
  return svg;
}
