// SPDX-License-Identifier: MIT
// The tool's command line: options, then "characteristics months
// inputfiles". Decides between the help texts, the version, the usage
// errors and the driver's work.
#ifndef IIWGSTRIP_STRIP_COMMAND_LINE_H_
#define IIWGSTRIP_STRIP_COMMAND_LINE_H_

#include <cstdint>

// Returns the exit status. Fatal errors unwind out of it (Unwind), to be
// turned into status 1 by the caller.
std::int16_t RunCommandLine(int argc, const char* const* argv);

#endif  // IIWGSTRIP_STRIP_COMMAND_LINE_H_
