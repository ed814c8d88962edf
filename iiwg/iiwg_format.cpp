/*
 * Turns text fields into numbers, reading the leading number and ignoring what follows it, so a
 * blank field gives 0.
 */
#include "iiwg/iiwg_format.h"

#include <cstdlib>

std::int32_t ParseInteger(const String& field) {
  const char* p = field.CStr();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Unsigned, so too many digits wrap modulo 2^32.
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double ParseDecimal(const String& field) { return std::strtod(field.CStr(), nullptr); }
