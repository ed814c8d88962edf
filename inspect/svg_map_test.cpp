// SPDX-License-Identifier: MIT
#include "inspect/svg_map.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Renders small maps with RenderSvgMap and checks the returned markup as plain text, by counting
// pieces and by regular expressions. Each test starts from the same sample month and changes what
// it is about, so an edit to the sample shifts the strings expected in several tests. The class
// names, the order of attributes and the order of elements are therefore part of what is held
// fixed here: the helpers find axis titles, ticks and curve points by class and return them as
// they occur in the document.
int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // Moves on by one character after a match, so overlapping matches would count as well.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// Three days of two keys. The station's name holds characters that XML has to escape. `curve`
// keeps its default of true, but there are no statistic keys, so no curve is drawn until a test
// adds them.
MapData Sample() {
  MapData map;
  map.station = "A&B <station>";
  map.year = 2023;
  map.month = 6;
  map.characteristic = "foF2";
  map.units = "0.1 MHz";
  map.dayCount = 3;
  // By day, then key: 00 and 12 of day 1, then of day 2, then of day 3. The numbers run from 50 to
  // 200, and two fields have none, the blank one and the one with only a letter.
  const char* fields[] = {"100  ", "     ", "050UF", "    A", "200  ", "150  "};
  int i = 0;
  for (int day = 1; day <= 3; ++day) {
    for (int key : {0, 120000}) {
      MapCell cell;
      cell.day = static_cast<std::int16_t>(day);
      cell.key = key;
      // Copies the five characters of the field without the terminator.
      std::copy(fields[i], fields[i] + 5, cell.field.begin());
      map.cells.push_back(cell);
      ++i;
    }
  }
  return map;
}

TEST(SvgMapTest, OneCellPerKeyAndDayMissingOnesHatched) {
  std::string svg = RenderSvgMap(Sample());
  EXPECT_EQ(Count(svg, "<rect class=\"cell\""), 6);
  // The two fields without a number, and nothing else, use the hatching.
  std::string::size_type cells = svg.find("<rect class=\"cell\"");
  // The search stops at the end of the cells' group, because the legend uses the same hatching and
  // would be counted too.
  std::string::size_type legend = svg.find("</g>", cells);
  EXPECT_EQ(Count(svg.substr(cells, legend - cells), "fill=\"url(#missing)\""), 2);
  // The lowest value has the scale's dark end, the highest its bright end.
  EXPECT_NE(svg.find("fill=\"#440154\"><title>day 2 00, UT 2023-06-02T00:00:00Z: \"050UF\" = "
                     "5.0 MHz"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("fill=\"#FDE725\"><title>day 3 00, UT 2023-06-03T00:00:00Z: \"200  \" = "
                     "20.0 MHz</title>"),
            std::string::npos)
      << svg;
  // Two fields carry letters; the hover text says what each listed one means.
  EXPECT_EQ(Count(svg, "<circle class=\"letter\""), 2);
  // The hover text keeps its order: the field as written, the value with its unit, then the
  // qualifying and the descriptive letter on lines of their own.
  EXPECT_NE(svg.find("<title>day 2 00, UT 2023-06-02T00:00:00Z: \"050UF\" = 5.0 MHz\n"
                     "qualifying U: uncertain or doubtful value\n"
                     "descriptive F: influenced or prevented by spread echoes</title>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>day 2 12, UT 2023-06-02T12:00:00Z: \"    A\"\ndescriptive A: "
                     "influenced"),
            std::string::npos);
  EXPECT_NE(svg.find("A&amp;B &lt;station&gt;, June 2023, foF2 (URSI code 0)"), std::string::npos);
  // With the brackets on both sides the match is the whole title, so a factor left in it would
  // fail.
  EXPECT_NE(svg.find(">foF2 in MHz<"), std::string::npos);
}

TEST(SvgMapTest, ALetterNotListedIsShownWithoutAMeaning) {
  MapData map = Sample();
  // Neither letter is listed, and the second is also markup, so it must appear escaped and without
  // a meaning.
  std::copy_n("050X<", 5, map.cells[0].field.begin());
  std::string svg = RenderSvgMap(map);
  EXPECT_NE(svg.find("<title>day 1 00, UT 2023-06-01T00:00:00Z: \"050X&lt;\" = 5.0 MHz\n"
                     "qualifying X\ndescriptive &lt;</title>"),
            std::string::npos)
      << svg;
}

TEST(SvgMapTest, NoValuesAtAllGiveNoScale) {
  MapData map = Sample();
  // Blank fields, and no closing lines in the sample either, so not one number is left to make a
  // range from.
  for (MapCell& cell : map.cells)
    std::fill(cell.field.begin(), cell.field.end(), ' ');
  std::string svg = RenderSvgMap(map);
  EXPECT_EQ(Count(svg, "<rect class=\"cell\""), 6);
  EXPECT_NE(svg.find("no values"), std::string::npos);
  EXPECT_EQ(svg.find("fill=\"#"), svg.find("fill=\"#FFFFFF\""));
}

// The texts of the elements of class `kind`, in their order.
std::vector<std::string> Texts(const std::string& svg, const std::string& kind) {
  std::vector<std::string> texts;
  // A text's content cannot hold a bare `<`, as it is written escaped, so matching up to the next
  // one takes all of it.
  std::regex pattern("<text [^>]*class=\"" + kind + "\"[^>]*>([^<]*)</text>");
  for (std::sregex_iterator m(svg.begin(), svg.end(), pattern), end; m != end; ++m)
    texts.push_back((*m)[1]);
  return texts;
}

// The hover texts of the curve's points.
std::vector<std::string> CurvePoints(const std::string& svg) {
  std::vector<std::string> points;
  std::regex pattern("<circle class=\"statistic\"[^>]*><title>([^<]*)</title>");
  // A default-constructed iterator marks the end of the matches.
  for (std::sregex_iterator m(svg.begin(), svg.end(), pattern), end; m != end; ++m)
    points.push_back((*m)[1]);
  return points;
}

// The meridians -75 and 285 are the same place and must give the same title.
TEST(SvgMapTest, TheKeyAxisSaysWhichTimeItsHoursAre) {
  struct {
    std::int32_t meridian;
    bool timesOfDay;
    const char* title;
  } const cases[] = {
      {0, true, "hour (UT)"},
      {150, true, "hour (station time, 150\xC2\xB0 E)"},
      {-75, true, "hour (station time, 75\xC2\xB0 W)"},
      {285, true, "hour (station time, 75\xC2\xB0 W)"},
      {0, false, "key"},
  };
  for (const auto& c : cases) {
    MapData map = Sample();
    map.meridian = c.meridian;
    // 250000 is past the end of a day, and this one key is enough to turn the axis into plain
    // keys.
    if (!c.timesOfDay) map.cells[1].key = 250000;
    std::string svg = RenderSvgMap(map);
    std::vector<std::string> axes = Texts(svg, "axis");
    // Fatal, because the entries are read by index right after. The three are the key title, the
    // day title and the colour bar's title.
    ASSERT_GE(axes.size(), 3u) << svg;
    EXPECT_EQ(axes[0], c.title) << c.meridian;
    EXPECT_EQ(axes[1], "day");
  }
  // At 150 degrees east, the station's midnight is 14:00 UT the day before.
  MapData map = Sample();
  map.meridian = 150;
  EXPECT_NE(
      RenderSvgMap(map).find("<title>day 1 00, UT 2023-05-31T14:00:00Z: \"100  \" = 10.0 MHz"),
      std::string::npos);
}

// The first case spans 4 to 10 MHz, so a fifth of the range is 1.2 and the step 2. "0.01" has no
// unit, so its ticks are raw numbers. Equal or single values give one tick with the scale's own
// decimals. The last case has its smallest and largest value on ticks, which rounding must not
// lose.
TEST(SvgMapTest, TicksAreRoundNumbersOfThePhysicalUnit) {
  struct {
    const char* units;
    std::vector<const char*> fields;
    const char* barTitle;
    std::vector<std::string> ticks;
  } const cases[] = {
      {"0.1 MHz", {" 40  ", "100  "}, "foF2 in MHz", {"4", "6", "8", "10"}},
      {"1.0 km", {"230  ", "310  "}, "foF2 in km", {"240", "260", "280", "300"}},
      {"0.01", {"230  ", "310  "}, "foF2 in 0.01", {"240", "260", "280", "300"}},
      {"0.1 MHz", {" 48  ", " 48  "}, "foF2 in MHz", {"4.8"}},
      {"1.0 km", {"230  "}, "foF2 in km", {"230.0"}},
      {"0.01 x", {" 12  ", " 17  "}, "foF2 in x", {"0.12", "0.13", "0.14", "0.15", "0.16", "0.17"}},
  };
  for (const auto& c : cases) {
    MapData map = Sample();
    map.units = c.units;
    // The curve's axis has ticks of the same class, which would be listed along with those of the
    // colour bar.
    map.curve = false;
    // Cuts the sample to the cells the case fills, since any left over would widen the range.
    map.cells.resize(c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      std::copy_n(c.fields[i], 5, map.cells[i].field.begin());
    std::string svg = RenderSvgMap(map);
    EXPECT_EQ(Texts(svg, "tick"), c.ticks) << c.units;
    std::vector<std::string> axes = Texts(svg, "axis");
    EXPECT_NE(std::find(axes.begin(), axes.end(), c.barTitle), axes.end())
        << c.units << testing::PrintToString(axes);
  }
}

// Every text lies inside the view box at the font size it is drawn with,
// estimated at 0.6 of that size a letter, however few keys there are.
TEST(SvgMapTest, EveryTextFitsThePicture) {
  // At 22 pixels or more a column, 96 keys take at least 2112 pixels, so the columns set the
  // width; with one key the texts have to.
  for (int keys : {1, 8, 24, 96}) {
    MapData map = Sample();
    map.station = "A STATION WITH A RATHER LONG NAME";
    // A meridian other than zero gives the longer form of the key title, which the curve's title
    // repeats.
    map.meridian = -75;
    map.cells.clear();
    map.statisticKeys.clear();
    for (int k = 0; k < keys; ++k) {
      MapCell cell;
      cell.day = 1;
      cell.key = k * 240000 / keys / 10000 * 10000 + k * 240000 / keys % 10000 / 100 * 60 / 100;
      std::copy_n("123  ", 5, cell.field.begin());
      map.cells.push_back(cell);
      map.statisticKeys.push_back(cell.key);
      // One five-character field for each key, so that the curve is drawn and its title, ticks and
      // legend are measured as well.
      map.closing[kMedianLine] += "123  ";
    }
    std::string svg = RenderSvgMap(map);
    std::smatch box;
    ASSERT_TRUE(std::regex_search(svg, box, std::regex("viewBox=\"0 0 ([0-9]+) ([0-9]+)\"")));
    const double width = std::stod(box[1]), height = std::stod(box[2]);
    // The coordinates may be negative in the pattern, so that a text placed off the picture is
    // found and fails below instead of going unmatched.
    std::regex text(
        "<text x=\"(-?[0-9]+)\" y=\"(-?[0-9]+)\" text-anchor=\"([a-z]+)\" "
        "font-size=\"([0-9]+)\"[^>]*>([^<]*)</text>");
    int seen = 0;
    for (std::sregex_iterator m(svg.begin(), svg.end(), text), end; m != end; ++m, ++seen) {
      double x = std::stod((*m)[1]), y = std::stod((*m)[2]), size = std::stod((*m)[4]);
      std::string anchor = (*m)[3], content = (*m)[5];
      std::size_t letters = 0;
      for (char c : content)
        letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      double extent = 0.6 * size * static_cast<double>(letters);
      // x is the left edge, the right edge or the middle of the text, depending on its anchor.
      double left = anchor == "start" ? x : anchor == "end" ? x - extent : x - extent / 2;
      EXPECT_GE(left, 0) << keys << " keys: " << content;
      EXPECT_LE(left + extent, width) << keys << " keys: " << content;
      EXPECT_GE(y - size, 0) << content;
      EXPECT_LE(y, height) << content;
    }
    // Without this, a pattern that no longer matched the markup would let the test pass with
    // nothing checked.
    EXPECT_GT(seen, 8);
  }
}

// The curve's points are the closing lines' values; a statistic that is no
// number leaves a gap in its line and in the band, never a zero.
TEST(SvgMapTest, TheCurveDrawsTheClosingLinesWithGaps) {
  MapData map = Sample();
  map.statisticKeys = {0, 120000};
  map.closing[kMedianLine] = "100  150";  // cut short, as closing lines end
  // Filled in, but not a line the curve draws, so it must add no point.
  map.closing[kCountLine] = "  3    3";
  map.closing[kUpperQuartileLine] = "200       ";
  map.closing[kLowerQuartileLine] = " 50   70  ";
  map.closing[kUpperDecileLine] = "200   20U ";
  // The first field holds only a letter, so the lower decile has no point at 00, while "20U" in
  // the line above still counts as 2.0 MHz.
  map.closing[kLowerDecileLine] = "  U  050  ";
  std::string svg = RenderSvgMap(map);
  // Ordered by statistic, then by key. The upper quartile is missing at 12 because its field is
  // blank.
  EXPECT_EQ(CurvePoints(svg),
            (std::vector<std::string>{"median 00: 10.0 MHz", "median 12: 15.0 MHz",
                                      "upper quartile 00: 20.0 MHz", "lower quartile 00: 5.0 MHz",
                                      "lower quartile 12: 7.0 MHz", "upper decile 00: 20.0 MHz",
                                      "upper decile 12: 2.0 MHz", "lower decile 12: 5.0 MHz"}));
  // The median is one line of two points; the band has one key only, where
  // both quartiles are numbers.
  EXPECT_EQ(Count(svg, "<path class=\"median\" d=\"M"), 1);
  EXPECT_EQ(Count(svg, "<path class=\"decile\""), 2);
  std::smatch band;
  ASSERT_TRUE(
      std::regex_search(svg, band, std::regex("class=\"quartiles\"[^>]*points=\"([^\"]*)\"")));
  // Each point has one comma, so two commas are the upper and the lower quartile of the one key
  // where both are numbers.
  EXPECT_EQ(Count(band[1], ","), 2) << band[1];
  for (const char* legend : {">median<", ">quartiles<", ">deciles<"})
    EXPECT_NE(svg.find(legend), std::string::npos) << legend;

  // A gap in the middle breaks the line in two.
  map.statisticKeys = {0, 60000, 120000};
  // Three fields, the middle one blank: each side of the gap starts a piece of its own, and no
  // line joins them.
  map.closing[kMedianLine] = "100       150  ";
  svg = RenderSvgMap(map);
  std::smatch median;
  ASSERT_TRUE(std::regex_search(svg, median, std::regex("<path class=\"median\" d=\"([^\"]*)\"")));
  EXPECT_EQ(Count(median[1], "M"), 2) << median[1];
  EXPECT_EQ(Count(median[1], "L"), 0) << median[1];

  // The closing lines and keys are still set, so it is the flag alone that removes the points and
  // the legend.
  map.curve = false;
  svg = RenderSvgMap(map);
  EXPECT_TRUE(CurvePoints(svg).empty());
  EXPECT_EQ(svg.find(">median<"), std::string::npos);
}

}  // namespace
