// The Clp driver through our layer: limits, input cleaning, status
// mapping, exceptions of the simplex, and what a failed LP does to a solve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <ClpSimplex.hpp>

#include "active/active_block.h"
#include "active/clp_driver.h"
#include "active/clp_layer.h"
#include "active/lp_model_util.h"
#include "core/entry_checks.h"
#include "runtime/profile.h"

namespace {

using lp_test::Solver;
constexpr double kInf = lp_test::kInf;

// A context with a fresh Clp model and a small block, for direct calls.
struct DriverBench {
  ZQ_context* zq = nullptr;
  ZqActiveSet block{};
  DriverBench() {
    ZQ_new(&zq);
    zq->act = &block;
    zq->tail.clp_model = zqClpNew();
    zq->opt.outlev = 0;
    startTimer(zq->profile, kZqWallSolve);
    startTimerCPU(zq->profile, kZqCpuSolve);
  }
  ~DriverBench() {
    zq->act = nullptr;
    ZQ_free(&zq);
  }
  ZqClpModel* model() const { return static_cast<ZqClpModel*>(zq->tail.clp_model); }
  // min obj.x over lo <= x <= up, rlo <= A x <= rup (A given by columns).
  int solve(std::vector<double> obj, std::vector<double> lo, std::vector<double> up, std::vector<int64_t> starts,
            std::vector<int> rows, std::vector<double> vals, std::vector<double> rlo, std::vector<double> rup,
            int mode = 0) {
    const int nc = int(obj.size()), nr = int(rlo.size());
    block.rows = nr;
    sol.assign(size_t(nc + nr + 1), 7.0);
    mult.assign(size_t(nr + 1), 0.0);
    red.assign(size_t(nc), 0.0);
    basis.assign(size_t(nc + nr), 0);
    int status = -1, iters = -1;
    double value = 0.0;
    clpdriver(zq, nc, nr, 0, &status, &value, sol.data(), mult.data(), red.data(), mode, rlo.data(), obj.data(),
              starts.data(), rows.data(), vals.data(), lo.data(), up.data(), rup.data(), int64_t(vals.size()),
              basis.data(), &iters);
    cleanedObj = obj;
    cleanedUp = up;
    return status;
  }
  std::vector<double> sol, mult, red, cleanedObj, cleanedUp;
  std::vector<int> basis;
};

TEST(ClpDriver, IterationAndTimeLimits) {
  DriverBench b;
  b.zq->opt.simplex_maxit = 0;
  EXPECT_EQ(clpIterationLimit(b.zq, 50), 1000);
  EXPECT_EQ(clpIterationLimit(b.zq, 250), 2500);
  b.zq->opt.simplex_maxit = 7;
  EXPECT_EQ(clpIterationLimit(b.zq, 250), 7);
  // Time already used up on either clock: still 0.01 s.
  b.zq->opt.maxtime_real = -5.0;
  EXPECT_DOUBLE_EQ(clpTimeLimit(b.zq), 0.01);
  b.zq->opt.maxtime_real = 1e8;
  b.zq->opt.maxtimecpu = -1.0;
  EXPECT_DOUBLE_EQ(clpTimeLimit(b.zq), 0.01);
  b.zq->opt.maxtimecpu = 1e8;
  b.zq->opt.maxtime_real = 30.0;
  EXPECT_LE(clpTimeLimit(b.zq), 30.0);
  EXPECT_GT(clpTimeLimit(b.zq), 29.0);
}

TEST(ClpDriver, CleansInputAndMapsStatuses) {
  DriverBench b;
  // min x0 + 1e-17 x1, x0 + x1 >= 1, x1 in [0, -3] (raised to [0, 0]).
  const int st = b.solve({1, 1e-17}, {0, 0}, {kInf, -3}, {0, 1, 2}, {0, 0}, {1, 1}, {1}, {kInf});
  EXPECT_EQ(st, kLpOptimal);
  EXPECT_EQ(b.cleanedObj[1], 0.0);
  EXPECT_EQ(b.cleanedUp[1], 0.0);
  EXPECT_NEAR(b.sol[0], 1.0, 1e-12);
  EXPECT_EQ(zqClpSimplex(b.model())->objective()[1], 0.0);
  struct Case {
    const char* name;
    std::vector<double> obj, rlo, rup;
    int status;
  } cases[] = {
      {"row upper below its lower is raised", {1, 1}, {3}, {1}, kLpOptimal},  // x0 - x1 = 3
      {"dual infeasible", {-1, 0}, {-kInf}, {1}, kLpDualInfeasible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverBench d;
    EXPECT_EQ(d.solve(c.obj, {0, 0}, {kInf, kInf}, {0, 1, 2}, {0, 0}, {1, -1}, c.rlo, c.rup), c.status);
  }
  DriverBench inf;  // x0 >= 3 and x0 <= 1 by two rows
  EXPECT_EQ(inf.solve({1}, {0}, {kInf}, {0, 2}, {0, 1}, {1, 1}, {3, -kInf}, {kInf, 1}), kLpInfeasible);
}

TEST(ClpDriver, ExceptionGivesFailureAndFreshModel) {
  DriverBench b;
  ZqClpModel* before = b.model();
  zqClpThrowAtNextSolve(2);
  EXPECT_EQ(b.solve({1}, {0}, {1}, {0, 1}, {0}, {1}, {0}, {kInf}), kLpFailure);
  EXPECT_NE(b.model(), before);
  EXPECT_EQ(zqClpNumRows(b.model()), 0);
  EXPECT_EQ(b.block.lp_reset, 1);
  EXPECT_EQ(b.sol[0], 0.0);
}

TEST(ClpDriver, OutOfMemoryInTheSimplexFailsTheSolve) {
  Solver s(lp_test::twoByTwo());
  zqClpThrowAtNextSolve(1);
  EXPECT_EQ(s.solve(), ZQ_RC_OUT_OF_MEMORY);
  EXPECT_NE(s.log().find("Not enough memory (LP solver).\n"), std::string::npos);
}

TEST(ClpDriver, FailedLpEndsAnLpSolveAtTheStartPoint) {
  Solver s(lp_test::twoByTwo());
  s.setInt("presolve", 0);
  const double start[2] = {0.5, 0.25};
  ZQ_set_var_primal_init_values_all(s.zq(), start);
  zqClpThrowAtNextSolve(2);
  EXPECT_EQ(s.solve(), ZQ_RC_LP_SOLVER_ERR);
  EXPECT_NE(s.log().find("EXIT: LP solver error."), std::string::npos);
  const auto x = s.x();
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_DOUBLE_EQ(x[1], 0.25);
}

TEST(ClpDriver, IterationLimitOfTheSimplex) {
  // Five variables and rows: more than one simplex iteration is needed.
  const int n = 5;
  lp_test::Lp lp;
  for (int i = 0; i < n; ++i) {
    lp.obj.push_back(-(i + 1.0));
    lp.xlo.push_back(0);
    lp.xup.push_back(kInf);
    lp.clo.push_back(-kInf);
    lp.cup.push_back(10.0 + i);
    for (int j = 0; j < n; ++j) {
      lp.rows.push_back(i);
      lp.cols.push_back(j);
      lp.vals.push_back(i == j ? 2.0 : 1.0);
    }
  }
  Solver s(lp);
  s.setInt("simplex_maxit", 1);
  const int rc = s.solve();
  EXPECT_TRUE(rc == ZQ_RC_ITER_LIMIT_FEAS || rc == ZQ_RC_ITER_LIMIT_INFEAS) << rc << s.log();
}

int countHook(ZQ_context*, int a, int b, void* user) {
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  ++*static_cast<int*>(user);
  return 0;
}

TEST(ClpDriver, SetUpHookRunsOnceBeforeEachSolve) {
  DriverBench b;
  int calls = 0;
  b.zq->routines.lp_setup_hook = countHook;
  b.zq->mip.lp_setup_user = &calls;
  b.solve({1}, {0}, {1}, {0, 1}, {0}, {1}, {0}, {kInf});
  EXPECT_EQ(calls, 1);
  b.solve({-1}, {0}, {1}, {0, 1}, {0}, {1}, {0}, {kInf}, 2);
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(b.sol[0], 1.0, 1e-12);
}

}  // namespace
