// The characters of a String as a std::string, for comparisons in tests.
#ifndef IIWGSTRIP_TESTS_SUPPORT_TEXT_H_
#define IIWGSTRIP_TESTS_SUPPORT_TEXT_H_

#include <string>

#include "foundation/string.h"

inline std::string Str(const String& s) {
  return s.CStr();
}

#endif  // IIWGSTRIP_TESTS_SUPPORT_TEXT_H_
