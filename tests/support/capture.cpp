// SPDX-License-Identifier: MIT
#include "tests/support/capture.h"

#include <iostream>
#include <sstream>

#include "foundation/exception.h"

// Swaps std::cerr's buffer while a callback runs; ExpectUnwind adds a check that the callback
// threw Unwind.
std::string CaptureStderr(const std::function<void()>& body) {
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  try {
    body();
  } catch (...) {
    std::cerr.rdbuf(old);
    throw;
  }
  std::cerr.rdbuf(old);
  return captured.str();
}

std::string ExpectUnwind(const std::function<void()>& body) {
  bool unwound = false;
  std::string text = CaptureStderr([&] {
    // Caught inside the captured body, since an exception leaving CaptureStderr would lose the
    // text.
    try {
      body();
    } catch (const Unwind&) {
      unwound = true;
    }
  });
  return unwound ? text : "<did not unwind>" + text;
}
