// SPDX-License-Identifier: MIT
#include "inspect/packed_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PackedValueTest, GivesBackTheFieldsPartsInAsFewBytesAsItHas) {
  // The size is the two head bytes plus one for each letter there is: "036UF" has U and F and
  // takes 4, "    F" has only the descriptor and takes 3.
  struct Row {
    const char* field;
    std::size_t size;
  } rows[] = {
      {"     ", 2},
      {"307  ", 2},
      {"999  ", 2},
      {"  0  ", 2},
      {"036UF", 4},
      {"    F", 3},
      {"035U ", 3},
      {"12 A ", 3},
      {"  307", 4},
      {"ab#%&", 4},
      {"\xff\x80 \xfe\x01", 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    ValueField field = ParseValueField(row.field);
    // Packed after another value, and followed by one: each reads back whole.
    char packed[3 * kMaxPackedValueSize] = {};
    // "123AB" takes 4 bytes, so `field` starts at offset 4, and three values of the largest size
    // just fill the buffer.
    ValueField before = ParseValueField("123AB");
    std::size_t first = PackValue(before, packed);
    std::size_t size = PackValue(field, packed + first);
    EXPECT_EQ(size, row.size);
    PackValue(before, packed + first + size);
    ValueField got;
    const char* next = UnpackValue(packed + first, got);
    EXPECT_EQ(next, packed + first + size);
    EXPECT_EQ(got.hasNumber, field.hasNumber);
    EXPECT_EQ(got.number, field.number);
    EXPECT_EQ(got.qualifier, field.qualifier);
    EXPECT_EQ(got.descriptor, field.descriptor);
    // `got` still holds the parts of `field`, so this also shows that UnpackValue sets each part
    // anew.
    UnpackValue(next, got);
    EXPECT_EQ(got.number, 123);
    EXPECT_EQ(got.descriptor, 'B');
  }
}

}  // namespace
