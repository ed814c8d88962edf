// SPDX-License-Identifier: MIT
// A value field's parts (see ValueField; all but `sound`) in 2 to 4 bytes,
// for values that wait in a temporary file: the number and which parts
// there are in two bytes, then the letters there are.
#ifndef IIWGSTRIP_INSPECT_PACKED_VALUE_H_
#define IIWGSTRIP_INSPECT_PACKED_VALUE_H_

#include <cstddef>
#include <cstdint>

#include "iiwg/value_field.h"

inline constexpr std::size_t kMaxPackedValueSize = 4;

namespace packed_value_detail {
// Above the number's 10 bits (three digits at most).
inline constexpr unsigned kHasNumber = 1u << 10;
inline constexpr unsigned kHasQualifier = 1u << 11;
inline constexpr unsigned kHasDescriptor = 1u << 12;
}  // namespace packed_value_detail

// Writes at most kMaxPackedValueSize bytes to `out`; returns how many.
inline std::size_t PackValue(const ValueField& value, char* out) {
  namespace detail = packed_value_detail;
  unsigned head = static_cast<unsigned>(value.number) & 0x3ffu;
  if (value.hasNumber) head |= detail::kHasNumber;
  if (value.qualifier != 0) head |= detail::kHasQualifier;
  if (value.descriptor != 0) head |= detail::kHasDescriptor;
  out[0] = static_cast<char>(head & 0xffu);
  out[1] = static_cast<char>(head >> 8);
  std::size_t size = 2;
  if (value.qualifier != 0) out[size++] = value.qualifier;
  if (value.descriptor != 0) out[size++] = value.descriptor;
  return size;
}

// The value that PackValue wrote at `in`; returns the byte after it.
inline const char* UnpackValue(const char* in, ValueField& value) {
  namespace detail = packed_value_detail;
  unsigned head = static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1]) << 8;
  in += 2;
  value.hasNumber = (head & detail::kHasNumber) != 0;
  value.number = static_cast<std::int32_t>(head & 0x3ffu);
  value.qualifier = (head & detail::kHasQualifier) != 0 ? *in++ : '\0';
  value.descriptor = (head & detail::kHasDescriptor) != 0 ? *in++ : '\0';
  return in;
}

#endif  // IIWGSTRIP_INSPECT_PACKED_VALUE_H_
