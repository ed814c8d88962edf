// SPDX-License-Identifier: MIT
#include "inspect/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The row with the bare quote fills all the room AppendCsvField makes, 2 * 1 + 2 characters; the
// empty text is quoted only because `always` is set.
TEST(TextEscapeTest, CsvQuotesOnlyWhatNeedsIt) {
  struct {
    std::string text;
    bool always;
    std::string csv;
  } const cases[] = {
      {"HOBART", false, "HOBART"},  {"h'F", false, "h'F"},
      {"A,B", false, "\"A,B\""},    {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
      {"036  ", true, "\"036  \""}, {"", true, "\"\""},
      {"\"", true, "\"\"\"\""},     {"two\nlines", false, "\"two\nlines\""},
  };
  for (const auto& row : cases) {
    // Names the input in a failure's output, as the rows share one assertion.
    SCOPED_TRACE(row.text);
    std::string out;
    AppendCsvField(out, row.text, row.always);
    EXPECT_EQ(out, row.csv);
  }
}

TEST(TextEscapeTest, JsonAndXmlAreValidForAnyBytes) {
  struct {
    std::string text;
    std::string json;
    std::string xml;
  } const cases[] = {
      {"HOBART", "\"HOBART\"", "HOBART"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b\\c"},
      {"<&'>", "\"<&'>\"", "&lt;&amp;&apos;&gt;"},
      {"tab\there", "\"tab\\u0009here\"", "tab\xEF\xBF\xBDhere"},
      {"T\xC3\xB8nsberg", "\"T\xC3\xB8nsberg\"", "T\xC3\xB8nsberg"},  // valid UTF-8 stays
      {"T\xF8nsberg", "\"T\xC3\xB8nsberg\"", "T\xC3\xB8nsberg"},      // Latin-1 becomes UTF-8
      {"\xE2\x82", "\"\xC3\xA2\xC2\x82\"", "\xC3\xA2\xC2\x82"},       // a cut sequence
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\"", "\xC3\xAD\xC2\xA0\xC2\x80"},  // surrogate
  };
  // The cut sequence E2 82 and the surrogate ED A0 80 are rejected as a whole, so each of their
  // bytes turns into a two-byte character of its own.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    std::string json, xml;
    AppendJsonString(json, row.text);
    AppendXmlText(xml, row.text);
    EXPECT_EQ(json, row.json);
    EXPECT_EQ(xml, row.xml);
  }
}

TEST(TextEscapeTest, TrimsAndTsv) {
  EXPECT_EQ(TrimBlanks("   foF2 "), "foF2");
  EXPECT_EQ(TrimBlanks("  Types Es"), "Types Es");
  EXPECT_EQ(TrimBlanks("     "), "");
  EXPECT_EQ(TrimTrailingBlanks(" HOBART   "), " HOBART");
  std::string tsv;
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, \x01c would be the one character 1C.
  AppendTsvField(tsv,
                 "a\tb\x01"
                 "c");
  EXPECT_EQ(tsv, "a b c");
}

}  // namespace
