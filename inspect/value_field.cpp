/*
 * Takes fixed-width value fields apart and writes keys as text. ParseValueField skips leading
 * blanks, reads digits up to the third column and then looks at the two letter columns; " 36A "
 * gives 36 and qualifier A. A field of blanks parses as sound but without a number, so
 * IsBlankField is what tells it from one holding letters only.
 */
#include "inspect/value_field.h"

#include <cstdio>
#include <cstring>

#include "iiwg/iiwg_format.h"

namespace {

constexpr int kNumberWidth = 3;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsBlankField(const char* field) {
  return std::memcmp(field, "     ", kValueWidth) == 0;
}

ValueField ParseValueField(const char* field) {
  ValueField value;
  int i = 0;
  while (i < kNumberWidth && field[i] == ' ')
    ++i;
  bool digitsOnly = true;
  std::int32_t number = 0;
  for (int j = i; j < kNumberWidth; ++j) {
    // A blank after a digit, as in "3 6", ends here too: no number, and not sound.
    if (field[j] < '0' || field[j] > '9') {
      digitsOnly = false;
      break;
    }
    number = number * 10 + (field[j] - '0');
  }
  value.hasNumber = digitsOnly && i < kNumberWidth;
  if (value.hasNumber) value.number = number;
  char qualifier = field[kNumberWidth];
  char descriptor = field[kNumberWidth + 1];
  value.qualifier = qualifier == ' ' ? 0 : qualifier;
  value.descriptor = descriptor == ' ' ? 0 : descriptor;
  value.sound = digitsOnly && (qualifier == ' ' || IsLetter(qualifier)) &&
                (descriptor == ' ' || IsLetter(descriptor));
  return value;
}

std::size_t FormatKey(std::int32_t key, char* out) {
  if (key >= 0 && key / 10000 < 24 && key / 100 % 100 < 60 && key % 100 < 60) {
    auto k = static_cast<std::uint32_t>(key);
    PutDigits(out, k / 10000, 2);
    out[2] = ':';
    PutDigits(out + 3, k / 100 % 100, 2);
    out[5] = ':';
    PutDigits(out + 6, k % 100, 2);
    return 8;
  }
  // The longest result, -2147483648, has 11 characters and fits with its null.
  return static_cast<std::size_t>(
      std::snprintf(out, kFormattedKeySize, "%ld", static_cast<long>(key)));
}
