// Zero-half cuts from the model's pure integer rows at the root (sides,
// divisors, constants, excluded rows) and from a node's separation row set
// (senses, ranged rows, the limit on pool rows), and the validity of the
// root cuts on random models by enumeration.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/miplc.h"
#include "cuts/row_set.h"
#include "cuts/zerohalf.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

// A cut of the form terms <= ub. The defaulted comparison is exact and depends on the order of the
// terms, so expected cuts must list variables in the order the separator stores them.
struct StoredRow {
  std::vector<std::pair<int, double>> terms;
  double ub;
  bool operator==(const StoredRow&) const = default;
};

// Runs root separation in the constructor and owns the resulting row store until destruction. The
// model must be built first, since its sizes and Jacobian are read there.
struct Root {
  MipLc* lc;
  int examined = -1, derived = -1;
  explicit Root(CutModel& m) {
    lc = MIPLCconstruct(m.zq->app_n, m.zq->app_m, m.zq);
    CUTSaddZeroHalf(m.zq, m.zq->jac, 0, nullptr, lc, &examined, &derived);
  }
  ~Root() { MIPLCdestruct(lc); }
  // Copies the rows out, so the result stays usable after the Root is gone. Each cut is expected
  // to be one-sided, which is why StoredRow keeps no lower side.
  std::vector<StoredRow> rows() const {
    std::vector<StoredRow> out(size_t(lc->m));
    for (int i = 0; i < lc->m; ++i) {
      out[size_t(i)].ub = lc->ubs[i];
      EXPECT_EQ(lc->lbs[i], -DBL_MAX);
    }
    for (int64_t t = 0; t < lc->nnz; ++t) out[size_t(lc->rows[t])].terms.push_back({lc->vars[t], lc->vals[t]});
    return out;
  }
};

const std::vector<Var> kInts = {{1, 0, 5}, {1, 0, 5}};

TEST(ZeroHalfRoot, CutsOfOneRow) {
  struct Case {
    const char* name;
    std::vector<Var> vars;
    Con con;
    // Counts constraints and not sides: the equality below is examined once yet gives two cuts.
    // Rows with a continuous variable or a fractional coefficient count as 0.
    int examined;
    std::vector<StoredRow> cuts;
  };
  // The expected cuts come from dividing a side and rounding down. 2x + 2y <= 3 becomes x + y <=
  // 1.5, hence 1. A lower side is negated first: 2x + 2y >= 1 is -2x - 2y <= -1, then -x - y <=
  // -0.5, hence -1. 2x + 4y <= 6 halves to the whole number 3, so rounding gains nothing.
  const std::vector<Case> cases = {
      {"2x + 2y <= 3", kInts, {{{0, 2.0}, {1, 2.0}}, -kBig, 3}, 1, {{{{0, 1.0}, {1, 1.0}}, 1.0}}},
      {"2x + 4y <= 6", kInts, {{{0, 2.0}, {1, 4.0}}, -kBig, 6}, 1, {}},
      {"4x + 4y <= 6", kInts, {{{0, 4.0}, {1, 4.0}}, -kBig, 6}, 1, {{{{0, 1.0}, {1, 1.0}}, 1.0}}},
      {"2x + 2y >= 1", kInts, {{{0, 2.0}, {1, 2.0}}, 1, kBig}, 1, {{{{0, -1.0}, {1, -1.0}}, -1.0}}},
      {"2x + 2y = 3",
       kInts,
       {{{0, 2.0}, {1, 2.0}}, 3, 3},
       1,
       {{{{0, -1.0}, {1, -1.0}}, -2.0}, {{{0, 1.0}, {1, 1.0}}, 1.0}}},
      // 2x + 2y - 1 <= 3 is 2x + 2y <= 4: (1, 1) is feasible, no cut.
      {"2x + 2y - 1 <= 3", kInts, {{{0, 2.0}, {1, 2.0}}, -kBig, 3, -1.0}, 1, {}},
      {"2x + 2y + 1 >= 0", kInts, {{{0, 2.0}, {1, 2.0}}, 0, kBig, 1.0}, 1, {{{{0, -1.0}, {1, -1.0}}, -0.0}}},
      {"continuous variable", {{1, 0, 5}, {0, 0, 5}}, {{{0, 2.0}, {1, 2.0}}, -kBig, 3}, 0, {}},
      {"coefficient 2.5", kInts, {{{0, 2.5}, {1, 2.0}}, -kBig, 3}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutModel m(c.vars, {c.con});
    Root r(m);
    EXPECT_EQ(r.examined, c.examined);
    EXPECT_EQ(r.derived, int(c.cuts.size()));
    // The order of the cuts counts too; for the equality the cut from the lower side comes first.
    // The expected -0.0 also matches 0.0, as the two compare equal.
    EXPECT_EQ(r.rows(), c.cuts);
    EXPECT_EQ(m.zq->mip.sep_stats[kZqSepZeroHalf].root_cuts, int(c.cuts.size()));
  }
}

// A hand-made separation row set.
struct RowSet {
  // These vectors own the numbers; lens, vp and ap are only views that get() rebuilds from them.
  std::vector<std::vector<int>> vars;
  std::vector<std::vector<double>> vals;
  std::vector<int> lens;
  std::vector<int*> vp;
  std::vector<double*> ap;
  std::vector<double> lbs, ubs;
  ZqSepRowSet set{};
  void add(std::vector<std::pair<int, double>> terms, double lo, double up) {
    vars.emplace_back();
    vals.emplace_back();
    for (auto [j, a] : terms) {
      vars.back().push_back(j);
      vals.back().push_back(a);
    }
    lbs.push_back(lo);
    ubs.push_back(up);
  }
  // Pointers are collected here and not in add(), because adding a row can move the storage. The
  // returned set borrows from this object, so it must not be used after a later add() or after the
  // RowSet is destroyed.
  ZqSepRowSet* get() {
    lens.clear();
    vp.clear();
    ap.clear();
    for (size_t r = 0; r < vars.size(); ++r) {
      lens.push_back(int(vars[r].size()));
      vp.push_back(vars[r].data());
      ap.push_back(vals[r].data());
    }
    set = ZqSepRowSet{int(vars.size()), 0, lens.data(), vp.data(), ap.data(), lbs.data(), ubs.data(), 0};
    return &set;
  }
};

struct NodeCuts {
  int result;
  std::vector<StoredRow> cuts;
};

NodeCuts nodeCuts(CutModel& m, RowSet& rs, int modelRows, const std::vector<double>& x) {
  ZqRowBlock b;
  NodeCuts out;
  out.result = zeroHalfFromRowSet(m.zq, m.zq, rs.get(), modelRows, x.data(), &b);
  // The block is read only when the result is 1; otherwise cuts stays empty. It is released in
  // both cases.
  if (out.result == 1) {
    for (int c = 0; c < b.num_rows; ++c) {
      StoredRow row{{}, b.rhs[c]};
      for (int t = b.starts[c]; t < b.starts[c] + b.lens[c]; ++t) row.terms.push_back({b.vars[t], b.vals[t]});
      out.cuts.push_back(row);
    }
  }
  freeConstraintsArrayPointers(&b);
  return out;
}

TEST(ZeroHalfNode, RowsOfTheSet) {
  CutModel m(std::vector<Var>(3, Var{2, 0, 1}), {});
  const std::vector<double> half(3, 0.5);
  // Adding x + y <= 1, y + z <= 1 and x + z <= 1 gives 2x + 2y + 2z <= 3; halving and rounding
  // down gives x + y + z <= 1. The point of halves has sum 1.5 and violates it.
  const StoredRow triangle{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, 1.0};
  struct Case {
    const char* name;
    // Sides of the first row and the coefficient shared by both its terms; the other two rows of
    // the triangle stay the same in each case.
    double lo, up, coef;
    int result;
  };
  // The first row of a triangle of pairs in several forms.
  const std::vector<Case> cases = {
      {"x + y <= 1", -kBig, 1, 1.0, 1},
      {"1 <= x + y <= 1", 1, 1, 1.0, 1},
      {"1 <= x + y <= 2", 1, 2, 1.0, 0},
      {"-x - y >= -1", -1, kBig, -1.0, 1},
      {"no finite side", -kBig, kBig, 1.0, 0},
      {"coefficient 1.5", -kBig, 1, 1.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowSet rs;
    rs.add({{0, c.coef}, {1, c.coef}}, c.lo, c.up);
    rs.add({{1, 1.0}, {2, 1.0}}, -kBig, 1);
    rs.add({{0, 1.0}, {2, 1.0}}, -kBig, 1);
    const NodeCuts nc = nodeCuts(m, rs, 3, half);
    EXPECT_EQ(nc.result, c.result);
    if (c.result == 1) {
      EXPECT_EQ(nc.cuts, std::vector<StoredRow>{triangle});
    }
  }
  {
    SCOPED_TRACE("a row the point violates is not used");
    RowSet rs;
    // At the point of halves x + y is 1, above 0.9. The other two rows add up to x + y + 2z <= 2,
    // whose odd coefficients cannot be halved to integers, so no cut is left.
    rs.add({{0, 1.0}, {1, 1.0}}, -kBig, 0.9);
    rs.add({{1, 1.0}, {2, 1.0}}, -kBig, 1);
    rs.add({{0, 1.0}, {2, 1.0}}, -kBig, 1);
    EXPECT_EQ(nodeCuts(m, rs, 3, half).result, 0);
  }
  {
    SCOPED_TRACE("a continuous variable excludes its row");
    // Variable 2 is continuous and occurs in two of the three rows, which leaves x + y <= 1 alone.
    CutModel mc({{2, 0, 1}, {2, 0, 1}, {0, 0, 1}}, {});
    RowSet rs;
    rs.add({{0, 1.0}, {1, 1.0}}, -kBig, 1);
    rs.add({{1, 1.0}, {2, 1.0}}, -kBig, 1);
    rs.add({{0, 1.0}, {2, 1.0}}, -kBig, 1);
    EXPECT_EQ(nodeCuts(mc, rs, 3, half).result, 0);
  }
}

// Slack rows stand for model rows and pool cuts; the triangle sits where the
// limit on pool rows drops it or keeps it.
TEST(ZeroHalfNode, OnlyTheLastPoolRowsTakePart) {
  CutModel m(std::vector<Var>(4, Var{2, 0, 1}), {});
  const std::vector<double> x = {0.5, 0.5, 0.5, 0.0};
  // Puts three triangle rows at trianglePos and x3 <= 1 elsewhere. That filler has slack 1 at the
  // point, where x3 is 0.
  auto build = [](int modelRows, int poolRows, int trianglePos) {
    RowSet rs;
    for (int r = 0; r < modelRows + poolRows; ++r) {
      if (r == trianglePos) {
        rs.add({{0, 1.0}, {1, 1.0}}, -kBig, 1);
        rs.add({{1, 1.0}, {2, 1.0}}, -kBig, 1);
        rs.add({{0, 1.0}, {2, 1.0}}, -kBig, 1);
        // The triangle takes three positions, so skipping two more keeps the total at modelRows +
        // poolRows.
        r += 2;
      } else {
        rs.add({{3, 1.0}}, -kBig, 1);
      }
    }
    return rs;
  };
  struct Case {
    const char* name;
    int modelRows, poolRows, trianglePos, result;
  };
  // With 5100 rows the last 2000 start at position 3100. A triangle at 3100 is wholly inside; at
  // 3098 only its third row is, and no cut is expected. In the last case position 150 is a model
  // row only because 200 is passed; counting 100 constraints would make it an early pool row.
  const std::vector<Case> cases = {
      {"model rows", 100, 5000, 10, 1},
      {"first pool rows", 100, 5000, 100, 0},
      {"last 2000 pool rows", 100, 5000, 5100 - 2000, 1},
      {"just before them", 100, 5000, 5100 - 2002, 0},
      {"200 rows of 100 equalities", 200, 5000, 150, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowSet rs = build(c.modelRows, c.poolRows, c.trianglePos);
    EXPECT_EQ(nodeCuts(m, rs, c.modelRows, x).result, c.result);
  }
}

// Random pure integer models with body constants: every root cut holds at
// every feasible integer point.
TEST(ZeroHalfRoot, CutsAreValidOnRandomModels) {
  // Uses the engine's raw output with remainders and no distributions, so the seed gives the same
  // models with each standard library.
  std::mt19937 gen(4242);
  int total = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int n = 2 + int(gen() % 3);
    std::vector<Var> vars;
    for (int j = 0; j < n; ++j) {
      const double lo = double(int(gen() % 4) - 2);
      // Both bounds are drawn apart, yet the box is never empty: lo = -2 gives at worst 0..0 and
      // lo = 1 at worst 1..1. The enumeration below relies on this, as it stops a variable only
      // when it equals its upper bound.
      vars.push_back({gen() % 3 == 0 ? 2 : 1, gen() % 3 == 0 ? 0.0 : lo, gen() % 3 == 0 ? 1.0 : lo + 2});
      if (vars.back().type == 2) vars.back() = {2, 0, 1};
    }
    std::vector<Con> cons;
    for (int i = 0; i < 3; ++i) {
      Con c{{}, -kBig, kBig, double(int(gen() % 7) - 3)};
      for (int j = 0; j < n; ++j) {
        // Coefficients are even, from -4 to 4, with 1 added a quarter of the time. Mostly even
        // rows with an odd right side are the ones that halving can tighten.
        const int a = 2 * (int(gen() % 5) - 2) + (gen() % 4 == 0 ? 1 : 0);
        if (a != 0) c.terms.push_back({j, double(a)});
      }
      if (c.terms.empty()) c.terms.push_back({0, 2.0});
      const int kind = int(gen() % 3);
      const double b = double(int(gen() % 9) - 4);
      // No point is kept feasible here, so a model may have no feasible point; its cuts then go
      // unchecked but still count in total.
      if (kind == 0) c.up = b;
      if (kind == 1) c.lo = b;
      if (kind == 2) c.lo = c.up = b;
      cons.push_back(c);
    }
    CutModel m(vars, cons);
    Root r(m);
    const auto rows = r.rows();
    std::vector<int> z(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) z[size_t(j)] = int(vars[size_t(j)].lo);
    while (true) {
      bool ok = true;
      for (const Con& c : cons) {
        double act = c.constant;
        for (auto [j, a] : c.terms) act += a * z[size_t(j)];
        ok = ok && act >= c.lo - 1e-9 && act <= c.up + 1e-9;
      }
      for (const StoredRow& row : rows) {
        if (!ok) break;
        double act = 0.0;
        for (auto [j, a] : row.terms) act += a * z[size_t(j)];
        // The tolerance grows with the right side but is never below 1e-6.
        EXPECT_LE(act, row.ub + 1e-6 * std::max(1.0, std::abs(row.ub))) << "trial " << trial;
      }
      int j = 0;
      while (j < n && z[size_t(j)] == int(vars[size_t(j)].up)) z[size_t(j)] = int(vars[size_t(j)].lo), ++j;
      if (j == n) break;
      ++z[size_t(j)];
    }
    total += int(rows.size());
  }
  // Keeps the test from passing because hardly any cut was derived.
  EXPECT_GT(total, 30);
}

// Random integer rows of a node's row set at points of halves that satisfy
// them: every cut holds at every integer point of the box satisfying them.
TEST(ZeroHalfNode, CutsAreValidOnRandomRowSets) {
  std::mt19937 gen(777);
  int total = 0;
  for (int trial = 0; trial < 800; ++trial) {
    const int n = 2 + int(gen() % 3);
    std::vector<Var> vars;
    for (int j = 0; j < n; ++j) {
      const double lo = double(int(gen() % 4) - 2);
      vars.push_back({1, lo, lo + double(1 + gen() % 2)});
    }
    // The model has no constraints of its own; it supplies variable types and bounds, while the
    // rows reach the separator only through the RowSet.
    CutModel m(vars, {});
    std::vector<double> x(static_cast<size_t>(n));
    // A variable of width 1 gets an offset of 0, 0.5 or 1, and one of width 2 up to 2, so the
    // point stays in the box.
    for (int j = 0; j < n; ++j) x[size_t(j)] = vars[size_t(j)].lo + 0.5 * double(gen() % unsigned(2 * (vars[size_t(j)].up - vars[size_t(j)].lo) + 1));
    RowSet rs;
    std::vector<Con> cons;
    for (int i = 0; i < 4; ++i) {
      Con c{{}, -kBig, kBig};
      double act = 0.0;
      for (int j = 0; j < n; ++j) {
        const int a = int(gen() % 7) - 3;
        if (a != 0) c.terms.push_back({j, double(a)});
        act += a * x[size_t(j)];
      }
      if (c.terms.empty()) continue;
      // Sides are rounded away from the activity so that x satisfies its row: activity 1.5 gives
      // up = 2 or lo = 1. An equality needs a whole activity, so kind 2 falls back to an upper
      // side otherwise. Halves are exact in double, which makes the comparison with round
      // reliable.
      const int kind = int(gen() % 3);
      if (kind == 0 || (kind == 2 && act != std::round(act))) c.up = std::ceil(act);
      if (kind == 1) c.lo = std::floor(act);
      if (kind == 2 && act == std::round(act)) c.lo = c.up = act;
      rs.add(c.terms, c.lo, c.up);
      cons.push_back(c);
    }
    if (cons.empty()) continue;
    // All rows are passed as model rows, so the limit on pool rows plays no part.
    const NodeCuts nc = nodeCuts(m, rs, int(cons.size()), x);
    std::vector<int> z(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) z[size_t(j)] = int(vars[size_t(j)].lo);
    while (true) {
      bool ok = true;
      for (const Con& c : cons) {
        double act = 0.0;
        for (auto [j, a] : c.terms) act += a * z[size_t(j)];
        // No tolerance is needed, because coefficients, points and sides are small whole numbers.
        ok = ok && act >= c.lo && act <= c.up;
      }
      for (const StoredRow& row : nc.cuts) {
        if (!ok) break;
        double act = 0.0;
        for (auto [j, a] : row.terms) act += a * z[size_t(j)];
        EXPECT_LE(act, row.ub + 1e-6 * std::max(1.0, std::abs(row.ub))) << "trial " << trial;
      }
      // Resets each variable that is at its upper bound and raises the next one; when all are
      // reset, j is n and the box is done.
      int j = 0;
      while (j < n && z[size_t(j)] == int(vars[size_t(j)].up)) z[size_t(j)] = int(vars[size_t(j)].lo), ++j;
      if (j == n) break;
      ++z[size_t(j)];
    }
    total += int(nc.cuts.size());
  }
  EXPECT_GT(total, 20);
}

}  // namespace
