// KKT factorisation: inertia control with the direct step's perturbation
// table, regularisation and pivoting ladders, the host fall-back, reuse of
// the analysis; the solve's refinement rule; the reporting of failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/linsys/direct_calls.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"

using namespace newton;

namespace {

// A changed perturbation enters the matrix only through a new assembly, so the two calls go
// together. The expected negative count is the limit beyond which the factorisation may stop
// early.
void assembleAndFactor(ZQ_context* zq) {
  barrierKKTform(zq, 1);
  barrierKKTfactor(zq, barrierKKTexpectedNeg(zq));
}

// The direct step's perturbation for try i (pertHLast 0 before the sequence).
double pertTable(int i, double previous) {
  if (i == 0) return 0.0;
  if (i == 1) return 1e-4;
  // Fed its own last result, the table gives 0, 1e-4, 1e-2, 1, 100 and so on, up to the cap of
  // 1e20.
  return std::min(100.0 * previous, 1e20);
}

// smallQp with an extra variable that appears nowhere (a zero column).
Qp withIdleVariable(bool linear) {
  Qp p = smallQp(linear);
  p.n = 7;
  // Infinite bounds keep the variable free of bound terms as well, so nothing fills its diagonal
  // and the KKT matrix is singular.
  p.xlo.push_back(-kInf);
  p.xup.push_back(kInf);
  return p;
}

}  // namespace

TEST(KktInertia, EarlyStopThenPerturbationReachesTheCount) {
  BarrierHost h;
  Build bld;
  Qp p = smallQp();
  for (double& q : p.qv) q *= -100.0;  // indefinite Hessian block
  bld.fill(h.zq, p, 0.1);
  setupKkt(h.zq, kSolverMa57, kFormSlacks);
  ZqBarrier& B = *h.zq->bar;
  const int expected = barrierKKTexpectedNeg(h.zq);
  double pert = 0.0;
  int tries = 0;
  // Twelve tries take the perturbation as far as 1e-4 * 100^10 = 1e16, far beyond what this
  // Hessian needs.
  for (; tries < 12; ++tries) {
    pert = pertTable(tries, pert);
    B.kkt.pertH = pert;
    assembleAndFactor(h.zq);
    if (tries == 0) {
      // The unperturbed matrix has too many negative pivots. The factorisation gives up once the
      // limit is passed, so its factors are incomplete.
      EXPECT_GT(B.negPivots, expected);
      EXPECT_EQ(B.kktx.earlyStopped, 1);
    }
    if (B.negPivots <= expected) break;
  }
  ASSERT_LT(tries, 12);
  // The loop also ends on a count below the expected one, so equality is checked separately.
  EXPECT_EQ(B.negPivots, expected);
  EXPECT_GT(B.kkt.pertH, 0.0);
  EXPECT_EQ(B.kktx.earlyStopped, 0);
  // The step solves the perturbed Newton system.
  const std::vector<double> rhs = testRhs(h.zq);
  const KktSolution s = solveKkt(h.zq, rhs);
  EXPECT_LT(relDiff(denseSolve(denseNewton(h.zq), rhs), s.v.data()), 1e-8);
}

TEST(KktInertia, SolveOnEarlyStoppedFactorsRefactorisesFirst) {
  BarrierHost h;
  Build bld;
  Qp p = smallQp();
  for (double& q : p.qv) q *= -100.0;
  bld.fill(h.zq, p, 0.1);
  setupKkt(h.zq, kSolverMa57, kFormSlacks);
  ZqBarrier& B = *h.zq->bar;
  assembleAndFactor(h.zq);
  // The case depends on incomplete factors, so an early stop is a precondition here and not a
  // result.
  ASSERT_EQ(B.kktx.earlyStopped, 1);
  const std::vector<double> rhs = testRhs(h.zq);
  const KktSolution s = solveKkt(h.zq, rhs);
  // The solve itself completes the factors. The inertia is still wrong, but the matrix is regular,
  // so the step matches the dense solution.
  EXPECT_EQ(B.kktx.earlyStopped, 0);
  EXPECT_LT(relDiff(denseSolve(denseNewton(h.zq), rhs), s.v.data()), 1e-8);
}

TEST(KktRegularisation, DeltaRules) {
  {  // Counters 0: no dual regularisation; equality and fixed rows hold 0.
    BarrierHost h;
    Build bld;
    Qp p = smallQp();
    // Equal bounds give the variable a row of its own, the first one after the numRows model rows.
    p.xlo[5] = p.xup[5] = 1.0;  // a fixed variable
    bld.fill(h.zq, p, 0.1);
    setupKkt(h.zq, kSolverMa27, kFormSlacks);
    barrierKKTform(h.zq, 1);
    ZqBarrier& B = *h.zq->bar;
    EXPECT_EQ(B.kkt.regKKT, 0.0);
    EXPECT_EQ(B.kkt.regApplied, 0.0);
    for (int i = 0; i < B.numCons; ++i) EXPECT_EQ(B.kkt.regRow[i], 0.0);
    std::vector<int> unknown(static_cast<size_t>(B.numCons));
    barrierKKTrowUnknowns(h.zq, kFormSlacks, unknown.data());
    // A multiplier column holds only its diagonal: the equality rows and the
    // fixed row carry 0.
    for (int i : {0, 1, B.numRows}) {
      // The column starts are one-based, so a start of 10 means values[9].
      const int u = unknown[size_t(i)];
      EXPECT_EQ(B.kkt.values[B.kkt.colStart[u] - 1], 0.0) << "row " << i;
    }
  }
  {  // A zero pivot tolerance regularises from the first assembly.
    BarrierHost h;
    Build bld;
    bld.fill(h.zq, smallQp(), 0.1);
    // The tolerance is set before setupKkt so that the system is already set up with it.
    h.zq->opt.linsolver_pivottol = 0.0;
    setupKkt(h.zq, kSolverMa27, kFormSlacks);
    barrierKKTform(h.zq, 1);
    EXPECT_GE(h.zq->bar->kkt.regKKT, 1e-15);
    EXPECT_GE(h.zq->bar->kkt.regApplied, 1e-15);
  }
}

TEST(KktRegularisation, SingularMa27DeltaThenPertHThenStatus) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, withIdleVariable(false), 0.1);
  setupKkt(h.zq, kSolverMa27, kFormSlacks);
  ZqBarrier& B = *h.zq->bar;
  // Pivots of at most 1e-12 count as zero, so pertH = 1e-15 does not cure.
  h.zq->tail.linsys[kLinsysKktBarrier - 1]->cntl[2] = 1e-12;
  assembleAndFactor(h.zq);
  // The three attempts are the plain matrix, then the one with dual regularisation, then the one
  // with pertH as well.
  EXPECT_EQ(B.kktx.factorisations, 3);
  EXPECT_GT(B.kkt.regKKT, 0.0);
  EXPECT_GE(B.kkt.pertH, 1e-15);
  EXPECT_EQ(B.kktx.status, 3);
  EXPECT_EQ(B.kkt.regularize_kkt, 1);
  EXPECT_EQ(B.kkt.secondLevel, 1);
  EXPECT_EQ(B.regularizeNowKKT, 0);
}

TEST(KktRegularisation, LpWithMa57SwitchesToPivoting) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, withIdleVariable(true), 0.1);
  setupKkt(h.zq, kSolverMa57, kFormSlacks);
  ZqBarrier& B = *h.zq->bar;
  ZqLinSysWork* w = h.zq->tail.linsys[kLinsysKktBarrier - 1];
  // The LP starts without numerical pivoting, which breaks down on the zero pivot of the idle
  // column.
  EXPECT_EQ(w->icntl[6], 3);
  assembleAndFactor(h.zq);
  EXPECT_EQ(w->icntl[6], 1);
  // Going over to threshold pivoting costs a second analysis; cntl[0], the pivot threshold, must
  // then be positive.
  EXPECT_EQ(B.kktx.analyses, 2);
  EXPECT_GE(w->cntl[0], 1e-15);
  EXPECT_EQ(B.negPivots, barrierKKTexpectedNeg(h.zq));
}

TEST(KktRegularisation, Ma57SpaceLadder) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  setupKkt(h.zq, kSolverMa57, kFormSlacks);
  assembleAndFactor(h.zq);
  ZqLinSysWork* w = h.zq->tail.linsys[kLinsysKktBarrier - 1];
  const int64_t n = h.zq->bar->kkt.n;
  struct Case {
    int status;          // real-space status repeated
    int staticAt;        // stop count that switches to static pivoting
  } cases[] = {{-3, 11}, {10, 10}};
  for (const Case& c : cases) {
    // The failure counter and controls start afresh for each case, but the workspace keeps the
    // size the previous case left.
    w->ma57_space_failures = 0;
    w->cntl[0] = 0.01;
    w->cntl[3] = 0.0;
    w->icntl[7] = 1;
    for (int k = 1; k <= c.staticAt; ++k) {
      const int64_t la = w->la;
      w->info[0] = c.status;
      // The reported requirement equals the present size, so the growth checked below comes from
      // the ladder's own rule of one quarter: 1000 would become 1250.
      w->info[16] = la;
      ASSERT_EQ(ma57SpaceLadder(h.zq, w, n), 1);
      EXPECT_EQ(w->ma57_space_failures, k);
      // The first stop only enlarges the space. The second also cuts the pivot threshold to at
      // most 1e-10, and the fifth to at most 1e-12, since looser pivoting causes less fill.
      if (k == 1) {
        EXPECT_EQ(w->cntl[0], 0.01);
      } else if (k == 2) {
        EXPECT_LE(w->cntl[0], 1e-10);
      } else if (k == 5) {
        EXPECT_LE(w->cntl[0], 1e-12);
      }
      if (k < c.staticAt) {
        EXPECT_EQ(w->la, la + la / 4) << k;
        EXPECT_EQ(w->cntl[3], 0.0);
      } else {
        // At the last rung the space stays as it is and static pivoting starts with 2^-53, half
        // the double-precision epsilon.
        EXPECT_EQ(w->la, la);
        EXPECT_EQ(w->cntl[3], 1.1102230246251565e-16);
        EXPECT_EQ(w->icntl[7], c.status == 10 ? 0 : 1);
      }
    }
  }
  w->info[0] = 0;
  // Without a space failure the ladder returns 0, which tells the caller there is nothing to
  // retry.
  EXPECT_EQ(ma57SpaceLadder(h.zq, w, n), 0);
}

TEST(KktFallback, HostDeclinesAndMa57TakesOver) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  LapackHost host;
  host.decline = true;
  host.install(h.zq);
  setupKkt(h.zq, kSolverHost, kFormSlacks);
  h.zq->eff.linsolver = 2;  // hybrid
  assembleAndFactor(h.zq);
  EXPECT_EQ(h.zq->tail.linsys_solver[1], kSolverMa57);
  // The host is asked once and not again; the solver entry now names MA57, which does the later
  // solve as well.
  EXPECT_EQ(host.phases[ZQ_LINSOLVER_PHASE_ANALYZE], 1);
  EXPECT_EQ(h.zq->bar->negPivots, barrierKKTexpectedNeg(h.zq));
  const std::vector<double> rhs = testRhs(h.zq);
  const KktSolution s = solveKkt(h.zq, rhs);
  EXPECT_LT(relDiff(denseSolve(denseNewton(h.zq), rhs), s.v.data()), 1e-8);
}

TEST(KktReuse, OneAnalysisPerPattern) {
  for (int code : {kSolverMa27, kSolverMa57, kSolverPardiso}) {
    BarrierHost h;
    Build bld;
    const Qp p = smallQp();
    bld.fill(h.zq, p, 1.0);
    setupKkt(h.zq, code, kFormSlacks);
    double mu = 1.0;
    // mu runs from 1 to 1e-4. Moving the iterate changes values but not the pattern, so five
    // factorisations share one analysis.
    for (int k = 0; k < 5; ++k, mu *= 0.1) {
      bld.moveTo(h.zq, p, mu);
      assembleAndFactor(h.zq);
      EXPECT_EQ(h.zq->bar->negPivots, barrierKKTexpectedNeg(h.zq)) << code;
    }
    EXPECT_EQ(h.zq->bar->kktx.analyses, 1) << code;
    EXPECT_EQ(h.zq->bar->kktx.factorisations, 5) << code;
  }
}

TEST(KktSolve, RefinementRule) {
  struct Case {
    const char* name;
    int form;
    double scale;    // assembled values over the factorised ones
    int passes;
    int switchRequest;
  } cases[] = {
      {"exact", 1, 1.0, 1, 0},
      {"converging", 1, 1.0015, 3, 0},
      {"diverging form 1", 1, 3.0, 2, 0},
      {"diverging form 2", 2, 3.0, 2, 1},
  };
  for (const Case& c : cases) {
    BarrierHost h;
    Build bld;
    bld.fill(h.zq, smallQp(), 0.1);
    h.zq->opt.linsolver_maxitref = 2;
    setupKkt(h.zq, kSolverMa57, c.form);
    assembleAndFactor(h.zq);
    ZqBarrier& B = *h.zq->bar;
    const std::vector<double> rhs = testRhs(h.zq);
    const KktSolution exact = solveKkt(h.zq, rhs);
    // The factors stay those of the unscaled K, so each correction multiplies the residual by 1 -
    // scale. At 1.0015 it falls to 0.0015 and then 2.25e-6 of the right-hand side, using all 1 + 2
    // solves. At 3 it grows from 2 to 4 times the right-hand side, and refinement stops after the
    // second solve.
    for (int64_t k = 0; k < B.kkt.nz; ++k) B.kkt.values[k] *= c.scale;
    B.formSwitchRequest = 0;
    const KktSolution s = solveKkt(h.zq, rhs);
    EXPECT_EQ(B.kktx.passes, c.passes) << c.name;
    // Diverging refinement asks for another form only when form 2 is in use; form 1 raises no
    // request.
    EXPECT_EQ(B.formSwitchRequest, c.switchRequest) << c.name;
    if (c.scale == 3.0) {  // the first iterate, the best, is returned
      EXPECT_LT(relDiff(exact.v, s.v.data()), 1e-14) << c.name;
    }
  }
}

TEST(KktSolve, NonFiniteEntriesBecomeZeroAndAreCounted) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  LapackHost host;
  host.nanAt = 2;
  host.install(h.zq);
  setupKkt(h.zq, kSolverHost, kFormSlacks);
  assembleAndFactor(h.zq);
  const KktSolution s = solveKkt(h.zq, testRhs(h.zq));
  // The count tells the caller that entries were replaced, as the finite step alone would not show
  // it.
  EXPECT_GE(h.zq->bar->kktx.replaced, 1);
  for (double v : s.v) EXPECT_TRUE(std::isfinite(v));
}

TEST(KktFailure, UncuredFailureGivesWrongCountAndZeroStep) {
  BarrierHost h;
  Build bld;
  bld.fill(h.zq, smallQp(), 0.1);
  setupKkt(h.zq, kSolverMa57, kFormSlacks);
  // A pivoting control the factorisation refuses (-10): nothing cures it.
  h.zq->tail.linsys[kLinsysKktBarrier - 1]->icntl[6] = 7;
  assembleAndFactor(h.zq);
  ZqBarrier& B = *h.zq->bar;
  EXPECT_EQ(B.kktx.status, -10);
  // A count of n + 1 is impossible for a real factorisation, so a caller that compares inertia
  // sees a failure without reading the status.
  EXPECT_EQ(B.negPivots, B.kkt.n + 1);
  EXPECT_EQ(B.kktx.factorsUnusable, 1);
  const KktSolution s = solveKkt(h.zq, testRhs(h.zq));
  // With unusable factors every unknown counts as replaced, and the step is exactly zero.
  EXPECT_EQ(B.kktx.replaced, B.kkt.n);
  for (double v : s.v) EXPECT_EQ(v, 0.0);
  for (double v : s.lam) EXPECT_EQ(v, 0.0);
}
