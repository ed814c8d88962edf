// The parts of one 5-character value field: a number in the first three
// columns (blanks, then digits: "036", " 36"), a qualifying letter in the
// fourth and a descriptive letter in the fifth, each blank when there is
// none. Five blanks: no value at all.
#ifndef IIWGSTRIP_INSPECT_VALUE_FIELD_H_
#define IIWGSTRIP_INSPECT_VALUE_FIELD_H_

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

// The first kValueWidth characters at `field`.
ValueField ParseValueField(const char* field);

// Whether the field is five blanks.
bool IsBlankField(const char* field);

// Room FormatKey needs.
inline constexpr std::size_t kFormattedKeySize = 12;
// The key as HH:MM:SS when it is a time of day written HHMMSS, otherwise its
// digits (with a sign when negative); writes at most kFormattedKeySize
// characters to `out` and returns how many.
std::size_t FormatKey(std::int32_t key, char* out);

#endif  // IIWGSTRIP_INSPECT_VALUE_FIELD_H_
