// SPDX-License-Identifier: MIT
#include "iiwg/characteristic_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/string.h"
#include "tests/support/capture.h"

namespace {

// Holds the standard table to a second, hand-laid list of code and name pairs, so that a slip in
// either shows up as a difference. The list drives the tests of code to name, of name to code, and
// of the lookup that ignores case; smaller case tables cover units, trimming and the texts that
// must not match. Lookups that fail softly are checked by their answer and by what they write to
// stderr, fatal ones by the report that ExpectUnwind returns.
struct CodeName {
  std::int16_t code;
  const char* name;
};

// The standard names, listed independently of the code's own table, three
// codes to a row: n, n + 30, n + 60.
// clang-format off
const CodeName kExpectedNames[] = {
    {0, "foF2"}, {30, "foEs"}, {60, "fh'F2"},
    {1, "fxF2"}, {31, "fxEs"}, {61, "fh'F"},
    {2, "fzF2"}, {32, "fbEs"}, {62, "unknown-62"},
    {3, "M3000F2"}, {33, "ftEs"}, {63, "h'mF1"},
    {4, "h'F2"}, {34, "h'Es"}, {64, "h1"},
    {5, "hpF2"}, {35, "unknown-35"}, {65, "h2"},
    {6, "h'Ox"}, {36, "Types Es"}, {66, "h3"},
    {7, "MUF3000F2"}, {37, "unknown-37"}, {67, "h4"},
    {8, "hc"}, {38, "unknown-38"}, {68, "h5"},
    {9, "qc"}, {39, "unknown-39"}, {69, "H"},
    {10, "foF1"}, {40, "foF1.5"}, {70, "I2000"},
    {11, "fxF1"}, {41, "unknown-41"}, {71, "I"},
    {12, "unknown-12"}, {42, "fmin"}, {72, "Ixxxx"},
    {13, "M3000F1"}, {43, "M3000F1.5"}, {73, "unknown-73"},
    {14, "h'F1"}, {44, "h'F1.5"}, {74, "unknown-74"},
    {15, "unknown-15"}, {45, "unknown-45"}, {75, "unknown-75"},
    {16, "h'F"}, {46, "unknown-46"}, {76, "unknown-76"},
    {17, "MUF3000F1"}, {47, "fm2"}, {77, "unknown-77"},
    {18, "unknown-18"}, {48, "hm"}, {78, "unknown-78"},
    {19, "unknown-19"}, {49, "fm3"}, {79, "T"},
    {20, "foE"}, {50, "foI"}, {80, "FMINF"},
    {21, "unknown-21"}, {51, "fxI"}, {81, "FMINE"},
    {22, "foE2"}, {52, "fmI"}, {82, "HOM"},
    {23, "unknown-23"}, {53, "M3000I"}, {83, "YM"},
    {24, "h'E"}, {54, "h'I"}, {84, "QF"},
    {25, "unknown-25"}, {55, "unknown-55"}, {85, "QE"},
    {26, "h'E2"}, {56, "unknown-56"}, {86, "FF"},
    {27, "unknown-27"}, {57, "dfs"}, {87, "FE"},
    {28, "unknown-28"}, {58, "unknown-58"}, {88, "fMUF3000"},
    {29, "unknown-29"}, {59, "unknown-59"}, {89, "h'MUF3000"},
};
// clang-format on

const char kIndexReport[] = "EXCEPTION: String index out of range in String::operator[]().\n";

TEST(StandardIIWGName, GivesEveryCodeItsNameAndBack) {
  std::set<int> codes;
  for (const CodeName& row : kExpectedNames) {
    SCOPED_TRACE(row.code);
    codes.insert(row.code);
    EXPECT_EQ(std::string(StandardIIWGName(row.code).CStr()), row.name);
    // Starts at a value that is no code, so a lookup that failed to assign would be noticed.
    std::int16_t code = -1;
    // An empty stderr shows that the name was found without a "Bad characteristic name" report.
    EXPECT_EQ(CaptureStderr([&] { code = StandardIIWGNameToInt(row.name); }), "");
    EXPECT_EQ(code, row.code);
  }
  // 90 different codes with 0 as the smallest and 89 as the largest can only be every code from 0
  // to 89, so the list has no gap and no code twice.
  EXPECT_EQ(codes.size(), 90u);
  EXPECT_EQ(*codes.begin(), 0);
  EXPECT_EQ(*codes.rbegin(), 89);
}

TEST(StandardIIWGName, ReturnsATextThatDoesNotShareTheTable) {
  String name = StandardIIWGName(3);
  // String counts its characters from 1, so this turns "M3000F2" into "X3000F2". Had the text been
  // shared with the table, code 3 would now carry the changed name.
  name[1] = 'X';
  EXPECT_EQ(std::string(StandardIIWGName(3).CStr()), "M3000F2");
  EXPECT_EQ(StandardIIWGNameToInt("M3000F2"), 3);
}

TEST(StandardIIWGName, RejectsCodesOutsideTheTable) {
  // Both sides of the range (-1 and 90), both ends of the type, and 99, the answer of a failed
  // lookup, which must not be turned back into a name.
  for (std::int16_t code : {std::int16_t{-1}, std::int16_t{90}, std::int16_t{99},
                            std::int16_t{-32768}, std::int16_t{32767}}) {
    EXPECT_EQ(ExpectUnwind([&] { StandardIIWGName(code); }),
              "EXCEPTION: URSI code out of range in IntToIIWGName.\n")
        << "code: " << code;
  }
}

TEST(StandardCodeOfName, FindsEveryNameInAnyCaseButNoPlaceholder) {
  auto changeCase = [](std::string text, int (*to)(int)) {
    // Goes through unsigned char because toupper and tolower are undefined for negative values,
    // which a plain char may have. `text` is a copy, so the caller's name stays as it was.
    for (char& c : text)
      c = static_cast<char>(to(static_cast<unsigned char>(c)));
    return text;
  };
  for (const CodeName& row : kExpectedNames) {
    SCOPED_TRACE(row.name);
    const bool placeholder = std::string_view(row.name).starts_with("unknown-");
    EXPECT_EQ(HasStandardName(row.code), !placeholder);
    // Three spellings of each name, for instance "foF2", "FOF2" and "fof2"; a placeholder must be
    // refused in all of them.
    for (const std::string& written :
         {std::string(row.name), changeCase(row.name, toupper), changeCase(row.name, tolower)}) {
      EXPECT_EQ(StandardCodeOfName(written),
                placeholder ? std::nullopt : std::optional<std::int16_t>(row.code))
          << written;
    }
  }
  for (std::int16_t code : {std::int16_t{-1}, std::int16_t{90}, std::int16_t{99}})
    EXPECT_FALSE(HasStandardName(code)) << code;
}

TEST(StandardCodeOfName, TakesTheWholeTextAsItStands) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> code;
  };
  // The apostrophe belongs to the name, so "hF" is not "h'F", and blanks inside or around a name
  // count. "H" must give 69 and not stop at a longer name such as "hm". A list ("foF2,3") or a
  // code number ("0") is not taken apart here. "UNKNOWN-12" is in the table but only as a
  // placeholder.
  const Case cases[] = {
      {"h'F", 16},
      {"H'F", 16},
      {"hF", std::nullopt},
      {"H", 69},
      {"hm", 48},
      {"HM", 48},
      {"types es", 36},
      {"TypesEs", std::nullopt},
      {"Types  Es", std::nullopt},
      {" foF2", std::nullopt},
      {"foF2 ", std::nullopt},
      {"foF2,3", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"UNKNOWN-12", std::nullopt},
      {"unknown-90", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StandardCodeOfName(c.text), c.code) << "text: \"" << c.text << '"';
}

TEST(StandardIIWGNameToInt, MatchesWholeNamesExactly) {
  struct Case {
    const char* name;
    std::int16_t code;
    const char* report;
  };
  // Unlike StandardCodeOfName, this lookup minds the case and accepts placeholders, so
  // "unknown-35" gives 35 while "FOF2" fails. A miss does not end the run: it reports the name
  // exactly as given, blanks included, and answers kUnknownCode.
  const Case cases[] = {
      {"foF2", 0, ""},
      {"Types Es", 36, ""},
      {"unknown-35", 35, ""},
      {"FOF2", kUnknownCode, "Bad characteristic name: FOF2\n"},
      {" foF2", kUnknownCode, "Bad characteristic name:  foF2\n"},
      {"foF2 ", kUnknownCode, "Bad characteristic name: foF2 \n"},
      {"foF", kUnknownCode, "Bad characteristic name: foF\n"},
      {"TypesEs", kUnknownCode, "Bad characteristic name: TypesEs\n"},
      {"types es", kUnknownCode, "Bad characteristic name: types es\n"},
      {"unknown-90", kUnknownCode, "Bad characteristic name: unknown-90\n"},
      {"", kUnknownCode, "Bad characteristic name: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t code = -1;
    EXPECT_EQ(CaptureStderr([&] { code = StandardIIWGNameToInt(c.name); }), c.report);
    EXPECT_EQ(code, c.code);
  }
  EXPECT_EQ(kUnknownCode, 99);
}

TEST(StandardIIWGNameToUnits, ChoosesByTheFirstLettersWhateverTheCase) {
  const char* const km = " 1.0 km";
  const char* const tenths = " 0.1 MHz";
  const char* const hundredths = " 0.01 MHz";
  const char* const density = " 1.0 e/cm^3 ";
  struct Case {
    const char* name;
    const char* units;
  };
  // The first letter picks the group, then the whole name may decide. "foF1" is on the list of
  // hundredths, but "foF1 " with its blank is not and falls back to tenths. After M the second
  // letter counts: U gives tenths, anything else hundredths. T has units only when it stands
  // alone. A leading blank is itself the first character, so " foF1" ends in the default of
  // kilometres.
  const Case cases[] = {
      {"foF2", tenths},
      {"fzF2", tenths},
      {"foF1", hundredths},
      {"fof1", hundredths},
      {"fxF1", hundredths},
      {"foE", hundredths},
      {"foE2", hundredths},
      {"foF1.5", hundredths},
      {"FMINE", hundredths},
      {"FMINF", hundredths},
      {"FF", hundredths},
      {"fe", hundredths},
      {"fmin", tenths},
      {"foEs", tenths},
      {"foF1 ", tenths},
      {"F", tenths},
      {"M3000F2", hundredths},
      {"M3000I", hundredths},
      {"MUF3000F2", tenths},
      {"muf3000f1", tenths},
      {"h'F2", km},
      {"h'MUF3000", km},
      {"HOM", km},
      {"dfs", tenths},
      {"D", tenths},
      {"T", density},
      {"t", density},
      {"T ", ""},
      {"Types Es", ""},
      {"tx", ""},
      {"unknown-12", ""},
      {"U", ""},
      {"I2000", km},
      {"YM", km},
      {"QF", km},
      {"qc", km},
      {" foF1", km},
      {"1", km},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(StandardIIWGNameToUnits(c.name).CStr()), c.units);
  }
  // Twelve characters include the blanks at both ends, which are part of the units text.
  EXPECT_EQ(std::string(density).size(), 12u);
}

TEST(StandardIIWGNameToUnits, LeavesTheCallersNameAlone) {
  String name = "foF1";
  // A second handle on the same text: the upper-casing inside the lookup must change a copy of its
  // own, or either of these would read "FOF1" afterwards.
  String sharer = name;
  StandardIIWGNameToUnits(name);
  EXPECT_EQ(std::string(name.CStr()), "foF1");
  EXPECT_EQ(std::string(sharer.CStr()), "foF1");
}

TEST(StandardIIWGNameToUnits, ReadingPastTheNameIsAnIndexError) {
  // The empty name already fails at its first character. A lone M, in either case, passes that and
  // fails at the second, which is read to tell MUF names from the others; other single letters
  // need no second character.
  for (const char* name : {"", "M", "m"}) {
    EXPECT_EQ(ExpectUnwind([&] { StandardIIWGNameToUnits(name); }), kIndexReport)
        << "case: \"" << name << '"';
  }
}

TEST(StandardTrimIIWGName, DropsLeadingWhiteSpaceOnly) {
  struct Case {
    const char* name;
    const char* trimmed;
  };
  // The second case has one of each of the six white-space characters in front. Blanks inside or
  // after the name stay, as in "Types Es" and "foF2  ".
  const Case cases[] = {
      {"   foF2  ", "foF2  "},
      {" \t\n\v\f\rfoE", "foE"},
      {"foF2", "foF2"},
      {"  Types Es", "Types Es"},
      {"x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(StandardTrimIIWGName(c.name).CStr()), c.trimmed);
  }
}

TEST(StandardTrimIIWGName, ANameOfNothingButWhiteSpaceIsAnIndexError) {
  // The search for the first other character has nothing to stop it and runs off the end: the
  // empty name fails at index 1, a single blank at index 2. The index check of String ends the
  // loop.
  for (const char* name : {"", " ", " \t\r\n"}) {
    EXPECT_EQ(ExpectUnwind([&] { StandardTrimIIWGName(name); }), kIndexReport)
        << "case: \"" << name << '"';
  }
}

}  // namespace
