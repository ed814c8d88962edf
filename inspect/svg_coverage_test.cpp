// SPDX-License-Identifier: MIT
#include "inspect/svg_coverage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The class and hover text of each cell, in their order.
std::vector<std::string> Cells(const std::string& svg) {
  std::vector<std::string> cells;
  // Only the cells have a class and a title right after the tag; the background, the bar and the
  // legend's sample do not match.
  std::regex cell("<rect class=\"(cell|empty)\"[^>]*><title>([^<]*)</title>");
  for (std::sregex_iterator m(svg.begin(), svg.end(), cell), end; m != end; ++m)
    cells.push_back(std::string((*m)[1]) + " " + std::string((*m)[2]));
  return cells;
}

TEST(SvgCoverageTest, OneCellPerStationAndMonthEmptyWhereNoBlock) {
  CoverageData coverage;
  // The months run from 2023-12 to 2024-02. "A&B" lacks the middle one and the other station has
  // only that one, so two rows of three cells show gaps inside and at both ends.
  coverage["A&B"][2023 * 12 + 11] = {87, 100};
  coverage["A&B"][2024 * 12 + 1] = {0, 10};
  coverage["JR055 JULIUSRUH"][2024 * 12 + 0] = {5, 5};
  std::string svg = RenderSvgCoverage(coverage);
  // Stations come in the order of their labels, months from left to right.
  EXPECT_EQ(Cells(svg), (std::vector<std::string>{
                            "cell A&amp;B, 2023-12: 87 of 100 values with a number, 87.0%",
                            "empty A&amp;B, 2024-01: no block",
                            "cell A&amp;B, 2024-02: 0 of 10 values with a number, 0.0%",
                            "empty JR055 JULIUSRUH, 2023-12: no block",
                            "cell JR055 JULIUSRUH, 2024-01: 5 of 5 values with a number, 100.0%",
                            "empty JR055 JULIUSRUH, 2024-02: no block"}));
  // 0% has the scale's dark end, 100% its bright end; an empty month neither.
  EXPECT_NE(svg.find("fill=\"#440154\" stroke=\"#FFFFFF\" stroke-width=\"0.5\"><title>A&amp;B, "
                     "2024-02"),
            std::string::npos);
  // 5 of 5 is a share of 1, which must reach the last colour of the scale itself.
  EXPECT_NE(svg.find("fill=\"#FDE725\" stroke=\"#FFFFFF\" stroke-width=\"0.5\"><title>JR055"),
            std::string::npos);
  // The years marked: the first month's and each January's.
  std::vector<std::string> years;
  std::regex year("class=\"year\">([0-9]+)<");
  for (std::sregex_iterator m(svg.begin(), svg.end(), year), end; m != end; ++m)
    years.push_back((*m)[1]);
  // 2023 is marked because December is the first column, 2024 because of its January; February
  // gets no mark.
  EXPECT_EQ(years, (std::vector<std::string>{"2023", "2024"}));
  for (const char* tick : {">0%<", ">20%<", ">100%<"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
}

TEST(SvgCoverageTest, NothingReadIsAnEmptyPicture) {
  std::string svg = RenderSvgCoverage({});
  // With no rows and columns there are no cells, but the frame of the picture must still be
  // closed.
  EXPECT_TRUE(Cells(svg).empty());
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
