// Knapsack covers at the root: the canonical form, fixings, the extended and
// dependent-set covers with their debug lines, the unsatisfiable row, and
// the validity of every derived row on random small models by enumeration.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/knapsack.h"
#include "cuts/miplc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

struct Derivation {
  MipLc* lc;
  int candidates = -1, derived = -1;
  std::string debug;
  explicit Derivation(CutModel& m) {
    lc = MIPLCconstruct(m.zq->app_n, m.zq->app_m, m.zq);
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    CUTSaddKnapsack(m.zq, m.zq->jac, 1, f, lc, &candidates, &derived);
    std::fclose(f);
    debug.assign(buf, len);
    std::free(buf);
  }
  ~Derivation() { MIPLCdestruct(lc); }
  // Row r as (variable, coefficient) pairs with its bounds.
  struct Row {
    std::vector<std::pair<int, double>> terms;
    double lb, ub;
  };
  std::vector<Row> rows() const {
    std::vector<Row> out(size_t(lc->m));
    for (int i = 0; i < lc->m; ++i) {
      out[size_t(i)].lb = lc->lbs[i];
      out[size_t(i)].ub = lc->ubs[i];
    }
    for (int64_t t = 0; t < lc->nnz; ++t) out[size_t(lc->rows[t])].terms.push_back({lc->vars[t], lc->vals[t]});
    return out;
  }
};

std::vector<Var> binaries(int n) { return std::vector<Var>(size_t(n), Var{2, 0, 1}); }

TEST(KnapsackRoot, CoversOfSmallRows) {
  {
    SCOPED_TRACE("x1 + x2 + x3 <= 2");
    CutModel m(binaries(3), {{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, -kBig, 2}});
    Derivation d(m);
    EXPECT_EQ(d.candidates, 1);
    EXPECT_EQ(d.derived, 0);
    EXPECT_NE(d.debug.find("  -- No useful knapsack cuts exist.\n"), std::string::npos) << d.debug;
  }
  {
    SCOPED_TRACE("2x1 + 3x2 + 4x3 <= 5");
    CutModel m(binaries(3), {{{{0, 2.0}, {1, 3.0}, {2, 4.0}}, -kBig, 5}});
    Derivation d(m);
    EXPECT_EQ(d.derived, 2);
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepKnapsack].root_cuts, 2);
    const auto rows = d.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].terms, (std::vector<std::pair<int, double>>{{0, 1.0}, {1, 1.0}, {2, 1.0}}));
    EXPECT_EQ(rows[0].ub, 2.0);
    EXPECT_EQ(rows[0].lb, -DBL_MAX);
    EXPECT_EQ(rows[1].terms, (std::vector<std::pair<int, double>>{{1, 1.0}, {2, 1.0}}));
    EXPECT_EQ(rows[1].ub, 1.0);
    EXPECT_EQ(d.debug,
              "CUTSaddKnapsack is considering 1 candidate constraints.\n"
              "  -- Added an extended dependent set cover inequality. NumNnz = 3\n"
              "  -- Added another 1 dependent set covers. NumNnz = 2\n");
  }
  {
    SCOPED_TRACE("2x1 - 3x2 + 4x3 <= 2");
    CutModel m(binaries(3), {{{{0, 2.0}, {1, -3.0}, {2, 4.0}}, -kBig, 2}});
    Derivation d(m);
    const auto rows = d.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].terms, (std::vector<std::pair<int, double>>{{0, 1.0}, {1, -1.0}, {2, 1.0}}));
    EXPECT_EQ(rows[0].ub, 1.0);
    EXPECT_EQ(rows[1].terms, (std::vector<std::pair<int, double>>{{1, -1.0}, {2, 1.0}}));
    EXPECT_EQ(rows[1].ub, 0.0);
  }
  {
    SCOPED_TRACE("2x1 + 3x2 + 6x3 <= 5");
    CutModel m(binaries(3), {{{{0, 2.0}, {1, 3.0}, {2, 6.0}}, -kBig, 5}});
    Derivation d(m);
    const auto rows = d.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].terms, (std::vector<std::pair<int, double>>{{2, 1.0}}));
    EXPECT_EQ(rows[0].lb, 0.0);
    EXPECT_EQ(rows[0].ub, 0.0);
  }
}

TEST(KnapsackRoot, UnsatisfiableRowStopsTheDerivation) {
  // x1 + x2 >= 3, then a row that would give covers
  CutModel m(binaries(3), {{{{0, 1.0}, {1, 1.0}}, 3, kBig}, {{{0, 2.0}, {1, 3.0}, {2, 4.0}}, -kBig, 5}});
  Derivation d(m);
  EXPECT_EQ(m.take(),
            "WARNING -- constraint 0 may be unsatisfiable, continuing.\n"
            "  Knapsack cut analysis detected infeasibility.\n");
  EXPECT_EQ(d.derived, 0);
  EXPECT_EQ(MIPLCgetM(d.lc), 0);
}

TEST(KnapsackRoot, CandidatesAndCanonicalSides) {
  // Row 0 holds a free continuous variable: no candidate. Row 1 holds a
  // continuous variable bounded below only. Row 2: integer variables in
  // [0, 1] are not binaries. Row 3: an equality.
  CutModel m({{2, 0, 1}, {2, 0, 1}, {0, -kBig, kBig}, {0, 0, kBig}, {1, 0, 1}},
             {{{{0, 1.0}, {2, 1.0}}, -kBig, 1},
              {{{0, 2.0}, {1, 3.0}, {3, 1.0}}, -kBig, 4},
              {{{4, 1.0}}, -kBig, 1},
              {{{0, 2.0}, {1, 2.0}}, 2, 2}});
  m.zq->var_types[4] = 1;  // the load makes an integer in [0, 1] binary
  Derivation d(m);
  EXPECT_EQ(d.candidates, 2);  // rows 1 and 3

  int vars[3], compl_[3], iw[3], len = 0;
  double coefs[3], dw[3], rhs = 0;
  const int types[] = {2, 2, 0, 0, 1};
  const double lo[] = {0, 0, -kBig, 0, 0}, up[] = {1, 1, kBig, kBig, 1};
  // -2 x0 + 3 x1 <= 2: x0 complemented, rhs 4
  const int rv[] = {0, 1};
  const double ra[] = {-2.0, 3.0};
  ASSERT_EQ(makeCanonicalKnapsack(m.zq, 2, rv, ra, types, lo, -kBig, 2.0, up, &rhs, &len, vars, coefs, compl_, iw, dw), 1);
  ASSERT_EQ(len, 2);
  EXPECT_EQ(vars[0], 0);
  EXPECT_EQ(compl_[0], 1);
  EXPECT_EQ(coefs[0], 2.0);
  EXPECT_EQ(vars[1], 1);
  EXPECT_EQ(compl_[1], 0);
  EXPECT_NEAR(rhs, 4.0, 1e-14);
  EXPECT_GT(rhs, 4.0);
  // 2 x0 + 2 x1 = 2: the lower side is used when -lower is positive and
  // smaller than the upper side: after complementing, lower = 2 - 4 = -2,
  // upper = 2; |-2| < 2 fails, so the upper side: rhs 2
  const double ea[] = {2.0, 2.0};
  ASSERT_EQ(makeCanonicalKnapsack(m.zq, 2, rv, ea, types, lo, 2.0, 2.0, up, &rhs, &len, vars, coefs, compl_, iw, dw), 1);
  EXPECT_EQ(compl_[0] + compl_[1], 0);
  EXPECT_NEAR(rhs, 2.0, 1e-14);
  // x0 + x1 >= 1.5: the lower side, both complemented, rhs 0.5
  const double ga[] = {1.0, 1.0};
  ASSERT_EQ(makeCanonicalKnapsack(m.zq, 2, rv, ga, types, lo, 1.5, kBig, up, &rhs, &len, vars, coefs, compl_, iw, dw), 1);
  EXPECT_EQ(compl_[0] + compl_[1], 2);
  EXPECT_NEAR(rhs, 0.5, 1e-14);
  // a free continuous variable with both sides needing its bounds: none
  const int cv[] = {0, 2};
  EXPECT_EQ(makeCanonicalKnapsack(m.zq, 2, cv, ga, types, lo, 1.0, 2.0, up, &rhs, &len, vars, coefs, compl_, iw, dw), 0);
}

// Every root row holds at every feasible point of random small models
// (binaries, small integers, mixed signs, equalities, fixed variables,
// constants of both signs, one continuous variable on a grid).
TEST(KnapsackRoot, DerivedRowsHoldAtEveryFeasiblePoint) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> coef(-6, 9);
  int checked_rows = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int nb = 3 + int(rng() % 6);  // binaries
    const int ni = int(rng() % 3);      // integers in [0, 2]
    const int n = nb + ni + 1;          // and one continuous in [0, 1.5]
    std::vector<Var> vars;
    for (int j = 0; j < nb; ++j) {
      const int r = int(rng() % 10);
      vars.push_back(r == 0 ? Var{2, 1, 1} : r == 1 ? Var{2, 0, 0} : Var{2, 0, 1});
    }
    for (int j = 0; j < ni; ++j) vars.push_back({1, 0, 2});
    vars.push_back({0, 0, 1.5});
    std::vector<Con> cons;
    const int m = 1 + int(rng() % 3);
    for (int i = 0; i < m; ++i) {
      Con c;
      for (int j = 0; j < n; ++j) {
        if (rng() % 3 == 0 && j < n - 1) continue;
        if (j == n - 1 && rng() % 2) continue;
        const int a = coef(rng);
        if (a != 0) c.terms.push_back({j, double(a)});
      }
      if (c.terms.empty()) c.terms.push_back({0, 1.0});
      c.constant = double(int(rng() % 7) - 3);
      const double b = double(int(rng() % 12));
      switch (rng() % 4) {
        case 0: c.lo = b; c.up = b; break;
        case 1: c.lo = -kBig; c.up = b; break;
        case 2: c.lo = -b; c.up = kBig; break;
        default: c.lo = -b; c.up = b + 2; break;
      }
      cons.push_back(c);
    }
    CutModel model(vars, cons);
    Derivation d(model);
    model.take();
    const auto rows = d.rows();
    // enumerate the integer part, and the continuous variable on a grid
    std::vector<double> x(static_cast<size_t>(n));
    std::vector<int> radix;
    for (const Var& v : vars) radix.push_back(v.type == 0 ? 7 : int(v.up - v.lo) + 1);
    std::vector<int> digit(static_cast<size_t>(n), 0);
    for (;;) {
      for (int j = 0; j < n; ++j) x[size_t(j)] = vars[size_t(j)].lo + digit[size_t(j)] * (vars[size_t(j)].type == 0 ? 0.25 : 1.0);
      bool feasible = true;
      for (const Con& c : cons) {
        double s = c.constant;
        for (const auto& [v, a] : c.terms) s += a * x[size_t(v)];
        feasible = feasible && s >= c.lo - 1e-9 && s <= c.up + 1e-9;
      }
      if (feasible) {
        for (size_t r = 0; r < rows.size(); ++r) {
          double s = 0;
          for (const auto& [v, a] : rows[r].terms) s += a * x[size_t(v)];
          ASSERT_LE(s, rows[r].ub + 1e-9) << "trial " << trial << " row " << r;
          ASSERT_GE(s, rows[r].lb - 1e-9) << "trial " << trial << " row " << r;
        }
      }
      int j = 0;
      while (j < n && ++digit[size_t(j)] == radix[size_t(j)]) digit[size_t(j++)] = 0;
      if (j == n) break;
    }
    checked_rows += int(rows.size());
  }
  EXPECT_GT(checked_rows, 50);  // the models do give rows to check
}

}  // namespace
