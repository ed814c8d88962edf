// SPDX-License-Identifier: MIT
#include "foundation/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace {

using Items = std::vector<std::int32_t>;

// Checks List and ListIterator with googletest, running the typed tests once for 16-bit and once
// for 32-bit items. Expected contents are written as 32-bit vectors, which one helper turns into a
// list and another reads back by iterator, so both widths share the same tables. Adding, removing
// and error tests are rows of a fresh list, an operation and the expected outcome. The remaining
// tests spell out what the tables can't show: which nodes lists share, how long they live, how an
// iterator moves, and how long chains are released.
template <typename T>
List<T> Make(const Items& items) {
  List<T> list;
  // Appending keeps the vector's order. The cast narrows for 16-bit lists, so items given here
  // must fit std::int16_t.
  for (std::int32_t item : items)
    list.Append(static_cast<T>(item));
  return list;
}

// The items as a walk with an iterator sees them.
template <typename T>
Items ItemsOf(const List<T>& list) {
  // Widened to 32 bits so that the result compares directly with the tables, whatever T is.
  Items items;
  for (ListIterator<T> it(list); it.IsValid(); it.Next())
    items.push_back(it.Current());
  return items;
}

// Table-driven checks shared by the typed tests. A test supplies rows, and the fixture builds a
// list per row, so no row sees what an earlier one left behind.
template <typename T>
class ListTest : public ::testing::Test {
 protected:
  using L = List<T>;
  using Op = std::function<void(L&)>;

  // One successful operation: `op` must turn a list of `before` into exactly `after`.
  struct Case {
    const char* name;
    Items before;
    Op op;
    Items after;
  };

  // One failing operation on a list of `items`. `report` is the full expected text, including its
  // final newline.
  struct Error {
    const char* name;
    Items items;
    Op op;
    const char* report;
  };

  static void CheckCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Names the row in a failure message. EXPECT_ macros carry on after a failure, so the
      // remaining rows still run.
      SCOPED_TRACE(c.name);
      L list = Make<T>(c.before);
      c.op(list);
      EXPECT_EQ(ItemsOf(list), c.after);
      // Count and IsEmpty are checked beside the walk, so an operation that links nodes correctly
      // but leaves the count wrong still fails.
      EXPECT_EQ(list.Count(), c.after.size());
      EXPECT_EQ(list.IsEmpty(), c.after.empty());
    }
  }

  // Every error leaves the list as it was.
  static void CheckErrors(const std::vector<Error>& errors) {
    for (const Error& e : errors) {
      SCOPED_TRACE(e.name);
      L list = Make<T>(e.items);
      // The operation runs inside ExpectUnwind, so that the list can still be inspected after the
      // error.
      EXPECT_EQ(ExpectUnwind([&] { e.op(list); }), e.report);
      EXPECT_EQ(ItemsOf(list), e.items);
    }
  }
};

using ItemTypes = ::testing::Types<std::int16_t, std::int32_t>;
// Instantiates each TYPED_TEST below for both types; inside a test the current one is TypeParam.
TYPED_TEST_SUITE(ListTest, ItemTypes);

// An empty list gives an iterator that is invalid from the start, so walking loops need no
// separate check for emptiness.
TYPED_TEST(ListTest, EmptyList) {
  const List<TypeParam> empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(ListIterator<TypeParam>(empty).IsValid());
}

// Reports are compared letter for letter: AppendAt and InsertAt say "List out of range", the
// others "list out of range". On an empty list RemoveLast reports emptiness but RemoveFirst a
// range error. Contains and Position raise on an empty list, though on a filled one they return 0
// for a missing item. The casts to const L& select the const overloads.
TYPED_TEST(ListTest, ErrorReports) {
  using L = List<TypeParam>;
  const Items none;
  // With three items, position 3 is the last valid one and 4 the first beyond it.
  const Items three{1, 2, 3};
  this->CheckErrors({
      {"First", none, [](L& l) { l.First(); }, "EXCEPTION: list is empty in List::First().\n"},
      {"const First", none, [](L& l) { static_cast<const L&>(l).First(); },
       "EXCEPTION: list is empty in List::First().\n"},
      {"Last", none, [](L& l) { l.Last(); }, "EXCEPTION: list is empty in List::Last().\n"},
      {"const Last", none, [](L& l) { static_cast<const L&>(l).Last(); },
       "EXCEPTION: list is empty in List::Last().\n"},
      {"Contains", none, [](L& l) { l.Contains(1); },
       "EXCEPTION: list is empty in List::Contains().\n"},
      {"Position", none, [](L& l) { l.Position(1); },
       "EXCEPTION: list is empty in List::Position().\n"},
      {"RemoveLast", none, [](L& l) { l.RemoveLast(); },
       "EXCEPTION: list is empty in List::RemoveLast().\n"},
      {"RemoveFirst", none, [](L& l) { l.RemoveFirst(); },
       "EXCEPTION: list out of range in List::RemoveFirst().\n"},
      {"Nth(1) empty", none, [](L& l) { l.Nth(1); },
       "EXCEPTION: list out of range in List::Nth().\n"},
      {"Nth(0) empty", none, [](L& l) { l.Nth(0); },
       "EXCEPTION: list out of range in List::Nth().\n"},
      {"RemoveAt(1) empty", none, [](L& l) { l.RemoveAt(1); },
       "EXCEPTION: list out of range in List::RemoveAt().\n"},
      {"RemoveAt(0) empty", none, [](L& l) { l.RemoveAt(0); },
       "EXCEPTION: list out of range in List::RemoveAt().\n"},
      {"Remove empty", none, [](L& l) { l.Remove(1); },
       "EXCEPTION: item is not found in List::Remove().\n"},
      {"Append after, empty", none, [](L& l) { l.Append(1, 2); },
       "EXCEPTION: item is not found in List::Append().\n"},
      {"Insert before, empty", none, [](L& l) { l.Insert(1, 2); },
       "EXCEPTION: item is not found in List::Insert().\n"},
      {"AppendAt(1) empty", none, [](L& l) { l.AppendAt(9, 1); },
       "EXCEPTION: List out of range in List::AppendAt().\n"},
      {"InsertAt(2) empty", none, [](L& l) { l.InsertAt(9, 2); },
       "EXCEPTION: List out of range in List::InsertAt().\n"},
      {"Nth(4)", three, [](L& l) { l.Nth(4); }, "EXCEPTION: list out of range in List::Nth().\n"},
      {"const Nth(4)", three, [](L& l) { static_cast<const L&>(l).Nth(4); },
       "EXCEPTION: list out of range in List::Nth().\n"},
      {"AppendAt(4)", three, [](L& l) { l.AppendAt(9, 4); },
       "EXCEPTION: List out of range in List::AppendAt().\n"},
      {"InsertAt(4)", three, [](L& l) { l.InsertAt(9, 4); },
       "EXCEPTION: List out of range in List::InsertAt().\n"},
      {"RemoveAt(4)", three, [](L& l) { l.RemoveAt(4); },
       "EXCEPTION: list out of range in List::RemoveAt().\n"},
      {"Remove absent", three, [](L& l) { l.Remove(9); },
       "EXCEPTION: item is not found in List::Remove().\n"},
      {"Append after absent", three, [](L& l) { l.Append(8, 9); },
       "EXCEPTION: item is not found in List::Append().\n"},
      {"Insert before absent", three, [](L& l) { l.Insert(8, 9); },
       "EXCEPTION: item is not found in List::Insert().\n"},
  });
}

// Positions count from 1, and 0 has its own meaning: AppendAt(9, 0) adds at the end, InsertAt(9,
// 0) at the front. In the two-item forms the new item comes first and the one searched for second,
// and the first match counts: Append(9, 5) on 5, 7, 5 gives 5, 9, 7, 5. The chained row passes
// through {1}, {0, 1} and {0, 1, 2} before InsertAt(3, 3) puts 3 ahead of the third item.
TYPED_TEST(ListTest, AddingItems) {
  using L = List<TypeParam>;
  // The base class depends on the type parameter, so its members are found only through `this->`.
  this->CheckCases({
      {"Append empty", {}, [](L& l) { l.Append(4); }, {4}},
      {"Insert empty", {}, [](L& l) { l.Insert(4); }, {4}},
      {"AppendAt(0) empty", {}, [](L& l) { l.AppendAt(4, 0); }, {4}},
      {"InsertAt(1) empty", {}, [](L& l) { l.InsertAt(4, 1); }, {4}},
      {"InsertAt(0) empty", {}, [](L& l) { l.InsertAt(4, 0); }, {4}},
      {"Append", {1, 2, 3}, [](L& l) { l.Append(9); }, {1, 2, 3, 9}},
      {"Insert", {1, 2, 3}, [](L& l) { l.Insert(9); }, {9, 1, 2, 3}},
      {"AppendAt(0)", {1, 2, 3}, [](L& l) { l.AppendAt(9, 0); }, {1, 2, 3, 9}},
      {"AppendAt(1)", {1, 2, 3}, [](L& l) { l.AppendAt(9, 1); }, {1, 9, 2, 3}},
      {"AppendAt(2)", {1, 2, 3}, [](L& l) { l.AppendAt(9, 2); }, {1, 2, 9, 3}},
      {"AppendAt(3)", {1, 2, 3}, [](L& l) { l.AppendAt(9, 3); }, {1, 2, 3, 9}},
      {"InsertAt(0)", {1, 2, 3}, [](L& l) { l.InsertAt(9, 0); }, {9, 1, 2, 3}},
      {"InsertAt(1)", {1, 2, 3}, [](L& l) { l.InsertAt(9, 1); }, {9, 1, 2, 3}},
      {"InsertAt(2)", {1, 2, 3}, [](L& l) { l.InsertAt(9, 2); }, {1, 9, 2, 3}},
      {"InsertAt(3)", {1, 2, 3}, [](L& l) { l.InsertAt(9, 3); }, {1, 2, 9, 3}},
      {"Append after first", {5, 7, 5}, [](L& l) { l.Append(9, 5); }, {5, 9, 7, 5}},
      {"Append after last", {5, 7, 6}, [](L& l) { l.Append(9, 6); }, {5, 7, 6, 9}},
      {"Insert before first", {5, 7, 5}, [](L& l) { l.Insert(9, 5); }, {9, 5, 7, 5}},
      {"Insert before middle", {5, 7, 5}, [](L& l) { l.Insert(9, 7); }, {5, 9, 7, 5}},
      {"chained",
       {},
       [](L& l) { l.Append(1).Insert(0).AppendAt(2, 0).InsertAt(3, 3); },
       {0, 1, 3, 2}},
  });
}

// RemoveAt(0) and RemoveAt(1) both remove the first item, and Remove takes out only the first of
// equal items. The rows on a one-item list check that each way of removing it leaves a properly
// empty list. The chained row goes from 1..5 to {2, 3, 4, 5}, then {2, 3, 4}, then {2, 4}.
TYPED_TEST(ListTest, RemovingItems) {
  using L = List<TypeParam>;
  this->CheckCases({
      {"RemoveFirst", {1, 2, 3}, [](L& l) { l.RemoveFirst(); }, {2, 3}},
      {"RemoveLast", {1, 2, 3}, [](L& l) { l.RemoveLast(); }, {1, 2}},
      {"RemoveAt(0)", {1, 2, 3}, [](L& l) { l.RemoveAt(0); }, {2, 3}},
      {"RemoveAt(1)", {1, 2, 3}, [](L& l) { l.RemoveAt(1); }, {2, 3}},
      {"RemoveAt(2)", {1, 2, 3}, [](L& l) { l.RemoveAt(2); }, {1, 3}},
      {"RemoveAt(3)", {1, 2, 3}, [](L& l) { l.RemoveAt(3); }, {1, 2}},
      {"Remove middle", {1, 2, 3}, [](L& l) { l.Remove(2); }, {1, 3}},
      {"Remove last", {1, 2, 3}, [](L& l) { l.Remove(3); }, {1, 2}},
      {"Remove first of equals", {5, 7, 5}, [](L& l) { l.Remove(5); }, {7, 5}},
      {"RemoveFirst only", {4}, [](L& l) { l.RemoveFirst(); }, {}},
      {"RemoveLast only", {4}, [](L& l) { l.RemoveLast(); }, {}},
      {"RemoveAt(1) only", {4}, [](L& l) { l.RemoveAt(1); }, {}},
      {"Remove only", {4}, [](L& l) { l.Remove(4); }, {}},
      {"Clear", {1, 2, 3}, [](L& l) { l.Clear(); }, {}},
      {"chained", {1, 2, 3, 4, 5}, [](L& l) { l.RemoveFirst().RemoveLast().Remove(3); }, {2, 4}},
  });
}

TYPED_TEST(ListTest, Queries) {
  List<TypeParam> list = Make<TypeParam>({5, 7, 5});
  // A const view of the same list, so that the calls through it use the const overloads.
  const List<TypeParam>& c = list;
  EXPECT_EQ(c.Count(), 3);
  // Position gives the first match, counted from 1, so 0 is free to mean that the item is absent.
  EXPECT_EQ(c.Position(5), 1);
  EXPECT_EQ(c.Position(7), 2);
  EXPECT_EQ(c.Position(9), 0);
  EXPECT_EQ(c.Contains(7), 1);
  EXPECT_EQ(c.Contains(9), 0);
  EXPECT_EQ(c.First(), 5);
  EXPECT_EQ(c.Last(), 5);
  EXPECT_EQ(c.Nth(0), 5);
  EXPECT_EQ(c.Nth(2), 7);
  EXPECT_EQ(c.Nth(3), 5);

  // The references designate the items themselves.
  list.First() = 1;
  list.Nth(2) = 2;
  list.Last() = 3;
  EXPECT_EQ(ItemsOf(list), (Items{1, 2, 3}));

  // The limits of the item type must be stored and found unchanged. They follow three items, hence
  // positions 4 and 5.
  const TypeParam low = std::numeric_limits<TypeParam>::min();
  const TypeParam high = std::numeric_limits<TypeParam>::max();
  list.Append(high).Append(low);
  EXPECT_EQ(list.Position(high), 4);
  EXPECT_EQ(list.Position(low), 5);
  EXPECT_EQ(list.Last(), low);
}

// Rest returns a list that starts at the second node instead of duplicating it, so writes show
// through both lists.
TYPED_TEST(ListTest, RestSharesTheTail) {
  List<TypeParam> list = Make<TypeParam>({1, 2, 3});
  List<TypeParam> rest = list.Rest();
  EXPECT_EQ(ItemsOf(rest), (Items{2, 3}));
  rest.First() = 8;
  EXPECT_EQ(ItemsOf(list), (Items{1, 8, 3}));
  // Clear gives up only this list's hold; the nodes with 8 and 3 live on because `rest` still
  // holds them.
  list.Clear();
  EXPECT_EQ(ItemsOf(rest), (Items{8, 3}));

  // Rest of a one-item list, and even of an empty one, is an empty list and not an error.
  EXPECT_TRUE(Make<TypeParam>({1}).Rest().IsEmpty());
  EXPECT_TRUE(List<TypeParam>().Rest().IsEmpty());
}

// Unlike copy construction, Copy duplicates the nodes. Changes are made on both sides in turn: the
// copy goes from {9, 2, 3} through {9, 2, 3, 4} to {9, 3, 4}, while `a` stays 1, 2, 3 until its
// own Append.
TYPED_TEST(ListTest, CopySharesNothing) {
  List<TypeParam> a = Make<TypeParam>({1, 2, 3});
  List<TypeParam> copy = a.Copy();
  EXPECT_EQ(ItemsOf(copy), (Items{1, 2, 3}));
  copy.First() = 9;
  copy.Append(4);
  copy.RemoveAt(2);
  EXPECT_EQ(ItemsOf(a), (Items{1, 2, 3}));
  a.Append(5);
  a.Last() = 6;
  EXPECT_EQ(ItemsOf(copy), (Items{9, 3, 4}));
  EXPECT_TRUE(List<TypeParam>().Copy().IsEmpty());
}

// The rows include a list that is a prefix of the other, in both orders, so a comparison that
// stops at the end of either list fails.
TYPED_TEST(ListTest, Equality) {
  struct {
    Items a, b;
    bool equal;
  } const cases[] = {
      {{1, 2}, {1, 2}, true},     {{1, 2}, {2, 1}, false}, {{1, 2}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2}, false}, {{}, {}, true},          {{}, {1}, false},
      {{1}, {}, false},           {{5}, {5}, true},
  };
  for (const auto& row : cases) {
    // `row` refers into the array, so the pointer difference is its index.
    SCOPED_TRACE("case " + std::to_string(&row - cases));
    const List<TypeParam> a = Make<TypeParam>(row.a);
    const List<TypeParam> b = Make<TypeParam>(row.b);
    EXPECT_EQ(a == b, row.equal ? 1 : 0);
    EXPECT_EQ(a != b, row.equal ? 0 : 1);
  }
  const List<TypeParam> a = Make<TypeParam>({1, 2});
  EXPECT_EQ(a == a, 1);
  // The copy has nodes of its own, so equality must come from the items and not from shared nodes.
  EXPECT_EQ(a == a.Copy(), 1);
}

// B starts as a copy of A (1, 2): head changes on A stay with A, node changes
// reach B.
TYPED_TEST(ListTest, SharingBetweenCopies) {
  using L = List<TypeParam>;
  // Each row changes A and gives what both lists must then hold. "Insert before second" reaches B
  // because the new node is linked from the shared first node, whereas an insertion at the front
  // only moves A's own head.
  struct {
    const char* name;
    std::function<void(L&)> onA;
    Items a, b;
  } const cases[] = {
      {"Insert", [](L& a) { a.Insert(0); }, {0, 1, 2}, {1, 2}},
      {"InsertAt(1)", [](L& a) { a.InsertAt(0, 1); }, {0, 1, 2}, {1, 2}},
      {"RemoveFirst", [](L& a) { a.RemoveFirst(); }, {2}, {1, 2}},
      {"Remove first item", [](L& a) { a.Remove(1); }, {2}, {1, 2}},
      {"Clear", [](L& a) { a.Clear(); }, {}, {1, 2}},
      {"Append", [](L& a) { a.Append(3); }, {1, 2, 3}, {1, 2, 3}},
      {"AppendAt(1)", [](L& a) { a.AppendAt(3, 1); }, {1, 3, 2}, {1, 3, 2}},
      {"Insert before second", [](L& a) { a.Insert(3, 2); }, {1, 3, 2}, {1, 3, 2}},
      {"RemoveLast", [](L& a) { a.RemoveLast(); }, {1}, {1}},
      {"write through First", [](L& a) { a.First() = 7; }, {7, 2}, {7, 2}},
      {"assign another", [](L& a) { a = Make<TypeParam>({4}); }, {4}, {1, 2}},
      {"assign itself",
       [](L& a) {
         const L& same = a;  // not `a = a`, which compilers warn of
         a = same;
       },
       {1, 2},
       {1, 2}},
  };
  // Both ways of sharing, copy construction and assignment, must behave alike.
  for (bool assigned : {false, true}) {
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(row.name) + (assigned ? ", B assigned" : ", B constructed"));
      L a = Make<TypeParam>({1, 2});
      // Optional, so that B can be constructed in either way and destroyed before A.
      std::optional<L> b;
      if (assigned) {
        b.emplace(Make<TypeParam>({8, 9}));  // its own nodes go when assigned
        *b = a;
      } else {
        b.emplace(a);
      }
      row.onA(a);
      EXPECT_EQ(ItemsOf(a), row.a);
      EXPECT_EQ(ItemsOf(*b), row.b);
      b.reset();  // and A survives B in turn
      EXPECT_EQ(ItemsOf(a), row.a);
    }
  }

  // The opposite order of destruction: A goes first, and B must keep the nodes alive.
  L b;
  {
    L a = Make<TypeParam>({1, 2});
    b = a;
  }
  EXPECT_EQ(ItemsOf(b), (Items{1, 2}));
}

TYPED_TEST(ListTest, Iterator) {
  List<TypeParam> list = Make<TypeParam>({1, 2});
  ListIterator<TypeParam> it(list);
  ASSERT_TRUE(it.IsValid());
  EXPECT_EQ(it.Current(), 1);
  // Next returns the iterator itself, so calls can be chained.
  EXPECT_EQ(&it.Next(), &it);
  EXPECT_EQ(it.Current(), 2);
  // Current gives access to the item in the list, not to a copy.
  it.Current() = 5;
  EXPECT_EQ(list.Last(), 5);
  it.Next();
  EXPECT_FALSE(it.IsValid());
  // Past the last item, both reading and advancing raise. Reset then brings the same iterator back
  // to the first item.
  EXPECT_EQ(ExpectUnwind([&] { it.Current(); }),
            "EXCEPTION: invalid iterator in ListIterator::Current().\n");
  EXPECT_EQ(ExpectUnwind([&] { it.Next(); }),
            "EXCEPTION: invalid iterator in ListIterator::Next().\n");
  it.Reset();
  ASSERT_TRUE(it.IsValid());
  EXPECT_EQ(it.Current(), 1);

  const List<TypeParam> empty;
  ListIterator<TypeParam> none(empty);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(ExpectUnwind([&] { none.Current(); }),
            "EXCEPTION: invalid iterator in ListIterator::Current().\n");
  EXPECT_EQ(ExpectUnwind([&] { none.Next(); }),
            "EXCEPTION: invalid iterator in ListIterator::Next().\n");
}

// Releasing a long chain must not go one call deeper per node.
TYPED_TEST(ListTest, LongChainsAreReleasedWithoutRecursion) {
  constexpr std::int32_t kNodes = 500000;  // deep enough to overflow a recursive release
  // Declared outside the block so that it outlives `a` and `b` and keeps nearly the whole first
  // chain.
  List<TypeParam> shared;
  {
    List<TypeParam> a;
    for (std::int32_t i = 0; i < kNodes; ++i)
      a.Insert(static_cast<TypeParam>(i % 100));
    // Holds all nodes but the first, so clearing `a` must stop at the second node. The three long
    // releases are thus told apart: a partial one here, a destructor for `b`, and a final Clear.
    shared = a.Rest();
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    List<TypeParam> b;
    for (std::int32_t i = 0; i < kNodes; ++i)
      b.Insert(1);
  }  // b destroyed whole
  // Counted by walking in 32 bits: 499999 nodes must have survived the release of `a`.
  std::int32_t walked = 0;
  for (ListIterator<TypeParam> it(shared); it.IsValid(); it.Next())
    ++walked;
  EXPECT_EQ(walked, kNodes - 1);
  shared.Clear();
  EXPECT_TRUE(shared.IsEmpty());
}

// 65537, 1, -65535 and 131073 agree in their low 16 bits. If items were cut to that width,
// Position(1) would answer 1 instead of 2, and the absent 131073 would be found.
TEST(LongListTest, ItemsKeepAll32Bits) {
  List<std::int32_t> list;
  list.Append(65537).Append(1).Append(-65535);
  EXPECT_EQ(list.Position(1), 2);
  EXPECT_EQ(list.Position(-65535), 3);
  EXPECT_EQ(list.Contains(65536 + 65537), 0);
  EXPECT_EQ(list.First(), 65537);
}

#ifdef IIWGSTRIP_NO_FREE_LIST
// The sanitizer build hands released nodes back to the heap, so a node read
// after the last list let go of it is caught, as a miscounted sharer would
// read it: here through an iterator that outlived the list's nodes.
TEST(ListDeathTest, NodesUsedAfterTheirReleaseAreCaught) {
  // The block runs in a child process, whose error output must match the text below. The volatile
  // variable keeps the compiler from dropping the read.
  EXPECT_DEATH(
      {
        List<std::int32_t> list;
        list.Append(7);
        ListIterator<std::int32_t> it(list);
        list.Clear();
        volatile std::int32_t value = it.Current();
        (void)value;
      },
      "heap-use-after-free");
}
#endif

}  // namespace
