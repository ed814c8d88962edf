// SPDX-License-Identifier: MIT
#include "command/selection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "iiwg/characteristic_table.h"

namespace {

constexpr std::int32_t kLargest = 32767;

[[noreturn]] void RejectSelection() {
  Raise(Invalid("parse string", "ParseStringToList"));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number too large for a 16-bit item is refused rather than wrapped, so
// that "40000" cannot quietly select some other value.
std::int16_t ValueOf(String digits) {
  std::int32_t value = 0;
  const std::uint16_t length = digits.Length();
  for (std::uint32_t i = 1; i <= length; ++i) {
    value = value * 10 + (digits[static_cast<std::uint16_t>(i)] - '0');
    if (value > kLargest) RejectSelection();
  }
  return static_cast<std::int16_t>(value);
}

// The code's digits when the item starting at `first` is a standard name as
// a whole, `last` then its last position; otherwise nothing is changed.
bool TakeName(const String& selection, std::uint32_t first, std::uint32_t& last, String& digits) {
  const std::string_view text(selection.CStr());
  std::size_t end = text.find(',', first - 1);
  if (end == std::string_view::npos) end = text.size();
  std::optional<std::int16_t> code = StandardCodeOfName(text.substr(first - 1, end - (first - 1)));
  if (!code) return false;
  digits = String(std::to_string(*code).c_str());
  last = static_cast<std::uint32_t>(end);
  return true;
}

// Names may stand for codes only where `byName`, and only as whole items:
// a selection without names walks exactly as it always has.
List<std::int16_t> Parse(String selection, bool byName) {
  List<std::int16_t> result;
  selection.ToUpper();
  if (selection == "ALL") return result;

  String start;
  String current;
  const std::uint16_t length = selection.Length();
  // A wider counter: a 16-bit one could never pass a length of 65535.
  for (std::uint32_t i = 1; i <= length; ++i) {
    const char c = selection[static_cast<std::uint16_t>(i)];
    bool last = i == length;
    const bool itemStart = i == 1 || selection[static_cast<std::uint16_t>(i - 1)] == ',';
    if (IsDigit(c)) {
      current.Append(c);
    } else if (c == '-') {
      if (!start.IsEmpty()) RejectSelection();
      // A hyphen with nothing before it leaves `start` empty, so "-5" is
      // taken as plain 5.
      start = current;
      current = String();
    } else if (byName && c != ',' && itemStart && TakeName(selection, i, i, current)) {
      last = i == length;
    } else if (c != ',' || last) {
      RejectSelection();
    }

    if (c == ',' || last) {
      // The operation name's spelling is part of the report users see.
      if (current.IsEmpty()) Raise(Invalid("parse string", "ParseStrintToList"));
      if (start.IsEmpty()) {
        result.Append(ValueOf(current));
      } else {
        const std::int32_t from = ValueOf(start);
        const std::int32_t to = ValueOf(current);
        if (from >= to) RejectSelection();
        // Counted in 32 bits so that a range ending at 32767 ends.
        for (std::int32_t value = from; value <= to; ++value) {
          result.Append(static_cast<std::int16_t>(value));
        }
      }
      start = String();
      current = String();
    }
  }
  return result;
}

}  // namespace

List<std::int16_t> ParseStringToList(String selection) {
  return Parse(selection, false);
}

List<std::int16_t> ParseCharacteristicList(String selection) {
  return Parse(selection, true);
}

Selections ParseSelections(const char* characteristics, const char* months) {
  return {ParseCharacteristicList(String(characteristics)), ParseStringToList(String(months))};
}
