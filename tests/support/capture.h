// SPDX-License-Identifier: MIT
// Helpers for checking what code writes on the standard error stream and how
// it ends: the exact bytes of a report, and that it unwound.
#ifndef IIWGSTRIP_TESTS_SUPPORT_CAPTURE_H_
#define IIWGSTRIP_TESTS_SUPPORT_CAPTURE_H_

#include <functional>
#include <string>

// Runs `body` with std::cerr redirected; returns what it wrote.
std::string CaptureStderr(const std::function<void()>& body);

// Runs `body`, which must end the run through EndRun; returns what it
// wrote on std::cerr, or "<did not unwind>" followed by that text.
std::string ExpectUnwind(const std::function<void()>& body);

#endif  // IIWGSTRIP_TESTS_SUPPORT_CAPTURE_H_
