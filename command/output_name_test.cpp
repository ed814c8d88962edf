// SPDX-License-Identifier: MIT
#include "command/output_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/string.h"

namespace {

// Checks the naming functions against tables of inputs and the exact names expected, without
// touching any file. The rows lie on both sides of each limit: six and seven characters, one to
// three code digits, dots and slashes in the directory part. Where a function takes a String, a
// second one sharing its text is kept and compared afterwards, so a change made in place would be
// noticed.
TEST(MakeFileName, AddsMonthAndCodeToTheLastPathComponent) {
  struct Case {
    const char* name;
    std::uint16_t month;
    std::int16_t code;
    const char* expected;
  };
  const Case cases[] = {
      {"STN", 3, 0, "STN03.00"},
      {"STN", 12, 34, "STN12.34"},
      {"STN", 10, 9, "STN10.09"},
      {"ABCDEF", 1, 7, "ABCDEF01.07"},
      {"ABCDEFG", 1, 7, "ABCDE01.07"},  // 7 characters keep their length
      {"ABCDEFGH", 11, 99, "ABCDEF11.99"},
      {"JULIUSRUH", 6, 3, "JULIUSR06.03"},
      {"STN", 5, 100, "STN05.100"},
      {"data/STN", 5, 1, "data/STN05.01"},  // the directory part is not counted
      {"a/b.c/LONGNAME", 1, 2, "a/b.c/LONGNA01.02"},
      {"a/b.c/ABCDEFG", 12, 42, "a/b.c/ABCDE12.42"},
  };
  for (const Case& row : cases) {
    String name(row.name);
    // Must be copied before the call, or there would be no sharer for a write to reach.
    String sharer = name;
    EXPECT_STREQ(MakeFileName(name, row.month, row.code).CStr(), row.expected)
        << "case: " << row.name << " " << row.month << " " << row.code;
    // Copies share their text, so writing into the argument would show here.
    EXPECT_STREQ(sharer.CStr(), row.name) << "case: " << row.name;
  }
}

// Month 6 and code 3 are the same for each row, so each name ends in "06.03" and the rows differ
// only by options, base and year.
TEST(OutputFileName, FollowsTheNamingOptions) {
  struct Case {
    const char* directory;  // null: beside the input
    bool fullNames;
    // Enough by itself to keep the whole base: "LONGNAME" stays whole with the year, where the
    // seven-character rule would leave "LONGNA".
    bool withYear;
    const char* base;
    // Shows in the name only where withYear is set; the other rows give one to prove that it stays
    // out.
    std::int16_t year;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, false, false, "data/JULIUSRUH", 2023, "data/JULIUSR06.03"},
      {nullptr, true, false, "data/JULIUSRUH", 2023, "data/JULIUSRUH06.03"},
      {nullptr, true, false, "JR055_2022", 2022, "JR055_202206.03"},
      {nullptr, false, true, "JR055", 2022,
       "JR0552022"
       "06.03"},
      {nullptr, true, true, "JULIUSRUH", 1957, "JULIUSRUH195706.03"},
      {nullptr, false, true, "S", 99, "S009906.03"},  // the year in four digits
      {"out", false, false, "data/JULIUSRUH", 2023, "out/JULIUSR06.03"},
      {"out/", false, false, "a/b/STN", 2023, "out/STN06.03"},
      {"out//", true, false, "STN", 2023, "out/STN06.03"},
      {".", false, false, "a/STN", 2023, "./STN06.03"},
      {"/", false, false, "a/STN", 2023, "/STN06.03"},
      {"o", false, true, "../x.y/LONGNAME", 2023, "o/LONGNAME202306.03"},
  };
  for (const Case& c : cases) {
    OutputNaming naming;
    // A null row leaves the option unset, which keeps the directory of the base name.
    if (c.directory != nullptr) naming.directory = c.directory;
    naming.fullNames = c.fullNames;
    naming.withYear = c.withYear;
    NameFields fields;
    fields.year = c.year;
    fields.month = 6;
    fields.code = 3;
    OutputPath path = OutputFileName(naming, String(c.base), fields);
    EXPECT_EQ(path.name, c.expected) << "case: " << (c.directory ? c.directory : "-") << " "
                                     << c.fullNames << c.withYear << " " << c.base;
    // Nothing of these names is to be made.
    EXPECT_EQ(path.rootLength, path.name.rfind('/') + 1) << "case: " << c.base;
  }
}

// The fields differ from the base names on purpose: station JR055 with base "STN", or year 2021
// with base "JR055_2022", shows which of the two a placeholder takes its text from.
TEST(OutputFileName, PutsATemplateBelowTheOutputDirectory) {
  struct Case {
    const char* directory;  // null: beside the input
    const char* base;
    const char* names;
    const char* expected;
    // The length of the part that must exist: "out//" gives "out/", so 4, although the template
    // adds "JR055/2021/" after it.
    std::size_t rootLength;
  };
  const Case cases[] = {
      {nullptr, "JULIUSRUH", "{short}{month}.{code}", "JULIUSR06.03", 0},
      {nullptr, "data/JULIUSRUH", "{short}{month}.{code}", "data/JULIUSR06.03", 5},
      {nullptr, "data/ABCDEF", "{short}|{base}", "data/ABCDEF|ABCDEF", 5},
      {nullptr, "data/ABCDEFG", "{short}|{base}", "data/ABCDE|ABCDEFG", 5},
      {"out//", "a.b/JR055_2022", "{station}/{year}/{base}.{code}", "out/JR055/2021/JR055_2022.03",
       4},
      {"/", "a/STN", "{station}/{name}", "/JR055/foF2", 1},
      {".", "STN", "{year}{month}", "./202106", 2},
  };
  for (const Case& c : cases) {
    OutputNaming naming;
    if (c.directory != nullptr) naming.directory = c.directory;
    // Whatever the other options say.
    naming.fullNames = true;
    // Were these options heeded, {short} would keep all of "JULIUSRUH" or a year would appear; a
    // template must override both.
    naming.withYear = true;
    naming.names = NameTemplate::Parse(c.names);
    // Stops the test at a template that does not parse, as OutputFileName() would otherwise fall
    // back on the other options and the row would fail for a misleading reason.
    ASSERT_TRUE(naming.names.has_value()) << c.names;
    NameFields fields;
    fields.stationCode = "JR055";
    // Padded with spaces in front, which {name} must leave out: the row for "/" expects "foF2"
    // alone.
    fields.characteristic = "      foF2";
    fields.year = 2021;
    fields.month = 6;
    fields.code = 3;
    OutputPath path = OutputFileName(naming, String(c.base), fields);
    EXPECT_EQ(path.name, c.expected) << "case: " << c.base << " " << c.names;
    EXPECT_EQ(path.rootLength, c.rootLength) << "case: " << c.base << " " << c.names;
  }
}

// The rows mix dots that cut with dots that must not. In "dir/.IIW.X" the dot that begins the
// component is passed over and the next one cuts, which leaves "dir/.IIW".
TEST(StripExtension, CutsAtTheFirstDotOfTheFileName) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"DATA.IIW", "DATA"},
      {"A.B.C", "A"},      // the first dot wins
      {"NAME.", "NAME."},  // a dot at the very end starts no extension
      {".IIW", ".IIW"},    // nor does one that begins the file name
      {"XY", "XY"},
      {"X.Y", "X"},
      {"../STN.IIW", "../STN"},  // dots of the directory part do not count
      {"a.b/STN.IIW", "a.b/STN"},
      {"a.b/STN", "a.b/STN"},
      {"dir/.IIW", "dir/.IIW"},
      {"dir/.IIW.X", "dir/.IIW"},
  };
  for (const Case& row : cases) {
    String name(row.name);
    // Shares its text with `name`, so the check below fails if the extension is cut off in place.
    String sharer = name;
    EXPECT_STREQ(StripExtension(name).CStr(), row.expected) << "case: " << row.name;
    EXPECT_STREQ(sharer.CStr(), row.name) << "case: " << row.name;
  }
}

}  // namespace
