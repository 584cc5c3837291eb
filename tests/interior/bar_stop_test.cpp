// Termination tests of the barrier pass on the started block of a small
// model: the tolerances in force, the barrier complementarity error, the
// limits and return codes after a step, and the filter of the
// globalisation tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_stop.h"
#include "interior/linsys/aug_system.h"
#include "options/option_rows.h"

using bar_test::BarBlock;

namespace {

TEST(BarStop, TolerancesInForce) {
  struct Case {
    double startErr, gradMax;
    double feastolEff, opttolEff;
  };
  // The absolute tolerances cap the scaled relative ones.
  const Case cases[] = {{1e4, 50.0, 1e-3, 5e-5}, {0.5, 0.5, 1e-6, 1e-6}, {0.5, 5e4, 1e-6, 1e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startErr);
    BarBlock f;
    ASSERT_EQ(f.initResult, 0) << f.out;
    f.zq->opt.feastol = f.zq->opt.opttol = 1e-6;
    f.zq->opt.feastolabs = f.zq->opt.opttolabs = 1e-3;
    f.b().initx.feaserrStart = c.startErr;
    f.b().evalx.gradMax = c.gradMax;
    barrierStopTest(f.zq);
    EXPECT_DOUBLE_EQ(f.b().loopx.feastolEff, c.feastolEff);
    EXPECT_DOUBLE_EQ(f.b().loopx.opttolEff, c.opttolEff);
    EXPECT_DOUBLE_EQ(f.b().loopx.feasScale, std::max(1.0, c.startErr));
  }
}

TEST(BarStop, BarrierComplementarityError) {
  BarBlock f;
  ASSERT_EQ(f.initResult, 0) << f.out;
  ZqBarrier& b = f.b();
  ASSERT_EQ(b.numIneqRows, 4);
  ASSERT_EQ(b.numBndRows, 4);
  std::vector<double> x(b.xB, b.xB + b.numPrimal), lambda(size_t(b.numCons), 0.0), r(size_t(b.numPrimal), 0.0);
  // Every slack 1 with multiplier 1e-4; one bound pair (s 0.5, lambda 0.02).
  // The residual is 0.3 at one inequality slack and 7 at a variable, which
  // does not count.
  const int slack0 = b.numBarVars, bndSlack0 = b.numBarVars + b.numIneqRows + b.coneDim;
  const int bndRow0 = b.numRows + b.numFixRows;
  for (int t = 0; t < b.numIneqRows; ++t) {
    x[size_t(slack0 + t)] = 1.0;
    lambda[size_t(b.numEqRows + t)] = 1e-4;
  }
  for (int j = 0; j < b.numBndRows; ++j) {
    x[size_t(bndSlack0 + j)] = 1.0;
    lambda[size_t(bndRow0 + j)] = 1e-4;
  }
  x[size_t(bndSlack0 + 2)] = 0.5;
  lambda[size_t(bndRow0 + 2)] = 0.02;
  r[size_t(slack0 + 1)] = -0.3;
  r[0] = 7.0;
  struct Case {
    double mu, expected;
  };
  // Above mu 1e-3 the largest slack residual; below it at most the largest
  // excess of min(lambda s, lambda, s) over mu: min(0.01, 0.02, 0.5) - 1e-4.
  for (const Case c : {Case{0.1, 0.3}, Case{1e-4, 0.01 - 1e-4}}) {
    SCOPED_TRACE(c.mu);
    EXPECT_NEAR(getBarCompErr(c.mu, f.zq, x.data(), lambda.data(), r.data()), c.expected, 1e-15);
  }
}

// Tests after steps of the pass: the limits, the time limit over them, a
// negligible step, and xtol_iters small steps in a row.
TEST(BarStop, LimitsAndCodesAfterAStep) {
  enum class Setup { kIterLimit, kTimeOverIter, kEvalLimit, kRejected, kUnbounded, kNegligible, kSmallSteps };
  struct Case {
    const char* name;
    Setup setup;
    int rc;
    int tests = 1;  // tests after the setup
  };
  const Case cases[] = {
      {"iteration limit", Setup::kIterLimit, ZQ_RC_ITER_LIMIT_FEAS},
      {"time limit overrides", Setup::kTimeOverIter, ZQ_RC_TIME_LIMIT_FEAS},
      {"evaluation limit", Setup::kEvalLimit, ZQ_RC_FEVAL_LIMIT_FEAS},
      {"rejected step, limit still tested", Setup::kRejected, ZQ_RC_ITER_LIMIT_FEAS},
      {"unbounded", Setup::kUnbounded, ZQ_RC_UNBOUNDED},
      {"negligible step lowers mu", Setup::kNegligible, 0},
      {"two small steps", Setup::kSmallSteps, 0, 2},
      {"three small steps", Setup::kSmallSteps, ZQ_RC_FEAS_XTOL, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock f({{"maxit", 50}});
    ASSERT_EQ(f.initResult, 0) << f.out;
    ZQ_context* zq = f.zq;
    ZqBarrier& b = f.b();
    barrierStopTest(zq);  // the test at the start point
    ASSERT_EQ(zq->return_code, 0);
    ASSERT_EQ(b.loopx.terminate, 0);
    ASSERT_EQ(b.loopx.feasiblePoint, 1);
    // An accepted step of length 1 per variable.
    b.loopx.minorIterations = 1;
    zq->num_iters = 2;
    b.stepOutcome = 1;
    b.muIters = 1;
    std::fill(b.dx, b.dx + b.numPrimal, 1.0);
    b.dxNorm = 3.0;
    zq->eff.maxit = 50;
    switch (c.setup) {
      case Setup::kIterLimit: zq->num_iters = 50; break;
      case Setup::kTimeOverIter:
        zq->num_iters = 50;
        zq->opt.maxtime_real = 0.0;
        break;
      case Setup::kEvalLimit:
        zq->opt.maxfevals = 5;
        zq->num_fc_evals = 5;
        break;
      case Setup::kRejected:
        zq->num_iters = 50;
        b.stepOutcome = 2;
        b.muUpdateDue = 1;
        break;
      case Setup::kUnbounded: b.objAtIterate = -1e21; break;
      case Setup::kNegligible:
        std::fill(b.dx, b.dx + b.numPrimal, 0.0);
        b.dxNorm = 0.0;
        b.mu = 0.1;
        b.muPrev = 0.1;
        break;
      case Setup::kSmallSteps:
        // below xtol (1e-12) relative to |x| + 1, above the negligible 1e-15
        zq->opt.xtol_iters = 3;
        std::fill(b.dx, b.dx + b.numPrimal, 1e-13);
        b.dxNorm = 3e-13;
        break;
    }
    for (int t = 0; t < c.tests; ++t) barrierStopTest(zq);
    EXPECT_EQ(zq->return_code, c.rc);
    if (c.setup == Setup::kRejected) {
      EXPECT_EQ(b.muUpdateDue, 0);
    }
    if (c.setup == Setup::kNegligible) {
      EXPECT_LE(b.mu, 1e-8);
      EXPECT_EQ(zq->eff.bar_murule, optWord("bar_murule", "monotone"));
      EXPECT_EQ(b.stepOutcome, 4);
      EXPECT_EQ(b.muUpdateDue, 1);
    }
  }
}

// After a step that was not a direct one, with the projection system of the
// iterate factorised, the least-squares multipliers compete with the current
// ones: from poor current multipliers the least-squares candidate wins, and
// the dense QR path finds the same candidate as the sparse projection system.
TEST(BarStop, LeastSquaresCandidateOfEachSolver) {
  std::vector<double> chosen[2];
  int k = 0;
  for (const int solver : {optWord("linsolver", "ma57"), optWord("linsolver", "qr")}) {
    SCOPED_TRACE(solver);
    BarBlock f({{"linsolver", solver}});
    ASSERT_EQ(f.initResult, 0) << f.out;
    ZQ_context* zq = f.zq;
    ZqBarrier& b = f.b();
    ASSERT_GT(b.numSlacks, 0);
    barrierAUGformAndFactor(zq);
    ASSERT_GE(zq->return_code, 0);
    b.factored = 1;
    b.directStep = 0;
    b.stopAfterFactor = 0;
    zq->num_iters = 1;
    std::fill(b.lambdaB, b.lambdaB + b.numCons, 100.0);
    std::fill(b.lambdaWork, b.lambdaWork + b.numCons, 100.0);
    std::fill(b.stopWork, b.stopWork + b.numCons, 100.0);
    barrierStopTest(zq);
    EXPECT_EQ(b.loopx.lambdaSource, 0);
    chosen[k++].assign(b.stopWork, b.stopWork + b.numCons);
  }
  ASSERT_EQ(chosen[0].size(), chosen[1].size());
  for (size_t i = 0; i < chosen[0].size(); ++i) {
    EXPECT_NEAR(chosen[1][i], chosen[0][i], 1e-8 * std::max(1.0, std::fabs(chosen[0][i]))) << i;
    EXPECT_LT(std::fabs(chosen[0][i]), 50.0) << i;
  }
}

TEST(BarStop, FilterOfObjectiveAndInfeasibility) {
  struct Point {
    double f, theta;
    int count, rejects, tempMonotone;
  };
  struct Case {
    const char* name;
    int filterSize;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"entries dominated by a better point are dropped",
       10,
       {{10, 1, 1, 0, 0}, {9, 2, 2, 0, 0}, {8, 0.5, 1, 0, 0}}},
      {"a point that is not acceptable is counted, and the sixth turns mu monotone",
       10,
       {{8, 0.5, 1, 0, 0},
        {8, 0.5, 1, 1, 0},
        {9, 0.6, 1, 2, 0},
        {8, 0.5, 1, 3, 0},
        {8, 0.5, 1, 4, 0},
        {8, 0.5, 1, 5, 0},
        {8, 0.5, 1, 6, 1},
        {7, 0.5, 2, 0, 0}}},
      {"a full filter restarts with the point alone", 2, {{10, 1, 1, 0, 0}, {9, 2, 2, 0, 0}, {11, 0.1, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock f({{"bar_globalize", 2}, {"bar_initpt", 2}});
    ASSERT_EQ(f.initResult, 0) << f.out;
    f.zq->pclass.isConvex = 0;  // five rejections allowed
    ZqBarrier& b = f.b();
    ASSERT_NE(b.filterTheta, nullptr);
    b.filterSize = c.filterSize;
    b.loopx.feasScale = b.loopx.optScale = 1.0;
    b.loopx.opterr = 0.0;
    int k = 0;
    for (const Point& p : c.points) {
      b.loopx.minorIterations = k++;
      b.objAtIterate = p.f;
      b.loopx.feaserr = p.theta;
      nlpGlobalize(f.zq);
      EXPECT_EQ(b.loopx.filterCount, p.count) << k;
      EXPECT_EQ(b.loopx.filterRejects, p.rejects) << k;
      EXPECT_EQ(b.loopx.tempMonotone, p.tempMonotone) << k;
    }
  }
}

}  // namespace
