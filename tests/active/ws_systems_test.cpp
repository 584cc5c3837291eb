// The augmented and KKT systems of the working set on every solver code:
// minimum-norm steps, regularised re-formation of a singular system, the
// inertia shifts of the direct EQP and its multipliers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/eqp.h"
#include "active/steps.h"
#include "active/ws_block_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;
using ws_test::threeVars;

constexpr int kCodes[] = {1, 4, 5, 6, 3};

TEST(WorkingSetSystems, MinimumNormStepOnEveryCode) {
  struct Case {
    std::vector<int> rows, bounds;
    std::vector<double> dN;
  };
  const Case cases[] = {
      {{}, {}, {0, 0, 0}},                                // empty working set
      {{0}, {}, {1, 1, 1}},                               // shortest step onto one row
      {{0, 1}, {0, 0, -1}, {1.75, 0.75, 0.5}},            // square: the one solution
  };
  for (int code : kCodes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", working size " << c.rows.size());
      Block b(threeVars(), code);
      b.work(c.rows, c.bounds);
      b.formAndFactor();
      slqpNormalStep(b.zq, 0.8, 100.0, 0);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.a.dN[j], c.dN[j], 1e-12);
    }
  }
}

// Three long equality rows over 80 variables, 30 of them held at their
// lower bound: the pattern whose ordering is costly for an exact-degree
// minimum degree. Every code gives the same minimum-norm step, which meets
// the rows and keeps the held variables.
TEST(WorkingSetSystems, LongRowsMinimumNormStepAgreesAcrossCodes) {
  Model m;
  m.n = 80;
  m.mE = 3;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < m.n; ++j) m.jac.push_back({r, j, 1.0 + double((j * (r + 2)) % 7)});
  m.xlo.assign(m.n, -kInf);
  m.xup.assign(m.n, kInf);
  m.x.assign(m.n, 0.0);
  m.g.assign(m.n, 0.0);
  std::vector<int> marks(m.n, 0);
  for (int j = 0; j < 30; ++j) {
    m.xlo[j] = 0.0;
    marks[j] = -1;
  }
  m.c = {-4.0, 2.0, -7.0};
  std::vector<double> ref;
  for (int code : kCodes) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    Block b(m, code);
    b.work({0, 1, 2}, marks);
    b.formAndFactor();
    slqpNormalStep(b.zq, 0.8, 1e6, 0);
    std::vector<double> d(b.a.dN, b.a.dN + m.n);
    for (int j = 0; j < 30; ++j) EXPECT_NEAR(d[j], 0.0, 1e-12);
    std::vector<double> row(3, 0.0);
    for (const auto& e : m.jac) row[e.row] += e.val * d[e.col];
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(row[r], -m.c[r], 1e-10);
    if (ref.empty()) ref = d;
    for (int j = 0; j < m.n; ++j) EXPECT_NEAR(d[j], ref[j], 1e-10);
  }
}

TEST(WorkingSetSystems, StoredPatternAndProjection) {
  for (int code : {4, 5, 6}) {
    SCOPED_TRACE(code);
    Block b(threeVars(), code);
    b.work({0, 1}, {0, 0, -1});
    b.formAndFactor();
    const ZqWsMatrix* s = b.a.aug_sys;
    // The -delta diagonal is stored even at delta 0.
    EXPECT_EQ(s->nz, 3 + 6 + 3);
    EXPECT_EQ(b.a.regvalue, 0.0);
    if (code == 6) {
      for (int r = 0; r < s->order; ++r)
        for (int64_t p = s->start[r]; p + 1 < s->start[r + 1]; ++p) EXPECT_LT(s->idx64[p - 1], s->idx64[p]);
    }
    // Right-hand side (v, 0): the projection of v onto the null space of A_W
    // with only row 0 working.
    Block p(threeVars(), code);
    p.work({0}, {});
    p.formAndFactor();
    double rhs[4] = {3, 0, 0, 0};
    slqpAUGsolve(p.zq, rhs, 0, 0);
    EXPECT_NEAR(rhs[0], 2, 1e-12);
    EXPECT_NEAR(rhs[1], -1, 1e-12);
    EXPECT_NEAR(rhs[2], -1, 1e-12);
    // Refined solve of the same system reaches the same point.
    double again[4] = {3, 0, 0, 0};
    slqpAUGsolve(p.zq, again, 5, 0);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(again[j], rhs[j], 1e-12);
  }
}

// A working set that comes back, with new values on its rows, is factored
// on the analysis kept from before and solves as a fresh block does; a
// working set of another pattern in between is analysed anew.
TEST(WorkingSetSystems, ReturningWorkingSetWithNewValuesSolvesAsFresh) {
  for (int code : {1, 4, 5}) {
    SCOPED_TRACE(code);
    Block b(threeVars(), code);
    b.work({0}, {});
    b.formAndFactor();
    b.work({0, 1}, {0, 0, -1});
    b.formAndFactor();
    for (int64_t e = 0; e < b.a.lp_nnzJ; ++e) b.a.jval[e] *= 1.0 + 0.5 * double(e);
    b.work({0}, {});
    b.formAndFactor();
    Block fresh(threeVars(), code);
    for (int64_t e = 0; e < fresh.a.lp_nnzJ; ++e) fresh.a.jval[e] *= 1.0 + 0.5 * double(e);
    fresh.work({0}, {});
    fresh.formAndFactor();
    double rhs[4] = {3, -1, 2, 1}, want[4] = {3, -1, 2, 1};
    slqpAUGsolve(b.zq, rhs, 0, 0);
    slqpAUGsolve(fresh.zq, want, 0, 0);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(rhs[j], want[j], 1e-12);
  }
}

// Two equal working rows make the augmented system singular.
TEST(WorkingSetSystems, OneRegularisedReformationPerCall) {
  Model m;
  m.n = 2;
  m.mE = 2;
  m.jac = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  m.xlo = {-kInf, -kInf};
  m.xup = {kInf, kInf};
  m.x = {0, 0};
  m.c = {-1, -1};
  m.g = {0, 0};
  struct Case {
    int countBefore;
    int reforms;
    int countAfter;
  };
  const Case cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 0, 3}};
  for (int code : {4, 5, 6}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", count " << c.countBefore);
      Block b(m, code);
      b.work({0, 1}, {});
      slqpAugSystem(b.zq)->regCount = c.countBefore;
      b.formAndFactor();
      EXPECT_EQ(b.a.aug_sys->reforms, c.reforms);
      EXPECT_EQ(b.a.aug_sys->regCount, c.countAfter);
      EXPECT_EQ(b.a.aug_sys->singular, 0);
      if (c.reforms) {
        EXPECT_EQ(b.a.regvalue, 1e-8);  // iteration 0
      }
      slqpNormalStep(b.zq, 0.8, 100.0, 0);
      EXPECT_NEAR(b.a.dN[0], 0.5, 1e-6);
      EXPECT_NEAR(b.a.dN[1], 0.5, 1e-6);
    }
  }
}

// Direct EQP on the three-variable model with H = 2I.
TEST(DirectEqp, StepAndMultipliersAgreeAcrossCodes) {
  struct Case {
    const char* name;
    std::vector<int> rows, bounds;
    std::vector<double> gE;
    std::vector<double> lamRows, lamBounds;  // expected estimates
  };
  const double mean = (1.0 - 2.0 + 0.5) / 3.0;
  const Case cases[] = {
      {"equality row", {0}, {}, {1, -2, 0.5}, {mean, 0}, {0, 0, 0}},
      {"inequality with a positive multiplier", {1}, {}, {1, -1, 0}, {0, 1}, {0, 0, 0}},
      {"inequality with a negative multiplier", {1}, {}, {-1, 1, 0}, {0, 0}, {0, 0, 0}},
      {"lower bound, positive", {}, {0, 0, -1}, {0, 0, 1}, {0, 0}, {0, 0, 1}},
      {"lower bound, negative", {}, {0, 0, -1}, {0, 0, -1}, {0, 0}, {0, 0, 0}},
      {"fixed variable keeps its sign", {}, {0, 0, -2}, {0, 0, -1}, {0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<double>> steps;
    for (int code : {4, 5, 6}) {
      SCOPED_TRACE(testing::Message() << c.name << ", code " << code);
      Block b(threeVars(), code);
      b.work(c.rows, c.bounds);
      b.a.direct_eqp = 1;
      for (int j = 0; j < 3; ++j) b.a.geqp[j] = c.gE[j];
      ASSERT_EQ(EQPsolve(b.zq), 0);
      ASSERT_EQ(b.a.kkt_failed, 0);
      EXPECT_EQ(b.a.kkt_shift_last, 0.0);
      // H d + gE = A_W^T lam and A_W d = 0.
      std::vector<double> r(3);
      for (int j = 0; j < 3; ++j) r[j] = 2 * b.a.dEQP[j] + c.gE[j];
      for (int k = 0; k < 2; ++k) EXPECT_NEAR(b.a.lamE[k], c.lamRows[k], 1e-12);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.a.lamE[2 + j], c.lamBounds[j], 1e-12);
      const double* y = b.a.y_ws;
      for (int p = 0; p < b.a.nwork; ++p)
        for (int64_t e = 0; e < b.a.aw_cnt; ++e)
          if (b.a.aw_pos[e] == p + 1) r[b.a.aw_col[e] - 1] += b.a.aw_val[e] * y[p];
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[j], 0.0, 1e-12);
      steps.push_back({b.a.dEQP[0], b.a.dEQP[1], b.a.dEQP[2]});
      const std::vector<double>& d = steps.back();
      EXPECT_NEAR(b.a.dEQP_norm, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-14);
    }
    for (size_t k = 1; k < steps.size(); ++k)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(steps[k][j], steps[0][j], 1e-13) << c.name;
  }
}

TEST(DirectEqp, InertiaShifts) {
  struct Case {
    const char* name;
    std::vector<ws_test::Entry> hess;
    int hessopt;
    double last;
    bool failed;
    double shift;
  };
  const Case cases[] = {
      {"convex", {{0, 0, 2}, {1, 1, 2}}, optWord("hessopt", "exact"), 5.0, false, 0.0},
      {"shift 1 from a last shift 0", {{0, 0, -0.5}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, false, 1.0},
      {"0.4 then 8 times the last shift", {{0, 0, -0.5}, {1, 1, 1}}, optWord("hessopt", "exact"), 1.0, false, 3.2},
      {"six shifts up to 1e4, then failure", {{0, 0, -1e6}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, true, 1e4},
      // From a last shift 0 the tries are 0, 1e-4, 1e-2, 1, 100, 1e4.
      {"second try 1e-4", {{0, 0, -5e-5}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, false, 1e-4},
      {"third try 1e-2", {{0, 0, -5e-3}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, false, 1e-2},
      {"fifth try 100", {{0, 0, -50}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, false, 100},
      {"sixth try 1e4", {{0, 0, -5e3}, {1, 1, 1}}, optWord("hessopt", "exact"), 0.0, false, 1e4},
      {"a last shift of 1e-16 counts as 0", {{0, 0, -5e-5}, {1, 1, 1}}, optWord("hessopt", "exact"), 1e-16, false, 1e-4},
      // From a last shift 1: 0, 0.4, 3.2, 25.6, 204.8, 1638.4.
      {"0.4 times the last shift", {{0, 0, -0.2}, {1, 1, 1}}, optWord("hessopt", "exact"), 1.0, false, 0.4},
      {"last try 1638.4", {{0, 0, -1500}, {1, 1, 1}}, optWord("hessopt", "exact"), 1.0, false, 1638.4},
      {"failure keeps the last try", {{0, 0, -5000}, {1, 1, 1}}, optWord("hessopt", "exact"), 1.0, true, 1638.4},
      {"the second try is at least 1e-15", {{0, 0, -0.5}, {1, 1, 1}}, optWord("hessopt", "exact"), 2e-15, true, 4.096e-12},
      {"missing diagonal shifted under exact", {{0, 1, 0.5}}, optWord("hessopt", "exact"), 0.0, false, 1.0},
      {"missing diagonal not shifted under bfgs", {{0, 1, 0.5}}, optWord("hessopt", "bfgs"), 0.0, true, 1e4},
  };
  for (int code : {4, 5, 6}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", code " << code);
      Model m;
      m.n = 2;
      m.hess = c.hess;
      m.xlo = {-kInf, -kInf};
      m.xup = {kInf, kInf};
      m.x = {0, 0};
      m.g = {0, 0};
      Block b(m, code);
      b.zq->eff.hessopt = c.hessopt;
      b.work({}, {});
      b.a.direct_eqp = 1;
      b.a.kkt_shift_last = c.last;
      b.a.geqp[0] = 1;
      b.a.geqp[1] = 1;
      ASSERT_EQ(EQPsolve(b.zq), 0);
      EXPECT_EQ(b.a.kkt_failed, c.failed ? 1 : 0);
      EXPECT_NEAR(b.a.kkt_shift_last, c.shift, 1e-12 * c.shift);
      EXPECT_EQ(b.a.eqp_solves, c.failed ? 0 : 1);
    }
  }
}

TEST(DirectEqp, DenseQrHasNoKktSolveAndHessianOnlyForm) {
  Block q(threeVars(), 3);
  q.work({0}, {});
  q.a.direct_eqp = 1;
  EXPECT_EQ(EQPsolve(q.zq), 0);
  EXPECT_EQ(q.a.kkt_failed, 1);
  slqpKKTform(q.zq, 0, 0, 0.0);
  EXPECT_EQ(q.a.kkt_sys->nz, 0);

  for (int code : {4, 6}) {
    Block b(threeVars(), code);
    b.work({0, 1}, {});
    slqpKKTform(b.zq, 1, 1, 1e-8);
    const ZqWsMatrix* s = b.a.kkt_sys;
    EXPECT_EQ(s->nz, s->nzH);
    EXPECT_EQ(s->order, 3);
    for (int64_t e = 0; e < s->nz; ++e) {
      EXPECT_EQ(s->row[e], s->col[e]);  // 0-based diagonal of 2I
      EXPECT_LT(s->row[e], 3);
      EXPECT_EQ(s->val[e], 2 + 1e-8);
    }
  }
}

}  // namespace
