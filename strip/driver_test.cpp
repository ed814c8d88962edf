// SPDX-License-Identifier: MIT
#include "strip/driver.h"

#include <gtest/gtest.h>

namespace {

// One job a core, up to the most a run takes by default; the machine the
// test runs on plays no part.
TEST(DefaultJobs, OneACoreUpToSixteen) {
  struct Case {
    int cores;
    int jobs;
  };
  const Case cases[] = {{1, 1}, {15, 15}, {16, 16}, {17, 16}, {64, 16}};
  for (const Case& c : cases)
    EXPECT_EQ(DefaultJobs(c.cores), c.jobs) << c.cores << " cores";
}

}  // namespace
