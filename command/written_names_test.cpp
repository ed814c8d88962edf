// SPDX-License-Identifier: MIT
#include "command/written_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names forgotten in any order leave every other name found, also those
// that had to probe past them, through the table's growth.
TEST(WrittenNamesTest, ANameForgottenLeavesEveryOtherFound) {
  std::vector<std::string> names;
  names.reserve(300);
  for (int i = 0; i < 300; ++i)
    names.push_back("out/STN" + std::to_string(i) + ".00");
  struct Case {
    const char* name;
    int step;  // every step-th name is forgotten
    bool backwards;
  };
  for (const Case& c : {Case{"every third", 3, false}, Case{"every second, from the last", 2, true},
                        Case{"all", 1, false}}) {
    SCOPED_TRACE(c.name);
    WrittenNames written;
    for (const std::string& name : names)
      EXPECT_FALSE(written.Insert(name));
    std::vector<bool> forgotten(names.size(), false);
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::size_t i = c.backwards ? names.size() - 1 - k : k;
      if (i % static_cast<std::size_t>(c.step) != 0) continue;
      written.Erase(names[i]);
      forgotten[i] = true;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(written.Contains(names[i]), !forgotten[i]) << names[i];
    // A name forgotten is new again; one kept is still taken.
    EXPECT_FALSE(written.Insert(names[0]));
    if (c.step > 1) {
      EXPECT_TRUE(written.Insert(names[1]));
    }
    written.Erase("out/NEVER.00");  // a name never written: nothing changes
    EXPECT_TRUE(written.Contains(names[0]));
  }
}

}  // namespace
