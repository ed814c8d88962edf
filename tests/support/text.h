// SPDX-License-Identifier: MIT
// Text helpers for comparisons in tests: a String's characters, fields
// padded to their width, and line ends without carriage returns.
#ifndef IIWGSTRIP_TESTS_SUPPORT_TEXT_H_
#define IIWGSTRIP_TESTS_SUPPORT_TEXT_H_

#include <cstddef>
#include <string>

#include "foundation/string.h"

inline std::string Str(const String& s) {
  return s.CStr();
}

// `text` followed by blanks up to `width` characters; `text` must fit.
inline std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// `text` with every carriage return taken out: CR LF bytes as LF text.
inline std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

#endif  // IIWGSTRIP_TESTS_SUPPORT_TEXT_H_
