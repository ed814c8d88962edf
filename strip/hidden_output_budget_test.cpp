// SPDX-License-Identifier: MIT
#include "strip/hidden_output_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Places taken in turn by `holder` until `count`, none of which may wait.
std::vector<HiddenOutputBudget::Place> TakeMany(HiddenOutputBudget& budget, const void* holder,
                                                int count) {
  static const std::atomic<bool> never{false};
  std::vector<HiddenOutputBudget::Place> places;
  places.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    places.push_back(budget.Take(holder, never));
  return places;
}

TEST(HiddenOutputBudget, CoversTheDirectoriesItWasGivenOnly) {
  HiddenOutputBudget budget(8, {"", "net/"});
  EXPECT_TRUE(budget.Covers(""));
  EXPECT_TRUE(budget.Covers("net/"));
  EXPECT_FALSE(budget.Covers("net"));
  EXPECT_FALSE(budget.Covers("local/"));
}

// The task named may take every place; another task waits while the others
// hold half, or while none is free, and goes on once one is given back or
// its task becomes the one named.
TEST(HiddenOutputBudget, TheTaskNamedTakesEveryPlaceTheOthersHalf) {
  // Tasks, told apart by their addresses.
  char named = 0;
  char other = 0;
  char third = 0;
  struct Row {
    const char* what;
    int namedHolds;  // places the task named holds before
    int otherHolds;  // those another task holds
    bool byNaming;   // the waiter goes on once its task is named, not once a place is back
  } rows[] = {
      {"the others hold half", 0, 4, false},
      {"the task named holds all", 8, 0, false},
      {"the others hold half, the waiter's task named next", 2, 4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HiddenOutputBudget budget(8, {""});
    budget.Naming(&named);
    std::vector<HiddenOutputBudget::Place> namedPlaces = TakeMany(budget, &named, row.namedHolds);
    std::vector<HiddenOutputBudget::Place> otherPlaces = TakeMany(budget, &other, row.otherHolds);
    std::atomic<bool> took{false};
    const std::atomic<bool> stopped{false};
    std::thread waiter([&] {
      HiddenOutputBudget::Place place = budget.Take(&third, stopped);
      took = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(took.load()) << "took a place it must wait for";
    if (row.byNaming) {
      budget.Naming(&third);
    } else if (!otherPlaces.empty()) {
      otherPlaces.pop_back();
    } else {
      namedPlaces.pop_back();
    }
    waiter.join();
    EXPECT_TRUE(took.load());
  }
}

TEST(HiddenOutputBudget, TheTaskNamedGoesOnWhileTheOthersHoldHalf) {
  char named = 0;
  char other = 0;
  HiddenOutputBudget budget(8, {""});
  budget.Naming(&named);
  std::vector<HiddenOutputBudget::Place> others = TakeMany(budget, &other, 4);
  // Would wait for ever if the others' places counted against it.
  std::vector<HiddenOutputBudget::Place> own = TakeMany(budget, &named, 4);
  EXPECT_EQ(own.size(), 4u);
}

TEST(HiddenOutputBudget, AStoppedTaskStopsWaitingWithNoPlace) {
  char named = 0;
  char other = 0;
  HiddenOutputBudget budget(2, {""});
  budget.Naming(&named);
  std::vector<HiddenOutputBudget::Place> all = TakeMany(budget, &named, 2);
  std::atomic<bool> stopped{false};
  bool held = true;
  std::thread waiter([&] { held = budget.Take(&other, stopped).Held(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stopped = true;
  budget.Wake();
  waiter.join();
  EXPECT_FALSE(held);
}

}  // namespace
