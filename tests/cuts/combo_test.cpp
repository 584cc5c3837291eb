// The 0-1 knapsack solver: small cases, trivial items, random instances
// against enumeration (real data, equal efficiencies) and against a dynamic
// programme over integer weights, and the failure when the state array is
// too small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "core/failure.h"
#include "cuts/combo.h"

namespace {

// The chosen field starts at -1, meaning undecided, so a test can tell an item the solver never
// touched from one it rejected with 0. The tag records the position in p and w, counted from 1.
std::vector<KnapsackItem> makeItems(const std::vector<double>& p, const std::vector<double>& w) {
  std::vector<KnapsackItem> items;
  for (size_t i = 0; i < p.size(); ++i) items.push_back({p[i], w[i], -1, int(i) + 1});
  return items;
}

// The chosen fields by tag (1-based tags).
std::vector<int> chosenByTag(const std::vector<KnapsackItem>& items) {
  std::vector<int> out(items.size());
  // Indexing by tag instead of by array position makes the result independent of any order the
  // solver leaves the items in.
  for (const KnapsackItem& it : items) out[size_t(it.tag - 1)] = it.chosen;
  return out;
}

struct Pick {
  double profit = 0, weight = 0;
};
// Totals come from the chosen flags alone, so they check the recovered selection separately from
// the value the solver returns. Items still at -1 count as not taken.
Pick picked(const std::vector<KnapsackItem>& items) {
  Pick p;
  for (const KnapsackItem& it : items) {
    if (it.chosen == 1) {
      p.profit += it.profit;
      p.weight += it.weight;
    }
  }
  return p;
}

TEST(ComboKnapsack, SmallCasesAndTrivialItems) {
  TestModel m;
  {
    // Tags 2 and 4 weigh 4 + 3 = 7 and give 90; adding either other item would exceed 10.
    auto items = makeItems({10, 40, 30, 50}, {5, 4, 6, 3});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 4, 10.0, -1.0, 1e10, 1, 1), 90);
    EXPECT_EQ(chosenByTag(items), (std::vector<int>{0, 1, 0, 1}));
  }
  {
    auto items = makeItems({10, 40, 30, 50}, {5, 4, 6, 3});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 4, 10.0, -1.0, 0.0, 0, 1), 90);  // value only, no bound
  }
  // Without positive capacity the call returns -1 and must leave the chosen fields as they were.
  for (double cap : {0.0, -3.0}) {
    auto items = makeItems({1, 2}, {1, 1});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 2, cap, -1.0, 1e10, 1, 1), -1);
    EXPECT_EQ(chosenByTag(items), (std::vector<int>{-1, -1}));
  }
  {
    // One negative profit refuses the whole instance, although the other item would fit.
    auto items = makeItems({1, -2}, {1, 1});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 2, 5.0, -1.0, 1e10, 1, 1), -1);
  }
  {
    SCOPED_TRACE("all fit");
    // The weights sum to exactly 6, so a total equal to the capacity still counts as fitting.
    auto items = makeItems({3, 4, 5}, {1, 2, 3});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 3, 6.0, -1.0, 1e10, 1, 1), 12);
    EXPECT_EQ(chosenByTag(items), (std::vector<int>{1, 1, 1}));
  }
  {
    SCOPED_TRACE("profit 0, weight 0, too heavy");
    // Tag 2 weighs nothing and is taken for free, tag 5 can never fit, and tags 3 and 4 fill the
    // capacity of 6: 7 + 5 + 6 = 18. Tag 1 brings no profit and stays out.
    auto items = makeItems({0, 7, 5, 6, 9, 4}, {1, 0, 3, 3, 20, 4});
    EXPECT_EQ(combo_wrapped(m.zq, items.data(), 6, 6.0, -1.0, 1e10, 1, 1), 18);
    EXPECT_EQ(chosenByTag(items), (std::vector<int>{0, 1, 1, 1, 0, 0}));
  }
  {
    SCOPED_TRACE("lower bound equal to the upper bound");
    auto items = makeItems({10, 40, 30, 50}, {5, 4, 6, 3});
    // The second pointer is the last item, not one past it. With both bounds at 70 the result is
    // 70, although the optimum is 90.
    EXPECT_EQ(combo(m.zq, items.data(), items.data() + 3, 10.0, 70.0, 70.0, 1, 1, nullptr), 70.0);
  }
}

// Tries each subset as a bit mask, so n must stay below 32; the caller's limit of 16 gives at most
// 65536 subsets. The empty set makes 0 the smallest answer.
double enumerate(const std::vector<double>& p, const std::vector<double>& w, double cap) {
  const int n = int(p.size());
  double best = 0;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    double pp = 0, ww = 0;
    for (int i = 0; i < n; ++i) {
      if (mask >> i & 1) {
        pp += p[size_t(i)];
        ww += w[size_t(i)];
      }
    }
    if (ww <= cap) best = std::max(best, pp);
  }
  return best;
}

// With fewer core slots (2, 5) the bits describe only the outer items of a
// core and the recovery solves the rest again.
class ComboSlots : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { comboSetCoreSlotsSeam(GetParam()); }
  // The setting is not tied to a context and would outlast the test, so 64 is put back.
  void TearDown() override { comboSetCoreSlotsSeam(64); }
};
INSTANTIATE_TEST_SUITE_P(Slots, ComboSlots, testing::Values(64, 5, 2));

TEST_P(ComboSlots, RandomRealInstancesReachTheEnumeratedOptimum) {
  TestModel m;
  // One work area serves all trials, so leftovers from an earlier instance would show up as wrong
  // results.
  ComboWork work{};
  comboWorkInit(m.zq, &work);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.1, 10.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + int(rng() % 16);
    std::vector<double> p(static_cast<size_t>(n)), w(static_cast<size_t>(n));
    const bool equal_eff = trial % 3 == 0;
    const bool integral = trial % 3 == 1;
    for (int i = 0; i < n; ++i) {
      w[size_t(i)] = integral ? double(1 + rng() % 9) : u(rng);
      p[size_t(i)] = equal_eff ? 2.5 * w[size_t(i)] : integral ? double(1 + rng() % 9) : u(rng);
    }
    double total = 0;
    for (double x : w) total += x;
    // The factor runs from 0.2 to 0.794, so the items never all fit. With n = 1 the optimum is
    // therefore 0 and nothing is chosen.
    const double cap = total * (0.2 + 0.6 * (rng() % 100) / 100.0);
    auto items = makeItems(p, w);
    const int64_t r = combo_wrapped(m.zq, items.data(), n, cap, -1.0, 1e10, 1, 1, &work);
    const double best = enumerate(p, w, cap);
    const Pick got = picked(items);
    ASSERT_GE(r, 0) << "trial " << trial;
    EXPECT_LE(got.weight, cap * (1 + 1e-15)) << "trial " << trial;
    EXPECT_LE(std::fabs(got.profit - best), 1e-9 * std::max(1.0, best)) << "trial " << trial;
    // The return value is the optimum cut to an integer, 17.83 becoming 17. The small relative
    // increase keeps a sum rounded just below a whole number from losing one.
    EXPECT_EQ(r, int64_t(best + 1e-9 * best)) << "trial " << trial;
    for (const KnapsackItem& it : items) EXPECT_TRUE(it.chosen == 0 || it.chosen == 1);
  }
  comboWorkFree(&work);
}

TEST_P(ComboSlots, LargeIntegerInstancesMatchADynamicProgramme) {
  TestModel m;
  ComboWork work{};
  comboWorkInit(m.zq, &work);
  std::mt19937 rng(11);
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 100 + int(rng() % 901);
    std::vector<double> p(static_cast<size_t>(n)), w(static_cast<size_t>(n));
    int total = 0;
    for (int i = 0; i < n; ++i) {
      // (every third: a subset-sum instance of equal efficiencies)
      const int wi = trial % 3 == 2 ? 100 + int(rng() % 101) : trial % 3 == 1 ? 1 + int(rng() % 300) : 1 + int(rng() % 100);
      w[size_t(i)] = wi;
      // weakly correlated profits, or strongly correlated ones (a large
      // core, whose early items the state bits no longer describe)
      p[size_t(i)] = trial % 3 == 2 ? wi : trial % 3 == 1 ? wi + 100 : std::max(1, wi + int(rng() % 21) - 10);
      total += wi;
    }
    const int cap = total / 2 + 1;
    // Starting from zeros everywhere makes dp[c] the best profit for weight at most c, not exactly
    // c.
    std::vector<double> dp(size_t(cap) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
      const int wi = int(w[size_t(i)]);
      // Capacities run downwards so that each item is used at most once. For weight 3 and profit
      // 5, dp[6] reads dp[3] before this item changes it; running upwards would count the item
      // twice and give 10.
      for (int c = cap; c >= wi; --c) dp[size_t(c)] = std::max(dp[size_t(c)], dp[size_t(c - wi)] + p[size_t(i)]);
    }
    auto items = makeItems(p, w);
    const int64_t r = combo_wrapped(m.zq, items.data(), n, double(cap), -1.0, 1e10, 1, 1, &work);
    EXPECT_EQ(r, int64_t(dp[size_t(cap)])) << "trial " << trial << " n " << n;
    const Pick got = picked(items);
    // Exact comparison works because all profits are whole numbers whose sums a double holds
    // exactly.
    EXPECT_EQ(got.profit, dp[size_t(cap)]) << "trial " << trial;
    EXPECT_LE(got.weight, double(cap));
  }
  comboWorkFree(&work);
}

TEST(ComboKnapsack, StateArrayTooSmallFailsWithInternalError) {
  TestModel m;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(1.0, 2.0);
  std::vector<double> p(60), w(60);
  for (size_t i = 0; i < 60; ++i) {
    w[i] = u(rng);
    p[i] = u(rng);
  }
  auto items = makeItems(p, w);
  comboSetStateLimitSeam(8);
  // Starting at 0 makes the test fail if nothing is thrown.
  int code = 0;
  try {
    combo_wrapped(m.zq, items.data(), 60, 30.0, -1.0, 1e10, 1, 1);
  } catch (const ZqFailure& f) {
    code = f.code;
  }
  // Resetting after the catch block covers the expected failure too, so the tiny limit does not
  // reach later tests.
  comboSetStateLimitSeam(0);
  EXPECT_EQ(code, -600);
  EXPECT_EQ(m.zq->return_code, -600);
  EXPECT_EQ(m.zq->request_code, 5);
  EXPECT_EQ(m.take(), "");  // the failure is silent
}

}  // namespace
