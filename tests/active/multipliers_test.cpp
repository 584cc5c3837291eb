// Least-squares multipliers of the working set on every solver code, and the
// multiplier LP on Clp and on both outside libraries, the projection LP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "active/lambda_ls.h"
#include "active/lp_library.h"
#include "active/lp_model_util.h"
#include "active/lp_multipliers.h"
#include "active/terminate.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "active/ws_block_fixture.h"

namespace {

using ws_test::Block;
using ws_test::kInf;
using ws_test::Model;
using ws_test::threeVars;

TEST(LeastSquaresMultipliers, ScatterAndSignFilterOnEveryCode) {
  const double tol = 1e-8;
  struct Case {
    const char* name;
    std::vector<int> rows, bounds;
    std::vector<double> gf;
    std::vector<double> lam;  // rows, then bounds
  };
  const Case cases[] = {
      {"empty working set", {}, {}, {1, 2, 3}, {0, 0, 0, 0, 0}},
      {"equality row keeps its sign", {0}, {}, {-2, -2, -2}, {-2, 0, 0, 0, 0}},
      {"inequality row", {1}, {}, {3, -3, 0}, {0, 3, 0, 0, 0}},
      {"inequality at -opttol/2 kept", {1}, {}, {-0.5 * tol, 0.5 * tol, 0}, {0, -0.5 * tol, 0, 0, 0}},
      {"inequality below -opttol cleared", {1}, {}, {-2 * tol, 2 * tol, 0}, {0, 0, 0, 0, 0}},
      {"lower bound cleared", {}, {0, 0, -1}, {0, 0, -1}, {0, 0, 0, 0, 0}},
      {"fixed bound keeps its sign", {}, {0, 0, -2}, {0, 0, -1}, {0, 0, 0, 0, -1}},
      {"rows and a bound", {0, 1}, {0, 0, -1}, {3, 1, 4}, {2, 1, 0, 0, 2}},
  };
  for (int code : {4, 5, 6, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", code " << code);
      Block b(threeVars(), code);
      b.zq->opt.opttol = tol;
      b.work(c.rows, c.bounds);
      b.formAndFactor();
      std::vector<double> lam(5, 7.0);
      const double norm = computeLambdaAS(b.zq, c.gf.data(), lam.data());
      double expNorm = 0;
      for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(lam[k], c.lam[k], 1e-12 * std::max(1.0, std::fabs(c.lam[k])) + 1e-20);
        expNorm = std::max(expNorm, std::fabs(c.lam[k]));
      }
      EXPECT_NEAR(norm, expNorm, 1e-12);
    }
  }
}

// One variable x0 (bounds per case), optionally one row r0 = x0 - 1 >= 0
// (inequality) with value c.
// Both problems of an outside library (act_lpsolver 2 or 3) created on the
// stand-in for a hand-built block; nothing for Clp (1).
class OutsideProblems {
 public:
  OutsideProblems(Block& b, int solver) : b_(b), solver_(solver) {
    if (solver == 1) return;
    ZQ_set_int_param_by_name(b.zq, "act_lpsolver", solver);
    ZQ_set_char_param_by_name(b.zq, solver == 2 ? "cplexlibname" : "dravixlibname", ZQ_LP_FIXTURE_FULL);
    ZqLock lock(b.zq);
    EXPECT_EQ(solver == 2 ? cplexCreateModels(b.zq) : dravixCreateModels(b.zq), 1);
  }
  ~OutsideProblems() {
    if (solver_ == 1) return;
    {
      ZqLock lock(b_.zq);
      zqLpHandlesRelease(b_.zq);
    }
    zqFree(&b_.a.drv_index);
    zqFree(&b_.a.drv_rowtype);
    zqFree(&b_.a.drv_bndtype);
    zqFree(&b_.a.drv_slack);
  }

 private:
  Block& b_;
  int solver_;
};

TEST(MultiplierLp, SlackWeightsAndBoundMarks) {
  struct Case {
    const char* name;
    double xlo, xup, x, g;
    bool row;
    double c;
    double lamRow, lamBound;
    int mark;
  };
  const Case cases[] = {
      {"free variable: no bound multiplier", -kInf, kInf, 0, 3, false, 0, 0, 0, 0},
      {"fixed variable: free sign", 0, 0, 0, -3, false, 0, 0, -3, -2},
      {"lower bound at its bound", 0, kInf, 0, 2, false, 0, 0, 2, -1},
      {"upper bound at its bound", -kInf, 1, 1, -2, false, 0, 0, 2, 1},
      {"negative bound multiplier cleared", 0, kInf, 0, -2, false, 0, 0, 0, -1},
      {"the slack row costs more than the tight bound", 0, kInf, 0, 1, true, 0.5, 0, 1, -1},
      {"the tight row costs less than the slack bound", 0, kInf, 1, 1, true, 0, 1, 0, -1},
  };
  // Clp, then each outside library (the stand-in) on its second problem.
  for (int solver : {1, 2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", solver " << solver);
      Model m;
      m.n = 1;
      m.mI = c.row ? 1 : 0;
      if (c.row) m.jac = {{0, 0, 1}};
      m.xlo = {c.xlo};
      m.xup = {c.xup};
      m.x = {c.x};
      m.c = {c.c};
      m.g = {c.g};
      Block b(m, 4);
      lp_test::CallLog calls;
      OutsideProblems outside(b, solver);
      LPsolveForMultipliers2(b.zq);
      if (solver != 1) {
        EXPECT_EQ(calls.lines(solver == 2 ? "CPXLcopylp cplexlp2 " : "DRVXloadlp64 #2 ").size(), 1u) << calls.text();
      }
      const int R = b.a.rows;
      if (c.row) {
        EXPECT_NEAR(b.a.lam[0], c.lamRow, 1e-9);
      }
      EXPECT_NEAR(b.a.lam[R], c.lamBound, 1e-9);
      EXPECT_EQ(b.a.bnd_mark[0], c.mark);
    }
  }
}

TEST(ProjectionLp, KeepsBoundsAndRowsOrFails) {
  struct Case {
    const char* name;
    double xlo0;
    int mark0, mark1;
    std::vector<double> q, out;
    int rc;
  };
  // Inequality row x0 >= 0 satisfied with value 0 at p = 0: it may not
  // become violated. x1 <= 1 with a working upper bound when mark1 = 1.
  const Case cases[] = {
      {"inequality row stays satisfied", -kInf, 0, 0, {-1, 0.5}, {0, 0.5}, 0},
      {"bound of a non-working variable holds", -kInf, 0, 0, {-1, 2}, {0, 1}, 0},
      {"working upper bound fixes the step", -kInf, 0, 1, {-1, -2}, {0, 1}, 0},
      {"no feasible point: failure and a zero step", -1, -1, 0, {3, 3}, {0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block b(ws_test::rowOnX0(c.xlo0, 1), 4);
    b.work({}, {c.mark0, c.mark1});
    const double p[2] = {0, 0}, r[1] = {0};
    double out[2] = {9, 9};
    EXPECT_EQ(LPsolveProjection(b.zq, p, r, c.q.data(), out), c.rc);
    EXPECT_NEAR(out[0], c.out[0], 1e-9);
    EXPECT_NEAR(out[1], c.out[1], 1e-9);
  }
}

// One block through all the cases twice: each solve after the first goes on
// from the model the last one left (or a fresh one after a failure), and a
// new Jacobian value is taken, not the matrix of the last solve.
TEST(ProjectionLp, RepeatedSolvesOnOneBlockKeepTheirAnswers) {
  struct Case {
    int mark1;
    std::vector<double> q, out;
  };
  const Case cases[] = {
      {0, {-1, 0.5}, {0, 0.5}},
      {0, {-1, 2}, {0, 1}},
      {1, {-1, -2}, {0, 1}},
      {0, {2, -3}, {2, -3}},
  };
  Block b(ws_test::rowOnX0(-1, 1), 4);
  const double p[2] = {0, 0}, r[1] = {0};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", q = (" << c.q[0] << ", " << c.q[1] << ")");
      b.work({}, {0, c.mark1});
      double out[2] = {9, 9};
      ASSERT_EQ(LPsolveProjection(b.zq, p, r, c.q.data(), out), 0);
      EXPECT_NEAR(out[0], c.out[0], 1e-9);
      EXPECT_NEAR(out[1], c.out[1], 1e-9);
    }
    // x0 held at its lower bound -1 breaks the row: a failure between the
    // rounds, after which the next round starts afresh.
    b.work({}, {-1, 0});
    double out[2] = {9, 9};
    const std::vector<double> far = {3, 3};
    EXPECT_EQ(LPsolveProjection(b.zq, p, r, far.data(), out), -1);
    EXPECT_EQ(out[0], 0.0);
  }
  // A solve that succeeds, then the row turned to -x0 >= 0: the step may no
  // longer raise x0 but may lower it.
  b.work({}, {0, 0});
  const std::vector<double> q = {-1, 0.5};
  double out[2] = {9, 9};
  ASSERT_EQ(LPsolveProjection(b.zq, p, r, q.data(), out), 0);
  EXPECT_NEAR(out[0], 0, 1e-9);
  for (int64_t e = 0; e < b.a.lp_nnzJ; ++e) b.a.jval[e] = -b.a.jval[e];
  ASSERT_EQ(LPsolveProjection(b.zq, p, r, q.data(), out), 0);
  EXPECT_NEAR(out[0], -1, 1e-9);
  EXPECT_NEAR(out[1], 0.5, 1e-9);
}

}  // namespace

namespace {

// x0 + x1 = 0 working, gradient (2, 2): both retries give the multiplier 2.
TEST(MultiplierRetry, GradientRetryThenFinalLpThenNothing) {
  struct Case {
    const char* name;
    int rc;
    bool isLp, crossover;
    std::vector<int> results;  // of three calls in a row
    int iters = 0;             // crossover iterations so far
    bool mipNode = false, skipPostsolve = false, unconstrained = false;
  };
  const Case cases[] = {
      {"small-step stop", ZQ_RC_FEAS_NO_IMPROVE, false, false, {1, 1, 0}},
      {"appears optimal", ZQ_RC_FEAS_APPEARS_OPTIMAL, false, false, {1, 1, 0}},
      {"infeasible stop: no retry", ZQ_RC_INFEASIBLE, false, false, {0, 0, 0}},
      {"an LP: no retry", ZQ_RC_FEAS_XTOL, true, false, {0, 0, 0}},
      {"crossover: no final LP", ZQ_RC_FEAS_XTOL, false, true, {1, 0, 0}},
      {"crossover after two iterations: both", ZQ_RC_FEAS_XTOL, false, true, {1, 1, 0}, 2},
      {"MIP node sub-problem: no retry", ZQ_RC_FEAS_XTOL, false, false, {0, 0, 0}, 0, true},
      {"postsolve skipped: no retry", ZQ_RC_FEAS_XTOL, false, false, {0, 0, 0}, 0, false, true},
      {"unconstrained: no retry", ZQ_RC_FEAS_XTOL, false, false, {0, 0, 0}, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.n = 2;
    m.mE = 1;
    m.jac = {{0, 0, 1}, {0, 1, 1}};
    m.xlo = {-kInf, -kInf};
    m.xup = {kInf, kInf};
    m.x = {0, 0};
    m.c = {0};
    m.g = {2, 2};
    Block b(m, 4);
    b.work({0}, {});
    ZqDebugFiles files{};
    files.stream[0] = std::tmpfile();
    b.zq->drv.dbg_act = &files;
    b.zq->opt.debug = optWord("debug", "problem");
    b.zq->opt.outlev = 1;
    b.zq->pclass.is_lp = c.isLp;
    b.zq->drv.crossover = c.crossover;
    b.zq->num_iters = 6;  // the barrier's; only the crossover's own count decides
    b.zq->drv.cross_iters = c.iters;
    b.zq->role[kZqRoleMipSub] = c.mipNode;
    b.zq->mip.skip_postsolve = c.skipPostsolve;
    b.zq->pclass.is_unconstrained = c.unconstrained;
    b.zq->return_code = c.rc;
    b.a.grad_retry = 1;
    b.a.final_lp_retry = 1;
    for (int k = 0; k < 3; ++k) {
      b.a.lam[0] = 0;
      EXPECT_EQ(slqpMultiplierRetry(b.zq), c.results[k]) << "call " << k;
      if (c.results[k]) {
        EXPECT_NEAR(b.a.lam[0], 2.0, 1e-9) << "call " << k;
      }
    }
    std::rewind(files.stream[0]);
    std::string text;
    for (int ch; (ch = std::fgetc(files.stream[0])) != EOF;) text += char(ch);
    std::fclose(files.stream[0]);
    b.zq->drv.dbg_act = nullptr;
    const bool grad = c.results[0] == 1, lp = c.results[1] == 1;
    EXPECT_EQ(text.find("Trying updating gradients to get right multipliers...\n") != std::string::npos, grad);
    EXPECT_EQ(text.find("Trying final LP solve to get right multipliers...\n") != std::string::npos, lp);
  }
}

}  // namespace
