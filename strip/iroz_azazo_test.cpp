#include "strip/iroz_azazo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/string.h"

namespace {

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
    String sharer = name;
    EXPECT_STREQ(MakeFileName(name, row.month, row.code).CStr(), row.expected)
        << "case: " << row.name << " " << row.month << " " << row.code;
    // Copies share their text, so writing into the argument would show here.
    EXPECT_STREQ(sharer.CStr(), row.name) << "case: " << row.name;
  }
}

}  // namespace
