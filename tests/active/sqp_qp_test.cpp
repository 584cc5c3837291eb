// The QP of the SQP iteration on its nested context: the QP Hessian, the
// nested options, the callbacks and the Hessian shift. The nested solve
// itself runs in the SQP solves of active_solve_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/sqp_qp.h"
#include "active/ws_block_fixture.h"
#include "interior/barrier.h"
#include "interior/projected_cg.h"

namespace {

using ws_test::Block;
using ws_test::threeVars;

TEST(SqpQp, HessianGetsItsShiftAndOneDiagonalPerExtraColumn) {
  Block b(threeVars(), 4);
  const int cols = 5;  // two columns beyond the three variables
  std::vector<int> r(qpHessCapacity(b.zq, cols)), c(r.size());
  std::vector<double> v(r.size());
  int64_t base = -1;
  const int64_t k = QPformHess(b.zq, cols, r.data(), c.data(), v.data(), &base);
  ASSERT_EQ(k, 5);
  EXPECT_EQ(base, 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i], i);
    EXPECT_EQ(c[i], i);
    EXPECT_DOUBLE_EQ(v[i], i < 3 ? 2.0 + 1e-8 : 1e-8);
  }
}

TEST(SqpQp, NestedOptionsFollowTheParent) {
  Block b(threeVars(), 4);
  struct Case {
    double err;
    int cons, lbfgs;
    double opttolabs;
    int linsys, hessopt;
  };
  const Case cases[] = {{1e-3, 0, 0, 1e-6, 2, 1}, {1e-9, 2, 0, 1e-8, 1, 1}, {1e-5, 1, 1, 1e-6, 1, 5},
                        {1e-7, 1, 0, 1e-8, 1, 1}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.err);
    ZQ_context* sub = nullptr;
    ASSERT_EQ(ZQ_new(&sub), 0);
    b.zq->drv.feas_error = t.err;
    b.zq->drv.opt_error = t.err / 10;
    b.zq->eff.hessopt = t.lbfgs ? optWord("hessopt", "lbfgs") : optWord("hessopt", "exact");
    b.zq->opt.maxtimecpu = 0.0;  // the parent's time is spent
    qpNestedOptions(b.zq, sub, t.cons);
    EXPECT_NEAR(sub->opt.opttolabs, t.opttolabs, 1e-20);
    EXPECT_EQ(sub->opt.bar_linsys, t.linsys);
    EXPECT_EQ(sub->opt.hessopt, t.hessopt);
    EXPECT_EQ(sub->opt.maxtimecpu, 0.0);
    EXPECT_EQ(sub->opt.maxit, 100);
    EXPECT_EQ(sub->opt.outlev, 4);
    ZQ_free(&sub);
  }
}

TEST(SqpQp, DegenerateQpHasNoSolver) {
  Block b(threeVars(), 4);
  struct Case {
    int solver, rc;
    const char* text;
  };
  const Case cases[] = {{1, -1, "ERROR: Zoquel not available to solve anti-degeneracy QP.\n"},
                        {2, 0, "qpOASES SOLVER not enabled.\n"},
                        {7, -1, "BAD QP SOLVER!\n"}};
  for (const Case& t : cases) {
    b.log.clear();
    EXPECT_EQ(QPdegSolve(b.zq, t.solver), t.rc);
    EXPECT_EQ(b.log, t.text);
  }
}

// The record of a two-variable QP with Hessian diag(2, 4) and c = (1, -1).
struct QpRecord {
  std::vector<int> hr{0, 1}, hc{0, 1};
  std::vector<double> hv{2, 4}, base{2, 4}, lin{1, -1}, work{0, 0};
  ZqQpData q{};
  explicit QpRecord(ZQ_context* parent) {
    q.parent = parent;
    q.n = q.nPre = 2;
    q.lin = lin.data();
    q.nnzH = q.nnzHBase = 2;
    q.hrow = hr.data();
    q.hcol = hc.data();
    q.hval = hv.data();
    q.hbase = base.data();
    q.objType = 2;
    q.work = work.data();
  }
};

TEST(SqpQp, CallbacksEvaluateTheQpAndStopWithTheParent) {
  ws_test::Model m = threeVars();
  Block b(m, 4);
  QpRecord r(b.zq);
  const double x[2] = {1, 2}, v[2] = {1, 1};
  double f = 0, g[2] = {0, 0}, h[2] = {0, 0}, hv[2] = {0, 0};
  ZQ_eval_request req{};
  ZQ_eval_result res{};
  req.x = x;
  req.productVector = v;
  res.obj = &f;
  res.objGrad = g;
  res.hess = h;
  res.hessVector = hv;
  req.type = ZQ_EVALFC;
  ASSERT_EQ(qpCallbackFC(nullptr, nullptr, &req, &res, &r.q), 0);
  EXPECT_DOUBLE_EQ(f, 0.5 * (2 * 1 + 4 * 4) + 1 - 2);
  req.type = ZQ_EVALGA;
  ASSERT_EQ(qpCallbackGA(nullptr, nullptr, &req, &res, &r.q), 0);
  EXPECT_DOUBLE_EQ(g[0], 3);
  EXPECT_DOUBLE_EQ(g[1], 7);
  req.type = ZQ_EVALH;
  ASSERT_EQ(qpCallbackH(nullptr, nullptr, &req, &res, &r.q), 0);
  EXPECT_DOUBLE_EQ(h[1], 4);
  req.type = ZQ_EVALHV;
  ASSERT_EQ(qpCallbackH(nullptr, nullptr, &req, &res, &r.q), 0);
  EXPECT_DOUBLE_EQ(hv[0], 2);
  EXPECT_DOUBLE_EQ(hv[1], 4);
  // Wrong requests are refused with a line on standard output.
  testing::internal::CaptureStdout();
  req.type = ZQ_EVALGA;
  EXPECT_EQ(qpCallbackFC(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_CALLBACK_ERR);
  req.type = ZQ_EVALFC;
  EXPECT_EQ(qpCallbackGA(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_CALLBACK_ERR);
  EXPECT_EQ(qpCallbackH(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_CALLBACK_ERR);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** callbackEvalFC incorrectly called with eval type 2"), std::string::npos) << out;
  EXPECT_NE(out.find("*** callbackEvalH incorrectly called with eval type 1"), std::string::npos) << out;
  // A parent that must stop ends every routine with -504.
  b.zq->meta_stop = 1;
  EXPECT_EQ(qpCallbackFC(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_USER_TERMINATION);
  req.type = ZQ_EVALGA;
  EXPECT_EQ(qpCallbackGA(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_USER_TERMINATION);
  req.type = ZQ_EVALH;
  EXPECT_EQ(qpCallbackH(nullptr, nullptr, &req, &res, &r.q), ZQ_RC_USER_TERMINATION);
  EXPECT_EQ(qpCallbackNP(nullptr, x, nullptr, &r.q), ZQ_RC_USER_TERMINATION);
  b.zq->meta_stop = 0;
}

TEST(SqpQp, ShiftFollowsTheNestedSolvesCurvature) {
  struct Case {
    const char* what;
    int alg;             // nested algorithm: 1 barrier, 3 active set
    double pert;         // barrier's last Hessian shift
    int negCurv;         // active set: EQP met negative curvature
    double err;          // parent's errors
    double before;       // shift before
    int incCount, lastDec;
    double after;
    int incAfter;
    double diag;         // shift on the QP Hessian's diagonal afterwards
  };
  const Case cases[] = {
      {"small errors, first raise", 1, 0.5, 0, 1e-5, 0.0, 0, 1, 1e-5, 1, 1e-5},
      {"barrier raise by its shift", 1, 0.5, 0, 0.1, 0.2, 0, 1, 0.7, 1, 0.7},
      {"active set from zero", 3, 0, 1, 0.1, 0.0, 0, 0, 1e-4, 0, 1e-4},
      {"active set times six", 3, 0, 1, 0.1, 0.01, 1, 1, 0.06, 2, 0.06},
      {"no signal shrinks", 1, 0.0, 0, 0.1, 0.01, 0, 0, 0.001, 0, 0.001},
      {"no signal, too many raises", 1, 0.0, 0, 0.1, 0.01, 7, 1, 0.01, 7, 0.0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Block b(threeVars(), 4);
    QpRecord r(b.zq);
    ZQ_context* sub = nullptr;
    ASSERT_EQ(ZQ_new(&sub), 0);
    sub->eff.algorithm = t.alg;
    ZqBarrier* bar = new ZqBarrier();
    ZqActiveSet act{};
    bar->dirx.pertHLast = t.pert;
    act.cg_status = t.negCurv ? kPcgNegCurvature : 0;
    sub->bar = t.alg == 1 ? bar : nullptr;
    sub->act = t.alg == 3 ? &act : nullptr;
    b.zq->drv.feas_error = b.zq->drv.opt_error = t.err;
    b.a.qp_shift = t.before;
    b.a.qp_inc_count = t.incCount;
    b.a.qp_last_dec = t.lastDec;
    EXPECT_EQ(qpCallbackNP(sub, nullptr, nullptr, &r.q), 0);
    EXPECT_NEAR(b.a.qp_shift, t.after, 1e-15);
    EXPECT_EQ(b.a.qp_inc_count, t.incAfter);
    EXPECT_NEAR(r.hv[0], 2 + t.diag, 1e-15);
    EXPECT_NEAR(r.hv[1], 4 + t.diag, 1e-15);
    sub->bar = nullptr;
    sub->act = nullptr;
    delete bar;
    ZQ_free(&sub);
  }
}

}  // namespace
