// Extending the working set along a short EQP step: the lengths from the
// Cauchy point to every row and bound, the members added below a threshold
// (places, counts, what is skipped, the order of additions), and the
// extension's tries over the EQPs of one iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "active/eqp.h"
#include "active/working_set.h"
#include "active/ws_block_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;

// x in R^2 at 0: equality row x1 + eqC (row 0), inequality row ineqC - x0
// (row 1); x0 <= xU0, x1 >= xL1.
Model twoRows(double eqC, double ineqC, double xU0, double xL1) {
  Model m;
  m.n = 2;
  m.mE = 1;
  m.mI = 1;
  m.jac = {{0, 1, 1}, {1, 0, -1}};
  m.xlo = {-kInf, xL1};
  m.xup = {xU0, kInf};
  m.x = {0, 0};
  m.c = {eqC, ineqC};
  m.g = {0, 0};
  return m;
}

TEST(StepLengths, RowsAndBoundsFromTheCauchyPoint) {
  struct Case {
    const char* name;
    double eqC, ineqC, xU0, xL1, alphaC;
    std::vector<double> dLP, s;
    std::vector<double> len;  // row 0, row 1, bound of x0, bound of x1
    std::vector<int> order;
  };
  const Case cases[] = {
      {"a bound blocks before the row", 0, 0.6, 0.3, -kInf, 0, {0, 0}, {1, 0}, {1, 0.6, 0.3, 1}, {2, 1, 0, 3}},
      {"the row blocks before the bound", 0, 0.6, 0.9, -kInf, 0, {0, 0}, {1, 0}, {1, 0.6, 0.9, 1}, {1, 2, 0, 3}},
      {"measured from x + alphaC dLP", 0, 0.6, 0.3, -kInf, 0.5, {0.4, 0}, {1, 0}, {1, 0.4, 0.1, 1}, {2, 1, 0, 3}},
      {"moving away blocks nothing", 0, 0.6, 0.3, -kInf, 0, {0, 0}, {-1, 0}, {1, 1, 1, 1}, {0, 1, 2, 3}},
      {"a tie keeps the row first", 0, 0.6, 0.6, -kInf, 0, {0, 0}, {1, 0}, {1, 0.6, 0.6, 1}, {1, 2, 0, 3}},
      {"a bound beyond the segment counts 1", 0, 5, 3, -kInf, 0, {0, 0}, {2, 0}, {1, 2.5, 1, 1}, {0, 2, 3, 1}},
      {"equality row leaving 0 at once", 0, 0.6, 0.3, -kInf, 0, {0, 0}, {0, 1}, {0, 1, 1, 1}, {0, 1, 2, 3}},
      {"equality row reaching 0, lower bound", 0.2, 0.6, 0.3, -0.5, 0, {0, 0}, {0, -1}, {0.2, 1, 1, 0.5}, {0, 3, 1, 2}},
      {"violated row falling further: 0", 0, -0.1, 5, -kInf, 0, {0, 0}, {1, 0}, {1, 0, 1, 1}, {1, 0, 2, 3}},
      {"Cauchy point past the bound: 0", 0, 0.6, 0.3, -kInf, 1, {0.5, 0}, {1, 0}, {1, 0.1, 0, 1}, {2, 1, 0, 3}},
      {"tiny moves count as none", 0, 0.6, 0.3, -kInf, 0, {0, 0}, {1e-17, -1e-17}, {1, 1, 1, 1}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(twoRows(c.eqC, c.ineqC, c.xU0, c.xL1), 4);
    steplengthsToBoundary(b.zq, c.dLP.data(), c.s.data(), c.alphaC);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(b.a.ext_len[k], c.len[k], 1e-15) << k;
      EXPECT_EQ(b.a.ext_idx[k], c.order[k]) << k;
    }
  }
}

// Four variables: x0 in [-1, 1], x1 fixed at 0, x2 >= -1, x3 free; rows:
// equality row 0 and inequality rows 1 and 2.
Model fourVars() {
  Model m;
  m.n = 4;
  m.mE = 1;
  m.mI = 2;
  m.jac = {{0, 0, 1}, {0, 3, 1}, {1, 1, 2}, {2, 2, 3}};
  m.xlo = {-1, 0, -1, -kInf};
  m.xup = {1, 0, kInf, kInf};
  m.x = {0, 0, 0, 0};
  m.c = {0, 1, 1};
  m.g = {0, 0, 0, 0};
  return m;
}

TEST(AddActivities, PlacesCountsAndSkips) {
  struct Case {
    const char* name;
    std::vector<int> rows, bounds;  // working set before
    std::vector<int> violated;      // violation marks of the rows
    std::vector<double> len;        // rows 0-2, then bounds of x0-x3
    std::vector<double> s;
    double threshold;
    int added;
    std::vector<int> wmark, bmark;
  };
  const std::vector<double> far(7, 1.0);
  auto with = [&far](std::vector<std::pair<int, double>> set) {
    std::vector<double> l = far;
    for (auto [k, v] : set) l[k] = v;
    return l;
  };
  const Case cases[] = {
      {"a row between working rows moves the later ones up", {0, 2}, {}, {0, 0, 0}, with({{1, 0.1}}),
       {0, 0, 0, 0}, 0.5, 1, {1, 2, 3}, {0, 0, 0, 0}},
      {"working members are skipped", {1}, {-1, 0, 0, 0}, {0, 0, 0}, with({{1, 0.1}, {3, 0.2}, {5, 0.3}}),
       {1, 0, -1, 0}, 0.5, 1, {0, 1, 0}, {-1, 0, -1, 0}},
      {"violated rows are skipped", {}, {}, {1, 0, 0}, with({{0, 0.1}}), {0, 0, 0, 0}, 0.5, 0, {0, 0, 0},
       {0, 0, 0, 0}},
      {"the threshold is strict", {}, {}, {0, 0, 0}, with({{0, 0.1}, {3, 0.5}}), {1, 0, 0, 0}, 0.5, 1,
       {1, 0, 0}, {0, 0, 0, 0}},
      {"order of additions: a later row first, then an earlier one", {}, {}, {0, 0, 0},
       with({{2, 0.1}, {0, 0.2}}), {0, 0, 0, 0}, 0.5, 2, {1, 0, 2}, {0, 0, 0, 0}},
      {"the bound s points at; a fixed variable's is 2", {}, {}, {0, 0, 0}, with({{3, 0.1}, {4, 0.2}}),
       {1, -1, 0, 0}, 0.5, 2, {0, 0, 0}, {1, -2, 0, 0}},
      {"no finite bound in the direction of s: skipped", {}, {}, {0, 0, 0}, with({{5, 0.1}, {6, 0.1}}),
       {0, 0, 1, 1}, 0.5, 0, {0, 0, 0}, {0, 0, 0, 0}},
      {"never more than n members", {0, 1}, {0, 0, 0, 0}, {0, 0, 0}, with({{2, 0.3}, {3, 0.1}, {4, 0.2}}),
       {-1, 1, 0, 0}, 0.5, 2, {1, 2, 0}, {-1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(fourVars(), 4);
    b.work(c.rows, c.bounds);
    for (int j = 0; j < 3; ++j) b.a.vmark[j] = c.violated[j];
    const int before = b.a.nwork;
    std::vector<int> order(7);
    for (int k = 0; k < 7; ++k) {
      b.a.ext_len[k] = c.len[k];
      order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(), [&c](int p, int q) { return c.len[p] < c.len[q]; });
    std::copy(order.begin(), order.end(), b.a.ext_idx);
    EXPECT_EQ(addActivities(b.zq, c.threshold, c.s.data()), c.added);
    int eq = 0, ineq = 0, bnds = 0;
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(b.a.wmark[j], c.wmark[j]) << "row " << j;
      EXPECT_EQ(b.a.wmirror[j], c.wmark[j] ? -1 : 0) << "row " << j;
      (j == 0 ? eq : ineq) += c.wmark[j] ? 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b.a.bnd_mark[i], c.bmark[i]) << "variable " << i;
      bnds += c.bmark[i] ? 1 : 0;
    }
    EXPECT_EQ(b.a.neqw, eq);
    EXPECT_EQ(b.a.nineqw, ineq);
    EXPECT_EQ(b.a.nbnds, bnds);
    EXPECT_EQ(b.a.nwork, eq + ineq + bnds);
    EXPECT_EQ(b.a.nwork, before + c.added);
  }
}

// Bounds only: x0 <= 0.3, x1 <= 5, x2 >= -0.04, at 0 with the Cauchy point
// 0; the segment (1, 1, -1) reaches x2's bound at 0.04, x0's at 0.3 and
// x1's beyond its end.
Model box() {
  Model m;
  m.n = 3;
  m.hess = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}};
  m.xlo = {-kInf, -kInf, -0.04};
  m.xup = {0.3, 5, kInf};
  m.x = {0, 0, 0};
  m.g = {0, 0, 0};
  return m;
}

void firstEqp(Block& b, double alphaEqp) {
  b.zq->pclass.is_bound_constrained = 1;
  b.work({}, {});
  b.a.eqp_count_it = 1;
  b.a.alpha_eqp = alphaEqp;
  b.a.qd = -1;
  const double seg[3] = {1, 1, -1};
  for (int j = 0; j < 3; ++j) {
    b.a.seg[j] = seg[j];
    b.a.dEQP[j] = 2 * seg[j];
  }
}

// A_W as (position, column, value) triples.
std::vector<std::vector<double>> awork(const Block& b) {
  std::vector<std::vector<double>> out;
  for (int64_t e = 0; e < b.a.aw_cnt; ++e) out.push_back({double(b.a.aw_pos[e]), double(b.a.aw_col[e]), b.a.aw_val[e]});
  return out;
}

TEST(EqpAddConstraints, TriesOverTheEqpsOfAnIteration) {
  // Each step: the next EQP's qd, then what the call returns, the bound
  // marks and the threshold it leaves.
  struct Step {
    double qd;
    int rc;
    std::vector<int> bmark;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"worse EQPs shrink the extension until it is given up",
       {{-1, 1, {1, 0, -1}}, {-0.5, 1, {0, 0, -1}}, {-0.5, 0, {0, 0, 0}}}},
      {"a better extended EQP is kept", {{-1, 1, {1, 0, -1}}, {-2, 0, {1, 0, -1}}}},
      {"an equal qd counts as no better", {{-1, 1, {1, 0, -1}}, {-1, 1, {0, 0, -1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(box(), 4);
    firstEqp(b, 0.3);
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE(k);
      const Step& st = c.steps[k];
      b.a.eqp_count_it = int(k) + 1;
      if (k > 0) {
        b.a.qd = st.qd;
        for (int j = 0; j < 3; ++j) b.a.seg[j] = b.a.dEQP[j] = 9;  // the extended EQP's own step
      }
      EXPECT_EQ(EQPaddConstraints(b.zq), st.rc);
      int members = 0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.a.bnd_mark[i], st.bmark[i]) << i;
        members += st.bmark[i] ? 1 : 0;
      }
      EXPECT_EQ(b.a.nbnds, members);
      EXPECT_EQ(b.a.nwork, members);
      // A_W follows the marks: bounds in variable order after the rows.
      std::vector<std::vector<double>> expected;
      for (int i = 0, pos = 0; i < 3; ++i)
        if (st.bmark[i]) expected.push_back({double(++pos), double(i + 1), st.bmark[i] < 0 ? 1.0 : -1.0});
      if (st.rc == 1 || members == 0) {
        EXPECT_EQ(awork(b), expected);
      }
      if (st.rc == 1 || (members == 0 && k > 0)) {
        // Every try starts again from the first EQP's state.
        EXPECT_EQ(b.a.qd, -1.0);
        EXPECT_EQ(b.a.seg[0], 1.0);
        EXPECT_EQ(b.a.dEQP[2], -2.0);
      }
    }
  }
}

TEST(EqpAddConstraints, WhenNothingIsTried) {
  struct Case {
    const char* name;
    int boundOnly;
    double alphaEqp;
    int eqpCount;  // of the later call; 0: only the first call
    std::vector<double> seg;
    int rc;
  };
  const Case cases[] = {
      {"rows present: not a bound-constrained problem", 0, 0.3, 0, {1, 1, -1}, 0},
      {"a long first EQP step", 1, 0.9, 0, {1, 1, -1}, 0},
      {"no bound along the segment", 1, 0.3, 0, {0, 1, 0}, 0},
      {"ten EQPs in the iteration", 1, 0.3, 10, {1, 1, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(box(), 4);
    firstEqp(b, c.alphaEqp);
    b.zq->pclass.is_bound_constrained = c.boundOnly;
    for (int j = 0; j < 3; ++j) b.a.seg[j] = c.seg[j];
    if (c.eqpCount) {
      ASSERT_EQ(EQPaddConstraints(b.zq), 1);
      b.a.eqp_count_it = c.eqpCount;
      b.a.qd = 0;  // worse than the first EQP
    }
    const std::vector<int> marks(b.a.bnd_mark, b.a.bnd_mark + 3);
    EXPECT_EQ(EQPaddConstraints(b.zq), c.rc);
    EXPECT_EQ(std::vector<int>(b.a.bnd_mark, b.a.bnd_mark + 3), marks);
    EXPECT_EQ(b.a.alpha_eqp, c.alphaEqp);
  }
}

}  // namespace
