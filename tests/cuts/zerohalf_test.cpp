// Zero-half separation on hand-made integer systems: the parity system and
// its edge cases, the odd-cycle search (candidates, truncated lengths, the
// cut limit), the tabu search (restarts, prohibition period, repeatable
// draws), the entry's output arrays, and the validity of every cut on
// random small systems by enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/zerohalf.h"
#include "runtime/alloc.h"

namespace {

// Small integer systems, written as sparse rows with a box and a fractional point, go through the
// zero-half separator, and the cuts are compared with hand-worked ones or tested at integer
// points. Sys flattens the rows into the arrays a ZhSystem points at. From there separate() calls
// sep_012_cut and copies its output arrays, while other tests call get_parity_ilp and give the
// ZhParity to basic_separation or tabu_012. The parity step has to come first and return 0 before
// either search is run.
struct Row {
  std::vector<std::pair<int, int>> terms;
  int rhs;
  char sense;
};

// An integer system held by value, viewed as a ZhSystem.
struct Sys {
  std::vector<int> beg, len, ind, val, lb, ub, rhs;
  std::vector<char> sense;
  std::vector<double> x;
  // Holds raw pointers into the vectors above, so it is usable only while this Sys lives, and a
  // copied Sys would still point into the vectors of its source.
  ZhSystem ilp;
  Sys(const std::vector<Row>& rows, std::vector<int> lo, std::vector<int> up, std::vector<double> point)
      : lb(std::move(lo)), ub(std::move(up)), x(std::move(point)) {
    for (const Row& r : rows) {
      beg.push_back(int(ind.size()));
      len.push_back(int(r.terms.size()));
      for (auto [j, a] : r.terms) {
        ind.push_back(j);
        val.push_back(a);
      }
      rhs.push_back(r.rhs);
      sense.push_back(r.sense);
    }
    // The pointers are taken after the last push_back, because a growing vector may move its data.
    ilp = ZhSystem{int(rows.size()), int(x.size()), int(ind.size()), beg.data(), len.data(), ind.data(), val.data(),
                   lb.data(),        ub.data(),      rhs.data(),      sense.data(), x.data()};
  }
};

struct Out {
  int result = 0, count = 0, nz = 0;
  std::vector<ZhCut> cuts;
};

Out separate(const Sys& s) {
  TestModel m;
  Out o;
  int *starts = nullptr, *lens = nullptr, *cols = nullptr, *coefs = nullptr, *rhss = nullptr;
  char* senses = nullptr;
  const ZhSystem& q = s.ilp;
  o.result = sep_012_cut(m.zq, q.m, q.n, q.nnz, q.beg, q.len, q.ind, q.val, q.lb, q.ub, q.rhs, q.sense, q.x, 0,
                         &o.count, &o.nz, &starts, &lens, &cols, &coefs, &rhss, &senses);
  // With result 1 the arrays belong to the caller, who has to free them; with other results starts
  // must still be null and nothing is freed.
  if (o.result == 1) {
    int pos = 0;
    for (int k = 0; k < o.count; ++k) {
      // Cuts lie end to end in cols and coefs: each start equals the sum of the earlier lengths,
      // and the sum of all lengths is nz. Two cuts of three terms would have starts 0 and 3 and nz
      // 6.
      EXPECT_EQ(starts[k], pos);
      ZhCut c;
      c.cols.assign(cols + starts[k], cols + starts[k] + lens[k]);
      c.coefs.assign(coefs + starts[k], coefs + starts[k] + lens[k]);
      c.rhs = rhss[k];
      c.sense = senses[k];
      pos += lens[k];
      o.cuts.push_back(c);
    }
    EXPECT_EQ(pos, o.nz);
    zql_free_int(&starts);
    zql_free_int(&lens);
    zql_free_int(&cols);
    zql_free_int(&coefs);
    zql_free_int(&rhss);
    zql_free_char(&senses);
  } else {
    EXPECT_EQ(starts, nullptr);
  }
  return o;
}

// The rows sum to 2x0 + 2x1 + 2x2 <= 3; halving and rounding down the right side gives x0 + x1 +
// x2 <= 1. The point has 1.5 there, so the cut is violated by 0.5.
TEST(ZeroHalf, TriangleGivesOneCut) {
  Sys s({{{{0, 1}, {1, 1}}, 1, 'L'}, {{{1, 1}, {2, 1}}, 1, 'L'}, {{{0, 1}, {2, 1}}, 1, 'L'}}, {0, 0, 0}, {1, 1, 1},
        {0.5, 0.5, 0.5});
  const Out o = separate(s);
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.count, 1);
  EXPECT_EQ(o.cuts[0].cols, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(o.cuts[0].coefs, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(o.cuts[0].rhs, 1);
  EXPECT_EQ(o.cuts[0].sense, 'L');
}

TEST(ZeroHalf, ResultCodesOfTheParitySystem) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<double> x;
    int result;
  };
  // Each shift is applied to both columns, so the row is off by twice as much: 2e-6 is refused and
  // 5e-7 is tolerated.
  const double d1 = 1e-6, d2 = 2.5e-7;
  const std::vector<Case> cases = {
      {"violated by 2e-6", {{{{0, 1}, {1, 1}}, 1, 'L'}}, {0.5 + d1, 0.5 + d1}, -1},
      {"violated by 5e-7", {{{{0, 1}, {1, 1}}, 1, 'L'}}, {0.5 + d2, 0.5 + d2}, 0},
      {"G row violated", {{{{0, 1}, {1, 1}}, 1, 'G'}}, {0.5 - d1, 0.5 - d1}, -1},
      {"equality off by 2e-6", {{{{0, 1}, {1, 1}}, 1, 'E'}}, {0.5 - d1, 0.5 - d1}, -1},
      {"even coefficients only", {{{{0, 2}, {1, 4}}, 5, 'L'}}, {0.5, 0.5}, 0},
      {"odd columns at bounds", {{{{0, 1}, {1, 2}}, 2, 'L'}}, {1.0, 0.5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sys s(c.rows, {0, 0}, {1, 1}, c.x);
    EXPECT_EQ(separate(s).result, c.result);
  }
}

TEST(ZeroHalf, ParitySystemDetails) {
  // Row 1 repeats row 0's odd columns and parity with a larger slack; the
  // column at its odd upper bound flips the parity of row 2.
  Sys s({{{{0, 1}, {1, 1}}, 1, 'L'}, {{{0, 3}, {1, 1}}, 3, 'L'}, {{{0, 1}, {2, 1}}, 2, 'L'}}, {0, 0, 0}, {1, 1, 1},
        {0.25, 0.5, 1.0});
  ZhParity p;
  ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
  // The slacks are 1 - 0.75 = 0.25 for row 0 and 3 - 1.25 = 1.75 for row 1. As the coefficients 3
  // and 1 have the same parity, row 0 can do whatever row 1 could at a lower cost.
  EXPECT_EQ(p.rowDel, (std::vector<char>{0, 1, 0}));
  EXPECT_EQ(p.colDel, (std::vector<char>{0, 0, 1}));
  EXPECT_EQ(p.rhsOdd[2], 1);  // 2 is even, x2 sits at its odd bound 1
  EXPECT_EQ(p.len[2], 1);

  // Both bounds within 1 and of different parity, a tie: the even bound.
  double es, os;
  ZhWeakening ew, ow;
  const int col = 1;  // x1 = 0.5 in [0, 1]
  // Starting at slack 0 with even parity, bound 0 adds 0.5 - 0 and keeps the parity even, bound 1
  // adds 1 - 0.5 and makes it odd. Result 2 says that both parities were reached.
  EXPECT_EQ(best_weakening(1, &col, 0, &es, &os, 0.0, &ew, &ow, 0, 0, p), 2);
  EXPECT_DOUBLE_EQ(es, 0.5);
  EXPECT_DOUBLE_EQ(os, 0.5);
  EXPECT_EQ(ew.bound[0], 0);
  EXPECT_EQ(ow.bound[0], 1);
  // A column more than 1 from both bounds cannot be weakened.
  Sys wide({{{{0, 1}}, 5, 'L'}}, {0}, {9}, {4.5});
  ZhParity q;
  ASSERT_EQ(get_parity_ilp(wide.ilp, &q), 0);
  const int c0 = 0;
  // The distance is 4.5 to either bound, and a weakening that costs 1 or more cannot leave a
  // violated cut; -1 reports that neither parity is reached. The weakening outputs may be null.
  EXPECT_EQ(best_weakening(1, &c0, 1, &es, &os, 0.5, nullptr, nullptr, 0, 0, q), -1);
}

TEST(ZeroHalf, OddCycleSeparation) {
  ZhParity p;
  {
    SCOPED_TRACE("single odd column, lower-bound edge of other parity: weight 0.7");
    // The slack is 1 - 0.3 - 0.3 = 0.4, and adding -x0 <= 0 costs 0.3 more, 0.7 in all. The sum
    // 2x1 <= 1 gives x1 <= 0, violated by (1 - 0.7) / 2 = 0.15.
    Sys s({{{{0, 1}, {1, 2}}, 1, 'L'}}, {0, 0}, {1, 1}, {0.3, 0.15});
    ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
    const ZhCutList l = basic_separation(p, s.ilp);
    ASSERT_EQ(l.cuts.size(), 1u);
    EXPECT_EQ(l.cuts[0].cols, std::vector<int>{1});
    EXPECT_EQ(l.cuts[0].coefs, std::vector<int>{1});
    EXPECT_EQ(l.cuts[0].rhs, 0);
    EXPECT_NEAR(l.cuts[0].violation, 0.15, 1e-12);
  }
  {
    SCOPED_TRACE("rhs parity of the lower bound: the cycle weighs 1.1");
    // The slack is again 0.4, but the right side is even, so x0 has to be cancelled with its upper
    // bound 1 to get an odd one: 0.4 + 0.7 = 1.1, and a cut needs less than 1.
    Sys s({{{{0, 1}, {1, 2}}, 2, 'L'}}, {0, 0}, {1, 1}, {0.3, 0.65});
    ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
    EXPECT_TRUE(basic_separation(p, s.ilp).cuts.empty());
  }
  {
    SCOPED_TRACE("lengths 4999 and 5000 pass the walk test, the rows' slack 1.00008 does not");
    // In units of 1/10000 the slacks are 4999.9 and 5000.9; cut to whole numbers they add up to
    // 9999, just under 10000, while the true sum is over 1. The candidate x1 <= 0 already holds at
    // -0.00004, so it must be dropped by the untruncated slacks.
    Sys s({{{{0, 1}, {1, 1}}, 1, 'L'}, {{{0, -1}, {1, 1}}, 0, 'L'}}, {-5, -5}, {5, 5}, {0.50005, -0.00004});
    ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
    ASSERT_NEAR(p.slack[0], 0.49999, 1e-12);
    ASSERT_NEAR(p.slack[1], 0.50009, 1e-12);
    EXPECT_TRUE(basic_separation(p, s.ilp).cuts.empty());
    // Slightly lighter rows do give the cut.
    Sys t({{{{0, 1}, {1, 1}}, 1, 'L'}, {{{0, -1}, {1, 1}}, 0, 'L'}}, {-5, -5}, {5, 5}, {0.5, 0.2});
    ASSERT_EQ(get_parity_ilp(t.ilp, &p), 0);
    const ZhCutList l = basic_separation(p, t.ilp);
    ASSERT_EQ(l.cuts.size(), 1u);
    EXPECT_EQ(l.cuts[0].cols, std::vector<int>{1});
    EXPECT_EQ(l.cuts[0].rhs, 0);
  }
  {
    SCOPED_TRACE("101 triangles: the search stops at the 100th cut");
    std::vector<Row> rows;
    const int T = 101;
    for (int t = 0; t < T; ++t) {
      const int a = 3 * t, b = a + 1, c = a + 2;
      rows.push_back({{{a, 1}, {b, 1}}, 1, 'L'});
      rows.push_back({{{b, 1}, {c, 1}}, 1, 'L'});
      rows.push_back({{{a, 1}, {c, 1}}, 1, 'L'});
    }
    Sys s(rows, std::vector<int>(3 * T, 0), std::vector<int>(3 * T, 1), std::vector<double>(3 * T, 0.5));
    const Out o = separate(s);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.count, kZhMaxCuts);
    EXPECT_EQ(o.nz, 3 * kZhMaxCuts);
    // Triangle 99 starts at column 3 * 99 = 297, so the last triangle, at column 300, is the one
    // left out.
    EXPECT_EQ(o.cuts.back().cols, (std::vector<int>{297, 298, 299}));
  }
}

TEST(ZeroHalf, TabuSearch) {
  ZhParity p;
  {
    SCOPED_TRACE("one row: every iteration restarts, the search stops at iteration 100");
    Sys s({{{{0, 1}, {1, 1}}, 1, 'L'}}, {0, 0}, {1, 1}, {0.5, 0.5});
    ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
    ZhTabuTrace tr;
    // The row has slack 0, but cancelling x0 and x1 costs 0.5 each, so the weight is 1 and no cut
    // is violated.
    EXPECT_TRUE(tabu_012(p, s.ilp, &tr).cuts.empty());
    EXPECT_EQ(tr.iterations, 100);
    EXPECT_EQ(tr.restarts, 100);
    EXPECT_EQ(tr.draws.size(), 101u);
  }
  // Ten rows over six binaries at fractional points: where the walk
  // revisits sets the period grows, and it stays within [3, m - 2].
  auto randomSystem = [](unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i) {
      Row r{{}, 0, 'L'};
      for (int j = 0; j < 6; ++j) {
        if (gen() % 2) r.terms.push_back({j, 1 + int(gen() % 3)});
      }
      if (r.terms.empty()) r.terms.push_back({i % 6, 1});
      int sum = 0;
      for (auto [j, a] : r.terms) sum += a;
      r.rhs = sum / 2;
      rows.push_back(r);
    }
    std::vector<double> x(6);
    for (double& v : x) v = 0.1 * double(1 + gen() % 4);
    return Sys(rows, std::vector<int>(6, 0), std::vector<int>(6, 1), x);
  };
  // Counts the seeds whose period rose above 3; without one such seed the range checks would prove
  // little.
  int grown = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Sys r = randomSystem(seed);
    if (get_parity_ilp(r.ilp, &p) != 0) continue;
    ZhTabuTrace tr;
    tabu_012(p, r.ilp, &tr);
    EXPECT_EQ(tr.iterations, 100);
    EXPECT_GE(tr.minPeriod, 3);
    EXPECT_LE(tr.maxPeriod, 10 - 2);
    grown += tr.maxPeriod > 3;
  }
  EXPECT_GT(grown, 0);
  const Sys s = randomSystem(7);
  ASSERT_EQ(get_parity_ilp(s.ilp, &p), 0);
  ZhTabuTrace first;
  tabu_012(p, s.ilp, &first);
  ASSERT_GT(first.draws.size(), 1u);
  // The draws repeat across runs and threads.
  ZhTabuTrace again, t1, t2;
  tabu_012(p, s.ilp, &again);
  // Both threads use the same p and s but write to their own traces. Equal draws mean that a call
  // starts its generator afresh instead of continuing one shared between calls.
  std::thread a([&] { tabu_012(p, s.ilp, &t1); });
  std::thread b([&] { tabu_012(p, s.ilp, &t2); });
  a.join();
  b.join();
  EXPECT_EQ(again.draws, first.draws);
  EXPECT_EQ(t1.draws, first.draws);
  EXPECT_EQ(t2.draws, first.draws);
  EXPECT_EQ(t1.periods, first.periods);
}

TEST(ZeroHalf, ProhibitionPeriod) {
  struct Case {
    int period, m, grown, shrunk;
  };
  const Case cases[] = {
      {3, 100, 4, 3},    // one more; never below 3
      {4, 100, 5, 3},
      {20, 100, 22, 18},  // by a tenth
      {30, 100, 33, 27},
      {5, 7, 5, 4},      // at most m - 2
      {3, 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(increase_prohib_period(c.period, c.m), c.grown);
    EXPECT_EQ(decrease_prohib_period(c.period), c.shrunk);
  }
}

// Random systems with a point inside the hull of their integer points:
// every cut of either search and of the entry holds at every feasible
// integer point.
TEST(ZeroHalf, CutsAreValidOnRandomSystems) {
  std::mt19937 gen(20261218);
  int total = 0, tabuCuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + int(gen() % 4), m = 1 + int(gen() % 5);
    std::vector<int> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      // Each column has two to four values, so at most 4^5 = 1024 points are enumerated.
      lb[size_t(j)] = int(gen() % 4) - 2;
      ub[size_t(j)] = lb[size_t(j)] + 1 + int(gen() % 3);
    }
    // A point of halves (now and then thirds) in the box, and rows that
    // hold there: L and G sides rounded outwards, E only when exact.
    std::vector<double> x(static_cast<size_t>(n));
    const double step = gen() % 4 == 0 ? 1.0 / 3.0 : 0.5;
    for (int j = 0; j < n; ++j) {
      // Rounding the quotient absorbs the error of 1.0 / 3.0, and the + 1 lets the point reach the
      // upper bound: width 2 in halves gives k from 0 to 4.
      const int k = int(gen() % unsigned(std::lround((ub[size_t(j)] - lb[size_t(j)]) / step) + 1));
      x[size_t(j)] = lb[size_t(j)] + k * step;
    }
    std::vector<Row> rows;
    for (int i = 0; i < m; ++i) {
      Row r{{}, 0, "LLGGE"[gen() % 5]};
      double act = 0.0;
      for (int j = 0; j < n; ++j) {
        const int a = int(gen() % 7) - 3;
        if (a != 0) r.terms.push_back({j, a});
        act += a * x[size_t(j)];
      }
      if (r.terms.empty()) continue;
      if (r.sense == 'E' && std::abs(act - std::round(act)) > 1e-9) r.sense = 'L';
      // The 1e-9 stops rounding noise from moving an exact activity to the next integer. An
      // activity of 1.5 gives 2 or 3 for L and 1 for G; the extra unit leaves some L rows with
      // more slack.
      r.rhs = r.sense == 'L' ? int(std::ceil(act - 1e-9)) + int(gen() % 2) : r.sense == 'G' ? int(std::floor(act + 1e-9)) : int(std::lround(act));
      rows.push_back(r);
    }
    if (rows.empty()) continue;
    // Feasible integer points by enumeration.
    std::vector<std::vector<int>> feas;
    std::vector<int> z(lb);
    // Counts like an odometer: columns at their upper bound go back to the lower one and the next
    // column moves up by one, until all are at the upper bound.
    while (true) {
      bool ok = true;
      for (const Row& r : rows) {
        int act = 0;
        for (auto [j, a] : r.terms) act += a * z[size_t(j)];
        ok = ok && (r.sense == 'L' ? act <= r.rhs : r.sense == 'G' ? act >= r.rhs : act == r.rhs);
      }
      if (ok) feas.push_back(z);
      int j = 0;
      while (j < n && z[size_t(j)] == ub[size_t(j)]) z[size_t(j)] = lb[size_t(j)], ++j;
      if (j == n) break;
      ++z[size_t(j)];
    }
    Sys s(rows, lb, ub, x);
    ZhParity p;
    if (get_parity_ilp(s.ilp, &p) != 0) continue;
    std::vector<ZhCut> cuts = basic_separation(p, s.ilp).cuts;
    const std::vector<ZhCut> tabu = tabu_012(p, s.ilp).cuts;
    tabuCuts += int(tabu.size());
    cuts.insert(cuts.end(), tabu.begin(), tabu.end());
    const Out o = separate(s);
    cuts.insert(cuts.end(), o.cuts.begin(), o.cuts.end());
    for (const ZhCut& c : cuts) {
      ++total;
      for (const auto& f : feas) {
        long act = 0;
        for (size_t t = 0; t < c.cols.size(); ++t) act += long(c.coefs[t]) * f[size_t(c.cols[t])];
        ASSERT_LE(act, c.rhs) << "trial " << trial;
      }
    }
  }
  // Guards against a run in which hardly any cut was made and the loop above checked next to
  // nothing.
  EXPECT_GT(total, 20);
  EXPECT_GT(tabuCuts, 5);
}

}  // namespace
