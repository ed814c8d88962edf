// SPDX-License-Identifier: MIT
#include "command/selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/list.h"
#include "foundation/string.h"
#include "tests/support/capture.h"

namespace {

std::vector<int> Values(const List<std::int16_t>& list) {
  std::vector<int> values;
  for (ListIterator<std::int16_t> it(list); it.IsValid(); it.Next())
    values.push_back(it.Current());
  return values;
}

using Parser = List<std::int16_t> (*)(String);
constexpr Parser kParsers[] = {ParseStringToList, ParseCharacteristicList};

TEST(ParseStringToList, SelectsTheValuesAsWritten) {
  struct Case {
    const char* selection;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"all", {}},
      {"ALL", {}},
      {"All", {}},
      {"aLL", {}},
      {"", {}},
      {"3", {3}},
      {"0", {0}},
      {"01,2,12", {1, 2, 12}},
      {"07", {7}},
      {"1-4", {1, 2, 3, 4}},
      {"0-2", {0, 1, 2}},
      {"5,1", {5, 1}},
      {"1-3,2", {1, 2, 3, 2}},
      {"0,1,3-5,10", {0, 1, 3, 4, 5, 10}},
      {"9-10,1-2", {9, 10, 1, 2}},
      // A hyphen with no number before it selects the number after it.
      {"-5", {5}},
      {"3,-5", {3, 5}},
      {"--5", {5}},
      {"-5-7", {5, 6, 7}},
      // The largest 16-bit value, however written, and a range ending there.
      {"32767", {32767}},
      {"0000032767", {32767}},
      {"32766-32767", {32766, 32767}},
  };
  // A selection of numbers means the same to the characteristics' parser.
  for (Parser parse : kParsers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("selection: \"") + c.selection + '"');
      List<std::int16_t> list;
      EXPECT_EQ(CaptureStderr([&] { list = parse(c.selection); }), "");
      EXPECT_EQ(Values(list), c.values);
    }
  }
}

TEST(ParseStringToList, LeavesTheCallersSpecificationAlone) {
  String selection = "all";
  String sharer = selection;
  EXPECT_TRUE(ParseStringToList(selection).IsEmpty());
  EXPECT_EQ(std::string(selection.CStr()), "all");
  EXPECT_EQ(std::string(sharer.CStr()), "all");
}

TEST(ParseStringToList, RejectsMalformedSpecifications) {
  const std::string invalid = "EXCEPTION: invalid parse string in ParseStringToList.\n";
  const std::string noDigits = "EXCEPTION: invalid parse string in ParseStrintToList.\n";
  struct Case {
    const char* selection;
    const std::string& report;
  };
  const Case cases[] = {
      // Ranges must rise.
      {"3-3", invalid},
      {"5-3", invalid},
      {"1,4-2", invalid},
      // A second hyphen in one item.
      {"1-3-5", invalid},
      {"1--5", invalid},
      // Characters outside digits, hyphen and comma; a comma at the end.
      {"1,2,", invalid},
      {",", invalid},
      {"1-3,,", invalid},
      {"all,3", invalid},
      {"ALL1", invalid},
      {"1 2", invalid},
      {"+3", invalid},
      {"1.5", invalid},
      {"x,5-", invalid},
      // Items with no digits at their end.
      {",5", noDigits},
      {"1,,2", noDigits},
      {"5-", noDigits},
      {"-", noDigits},
      {",x", noDigits},
      {"5-,x", noDigits},
      // Beyond 16 bits, which would otherwise wrap to another value.
      {"32768", invalid},
      {"000032768", invalid},
      {"1-32768", invalid},
      {"32768-1", invalid},
      {"65539", invalid},
      {"123456789012345678901234567890", invalid},
  };
  for (Parser parse : kParsers) {
    for (const Case& c : cases) {
      EXPECT_EQ(ExpectUnwind([&] { parse(c.selection); }), c.report)
          << "selection: \"" << c.selection << '"';
    }
  }
}

TEST(ParseCharacteristicList, TakesAStandardNameForItsCode) {
  struct Case {
    const char* selection;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"foF2,M3000F2,16", {0, 3, 16}},
      {"FOF2", {0}},
      {"fof2,foF2", {0, 0}},
      {"h'F", {16}},
      {"H'F2,h", {4, 69}},
      {"Types Es", {36}},
      {"types es,0-2", {36, 0, 1, 2}},
      {"1-3,foE,h'MUF3000", {1, 2, 3, 20, 89}},
      {"foF1.5", {40}},
      {"All", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("selection: \"") + c.selection + '"');
    List<std::int16_t> list;
    EXPECT_EQ(CaptureStderr([&] { list = ParseCharacteristicList(c.selection); }), "");
    EXPECT_EQ(Values(list), c.values);
  }
  // Months have no names.
  EXPECT_EQ(ExpectUnwind([] { ParseStringToList("foF2"); }),
            "EXCEPTION: invalid parse string in ParseStringToList.\n");
}

TEST(ParseCharacteristicList, AWordThatIsNoNameIsTheSelectionError) {
  const std::string invalid = "EXCEPTION: invalid parse string in ParseStringToList.\n";
  const std::string noDigits = "EXCEPTION: invalid parse string in ParseStrintToList.\n";
  struct Case {
    const char* selection;
    const std::string& report;
  };
  const Case cases[] = {
      // Not a name, or not a whole item.
      {"foo", invalid},
      {"fo", invalid},
      {"foF2x", invalid},
      {"foF2 ", invalid},
      {" foF2", invalid},
      {"TypesEs", invalid},
      {"unknown-12", invalid},
      {"UNKNOWN-35,0", invalid},
      {"0,foo", invalid},
      // A range takes numbers only.
      {"foF2-3", invalid},
      {"0-foF2", invalid},
      {"foF2-M3000F2", invalid},
      {"-foF2", invalid},
      // The list around a name keeps its rules.
      {"foF2,", invalid},
      {"foF2,,3", noDigits},
      {",foF2", noDigits},
      {"foF2,5-", noDigits},
      {"foF2,3-3", invalid},
      {"all,foF2", invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpectUnwind([&] { ParseCharacteristicList(c.selection); }), c.report)
        << "selection: \"" << c.selection << '"';
  }
}

}  // namespace
