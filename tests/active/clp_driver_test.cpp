// The Clp driver through our layer: limits, input cleaning, status
// mapping, exceptions of the simplex, and what a failed LP does to a solve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
    iterations = iters;
    objective = value;
    return status;
  }
  // A MIP node's LP over n columns and one row per constraint (keyed by the
  // host's indices: identity unless the presolve map says otherwise).
  void mipNode(int n, int m, int warm) {
    zq->role[kZqRoleMipSub] = 1;
    zq->warm_start = warm;
    block.n = n;
    row2con.resize(size_t(m));
    con2row.resize(size_t(m));
    for (int k = 0; k < m; ++k) {
      row2con[size_t(k)] = k;
      con2row[size_t(k)] = k + 1;
    }
    block.row2con = row2con.data();
    block.con2row = con2row.data();
  }
  std::vector<double> sol, mult, red, cleanedObj, cleanedUp;
  std::vector<int> basis, row2con, con2row;
  int iterations = -1;
  double objective = 0.0;
};

// min -sum (j+1) x_j over x >= 0 with rows 2 x_i + sum_{j != i} x_j <= 10 + i:
// several simplex iterations from a slack basis.
lp_test::Lp denseLp(int n) {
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
  return lp;
}

// An LP in the driver's column form, without column `skip` (none: -1).
struct DriverLp {
  std::vector<double> obj, lo, up, vals, rlo, rup;
  std::vector<int64_t> starts;
  std::vector<int> rows;
  DriverLp(const lp_test::Lp& lp, int skip = -1) : rlo(lp.clo), rup(lp.cup) {
    starts.push_back(0);
    for (int j = 0; j < int(lp.obj.size()); ++j) {
      if (j == skip) continue;
      obj.push_back(lp.obj[size_t(j)]);
      lo.push_back(lp.xlo[size_t(j)]);
      up.push_back(lp.xup[size_t(j)]);
      for (size_t e = 0; e < lp.vals.size(); ++e) {
        if (lp.cols[e] != j) continue;
        rows.push_back(lp.rows[e]);
        vals.push_back(lp.vals[e]);
      }
      starts.push_back(int64_t(vals.size()));
    }
  }
  int solve(DriverBench& b) const { return b.solve(obj, lo, up, starts, rows, vals, rlo, rup); }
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
  zqClpThrowAtNextSolve(2);
  EXPECT_EQ(b.solve({1}, {0}, {1}, {0, 1}, {0}, {1}, {0}, {kInf}), kLpFailure);
  // The model that failed held the loaded row; the fresh one holds nothing
  // (it may reuse the old one's address).
  ASSERT_NE(b.model(), nullptr);
  EXPECT_EQ(zqClpNumRows(b.model()), 0);
  EXPECT_EQ(zqClpNumColumns(b.model()), 0);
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
  const lp_test::Lp lp = denseLp(5);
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

TEST(ClpDriver, MipNodeStartsFromTheBasisItIsGiven) {
  const int n = 5;
  const DriverLp lp(denseLp(n));
  DriverBench parent;
  parent.mipNode(n, n, 0);
  ASSERT_EQ(lp.solve(parent), kLpOptimal);
  ASSERT_GT(parent.iterations, 0);
  const double optimum = parent.objective;

  // A node's copy of the solved model, warm mode 2, with or without the
  // parent's final basis as its start.
  auto node = [&](int warm, bool start) {
    auto b = std::make_unique<DriverBench>();
    zqClpDelete(b->model());
    b->zq->tail.clp_model = zqClpCopy(parent.model());
    b->mipNode(n, n, warm);
    if (start) zqClpSetStartBasis(b->model(), zqClpFinalBasis(parent.model()));
    EXPECT_EQ(lp.solve(*b), kLpOptimal);
    EXPECT_NEAR(b->objective, optimum, 1e-9);
    return b->iterations;
  };
  // The same LP takes no iteration from the parent's basis.
  EXPECT_EQ(node(2, true), 0);
  // Without a start basis, or outside warm mode 2, the load starts cold as
  // a plain LP solve does (the copied model's own statuses are not used).
  EXPECT_EQ(node(2, false), parent.iterations);
  EXPECT_EQ(node(1, true), parent.iterations);

  // A basis kept apart from its model serves a fresh model too, once.
  DriverBench fresh;
  fresh.mipNode(n, n, 2);
  zqClpSetStartBasis(fresh.model(), zqClpFinalBasis(parent.model()));
  ASSERT_EQ(lp.solve(fresh), kLpOptimal);
  EXPECT_EQ(fresh.iterations, 0);
  EXPECT_NEAR(fresh.objective, optimum, 1e-9);
  // A solve outside a MIP node keeps no keys: no basis to hand on.
  DriverBench plain;
  ASSERT_EQ(lp.solve(plain), kLpOptimal);
  EXPECT_EQ(zqClpFinalBasis(plain.model()), nullptr);
  ASSERT_NE(zqClpFinalBasis(fresh.model()), nullptr);
}

TEST(ClpDriver, KeptBasisFollowsTheHostIndicesOfColumnsAndRows) {
  // The node's presolve removed host column 1 (fixed at 0): the columns left
  // keep their statuses by host index and the node's optimum is the one of
  // a cold solve of the smaller LP.
  const int n = 5;
  DriverBench parent;
  parent.mipNode(n, n, 0);
  ASSERT_EQ(DriverLp(denseLp(n)).solve(parent), kLpOptimal);
  const DriverLp smaller(denseLp(n), 1);
  DriverBench coldRef;
  coldRef.mipNode(n - 1, n, 0);
  ASSERT_EQ(smaller.solve(coldRef), kLpOptimal);

  DriverBench node;
  node.mipNode(n - 1, n, 2);
  std::vector<int> preToApp = {0, 2, 3, 4};
  node.zq->pre_to_app_var = preToApp.data();
  zqClpSetStartBasis(node.model(), zqClpFinalBasis(parent.model()));
  ASSERT_EQ(smaller.solve(node), kLpOptimal);
  node.zq->pre_to_app_var = nullptr;
  EXPECT_NEAR(node.objective, coldRef.objective, 1e-9);

  const ClpSimplex* p = zqClpSimplex(parent.model());
  const ClpSimplex* c = zqClpSimplex(node.model());
  // Host column 1 is nonbasic at the parent's optimum, so the parent's
  // basis without it is the smaller LP's optimal one: no iteration, where a
  // cold start takes some (and statuses taken by position would need some).
  ASSERT_EQ(p->getColumnStatus(1), ClpSimplex::atLowerBound);
  EXPECT_GT(coldRef.iterations, 0);
  EXPECT_EQ(node.iterations, 0);
  for (int j = 0; j < n - 1; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(c->getColumnStatus(j), p->getColumnStatus(preToApp[size_t(j)]));
  }

  // A row the kept basis does not know (a cut added since) is basic.
  DriverBench extra;
  extra.mipNode(n, n + 1, 2);
  DriverLp more(denseLp(n));
  more.rlo.push_back(-kInf);
  more.rup.push_back(kInf);
  zqClpSetStartBasis(extra.model(), zqClpFinalBasis(parent.model()));
  ASSERT_EQ(more.solve(extra), kLpOptimal);
  EXPECT_EQ(extra.iterations, 0);
  EXPECT_EQ(zqClpSimplex(extra.model())->getRowStatus(n), ClpSimplex::basic);
}

}  // namespace
