// SPDX-License-Identifier: MIT
#include "command/name_template.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks which texts Parse accepts, what Expand makes of given fields, and SafeComponent on its
// own. Each table pairs an input with its exact result, and the failure message names the case.
// Where a template must parse, that is asserted before the optional is dereferenced.
TEST(NameTemplate, RefusesWhatWouldNotNameAFileBelowTheDirectory) {
  // Field names must match exactly, so a capital letter or a blank inside the braces is enough to
  // refuse. "{{year}" fails at its end: the doubled brace is text, which leaves the last '}'
  // without a partner.
  const char* const bad[] = {
      "",          "{}",          "{stat}",       "{Station}", "{year", "year}",   "{{year}",
      "a}b",       "/{station}",  "{station}/",   "a//b",      "./a",   "a/./b",   "a/..",
      "../{year}", "{year}/../x", "{short}/{{x}", "{{}",       "/",     "{ year}",
  };
  for (const char* text : bad)
    EXPECT_FALSE(NameTemplate::Parse(text).has_value()) << "template: " << text;
  // Dots are refused only when they are the whole component, so "..x" and ".b" pass. "{{}}" is
  // plain text of two braces.
  const char* const good[] = {"x", "{{}}", ".{year}", "..x/{code}", "a/.b", "{year}/{year}"};
  for (const char* text : good)
    EXPECT_TRUE(NameTemplate::Parse(text).has_value()) << "template: " << text;
}

TEST(NameTemplate, ReplacesEachField) {
  // The station code is set, so the padded station name must not show in any result; the padded
  // characteristic must come out trimmed.
  NameFields fields;
  fields.shortName = "JULIUSR";
  fields.base = "JULIUSRUH";
  fields.stationCode = "JR055";
  fields.stationName = "JULIUSRUH                     ";
  fields.characteristic = "      foF2";
  fields.year = 2023;
  fields.month = 6;
  fields.code = 0;
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{short}{month}.{code}", "JULIUSR06.00"},
      {"{base}", "JULIUSRUH"},
      {"{station}/{year}/{station}{year}{month}.{code}", "JR055/2023/JR055202306.00"},
      {"{name}", "foF2"},
      {"{{{year}}}", "{2023}"},
      {"}}{{", "}{"},
      {"a.{year}", "a.2023"},
  };
  for (const Case& c : cases) {
    std::optional<NameTemplate> parsed = NameTemplate::Parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->Expand(fields), c.expected) << "template: " << c.text;
  }
}

TEST(NameTemplate, NumbersAreWrittenAsTheOtherNamesWriteThem) {
  struct Case {
    std::int16_t year;
    std::uint16_t month;
    std::int16_t code;
    const char* expected;
  };
  // The widths are minimums for year and code: 12345 and 100 keep all their digits. The month has
  // exactly two. A code of -1 is below 10 and so gets the zero too, as "0-1".
  const Case cases[] = {
      {2023, 12, 42, "2023 12 42"}, {99, 1, 3, "0099 01 03"},      {-5, 23, 100, "-5 23 100"},
      {0, 0, -1, "0000 00 0-1"},    {12345, 7, 99, "12345 07 99"},
  };
  // The blanks between the fields are literal text, which Expand copies without trimming or
  // replacing.
  std::optional<NameTemplate> parsed = NameTemplate::Parse("{year} {month} {code}");
  ASSERT_TRUE(parsed.has_value());
  for (const Case& c : cases) {
    NameFields fields;
    fields.year = c.year;
    fields.month = c.month;
    fields.code = c.code;
    EXPECT_EQ(parsed->Expand(fields), c.expected) << c.year << " " << c.month << " " << c.code;
  }
}

TEST(NameTemplate, StationIsTheCodeElseTheName) {
  struct Case {
    const char* code;
    const char* name;
    const char* expected;
  };
  // The outer blank of " AB 1" is trimmed and the inner one becomes '_'. With both values blank,
  // "_" still gives the component a name.
  const Case cases[] = {
      {"JR055", "JULIUSRUH", "JR055"},
      {" AB 1", "X", "AB_1"},
      {"     ", "  SAN JUAN  ", "SAN_JUAN"},
      {"     ", "      ", "_"},
      {"", "", "_"},
  };
  std::optional<NameTemplate> parsed = NameTemplate::Parse("{station}");
  ASSERT_TRUE(parsed.has_value());
  for (const Case& c : cases) {
    NameFields fields;
    fields.stationCode = c.code;
    fields.stationName = c.name;
    EXPECT_EQ(parsed->Expand(fields), c.expected) << "code \"" << c.code << "\"";
  }
}

TEST(SafeComponent, KeepsAValueFromLeavingItsDirectory) {
  // A std::string carries its length, which lets the case with a NUL inside reach SafeComponent
  // whole.
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"../..", "_.._.."},
      {"a/b", "a_b"},
      {".", "_."},
      {"..", "_.."},
      {".hidden", "_.hidden"},
      {"  ", "_"},
      {"Types Es", "Types_Es"},
      {"      foF2", "foF2"},
      {std::string("a\0b", 3), "a_b"},
      {"a\tb\x1f\x7f", "a_b__"},
      {"\xc3\xa9t\xe9", "\xc3\xa9t\xe9"},  // bytes above 127 stay
  };
  for (const Case& c : cases)
    EXPECT_EQ(SafeComponent(c.value), c.expected) << "value: " << c.value;
}

}  // namespace
