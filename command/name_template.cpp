// SPDX-License-Identifier: MIT
#include "command/name_template.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Parses a template once into a list of text and field pieces, which can then be expanded for one
// set of fields after another. Parse refuses a bad directory component up front, while Expand
// sends the station and characteristic values through SafeComponent, so that a '/' inside them
// adds no directory level. The short and base values are inserted unchanged.
std::string_view TrimBlanks(std::string_view value) {
  while (!value.empty() && value.front() == ' ')
    value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ')
    value.remove_suffix(1);
  return value;
}

}  // namespace

std::optional<NameTemplate> NameTemplate::Parse(std::string_view text) {
  static constexpr std::pair<std::string_view, Field> kFields[] = {
      {"short", Field::kShort}, {"base", Field::kBase},   {"station", Field::kStation},
      {"year", Field::kYear},   {"month", Field::kMonth}, {"code", Field::kCode},
      {"name", Field::kName},
  };
  NameTemplate parsed;
  // The component being read: whether it holds a field, and its text.
  bool componentHasField = false;
  std::string componentText;
  // Closes a component at '/' or at the end of the text. One that holds a field passes whatever
  // its text: "..{year}" is accepted, ".." is not.
  auto endComponent = [&] {
    bool bad = !componentHasField &&
               (componentText.empty() || componentText == "." || componentText == "..");
    componentHasField = false;
    componentText.clear();
    return !bad;
  };
  // Neighbouring literal characters share one piece, so "a.{year}" becomes two pieces: the text
  // "a." and the year field.
  auto addText = [&](char c) {
    if (parsed.pieces_.empty() || parsed.pieces_.back().field != Field::kText) {
      parsed.pieces_.push_back({Field::kText, std::string()});
    }
    parsed.pieces_.back().text += c;
  };
  if (text.empty() || text.front() == '/' || text.back() == '/') return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Doubled braces are tested before single ones, reading from the left: "{{{year}}}" is a
    // literal '{', the field, then a literal '}'.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      addText(c);
      componentText += c;
      ++i;
    } else if (c == '}') {
      return std::nullopt;
    } else if (c == '{') {
      std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view name = text.substr(i + 1, close - i - 1);
      const auto* found = std::find_if(std::begin(kFields), std::end(kFields),
                                       [name](const auto& field) { return field.first == name; });
      if (found == std::end(kFields)) return std::nullopt;
      parsed.pieces_.push_back({found->second, std::string()});
      componentHasField = true;
      // Goes on after the closing brace; the field's name must not be read as text.
      i = close;
    } else if (c == '/') {
      if (!endComponent()) return std::nullopt;
      addText(c);
    } else {
      addText(c);
      componentText += c;
    }
  }
  // No '/' follows the last component, so it is checked here: "a/.." fails at this point.
  if (!endComponent()) return std::nullopt;
  return parsed;
}

std::string NameTemplate::Expand(const NameFields& fields) const {
  std::string name;
  for (const Piece& piece : pieces_) {
    switch (piece.field) {
      case Field::kText:
        name += piece.text;
        break;
      case Field::kShort:
        name += fields.shortName;
        break;
      case Field::kBase:
        name += fields.base;
        break;
      case Field::kStation: {
        // A code of blanks only counts as missing, and the station's name takes its place.
        std::string_view station = TrimBlanks(fields.stationCode);
        name += SafeComponent(station.empty() ? fields.stationName : station);
        break;
      }
      case Field::kYear:
        AppendYear(name, fields.year);
        break;
      case Field::kMonth:
        AppendTwoDigits(name, fields.month);
        break;
      case Field::kCode:
        AppendCodeDigits(name, fields.code);
        break;
      case Field::kName:
        name += SafeComponent(fields.characteristic);
        break;
    }
  }
  return name;
}

std::string SafeComponent(std::string_view value) {
  value = TrimBlanks(value);
  std::string safe;
  if (value.empty() || value.front() == '.') safe += '_';
  for (char c : value) {
    // Where char is signed, bytes above 127 are negative and would pass for control characters
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    safe += c == ' ' || c == '/' || byte < 32 || byte == 127 ? '_' : c;
  }
  return safe;
}

void AppendYear(std::string& text, std::int16_t year) {
  std::string digits = std::to_string(year);
  // Only years from 0 up are filled: 99 gives "0099", -5 stays "-5".
  if (year >= 0 && digits.size() < 4) text.append(4 - digits.size(), '0');
  text += digits;
}

void AppendTwoDigits(std::string& text, std::uint16_t value) {
  // The second remainder drops the hundreds, so 123 gives "23" and two characters are written for
  // any value.
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

void AppendCodeDigits(std::string& text, std::int16_t code) {
  if (code < 10) text += '0';
  text += std::to_string(code);
}
