// SPDX-License-Identifier: MIT
#include "io/unique_name.h"

#include <unistd.h>

#include <cstdint>
#include <random>

// Draws six characters from a linear congruential generator whose state is seeded once per thread
// and carried from call to call.
void AppendUniqueSuffix(std::string& name) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Output files are also named on the committer's thread.
  thread_local std::uint64_t state =
      std::random_device{}() ^ (std::uint64_t{static_cast<std::uint32_t>(getpid())} << 32);
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The low bits of such a generator repeat quickly, so higher ones are used.
    name.push_back(kAlphabet[(state >> 33) % (sizeof kAlphabet - 1)]);
  }
}
