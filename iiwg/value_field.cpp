// SPDX-License-Identifier: MIT
#include "iiwg/value_field.h"

#include <cstdio>
#include <cstring>

#include "iiwg/digits.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/universal_time.h"

// Tests a value field for five blanks and writes keys as text, as a clock time where IsTimeOfDay
// accepts them.
bool IsBlankField(const char* field) {
  return std::memcmp(field, "     ", kValueWidth) == 0;
}

std::size_t FormatKey(std::int32_t key, char* out) {
  if (IsTimeOfDay(key)) {
    auto k = static_cast<std::uint32_t>(key);
    PutDigits(out, k / 10000, 2);
    out[2] = ':';
    PutDigits(out + 3, k / 100 % 100, 2);
    out[5] = ':';
    PutDigits(out + 6, k % 100, 2);
    return 8;
  }
  // The longest key, -2147483648, takes 11 characters, and snprintf's terminating null fills the
  // twelfth; the null is not counted in the result.
  return static_cast<std::size_t>(
      std::snprintf(out, kFormattedKeySize, "%ld", static_cast<long>(key)));
}
