// The driver: parses the two selections, then splits the input files in
// command-line order, one after the other, or on workers ahead of their turn
// with their files named and their messages written in that order.
#ifndef IIWGSTRIP_STRIP_DRIVER_H_
#define IIWGSTRIP_STRIP_DRIVER_H_

#include <cstdint>
#include <span>

#include "strip/split_run.h"

// The jobs of a run that gives none, on `cores` cores: one a core, at most 16.
std::int32_t DefaultJobs(int cores);

// `operands`: the characteristics, the months, then the input files.
// Returns the exit status.
std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands);

#endif  // IIWGSTRIP_STRIP_DRIVER_H_
