#include "inspect/svg_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

MapData Sample() {
  MapData map;
  map.station = "A&B <station>";
  map.year = 2023;
  map.month = 6;
  map.characteristic = "foF2";
  map.units = "0.1 MHz";
  map.dayCount = 3;
  const char* fields[] = {"100  ", "     ", "050UF", "    A", "200  ", "150  "};
  int i = 0;
  for (int day = 1; day <= 3; ++day) {
    for (int key : {0, 120000}) {
      MapCell cell;
      cell.day = static_cast<std::int16_t>(day);
      cell.key = key;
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
  std::string::size_type legend = svg.find("</g>", cells);
  EXPECT_EQ(Count(svg.substr(cells, legend - cells), "fill=\"url(#missing)\""), 2);
  // The lowest value has the scale's dark end, the highest its bright end.
  EXPECT_NE(svg.find("fill=\"#440154\"><title>day 2 00: 050UF"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#FDE725\"><title>day 3 00: 200  "), std::string::npos) << svg;
  // Two fields carry letters; the hover text says what each listed one means.
  EXPECT_EQ(Count(svg, "<circle class=\"letter\""), 2);
  EXPECT_NE(svg.find("<title>day 2 00: 050UF\nqualifying U: uncertain or doubtful value\n"
                     "descriptive F: influenced or prevented by spread echoes</title>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>day 2 12:     A\ndescriptive A: influenced"), std::string::npos);
  EXPECT_NE(svg.find("A&amp;B &lt;station&gt;, June 2023, foF2 (URSI code 0)"), std::string::npos);
  EXPECT_NE(svg.find("foF2 in 0.1 MHz"), std::string::npos);
}

TEST(SvgMapTest, ALetterNotListedIsShownWithoutAMeaning) {
  MapData map = Sample();
  std::copy_n("050X<", 5, map.cells[0].field.begin());
  std::string svg = RenderSvgMap(map);
  EXPECT_NE(svg.find("<title>day 1 00: 050X&lt;\nqualifying X\ndescriptive &lt;</title>"),
            std::string::npos)
      << svg;
}

TEST(SvgMapTest, NoValuesAtAllGiveNoScale) {
  MapData map = Sample();
  for (MapCell& cell : map.cells)
    std::fill(cell.field.begin(), cell.field.end(), ' ');
  std::string svg = RenderSvgMap(map);
  EXPECT_EQ(Count(svg, "<rect class=\"cell\""), 6);
  EXPECT_NE(svg.find("no values"), std::string::npos);
  EXPECT_EQ(svg.find("fill=\"#"), svg.find("fill=\"#FFFFFF\""));
}

}  // namespace
