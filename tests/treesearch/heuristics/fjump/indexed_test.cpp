/*
 * Checks two containers over a fixed range of integer keys that keep their active entries
 * together, so that iteration visits just those. The set is run side by side with a `std::set`,
 * and the map is checked after writes that move keys into and out of its front part. Neither test
 * relies on the order of the entries, which is why both sort before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "treesearch/heuristics/fjump/indexed.h"

namespace {

using optimizationtools::IndexedMap;
using optimizationtools::IndexedSet;

TEST(FjumpIndexedSet, FollowsAReferenceSetThroughAddsRemovesAndSwaps) {
  IndexedSet set(8);
  std::set<long long> reference;
  struct Op {
    bool add;
    long long i;
  };
  // The sequence includes a second add of 3, the removal of 6, which was never added, and 5 coming
  // back after its removal. It ends with the members 1, 5 and 7.
  Op const ops[] = {{true, 3}, {true, 5}, {true, 3}, {true, 0}, {false, 5}, {false, 6},
                    {true, 7}, {false, 3}, {true, 5}, {false, 0}, {true, 1}};
  for (Op const& op : ops) {
    if (op.add) {
      set.add(op.i);
      reference.insert(op.i);
    } else {
      set.remove(op.i);
      reference.erase(op.i);
    }
    // A repeated add or a removal of an absent key must leave the size alone; comparing with the
    // reference after each operation shows the first one that breaks this.
    ASSERT_EQ(set.size(), (long long)reference.size());
    for (long long i = 0; i < 8; ++i) EXPECT_EQ(set.contains(i), reference.count(i) == 1) << i;
    std::vector<long long> members(set.begin(), set.end());
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, std::vector<long long>(reference.begin(), reference.end()));
  }
  // Positions 0 and 1 both lie inside the member range, as three members are left at this point.
  set.swap_positions(0, 1);  // a reordering inside the members keeps them
  EXPECT_EQ(set.size(), (long long)reference.size());
  for (long long i = 0; i < 8; ++i) EXPECT_EQ(set.contains(i), reference.count(i) == 1) << i;
  set.clear();
  EXPECT_TRUE(set.empty());
  for (long long i = 0; i < 8; ++i) EXPECT_FALSE(set.contains(i));
}

TEST(FjumpIndexedMap, KeepsNonDefaultKeysAtTheFront) {
  // Keys run from 0 to 5, and a key reads as the default 0 until it is set to something else.
  IndexedMap<long long> map(6, 0);
  map.set(4, 2);
  map.set(1, 7);
  // Overwriting 4 changes its value from 2 to 3 without a second entry, hence the size of 2 for
  // keys 4 and 1.
  map.set(4, 3);
  map.set(2, 0);  // default on a key not at the front: nothing
  EXPECT_EQ(map.size(), 2);
  EXPECT_EQ(map.get(4), 3);
  EXPECT_EQ(map.get(1), 7);
  EXPECT_EQ(map.get(2), 0);
  map.set(4, 0);  // back to default: leaves the front
  EXPECT_EQ(map.size(), 1);
  EXPECT_EQ(map.get(4), 0);
  EXPECT_EQ(map.get(1), 7);
  map.set(5, 1);
  // Iteration yields pairs of key and value. Key 4 went back to the default, so just 1 and 5
  // remain.
  std::vector<std::pair<long long, long long>> front(map.begin(), map.end());
  std::sort(front.begin(), front.end());
  EXPECT_EQ(front, (std::vector<std::pair<long long, long long>>{{1, 7}, {5, 1}}));
  map.set(4, 9);  // a key that left the front comes back with its new value
  EXPECT_EQ(map.get(4), 9);
  EXPECT_EQ(map.size(), 3);
}

}  // namespace
