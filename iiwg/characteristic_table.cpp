// SPDX-License-Identifier: MIT
#include "iiwg/characteristic_table.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/exception.h"

namespace {

constexpr std::int16_t kCodeCount = kStandardCodeCount;

// Codes without a standard name hold a placeholder that the exact lookup
// treats like any other name, and that is no name to a user.
// clang-format off
constexpr std::string_view kStandardNames[kCodeCount] = {
    /*  0 */ "foF2", "fxF2", "fzF2", "M3000F2", "h'F2",
    /*  5 */ "hpF2", "h'Ox", "MUF3000F2", "hc", "qc",
    /* 10 */ "foF1", "fxF1", "unknown-12", "M3000F1", "h'F1",
    /* 15 */ "unknown-15", "h'F", "MUF3000F1", "unknown-18", "unknown-19",
    /* 20 */ "foE", "unknown-21", "foE2", "unknown-23", "h'E",
    /* 25 */ "unknown-25", "h'E2", "unknown-27", "unknown-28", "unknown-29",
    /* 30 */ "foEs", "fxEs", "fbEs", "ftEs", "h'Es",
    /* 35 */ "unknown-35", "Types Es", "unknown-37", "unknown-38", "unknown-39",
    /* 40 */ "foF1.5", "unknown-41", "fmin", "M3000F1.5", "h'F1.5",
    /* 45 */ "unknown-45", "unknown-46", "fm2", "hm", "fm3",
    /* 50 */ "foI", "fxI", "fmI", "M3000I", "h'I",
    /* 55 */ "unknown-55", "unknown-56", "dfs", "unknown-58", "unknown-59",
    /* 60 */ "fh'F2", "fh'F", "unknown-62", "h'mF1", "h1",
    /* 65 */ "h2", "h3", "h4", "h5", "H",
    /* 70 */ "I2000", "I", "Ixxxx", "unknown-73", "unknown-74",
    /* 75 */ "unknown-75", "unknown-76", "unknown-77", "unknown-78", "T",
    /* 80 */ "FMINF", "FMINE", "HOM", "YM", "QF",
    /* 85 */ "QE", "FF", "FE", "fMUF3000", "h'MUF3000",
};
// clang-format on

constexpr std::string_view kPlaceholderStart = "unknown-";

constexpr char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualRegardlessOfCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A user may write a name in any case, so a name must stand for one code
// however it is written.
constexpr bool NamesDifferRegardlessOfCase() {
  for (std::size_t i = 0; i < kCodeCount; ++i) {
    for (std::size_t j = i + 1; j < kCodeCount; ++j) {
      if (EqualRegardlessOfCase(kStandardNames[i], kStandardNames[j])) return false;
    }
  }
  return true;
}
static_assert(NamesDifferRegardlessOfCase());

// Frequencies of these are tabulated in hundredths of a MHz; every other
// name starting with F in tenths.
const char* const kHundredthsFNames[] = {
    "FOF1", "FXF1", "FOE", "FOE2", "FOF1.5", "FMINE", "FMINF", "FF", "FE",
};

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

String StandardIIWGName(std::int16_t code) {
  if (code < 0 || code >= kCodeCount) Raise(OutOfRange("URSI code", "IntToIIWGName"));
  // A text of its own: a shared copy would let a write through operator[]
  // change the table for everyone.
  return String(kStandardNames[code].data());
}

bool HasStandardName(std::int16_t code) {
  return code >= 0 && code < kCodeCount && !kStandardNames[code].starts_with(kPlaceholderStart);
}

std::optional<std::int16_t> StandardCodeOfName(std::string_view text) {
  for (std::int16_t code = 0; code < kCodeCount; ++code) {
    if (HasStandardName(code) && EqualRegardlessOfCase(text, kStandardNames[code])) return code;
  }
  return std::nullopt;
}

std::int16_t StandardIIWGNameToInt(const String& name) {
  for (std::int16_t code = 0; code < kCodeCount; ++code) {
    if (name == kStandardNames[code].data()) return code;
  }
  Report(std::string("Bad characteristic name: ") + name.CStr());
  return kUnknownCode;
}

String StandardIIWGNameToUnits(String name) {
  String upper = name;
  upper.ToUpper();  // gives `upper` a representation of its own
  switch (upper[1]) {
    case 'D':
      return " 0.1 MHz";
    case 'F':
      for (const char* hundredths : kHundredthsFNames) {
        if (upper == hundredths) return " 0.01 MHz";
      }
      return " 0.1 MHz";
    case 'H':
      return " 1.0 km";
    case 'M':
      return upper[2] == 'U' ? " 0.1 MHz" : " 0.01 MHz";
    case 'T':
      return upper.Length() == 1 ? " 1.0 e/cm^3 " : "";
    case 'U':
      return "";
    default:
      return " 1.0 km";
  }
}

String StandardTrimIIWGName(const String& name) {
  // Read through a non-const handle, so that running off the end of a blank
  // name is reported by the plain String::operator[]().
  String text = name;
  std::uint16_t first = 1;
  while (IsWhiteSpace(text[first]))
    ++first;
  return text.SubString(first, text.Length());
}
