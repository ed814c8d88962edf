#include "strip/driver.h"

#include <gtest/gtest.h>

#include "foundation/string.h"

namespace {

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
    String sharer = name;
    EXPECT_STREQ(StripExtension(name).CStr(), row.expected) << "case: " << row.name;
    EXPECT_STREQ(sharer.CStr(), row.name) << "case: " << row.name;
  }
}

}  // namespace
