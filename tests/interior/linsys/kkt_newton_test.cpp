// KKT assembly, factorisation with inertia control and solve against the
// unreduced Newton system solved densely.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/barrier_fixture.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"

using namespace newton;

namespace {

// One direct step as the barrier takes it: assemble, factorise with the
// expected count as the limit, solve.
KktSolution directStep(ZQ_context* zq, const std::vector<double>& rhs) {
  // The assembly has to come first, because the factorisation reads the values it writes, and the
  // solve in turn uses those factors.
  barrierKKTform(zq, 1);
  barrierKKTfactor(zq, barrierKKTexpectedNeg(zq));
  return solveKkt(zq, rhs);
}

}  // namespace

TEST(KktNewton, StepMatchesDenseNewtonSystemForEveryFormAndSolver) {
  struct Case {
    int code, form;
    bool linear;
  } cases[] = {
      {4, 1, false}, {5, 1, false}, {6, 1, false}, {7, 1, false}, {8, 1, false}, {-1, 1, false},
      {4, 2, false}, {5, 2, false}, {6, 2, false}, {7, 2, false}, {8, 2, false}, {-1, 2, false},
      {4, 3, false}, {5, 3, false}, {6, 3, false}, {5, 1, true},  {5, 2, true},  {4, 3, true},
  };
  for (const Case& c : cases) {
    const std::string name = "code " + std::to_string(c.code) + " form " + std::to_string(c.form) +
                             (c.linear ? " LP" : " QP");
    BarrierHost h;
    Build bld;
    const Qp p = smallQp(c.linear);
    bld.fill(h.zq, p, 0.1);
    LapackHost host;
    // The callbacks have to be in place before setupKkt prepares the system for the host solver.
    if (c.code == kSolverHost) host.install(h.zq);
    setupKkt(h.zq, c.code, c.form);
    const std::vector<double> rhs = testRhs(h.zq);
    const KktSolution s = directStep(h.zq, rhs);
    ZqBarrier& B = *h.zq->bar;
    // Each constraint row gives one negative eigenvalue while it is an unknown of the system. Form
    // 2 eliminates the bound rows and form 3 the agNumRows rows, so the count drops by as many.
    const int expected = B.numCons - (c.form == 2 ? B.numBndRows : 0) -
                         (c.form == 3 ? B.agNumRows : 0);
    EXPECT_EQ(barrierKKTexpectedNeg(h.zq), expected) << name;
    EXPECT_EQ(B.negPivots, expected) << name;
    // A non-finite entry would be replaced by zero, so a count of 0 shows that the solution came
    // from the factors unaltered.
    EXPECT_EQ(B.kktx.replaced, 0) << name;
    const std::vector<double> ref = denseSolve(denseNewton(h.zq), rhs);
    EXPECT_LT(relDiff(ref, s.v.data()), 1e-8) << name;
    // x and lam repeat the two parts of v, with the sign of the dual part turned; neither
    // operation rounds, so the checks are exact.
    for (int i = 0; i < B.numPrimal; ++i) EXPECT_EQ(s.x[size_t(i)], s.v[size_t(i)]) << name;
    for (int i = 0; i < B.numCons; ++i)
      EXPECT_EQ(s.lam[size_t(i)], -s.v[size_t(B.numPrimal + i)]) << name;
  }
}
