// SPDX-License-Identifier: MIT
// The parts of one 5-character value field: a number in the first three
// columns (blanks, then digits: "036", " 36"), a qualifying letter in the
// fourth and a descriptive letter in the fifth, each blank when there is
// none. Five blanks: no value at all.
#ifndef IIWGSTRIP_IIWG_VALUE_FIELD_H_
#define IIWGSTRIP_IIWG_VALUE_FIELD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ValueField {
  bool hasNumber = false;
  std::int32_t number = 0;  // in the file's units, as written
  char qualifier = 0;       // 0 for a blank
  char descriptor = 0;      // 0 for a blank
  // Five blanks, or a number or blanks followed by letters or blanks.
  bool sound = false;
};

namespace value_field_detail {

// Character classes; value fields are classified without branches, which
// the mix of blanks, digits and letters in real files would mispredict.
enum : std::uint8_t { kOther = 0, kBlank = 1, kDigit = 2, kLetter = 3 };
inline constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  classes[' '] = kBlank;
  for (int c = '0'; c <= '9'; ++c)
    classes[c] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c)
    classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c)
    classes[c] = kLetter;
  return classes;
}();

inline std::uint8_t Class(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}

// By the classes of the first three columns (base 4): whether they are
// blanks followed by digits, and whether there is a digit.
inline constexpr std::array<std::uint8_t, 64> kNumberForms = [] {
  std::array<std::uint8_t, 64> forms{};
  forms[kBlank * 16 + kBlank * 4 + kBlank] = 1;
  forms[kBlank * 16 + kBlank * 4 + kDigit] = 3;
  forms[kBlank * 16 + kDigit * 4 + kDigit] = 3;
  forms[kDigit * 16 + kDigit * 4 + kDigit] = 3;
  return forms;
}();

}  // namespace value_field_detail

// The first 5 characters at `field`. Inline: it is called for every value,
// and a call would pass the result through memory.
inline ValueField ParseValueField(const char* field) {
  namespace detail = value_field_detail;
  std::uint8_t c0 = detail::Class(field[0]), c1 = detail::Class(field[1]);
  std::uint8_t c2 = detail::Class(field[2]);
  std::uint8_t form = detail::kNumberForms[c0 * 16 + c1 * 4 + c2];
  auto digit = [&](int i, std::uint8_t c) { return c == detail::kDigit ? field[i] - '0' : 0; };
  auto letterOrBlank = [](std::uint8_t c) { return c == detail::kBlank || c == detail::kLetter; };
  ValueField value;
  value.hasNumber = (form & 2) != 0;
  value.number = value.hasNumber ? digit(0, c0) * 100 + digit(1, c1) * 10 + digit(2, c2) : 0;
  char qualifier = field[3];
  char descriptor = field[4];
  value.qualifier = qualifier == ' ' ? '\0' : qualifier;
  value.descriptor = descriptor == ' ' ? '\0' : descriptor;
  value.sound = (form & 1) != 0 && letterOrBlank(detail::Class(qualifier)) &&
                letterOrBlank(detail::Class(descriptor));
  return value;
}

// Whether the field is five blanks.
bool IsBlankField(const char* field);

// Room FormatKey needs.
inline constexpr std::size_t kFormattedKeySize = 12;
// The key as HH:MM:SS when it is a time of day written HHMMSS, otherwise its
// digits (with a sign when negative); writes at most kFormattedKeySize
// characters to `out` and returns how many.
std::size_t FormatKey(std::int32_t key, char* out);

#endif  // IIWGSTRIP_IIWG_VALUE_FIELD_H_
