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

// A selection refused, and the report that ends the run.
struct Rejected {
  const char* selection;
  const std::string& report;
};
const std::string kInvalid = "EXCEPTION: invalid parse string in ParseStringToList.\n";
const std::string kNoDigits = "EXCEPTION: invalid parse string in ParseStrintToList.\n";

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
  const Rejected cases[] = {
      // Ranges must rise.
      {"3-3", kInvalid},
      {"5-3", kInvalid},
      {"1,4-2", kInvalid},
      // A second hyphen in one item.
      {"1-3-5", kInvalid},
      {"1--5", kInvalid},
      // Characters outside digits, hyphen and comma; a comma at the end.
      {"1,2,", kInvalid},
      {",", kInvalid},
      {"1-3,,", kInvalid},
      {"all,3", kInvalid},
      {"ALL1", kInvalid},
      {"1 2", kInvalid},
      {"+3", kInvalid},
      {"1.5", kInvalid},
      {"x,5-", kInvalid},
      // Items with no digits at their end.
      {",5", kNoDigits},
      {"1,,2", kNoDigits},
      {"5-", kNoDigits},
      {"-", kNoDigits},
      {",x", kNoDigits},
      {"5-,x", kNoDigits},
      // Beyond 16 bits, which would otherwise wrap to another value.
      {"32768", kInvalid},
      {"000032768", kInvalid},
      {"1-32768", kInvalid},
      {"32768-1", kInvalid},
      {"65539", kInvalid},
      {"123456789012345678901234567890", kInvalid},
  };
  for (Parser parse : kParsers) {
    for (const Rejected& c : cases) {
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
  EXPECT_EQ(ExpectUnwind([] { ParseStringToList("foF2"); }), kInvalid);
}

TEST(ParseCharacteristicList, AWordThatIsNoNameIsTheSelectionError) {
  const Rejected cases[] = {
      // Not a name, or not a whole item.
      {"foo", kInvalid},
      {"fo", kInvalid},
      {"foF2x", kInvalid},
      {"foF2 ", kInvalid},
      {" foF2", kInvalid},
      {"TypesEs", kInvalid},
      {"unknown-12", kInvalid},
      {"UNKNOWN-35,0", kInvalid},
      {"0,foo", kInvalid},
      // A range takes numbers only.
      {"foF2-3", kInvalid},
      {"0-foF2", kInvalid},
      {"foF2-M3000F2", kInvalid},
      {"-foF2", kInvalid},
      // The list around a name keeps its rules.
      {"foF2,", kInvalid},
      {"foF2,,3", kNoDigits},
      {",foF2", kNoDigits},
      {"foF2,5-", kNoDigits},
      {"foF2,3-3", kInvalid},
      {"all,foF2", kInvalid},
  };
  for (const Rejected& c : cases) {
    EXPECT_EQ(ExpectUnwind([&] { ParseCharacteristicList(c.selection); }), c.report)
        << "selection: \"" << c.selection << '"';
  }
}

}  // namespace
