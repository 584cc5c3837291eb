// The QP of the SQP iteration on its nested context: the QP Hessian, the
// nested options, the QP as the nested context receives it, its solve and
// the answers read back, the callbacks, the Hessian shift, and the descent
// test that lets an LP step replace a QP step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "active/lp_setup.h"
#include "active/lp_solve.h"
#include "active/sqp_qp.h"
#include "active/ws_block_fixture.h"
#include "interior/barrier.h"
#include "interior/projected_cg.h"
#include "interior/solve_models_fixture.h"
#include "model/callback.h"
#include "model/model.h"
#include "runtime/profile.h"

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
    EXPECT_EQ(sub->opt.bar_relaxcons, optWord("bar_relaxcons", "none"));  // rows kept exactly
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

// A mixed-integer QP is solved by the tree search, whose workers evaluate it
// through these callbacks at the same time: they change neither the record
// (its work vector, its Hessian) nor the parent (its point flag, the shift).
// The continuous QP's routines change all but the work vector.
TEST(SqpQp, CallbacksOfAMixedIntegerQpLeaveTheRecordAndTheParent) {
  for (const int misqp : {0, 1}) {
    SCOPED_TRACE(misqp);
    Block b(threeVars(), 4);
    QpRecord r(b.zq);
    b.a.misqp = misqp;
    b.a.mq_relax_flag = 0;
    b.a.point_defined = 0;
    b.a.qp_shift = 0.01;
    r.work = {-7, -7};
    const double x[2] = {1, 2};
    double f = 0;
    ZQ_eval_request req{};
    ZQ_eval_result res{};
    req.x = x;
    req.type = ZQ_EVALFC;
    res.obj = &f;
    ASSERT_EQ(qpCallbackFC(nullptr, nullptr, &req, &res, &r.q), 0);
    EXPECT_DOUBLE_EQ(f, 0.5 * (2 * 1 + 4 * 4) + 1 - 2);
    EXPECT_EQ(b.a.point_defined, misqp ? 0 : 1);
    EXPECT_EQ(r.work, (std::vector<double>{-7, -7}));  // the product goes to a vector of the thread
    // Without a signal a continuous QP's shift shrinks at every new point
    // and its diagonal follows; a searched QP keeps both.
    ZQ_context* sub = nullptr;
    ASSERT_EQ(ZQ_new(&sub), 0);
    sub->eff.algorithm = 3;
    ZqActiveSet act{};
    sub->act = &act;
    EXPECT_EQ(qpCallbackNP(sub, nullptr, nullptr, &r.q), 0);
    EXPECT_NEAR(b.a.qp_shift, misqp ? 0.01 : 0.001, 1e-15);
    EXPECT_NEAR(r.hv[0], misqp ? 2.0 : 2.001, 1e-15);
    sub->act = nullptr;
    ZQ_free(&sub);
  }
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
    int steer = 1;       // parent's steering state
    int hessopt = 1;     // parent's hessopt
  };
  const Case cases[] = {
      {"small errors, first raise", 1, 0.5, 0, 1e-5, 0.0, 0, 1, 1e-5, 1, 1e-5},
      {"barrier raise by its shift", 1, 0.5, 0, 0.1, 0.2, 0, 1, 0.7, 1, 0.7},
      {"active set from zero", 3, 0, 1, 0.1, 0.0, 0, 0, 1e-4, 0, 1e-4},
      {"active set times six", 3, 0, 1, 0.1, 0.01, 1, 1, 0.06, 2, 0.06},
      {"no signal shrinks", 1, 0.0, 0, 0.1, 0.01, 0, 0, 0.001, 0, 0.001},
      {"no signal, too many raises", 1, 0.0, 0, 0.1, 0.01, 7, 1, 0.01, 7, 0.0},
      {"feasibility state: the linear QP keeps its zero Hessian", 1, 0.5, 0, 0.1, 0.2, 0, 1, 0.7, 1, 0.0, 2},
      {"bfgs parent: no shift", 1, 0.5, 0, 1e-5, 0.2, 0, 1, 0.2, 0, 0.0, 1, 2},
      {"lbfgs parent: no shift", 3, 0, 1, 0.1, 0.01, 1, 1, 0.01, 1, 0.0, 1, 6},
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
    b.a.steer_state = t.steer;
    b.zq->eff.hessopt = t.hessopt;
    sub->obj_value = 99.0;
    const double x[2] = {1, 2};
    EXPECT_EQ(qpCallbackNP(sub, x, nullptr, &r.q), 0);
    EXPECT_NEAR(b.a.qp_shift, t.after, 1e-15);
    EXPECT_EQ(b.a.qp_inc_count, t.incAfter);
    EXPECT_NEAR(r.hv[0], 2 + t.diag, 1e-15);
    EXPECT_NEAR(r.hv[1], 4 + t.diag, 1e-15);
    // The nested objective at x follows the changed QP (1/2 x'Hx + c'x; no H
    // in the feasibility state); a shift left alone leaves it alone.
    const double quad = t.steer == 2 ? 0.0 : 0.5 * (r.hv[0] * 1 + r.hv[1] * 4);
    EXPECT_NEAR(sub->obj_value, t.after != t.before ? quad + 1 - 2 : 99.0, 1e-14);
    sub->bar = nullptr;
    sub->act = nullptr;
    delete bar;
    ZQ_free(&sub);
  }
}

// The QP Hessian of the three-variable block with one extra column.
struct QpHessian {
  explicit QpHessian(ZQ_context* zq) : hr(qpHessCapacity(zq, 4)), hc(hr.size()), hv(hr.size()) {
    nnzH = QPformHess(zq, 4, hr.data(), hc.data(), hv.data(), &base);
  }
  std::vector<int> hr, hc;
  std::vector<double> hv;
  int64_t nnzH = 0, base = 0;
};

// A QP on the three-variable block with one extra column (4 QP variables)
// and two rows: d0 + d1 in [-1e30, 0], -d3 in [0, 1e30].
struct QpInput {
  explicit QpInput(ZQ_context* zq) : h(zq) {}
  int build(ZQ_context* zq, ZqNestedQp* s) {
    return qpBuildNested(zq, s, 4, lin.data(), xlo.data(), xup.data(), 2, clo.data(), cup.data(), 3, cols.data(),
                         rows.data(), vals.data(), h.nnzH, h.hr.data(), h.hc.data(), h.hv.data(), h.base, x0.data());
  }
  QpHessian h;
  std::vector<double> lin{1, -1, 0, 1}, xlo{-1e30, -2, 0, 0}, xup{1e30, 2, 3, 1e25}, clo{-1e30, 0}, cup{0, 1e30};
  std::vector<int> rows{0, 0, 1}, cols{0, 1, 3};
  std::vector<double> vals{1, 1, -1}, x0{0.5, 0, 1, 0};
};

// The block with the presolved variable types (1, 0, 1) for the time of a
// test, in a steering state, with or without mixed-integer SQP and its
// relax flag.
struct QpBlock {
  QpBlock(int steer, int misqp, int relax) : b(threeVars(), 4) {
    b.zq->pre_var_types = types.data();
    b.a.steer_state = steer;
    b.a.misqp = misqp;
    b.a.mq_relax_flag = relax;
  }
  ~QpBlock() { b.zq->pre_var_types = nullptr; }
  std::vector<int> types{1, 0, 1};
  Block b;
};

TEST(SqpQp, NestedContextReceivesTheQp) {
  struct Case {
    const char* what;
    int steer, misqp, relax;
    int objType;
    int64_t hessCount;
    int property;             // every variable's: 1 enters linearly
    std::vector<int> types;   // nested variable types
  };
  const Case cases[] = {
      {"quadratic", 1, 0, 0, 2, 4, 0, {0, 0, 0, 0}},
      {"feasibility state: linear, no Hessian", 2, 0, 0, 1, 0, 1, {0, 0, 0, 0}},
      {"mixed-integer SQP keeps the integer types", 1, 1, 0, 2, 4, 0, {1, 0, 1, 0}},
      {"relaxed mixed-integer SQP", 1, 1, 1, 2, 4, 0, {0, 0, 0, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    QpBlock qb(t.steer, t.misqp, t.relax);
    Block& b = qb.b;
    QpInput in(b.zq);
    ASSERT_EQ(in.h.nnzH, 4);
    ZqNestedQp s;
    ASSERT_EQ(in.build(b.zq, &s), 0);
    ZQ_context* sub = s.sub;
    EXPECT_EQ(sub->sub_kind, 5);
    EXPECT_EQ(sub->obj_type, t.objType);
    ASSERT_EQ(sub->model->n_cb, 1);
    EXPECT_EQ(sub->model->cbs[0]->nnzH, t.hessCount);
    EXPECT_EQ(s.rec.nnzH, t.hessCount);
    // Infinite bounds arrive as +-1e20.
    std::vector<double> lo(4), up(4), clo(2), cup(2), x0(4);
    ASSERT_EQ(ZQ_get_var_lobnds_all(sub, lo.data()), 0);
    ASSERT_EQ(ZQ_get_var_upbnds_all(sub, up.data()), 0);
    ASSERT_EQ(ZQ_get_con_lobnds_all(sub, clo.data()), 0);
    ASSERT_EQ(ZQ_get_con_upbnds_all(sub, cup.data()), 0);
    EXPECT_EQ(lo, (std::vector<double>{-1e20, -2, 0, 0}));
    EXPECT_EQ(up, (std::vector<double>{1e20, 2, 3, 1e20}));
    EXPECT_EQ(clo, (std::vector<double>{-1e20, 0}));
    EXPECT_EQ(cup, (std::vector<double>{0, 1e20}));
    ASSERT_NE(sub->linear_vars, nullptr);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(sub->linear_vars[j], t.property) << j;
    std::vector<int> types4(4, -1);
    ASSERT_EQ(ZQ_get_var_types_all(sub, types4.data()), 0);
    EXPECT_EQ(types4, t.types);
    qpReleaseNested(&s);
    EXPECT_EQ(s.sub, nullptr);
  }
}

// The QP solved on its nested context: the answers in the LP subproblem's
// form (row multipliers and reduced costs negated, every status basic), and
// nothing in the parent's output. Mixed-integer SQP rounds the integer part
// of the step into its bounds.
TEST(SqpQp, SolvedQuietlyAndReadBack) {
  struct Case {
    const char* what;
    int steer, misqp;
    std::vector<double> lin, xlo, xup;
    int m;                    // 0: no row; 1: d0 + d1 >= 1
    std::vector<double> expect;  // the step, when unique
    double objective;         // the QP objective at the step
  };
  const std::vector<double> wide{-10, -10, -10, -10}, wideUp{10, 10, 10, 10};
  const Case cases[] = {
      {"one row", 1, 0, {0, 0, 0, 0}, wide, wideUp, 1, {0.5, 0.5, 0, 0}, 0.5},
      {"no rows", 1, 0, {-0.6, -3.2, 0, 0}, wide, wideUp, 0, {0.3, 1.6, 0, 0}, -0.09 - 2.56},
      {"feasibility state: an LP", 2, 0, {1, 1, 0, 1}, {-2, -2, -2, 0}, {2, 2, 2, 2}, 1, {}, 1.0},
      {"mixed-integer SQP rounds", 1, 1, {-0.6, -3.2, 1, 0}, {-10, -10, -0.8, -10}, wideUp, 0, {0, 1.6, 0, 0}, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    QpBlock qb(t.steer, t.misqp, t.misqp);  // the QP relaxes the integer restrictions
    Block& b = qb.b;
    QpHessian h(b.zq);
    std::vector<int> rows{0, 0}, cols{0, 1};
    std::vector<double> vals{1, 1}, clo{1}, cup{1e30};
    std::vector<double> x(4, 0.0), rowMult(1, -7), redCost(4, -7);
    std::vector<int> basis(5, -1);
    int iters = -1;
    const int rc = QPsolve(b.zq, 1, 0, 4, t.lin.data(), t.xlo.data(), t.xup.data(), t.m, clo.data(), cup.data(),
                           t.m ? 2 : 0, cols.data(), rows.data(), nullptr, vals.data(), h.nnzH, h.hr.data(),
                           h.hc.data(), h.hv.data(), h.base, basis.data(), &iters, x.data(), rowMult.data(),
                           redCost.data());
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(b.log, "");
    EXPECT_GT(iters, 0);
    for (int k = 0; k < 4 + t.m; ++k) EXPECT_EQ(basis[k], 3) << k;
    if (!t.expect.empty()) {
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], t.expect[j], 1e-6) << j;
    }
    if (t.misqp) continue;
    // Stationarity of the QP in the LP's signs: g - J' rowMult - redCost = 0
    // with g = H d + c (no H in the feasibility state).
    double f = 0.0;
    for (int j = 0; j < 4; ++j) {
      const double hd = t.steer == 2 ? 0.0 : (j < 3 ? 2.0 : 0.0) * x[j];
      const double g = hd + t.lin[j] - (t.m && j < 2 ? rowMult[0] : 0.0) - redCost[j];
      EXPECT_NEAR(g, 0.0, 1e-5) << j;
      f += 0.5 * hd * x[j] + t.lin[j] * x[j];
    }
    EXPECT_NEAR(f, t.objective, 1e-6);
  }
}

// The nested context stays with the block from one QP to the next while
// the QP keeps its shape, and a QP given to it by new values is solved as
// on a new context; a change of shape (here the feasibility state's linear
// QP) builds a new one, mixed-integer SQP never keeps one, and the release
// leaves nothing.
TEST(SqpQp, NestedContextKeptWhileTheShapeStays) {
  struct Qp {
    std::vector<double> lin, xlo, xup;
    double rowLo;
  };
  const Qp first{{-0.6, -3.2, 0, 0}, {-10, -10, -10, -10}, {10, 10, 10, 10}, 1.0};
  const Qp second{{2.0, -1.0, 0.5, 1.0}, {-5, 0.25, -10, 0}, {10, 3, 10, 10}, 2.0};
  struct Answer {
    std::vector<double> x, rowMult, redCost;
    int iters = 0;
  };
  auto solve = [](Block& b, const Qp& qp) {
    QpHessian h(b.zq);
    std::vector<int> rows{0, 0}, cols{0, 1};
    std::vector<double> vals{1, 1}, clo{qp.rowLo}, cup{1e30};
    Answer r{std::vector<double>(4, 0.0), std::vector<double>(1), std::vector<double>(4), 0};
    std::vector<int> basis(5);
    EXPECT_EQ(QPsolve(b.zq, 1, 0, 4, qp.lin.data(), qp.xlo.data(), qp.xup.data(), 1, clo.data(), cup.data(), 2,
                      cols.data(), rows.data(), nullptr, vals.data(), h.nnzH, h.hr.data(), h.hc.data(), h.hv.data(),
                      h.base, basis.data(), &r.iters, r.x.data(), r.rowMult.data(), r.redCost.data()),
              0);
    return r;
  };
  // The second QP on a new context.
  Answer fresh;
  {
    QpBlock qb(1, 0, 0);
    fresh = solve(qb.b, second);
    EXPECT_NE(qb.b.a.qp_nested, nullptr);
    qpReleaseKept(qb.b.zq);
    EXPECT_EQ(qb.b.a.qp_nested, nullptr);
  }
  QpBlock qb(1, 0, 0);
  Block& b = qb.b;
  solve(b, first);
  ASSERT_NE(b.a.qp_nested, nullptr);
  const ZQ_context* sub = b.a.qp_nested->sub;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->keep_factor_storage, 1);
  const Answer kept = solve(b, second);
  EXPECT_EQ(b.a.qp_nested->sub, sub);
  EXPECT_EQ(kept.iters, fresh.iters);
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(kept.x[j], fresh.x[j], 1e-12) << j;
    EXPECT_NEAR(kept.redCost[j], fresh.redCost[j], 1e-9) << j;
  }
  EXPECT_NEAR(kept.rowMult[0], fresh.rowMult[0], 1e-9);
  // The feasibility state's QP has another shape.
  b.a.steer_state = 2;
  solve(b, second);
  ASSERT_NE(b.a.qp_nested->sub, nullptr);
  EXPECT_EQ(b.a.qp_nested->rec.objType, 1);
  // Mixed-integer SQP: each QP on its own context, none kept.
  b.a.steer_state = 1;
  b.a.misqp = 1;
  b.a.mq_relax_flag = 1;
  solve(b, second);
  EXPECT_EQ(b.a.qp_nested->sub, nullptr);
  b.a.misqp = 0;
}

// A whole SQP solve leaves no nested context behind: the pass releases it.
TEST(SqpQp, PassReleasesTheKeptContext) {
  ip_test::SolveModel m(2, 1);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 1, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 0, 1, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(m.zq, 0, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, 1, 1.0), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(m.zq, 0, 1.0), 0);
  m.common();
  m.setInt("outlev", 0);
  m.setInt("algorithm", 4);
  ASSERT_EQ(m.solve(), 0) << m.out;
  ASSERT_NE(m.zq->act, nullptr);
  EXPECT_GE(m.zq->act->num_qp, 2);
  EXPECT_EQ(m.zq->act->qp_nested, nullptr);
}

TEST(SqpQp, MixedIntegerSqpNestedOptions) {
  Block b(threeVars(), 4);
  ZQ_context* p = b.zq;
  p->opt.mip_maxtimecpu = 50;
  p->opt.mip_branchrule = 2;
  p->opt.mip_outlevel = 1;
  p->opt.mip_outinterval = 7;
  p->opt.mip_terminate = 1;
  p->opt.mip_method = 3;
  p->opt.ms_enable = 1;
  p->opt.mip_relaxable = 0;
  p->opt.mip_integer_tol = 1e-5;
  p->num_iters = 3;
  // The parent's time is spent: its limits lie behind the clocks of slot 0.
  p->opt.maxtime_real = 1e-9;
  p->opt.mip_maxtimereal = 1e-9;
  p->opt.maxtimecpu = 1e-9;
  startTimer(p->profile, 0);
  startTimerCPU(p->profile, 0);
  for (volatile double w = 0; getElapsedTimeCPU(p->profile, 0) < 0.002 || getElapsedTime(p->profile, 0) < 0.002;) {
    w = w + 1;
  }
  struct Case {
    int misqp, parentNodes, nodes;
  };
  const Case cases[] = {{1, 0, 10000}, {1, 77, 77}, {1, 50000, 10000}, {0, 77, 0}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "misqp " << t.misqp << ", nodes " << t.parentNodes);
    b.a.misqp = t.misqp;
    p->opt.mip_maxnodes = t.parentNodes;
    ZQ_context* sub = nullptr;
    ASSERT_EQ(ZQ_new(&sub), 0);
    qpNestedOptions(p, sub, 1);
    const ZqOptions& o = sub->opt;
    // Nothing is left of the parent's time, in both modes.
    EXPECT_EQ(o.maxtimecpu, 0.0);
    EXPECT_EQ(o.maxtime_real, 0.0);
    EXPECT_EQ(o.mip_maxtimecpu, 0.0);
    EXPECT_EQ(o.mip_maxtimereal, 0.0);
    if (t.misqp) {
      EXPECT_EQ(o.mip_maxnodes, t.nodes);
      EXPECT_EQ(o.mip_branchrule, 2);
      EXPECT_EQ(o.mip_outinterval, 7);
      EXPECT_EQ(o.mip_integer_tol, 1e-5);  // a non-default MIP option
      EXPECT_EQ(o.mip_outlevel, 0);
      EXPECT_EQ(o.mip_terminate, 0);
      EXPECT_EQ(o.mip_method, 1);
      EXPECT_EQ(o.ms_enable, 0);
      EXPECT_EQ(o.mip_relaxable, 1);
      EXPECT_EQ(o.mip_heuristic_misqp, 0);
      // No warm start of the nested solve in mixed-integer SQP.
      EXPECT_NE(o.bar_initpt, 2);
    } else {
      EXPECT_EQ(o.mip_maxnodes, 0);
      EXPECT_EQ(o.mip_branchrule, 0);
      EXPECT_EQ(o.mip_method, 0);
      EXPECT_EQ(o.mip_integer_tol, 1e-8);
      EXPECT_EQ(o.honorbnds, 0);
      EXPECT_EQ(o.bar_initpt, 2);
      EXPECT_EQ(o.strat_warm_start, 1);
    }
    ZQ_free(&sub);
  }
}

// The descent test of the QP step, on the block of a solved model
// min 10(x0 + x1) + x0^2 + x1^2, x0 + x1 >= 1, QPs without elastic columns,
// put back at x = (0, 0): the QP step (0.5, 0.5) has the merit derivative
// 10 - nu. When it is not negative the iteration takes an LP step instead,
// with the penalty of the iteration's start; mixed-integer SQP keeps the QP
// step.
TEST(SqpQp, NonDescentQpStepGivesWayToAnLpStep) {
  struct Case {
    const char* what;
    double nuStart, nu;
    int misqp;
    bool lpStep;
  };
  const Case cases[] = {
      {"descent: the QP step stands", 20, 20, 0, false},
      {"ascent: LP step with the start's penalty", 1, 2, 0, true},
      {"zero derivative: LP step", 10, 10, 0, true},
      {"mixed-integer SQP keeps the QP step", 1, 2, 1, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ip_test::SolveModel m(2, 1);
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 0, 10.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 1, 10.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 1, 1, 1.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, 1, 1.0), 0);
    ASSERT_EQ(ZQ_set_con_lobnd(m.zq, 0, 1.0), 0);
    m.common();
    m.setInt("outlev", 0);
    m.setInt("algorithm", 4);
    m.setInt("presolve", 0);
    m.setInt("act_qppenalty", 0);
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, 10.5, 1e-6);
    ZqActiveSet* a = m.zq->act;
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->n, 2);
    ASSERT_EQ(a->rows, 1);
    ASSERT_EQ(a->qp_penalty, 0);
    a->x[0] = a->x[1] = 0.0;
    a->c[0] = -1.0;
    a->g[0] = a->g[1] = 10.0;
    a->viol = 1.0;
    a->delta = 10.0;
    a->delta_i = 10.0;
    a->delta_lp = 0.25;
    a->fixed_ws = 0;
    a->misqp = t.misqp;
    a->sqp_step = a->direct_eqp = 1;
    a->nu_iter = t.nuStart;
    a->nu = t.nu;
    a->pen_mode = 0;
    LPinitialize(m.zq, 0);
    a->lp_solves = 1;
    const int qps = a->num_qp, lps = a->num_lp;
    ASSERT_EQ(LPsolve(m.zq), 0);
    EXPECT_EQ(a->num_qp, qps + 1);
    if (t.lpStep) {
      EXPECT_EQ(a->num_lp, lps + 1);
      EXPECT_EQ(a->sqp_step, 0);
      EXPECT_EQ(a->direct_eqp, 0);
      EXPECT_EQ(a->nu, t.nuStart);
      // The LP is penalised with that penalty and stays in its box; below
      // the row's multiplier 10 it moves away from the row.
      ASSERT_GT(a->lp_cols, 2);
      for (int j = 2; j < a->lp_cols; ++j) EXPECT_EQ(a->lp_obj[j], t.nuStart) << j;
      for (int j = 0; j < 2; ++j) {
        EXPECT_LE(std::fabs(a->dLP[j]), 0.25 + 1e-12) << j;
        if (t.nuStart < 10) {
          EXPECT_NEAR(a->dLP[j], -0.25, 1e-9) << j;
        }
      }
    } else {
      EXPECT_EQ(a->num_lp, lps);
      EXPECT_EQ(a->sqp_step, 1);
      EXPECT_EQ(a->nu, t.nu);
      EXPECT_NEAR(a->dLP[0], 0.5, 1e-6);
      EXPECT_NEAR(a->dLP[1], 0.5, 1e-6);
    }
  }
}

}  // namespace
