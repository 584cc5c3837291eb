// Edge cases of the working-set systems, the EQP step, the multiplier and
// projection LPs and the multiplier retries of the stop tests: the KKT
// system's regularised re-formation, MA57's shortage of space, the whole
// step of a fixed working set, agreement of every solver code on one block,
// the projection of violated rows, and the retry lines of a real stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/eqp.h"
#include "active/lambda_ls.h"
#include "active/lp_multipliers.h"
#include "active/steps.h"
#include "active/ws_systems.h"
#include "active/ws_block_fixture.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "interior/solve_models_fixture.h"
#include "solve/driver_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;

// A_W v, one entry per working-set position.
std::vector<double> awTimes(const Block& b, const double* v) {
  std::vector<double> out(b.a.nwork, 0.0);
  for (int64_t e = 0; e < b.a.aw_cnt; ++e) out[b.a.aw_pos[e] - 1] += b.a.aw_val[e] * v[b.a.aw_col[e] - 1];
  return out;
}

// Two equal equality rows x0 + x1 (values -1), H = 2I.
Model equalRows() {
  Model m;
  m.n = 2;
  m.mE = 2;
  m.jac = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  m.hess = {{0, 0, 2}, {1, 1, 2}};
  m.xlo = {-kInf, -kInf};
  m.xup = {kInf, kInf};
  m.x = {0, 0};
  m.c = {-1, -1};
  m.g = {0, 0};
  return m;
}

// The KKT system with a rank-deficient A_W: one re-formation with the
// regularised constraint block per call while the singular count is at
// most 2, none beyond; the direct EQP then still finds the step.
TEST(KktSystem, OneRegularisedReformationPerCall) {
  struct Case {
    int countBefore, reforms, countAfter;
  };
  const Case cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 0, 3}};
  for (int code : {1, 4, 5, 6}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", count " << c.countBefore);
      Block b(equalRows(), code);
      b.work({0, 1}, {});
      ZqWsMatrix* kkt = slqpKktSystem(b.zq);
      kkt->regCount = c.countBefore;
      b.a.direct_eqp = 1;
      b.a.geqp[0] = 1;
      b.a.geqp[1] = -1;
      ASSERT_EQ(EQPsolve(b.zq), 0);
      EXPECT_EQ(kkt->reforms, c.reforms);
      EXPECT_EQ(kkt->regCount, c.countAfter);
      EXPECT_EQ(kkt->singular, 0);
      EXPECT_EQ(b.a.regvalue, 1e-8);  // iteration 0
      EXPECT_EQ(kkt->nzH, 2);          // the Hessian block counted once
      EXPECT_EQ(b.a.kkt_failed, 0);
      EXPECT_EQ(b.a.kkt_shift_last, 0.0);
      // min d^2 + d0 - d1 with d0 + d1 = 0.
      EXPECT_NEAR(b.a.dEQP[0], -0.5, 1e-7);
      EXPECT_NEAR(b.a.dEQP[1], 0.5, 1e-7);
    }
  }
}

// MA57 running short of real space while it factors (a delayed pivot beyond
// the forecast, once per call): every shortage counts for the rest of the
// solve; the augmented system's pivot threshold falls to 1e-10 at the
// second and to 1e-12 at the fifth; at the tenth it turns to static
// pivoting without restarts, which stops once more (the eleventh) and then
// needs no further room. The KKT system only grows its
// array and factors with its controls as set, also while it retries.
TEST(Ma57Shortage, AugLowersThePivotToleranceKktOnlyGrows) {
  Model m;
  m.n = 6;
  m.mE = 1;
  for (int j = 0; j < 6; ++j) {
    m.jac.push_back({0, j, 1.0});
    m.hess.push_back({j, j, 1.0});
  }
  m.xlo.assign(6, -1);
  m.xup.assign(6, 1);
  m.x.assign(6, 0);
  m.g.assign(6, 0);
  m.c = {-1};
  Block b(m, 5);
  b.work({0}, {-1, -1, 0, 0, 0, 0});
  ZqLinSysWork* aug = barrierLinsysWorkspace(b.zq, kLinsysAugActive);
  ZqLinSysWork* kkt = barrierLinsysWorkspace(b.zq, kLinsysKktActive);
  aug->cntl[0] = kkt->cntl[0] = 0.5;
  auto factorBoth = [&b] {
    b.formAndFactor();
    slqpKKTform(b.zq, 0, 0, 0.0);
    slqpKKTfactor(b.zq);
  };
  factorBoth();
  ASSERT_EQ(aug->ma57_space_failures, 0);
  ASSERT_EQ(kkt->ma57_space_failures, 0);
  const int64_t delays = kkt->info[22];
  ASSERT_GT(delays, 0);
  slqpNormalStep(b.zq, 0.8, 100.0, 0);
  const std::vector<double> ref(b.a.dN, b.a.dN + 6);
  const double kktStatic = kkt->cntl[3];
  struct Row {
    int augStops;
    double augPivot;
    bool augStatic;
  };
  const Row rows[] = {{1, 0.5, false},   {2, 1e-10, false}, {3, 1e-10, false}, {4, 1e-10, false},
                      {5, 1e-12, false}, {6, 1e-12, false}, {7, 1e-12, false}, {8, 1e-12, false},
                      {9, 1e-12, false}, {11, 1e-12, true}, {11, 1e-12, true}};
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    const Row& r = rows[k - 1];
    // Room for the forecast alone.
    aug->la = aug->info[8];
    kkt->la = kkt->info[8];
    const int64_t kktTight = kkt->la;
    factorBoth();
    EXPECT_EQ(aug->ma57_space_failures, r.augStops);
    EXPECT_EQ(aug->cntl[0], r.augPivot);
    EXPECT_EQ(aug->cntl[3] > 0, r.augStatic);
    EXPECT_EQ(aug->icntl[7], r.augStatic ? 0 : 1);
    EXPECT_EQ(kkt->ma57_space_failures, k);
    EXPECT_GT(kkt->la, kktTight);
    EXPECT_EQ(kkt->info[22], delays);
    EXPECT_EQ(kkt->cntl[0], 0.5);
    EXPECT_EQ(kkt->cntl[3], kktStatic);
    EXPECT_EQ(kkt->icntl[7], 1);
    slqpNormalStep(b.zq, 0.8, 100.0, 0);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(b.a.dN[j], ref[j], 1e-12);
  }
}

// x in R^3 with the rows of threeVars (x0 + x1 + x2 = 3 wanted, x0 - x1 >= 1
// wanted, both violated at 0): with a fixed working set the direct EQP
// yields the whole step, which satisfies the linearised working rows.
TEST(DirectEqp, FixedWorkingSetGivesTheWholeStep) {
  for (int code : {1, 4, 5, 6}) {
    for (const std::vector<double>& gE : {std::vector<double>{0, 0, 0}, std::vector<double>{1, -2, 0.5}}) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", gE " << gE[1]);
      Model m = ws_test::threeVars();
      m.x = {0, 0, 0};
      Block b(m, code);
      b.work({0, 1}, {});
      b.a.direct_eqp = 1;
      b.a.fixed_ws = 1;
      for (int j = 0; j < 3; ++j) b.a.geqp[j] = gE[j];
      ASSERT_EQ(EQPsolve(b.zq), 0);
      ASSERT_EQ(b.a.kkt_failed, 0);
      const std::vector<double> r = awTimes(b, b.a.dEQP);
      EXPECT_NEAR(r[0], 3.0, 1e-12);
      EXPECT_NEAR(r[1], 1.0, 1e-12);
      // Stationary over the null space of A_W: 2 d + gE + A_W^T y = 0.
      std::vector<double> s(3);
      for (int j = 0; j < 3; ++j) s[j] = 2 * b.a.dEQP[j] + gE[j];
      for (int64_t e = 0; e < b.a.aw_cnt; ++e) s[b.a.aw_col[e] - 1] += b.a.aw_val[e] * b.a.y_ws[b.a.aw_pos[e] - 1];
      for (double v : s) EXPECT_NEAR(v, 0.0, 1e-12);
      if (gE[1] == 0) {
        // The shortest such step.
        EXPECT_NEAR(b.a.dEQP[0], 1.5, 1e-12);
        EXPECT_NEAR(b.a.dEQP[1], 0.5, 1e-12);
        EXPECT_NEAR(b.a.dEQP[2], 1.0, 1e-12);
      }
    }
  }
}

// Five variables, an equality row and two inequality rows with unlike
// coefficients, a coupled Hessian; W = rows 0 and 2 and x4's upper bound.
Model unlikeBlock() {
  Model m;
  m.n = 5;
  m.mE = 1;
  m.mI = 2;
  m.jac = {{0, 0, 1}, {0, 1, 2}, {0, 4, -1}, {1, 0, 0.5}, {1, 2, 3}, {1, 3, 1}, {2, 1, 1}, {2, 3, -1}};
  m.hess = {{0, 0, 2}, {1, 1, 3}, {2, 2, 1}, {3, 3, 4}, {4, 4, 2}, {0, 1, 0.5}, {2, 3, -0.3}};
  m.xlo.assign(5, -10);
  m.xup = {10, 10, 10, 10, 2};
  m.x = {0.1, -0.2, 0.3, 0.4, 1.9};
  m.c = {0.7, -0.4, 0.2};
  m.g = {1, -2, 0.5, 3, -1};
  return m;
}

// Every solver code, on one block: the same normal step, EQP step (by
// projected CG, and by the KKT factorisation where there is one),
// least-squares multipliers and correction, to rounding.
TEST(SolverCodes, SameStepsAndMultipliersToRounding) {
  struct Result {
    std::vector<double> dN, dEqp, lam, soc;
  };
  auto run = [](int code) {
    Block b(unlikeBlock(), code);
    if (code == 3) b.zq->eff.linsolver = optWord("linsolver", "qr");
    b.zq->opt.cg_stoptol = 1e-14;
    b.work({0, 2}, {0, 0, 0, 0, 1});
    b.formAndFactor();
    Result r;
    slqpNormalStep(b.zq, 0.8, 1e3, 0);
    r.dN.assign(b.a.dN, b.a.dN + 5);
    // A_W dN is the constraint part: -c on the rows, x4 - xU4 on the bound.
    const std::vector<double> w = awTimes(b, b.a.dN);
    EXPECT_NEAR(w[0], -0.7, 1e-12);
    EXPECT_NEAR(w[1], -0.2, 1e-12);
    EXPECT_NEAR(w[2], 1.9 - 2.0, 1e-12);
    for (int j = 0; j < 5; ++j) b.a.geqp[j] = b.g[j];
    b.a.rho = 1e3;
    EXPECT_EQ(EQPsolve(b.zq), 0);
    EXPECT_EQ(b.a.cg_status, kPcgConverged);
    r.dEqp.assign(b.a.dEQP, b.a.dEQP + 5);
    for (double v : awTimes(b, b.a.dEQP)) EXPECT_NEAR(v, 0.0, 1e-12);
    if (code != 3) {
      b.a.direct_eqp = 1;
      EXPECT_EQ(EQPsolve(b.zq), 0);
      EXPECT_EQ(b.a.kkt_failed, 0);
      for (int j = 0; j < 5; ++j) EXPECT_NEAR(b.a.dEQP[j], r.dEqp[j], 1e-10) << "direct, " << j;
      b.a.direct_eqp = 0;
    }
    r.lam.assign(8, 0.0);
    computeLambdaAS(b.zq, b.g.data(), r.lam.data());
    const double xt[5] = {0.2, -0.1, 0.3, 0.5, 1.95}, ct[3] = {0.05, 0.3, -0.02};
    r.soc.assign(5, 0.0);
    EXPECT_EQ(slqpSOCstep(b.zq, xt, ct, r.soc.data()), 0);
    return r;
  };
  const Result ref = run(4);
  for (int code : {1, 5, 6, 3}) {
    SCOPED_TRACE(code);
    const Result r = run(code);
    for (int j = 0; j < 5; ++j) {
      EXPECT_NEAR(r.dN[j], ref.dN[j], 1e-10) << "dN " << j;
      EXPECT_NEAR(r.dEqp[j], ref.dEqp[j], 1e-10) << "dEQP " << j;
      EXPECT_NEAR(r.soc[j], ref.soc[j], 1e-10) << "dSOC " << j;
    }
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(r.lam[k], ref.lam[k], 1e-10) << "lambda " << k;
  }
  // The multipliers fit: rows 0 and 2 and x4's bound carry them.
  for (int k : {1, 3, 4, 5, 6}) EXPECT_EQ(ref.lam[k], 0.0) << k;
  EXPECT_NE(ref.lam[7], 0.0);
}

// The projection LP keeps every linearised row at least as good as at p:
// an equality row within |r|, a violated inequality row no more violated,
// a satisfied one satisfied.
TEST(ProjectionLp, ViolatedRowsGetNoWorse) {
  struct Case {
    const char* name;
    double r0, r1;
    std::vector<double> q, out;
  };
  const Case cases[] = {
      {"equality row: |r + s| <= |r|, cut", 0.5, 0, {-2, 0}, {-1, 0}},
      {"equality row: moving away is refused", 0.5, 0, {1, 0}, {0, 0}},
      {"violated inequality row: no worse", 0, -0.5, {0, -1}, {0, 0}},
      {"violated inequality row: better is kept", 0, -0.5, {0, 0.25}, {0, 0.25}},
      {"satisfied inequality row: down to 0", 0, 0.5, {0, -1}, {0, -0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.n = 2;
    m.mE = 1;
    m.mI = 1;
    m.jac = {{0, 0, 1}, {1, 1, 1}};
    m.xlo = {-kInf, -kInf};
    m.xup = {kInf, kInf};
    m.x = {0, 0};
    m.c = {c.r0, c.r1};
    m.g = {0, 0};
    Block b(m, 4);
    b.work({}, {});
    const double p[2] = {0, 0}, r[2] = {c.r0, c.r1};
    double out[2] = {9, 9};
    EXPECT_EQ(LPsolveProjection(b.zq, p, r, c.q.data(), out), 0);
    EXPECT_NEAR(out[0], c.out[0], 1e-9);
    EXPECT_NEAR(out[1], c.out[1], 1e-9);
  }
}

// An empty working set leaves K = I: the solve returns its right-hand side,
// refined or not.
TEST(AugmentedSystem, EmptyWorkingSetIsTheIdentity) {
  for (int code : {1, 4, 5, 6}) {
    for (int refine : {0, 5}) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", refine " << refine);
      Block b(ws_test::threeVars(), code);
      b.work({}, {});
      b.formAndFactor();
      double rhs[3] = {1, -2, 3};
      slqpAUGsolve(b.zq, rhs, refine, 0);
      EXPECT_EQ(rhs[0], 1.0);
      EXPECT_EQ(rhs[1], -2.0);
      EXPECT_EQ(rhs[2], 3.0);
    }
  }
}

// One variable, q(d) = -2 d + d^2, Cauchy point 0, segment s = 0.25. A
// truncated segment is searched over its projections, which may lengthen
// the step up to 1; a whole one by backtracking from the largest length,
// accepting any q not above qC (decrease factor 0).
TEST(EqpLineSearch, ProjectedWhenTruncatedElseBacktracking) {
  struct Case {
    const char* name;
    double tau, alphaMax, qC;
    double alpha, qd;
  };
  const double q05 = -2 * 0.125 + 0.125 * 0.125;
  const Case cases[] = {
      {"truncated: lengthened to 1", 0.5, 0.5, 0, 1, -0.4375},
      {"whole: the largest length", 1, 0.5, 0, 0.5, q05},
      {"whole: q equal to qC is accepted", 1, 0.5, q05, 0.5, q05},
      {"whole: no q below qC gives 0", 1, 0.5, q05 - 1e-3, 0, q05 - 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.n = 1;
    m.hess = {{0, 0, 2}};
    m.xlo = {-kInf};
    m.xup = {kInf};
    m.x = {0};
    m.g = {-2};
    Block b(m, 4);
    b.a.tau_eqp = c.tau;
    b.a.alpha_eqp_max = c.alphaMax;
    b.a.qC = c.qC;
    b.a.dC[0] = 0;
    b.a.seg[0] = 0.25;
    ASSERT_EQ(EQPlineSearch(b.zq), 0);
    EXPECT_DOUBLE_EQ(b.a.alpha_eqp, c.alpha);
    EXPECT_DOUBLE_EQ(b.a.qd, c.qd);
  }
}

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

// HS071 from a feasible point with a trust radius too small to move: the
// stop at -102 first tries the least-squares multipliers at fresh
// gradients, then the multiplier LP, both announced in the summary file.
TEST(MultiplierRetry, AnnouncedInTheSummaryFileOfARealStop) {
  const double x3 = std::sqrt(40 - 1.2 * 1.2 - 4.5 * 4.5 - 3.8 * 3.8);
  ip_test::Hs071 m({1.2, 4.5, 3.8, x3});
  m.setString("algorithm", "active");
  m.setDouble("delta", 1e-14);
  m.setInt("debug", 1);
  driver_test::TempDir dir;
  m.setString("outdir", dir.path());
  EXPECT_EQ(m.solve(), ZQ_RC_FEAS_NO_IMPROVE) << m.out;
  EXPECT_TRUE(has(m.out, "EXIT: Primal feasible solution estimate cannot be improved; desired accuracy")) << m.out;
  const std::string summary = driver_test::readFile(dir.file("zdbg_summAS.log"));
  const size_t grad = summary.find("Trying updating gradients to get right multipliers...\n");
  const size_t lp = summary.find("Trying final LP solve to get right multipliers...\n");
  ASSERT_NE(grad, std::string::npos) << summary;
  ASSERT_NE(lp, std::string::npos) << summary;
  EXPECT_LT(grad, lp);
  EXPECT_EQ(summary.find("Trying final LP solve", lp + 1), std::string::npos);
}

}  // namespace
