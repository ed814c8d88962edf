// SPDX-License-Identifier: MIT
// The input files of a command line, of either command: "-" is the
// standard input, which can be read once only.
#ifndef IIWGSTRIP_COMMAND_INPUT_OPERANDS_H_
#define IIWGSTRIP_COMMAND_INPUT_OPERANDS_H_

#include <span>
#include <string_view>

// Whether `inputs` name the standard input once at most; if not, the usage
// error "PROGRAM: standard input named twice." is reported.
bool StandardInputOnce(std::string_view program, std::span<const char* const> inputs);

#endif  // IIWGSTRIP_COMMAND_INPUT_OPERANDS_H_
