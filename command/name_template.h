// SPDX-License-Identifier: MIT
// NameTemplate: how --names spells an output's name below its directory,
// "{station}/{year}/{station}{year}{month}.{code}" say. Text stands as it
// is, "{{" and "}}" for braces; each field is replaced by what the input
// and the block give. Values read from a file are made safe first, so that
// no name leaves the output directory.
#ifndef IIWGSTRIP_COMMAND_NAME_TEMPLATE_H_
#define IIWGSTRIP_COMMAND_NAME_TEMPLATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one output's name may be made of.
struct NameFields {
  std::string_view shortName;       // {short}: the default name's stem
  std::string_view base;            // {base}: the file name without its extension
  std::string_view stationCode;     // as the station line holds it
  std::string_view stationName;     // the same
  std::string_view characteristic;  // the name as the block holds it
  std::int16_t year = 0;
  std::uint16_t month = 0;
  std::int16_t code = 0;
};

class NameTemplate {
 public:
  // Nothing for a template that is empty, has an unknown field or an
  // unmatched brace, starts or ends with '/', or has a component that is
  // empty, "." or "..".
  static std::optional<NameTemplate> Parse(std::string_view text);

  // The name for `fields`.
  std::string Expand(const NameFields& fields) const;

 private:
  enum class Field { kText, kShort, kBase, kStation, kYear, kMonth, kCode, kName };
  struct Piece {
    Field field;
    std::string text;  // of kText
  };

  std::vector<Piece> pieces_;
};

// `value` trimmed of blanks, inner blanks as '_', then fit to be a name's
// component: '/', NUL and control characters as '_', and a '_' in front of
// one that is empty or starts with '.'.
std::string SafeComponent(std::string_view value);

// The year as names carry it: at least four digits, zero-filled; a negative
// year as '-' and its digits.
void AppendYear(std::string& text, std::int16_t year);
// The month's last two digits.
void AppendTwoDigits(std::string& text, std::uint16_t value);
// The code with at least two digits.
void AppendCodeDigits(std::string& text, std::int16_t code);

#endif  // IIWGSTRIP_COMMAND_NAME_TEMPLATE_H_
