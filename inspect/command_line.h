// SPDX-License-Identifier: MIT
// The iiwg command line: "iiwg COMMAND [OPTIONS] FILE...", or "iiwg --help",
// "iiwg --version".
#ifndef IIWGSTRIP_INSPECT_COMMAND_LINE_H_
#define IIWGSTRIP_INSPECT_COMMAND_LINE_H_

// Returns the exit status; every error has been reported. What the commands
// print goes to the file descriptor `output`.
int RunInspect(int argc, const char* const* argv, int output = 1);

#endif  // IIWGSTRIP_INSPECT_COMMAND_LINE_H_
