// The driver: parses the two selections, then splits each input file in
// command-line order, one engine per file.
#ifndef IIWGSTRIP_STRIP_DRIVER_H_
#define IIWGSTRIP_STRIP_DRIVER_H_

#include <cstdint>
#include <span>

#include "foundation/string.h"
#include "strip/split_run.h"

// `operands`: the characteristics, the months, then the input files.
// Returns the exit status.
std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands);

// The name without its extension: everything before the first '.' of its
// last path component that is neither that component's first nor the name's
// last character.
String StripExtension(String name);

#endif  // IIWGSTRIP_STRIP_DRIVER_H_
