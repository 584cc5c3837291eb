// A node relaxation that is feasible must not be closed as infeasible: on a
// model where every integer point is feasible, the default road ends at the
// optimum of the grid, never with -200.
//
//   min t  s.t.  t - c(x, y) = 0,  c = 100 (A + y - (B + x)^2)^2 + (C - x)^2,
//   x, y integer in [0, U], t free,
//
// one equality row whose nonlinear part -c comes from an evaluation routine
// with exact first and second derivatives. The parameter sets drove, before
// the mends, the barrier's penalty stall rule (reported at 100 feasibility
// updates with no history to stall over), its infeasible-stationary test
// (a threshold grown with badly scaled rows, while the violation still fell)
// and the feasibility phase's absolute violation test into false claims;
// the optima are by enumeration over the grid.
//
// Nor does a MILP's LP relaxation that its solver called optimal at a point
// just outside a row by the feasibility measure (-202, as on rows of large
// coefficients after a cut round) prove anything: the search branches on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "mip/mip_models.h"
#include "treesearch/node/node_task.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

struct Valley {
  double A, B, C;
};

double valley(const Valley& p, double x, double y) {
  const double u = p.A + y - (p.B + x) * (p.B + x);
  return 100.0 * u * u + (p.C - x) * (p.C - x);
}

// Row 0's nonlinear part -c(x, y) over the local variables (x, y).
int values(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto& p = *static_cast<const Valley*>(user);
  const double x = req->x[1], y = req->x[2];
  if (res->c) res->c[0] = -valley(p, x, y);
  if (res->jac) {
    const double u = p.A + y - (p.B + x) * (p.B + x);
    res->jac[0] = 400.0 * u * (p.B + x) + 2.0 * (p.C - x);
    res->jac[1] = -200.0 * u;
  }
  return 0;
}

int gradients(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  return values(zq, cb, req, res, user);
}

// Upper triangle (x, x), (x, y), (y, y), times the row's multiplier.
int hessian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto& p = *static_cast<const Valley*>(user);
  const double x = req->x[1], y = req->x[2], lam = req->lambda[0];
  const double u = p.A + y - (p.B + x) * (p.B + x);
  const double hxx = -(800.0 * (p.B + x) * (p.B + x) - 400.0 * u + 2.0);
  const double hxy = 400.0 * (p.B + x);
  const double hyy = -200.0;
  if (req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F) {
    const double* v = req->productVector;
    res->hessVector[0] = 0.0;
    res->hessVector[1] = lam * (hxx * v[1] + hxy * v[2]);
    res->hessVector[2] = lam * (hxy * v[1] + hyy * v[2]);
    return 0;
  }
  res->hess[0] = lam * hxx;
  res->hess[1] = lam * hxy;
  res->hess[2] = lam * hyy;
  return 0;
}

void buildValley(MipModel& t, Valley* p, double U) {
  t.addVars(3);
  t.addCons(1);
  const double inf = std::numeric_limits<double>::max();
  t.bounds(0, -inf, inf);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, U);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_linear_term(t.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 0.0), 0);
  ZQ_cb* cb = nullptr;
  const int con = 0;
  ASSERT_EQ(ZQ_add_eval_callback(t.zq, 0, 1, &con, values, &cb), 0);
  const int jr[] = {0, 0}, jc[] = {1, 2};
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 2, jr, jc, gradients), 0);
  const int h1[] = {1, 1, 2}, h2[] = {1, 2, 2};
  EXPECT_EQ(ZQ_set_cb_hess(t.zq, cb, 3, h1, h2, hessian), 0);
  EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, p), 0);
}

TEST(NodeInfeasibleClaims, EveryIntegerPointFeasibleEndsAtTheGridOptimum) {
  struct Case {
    const char* name;
    Valley p;
    double U;
  };
  const Case cases[] = {
      {"penalty stall rule", {0.07, 0.91, 0.43}, 200},
      {"feasibility phase's violation test", {0.57, 0.19, 0.58}, 250},
      {"infeasible-stationary test", {0.69, 0.36, 0.76}, 200},
      {"right before the mends", {0.94, 0.36, 0.61}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The grid's optimum: c grows fast away from the valley, so a window of
    // small x and y near it holds the minimum.
    double best = std::numeric_limits<double>::infinity();
    for (int x = 0; x <= int(c.U); ++x)
      for (int y = 0; y <= int(c.U); ++y) best = std::min(best, valley(c.p, x, y));
    Valley p = c.p;
    MipModel t;
    buildValley(t, &p, c.U);
    t.intParam("mip_numthreads", 1);
    const int rc = ZQ_solve(t.zq);
    EXPECT_EQ(rc, 0) << t.out;
    double obj = NAN;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &obj), 0);
    EXPECT_NEAR(obj, best, 1e-6 * std::max(1.0, std::fabs(best)));
  }
}

// The relaxation solver of the search, whose k-th solve (counted from 1)
// ends -202 at the point its LP solver found.
std::atomic<int> solves{0};
std::atomic<int> slightlyOutside{0};
int solveThenClaimSlightlyOutside(ZQ_context* ctx) {
  const int rc = ZQ_solve(ctx);
  return ++solves == slightlyOutside.load() && rc == 0 ? ZQ_RC_INFEAS_NO_IMPROVE : rc;
}

struct SolverSwap {
  explicit SolverSwap(zoquel::RelaxationSolver solver) : saved(zoquel::relaxation_solver_seam().load()) {
    zoquel::relaxation_solver_seam().store(solver);
  }
  ~SolverSwap() { zoquel::relaxation_solver_seam().store(saved); }
  zoquel::RelaxationSolver saved;
};

// K (relaxation 22, optimum 21), with the root's first relaxation or its
// first cut round's ending -202: the search goes on to the optimum instead
// of closing the root as infeasible (-413, or -403 at a heuristic's point).
TEST(NodeInfeasibleClaims, LpRelaxationSlightlyOutsideARowIsNoProof) {
  SolverSwap swap(solveThenClaimSlightlyOutside);
  for (int k : {1, 2}) {
    SCOPED_TRACE(k == 1 ? "root relaxation" : "first cut round");
    solves = 0;
    slightlyOutside = k;
    MipModel t;
    mip_test::buildK(t);
    t.intParam("mip_numthreads", 1);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_cutting_plane", 1);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_GE(solves.load(), k);
    EXPECT_EQ(rc, 0) << out;
    double obj = NAN;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &obj), 0);
    EXPECT_NEAR(obj, 21.0, 1e-6) << out;
  }
}

}  // namespace
