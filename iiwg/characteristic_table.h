// SPDX-License-Identifier: MIT
// The standard table of ionospheric characteristics: the name of every URSI
// code from 0 to 89, and the default name, code and units lookups that a
// data record uses when nothing more specific (a file's own table) replaces
// them.
#ifndef IIWGSTRIP_IIWG_CHARACTERISTIC_TABLE_H_
#define IIWGSTRIP_IIWG_CHARACTERISTIC_TABLE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/string.h"

// Codes 0 to kStandardCodeCount - 1 are in the table.
inline constexpr std::int16_t kStandardCodeCount = 90;

// The answer of every name-to-code lookup for a name it does not know.
inline constexpr std::int16_t kUnknownCode = 99;

// The standard name of `code` (0 to 89); any other code is a fatal
// OutOfRange report.
String StandardIIWGName(std::int16_t code);

// Whether `code` has a standard name of its own: in the table, and not one of
// its placeholders ("unknown-12").
bool HasStandardName(std::int16_t code);

// The code whose standard name is `text` regardless of case, as a user may
// write it ("FOF2"); placeholders are no names. No two names are equal
// regardless of case, which the table's build checks.
std::optional<std::int16_t> StandardCodeOfName(std::string_view text);

// The code of the first standard name equal to `name` as it stands (case and
// blanks count); otherwise a "Bad characteristic name: " line is reported
// and kUnknownCode.
std::int16_t StandardIIWGNameToInt(const String& name);

// The units text of a characteristic, chosen from its name's first letters
// regardless of case. An empty name, or a lone "M", is a fatal OutOfRange
// report on the string index.
String StandardIIWGNameToUnits(String name);

// `name` without its leading white space; trailing blanks stay. A name with
// nothing but white space (or nothing at all) is a fatal OutOfRange report
// on the string index.
String StandardTrimIIWGName(const String& name);

#endif  // IIWGSTRIP_IIWG_CHARACTERISTIC_TABLE_H_
