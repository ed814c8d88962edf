// SPDX-License-Identifier: MIT
// The commands of iiwg. Each takes the arguments after its name,
// writes to `out` and returns the exit status.
#ifndef IIWGSTRIP_INSPECT_COMMANDS_H_
#define IIWGSTRIP_INSPECT_COMMANDS_H_

#include <span>
#include <string_view>

#include "inspect/standard_output.h"

int RunList(std::string_view program, std::span<const char* const> args, StandardOutput& out);
int RunCheck(std::string_view program, std::span<const char* const> args, StandardOutput& out);
int RunCsv(std::string_view program, std::span<const char* const> args, StandardOutput& out);
int RunCodes(std::string_view program, std::span<const char* const> args, StandardOutput& out);
int RunPlot(std::string_view program, std::span<const char* const> args, StandardOutput& out);
int RunNetcdf(std::string_view program, std::span<const char* const> args, StandardOutput& out);

#endif  // IIWGSTRIP_INSPECT_COMMANDS_H_
