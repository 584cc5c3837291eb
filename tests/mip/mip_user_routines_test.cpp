// The host's routines during mixed-integer solves, through the C interface:
// every candidate incumbent passes the lazy-constraint routine, whatever
// made it; a stop asked by any routine ends the solve with the stop's code
// on every method and thread count; gap limits without an incumbent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "mip/convex_minlp_util.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

// ---- Lazy constraints ------------------------------------------------------

// Knapsack K with a conflict between items 1 and 2 that only the lazy
// routine knows: max 8x0 + 11x1 + 6x2 + 4x3, 5x0 + 7x1 + 4x2 + 3x3 <= 14,
// x1 + x2 <= 1 lazily. Without the conflict the optimum is 21 at (0, 1, 1,
// 1); with it 19 at (1, 1, 0, 0).
constexpr double kLazyOptimum = 19.0;

struct Conflict {
  std::atomic<int> calls{0};
  std::atomic<int> rows{0};
  int answer = 0;  // what the routine returns
};

int conflictRoutine(ZQ_context* sub, const double* x, const double*, void* user) {
  auto* c = static_cast<Conflict*>(user);
  c->calls += 1;
  if (c->answer != 0) return c->answer;
  if (x[1] + x[2] <= 1.0 + 1e-6) return 0;
  int index = -1;
  if (ZQ_add_con(sub, &index) != 0) return -1;
  ZQ_add_con_linear_term(sub, index, 1, 1.0);
  ZQ_add_con_linear_term(sub, index, 2, 1.0);
  ZQ_set_con_upbnd(sub, index, 1.0);
  c->rows += 1;
  return 0;
}

struct LazyCase {
  const char* source;
  std::vector<std::pair<const char*, int>> options;
  std::vector<double> mipStart;   // empty: none
  std::vector<double> rootStart;  // empty: none
  const char* refusedLine;        // a line that must not be printed, or nullptr
};

// Each case leaves on the one source of points it names (the others off
// where an option turns them off): the point that breaks the conflict row
// is found first by that source.
std::vector<LazyCase> lazyCases() {
  std::vector<std::pair<const char*, int>> const quiet = {
      {"mip_heuristic_strategy", 0}, {"mip_heuristic_feaspump", 0}, {"mip_heuristic_mpec", 0},
      {"mip_heuristic_misqp", 0},    {"mip_heuristic_diving", 0},   {"mip_heuristic_lns", 0},
      {"mip_heuristic_localsearch", 0}, {"mip_rounding", 0}};
  auto with = [&](std::vector<std::pair<const char*, int>> extra) {
    std::vector<std::pair<const char*, int>> o = quiet;
    o.insert(o.end(), extra.begin(), extra.end());
    return o;
  };
  return {
      {"local search", with({{"mip_heuristic_localsearch", 1}}), {}, {}, nullptr},
      {"defaults", {}, {}, {}, nullptr},
      {"MIP start", quiet, {0, 1, 1, 1}, {}, "The primal point provided for the MIP is feasible"},
      {"root start", quiet, {}, {0, 1, 1, 1}, "The initial point provided for the root node relaxation is feasible"},
      {"repair", quiet, {0, 1, 0.6, 1}, {}, nullptr},
      {"rounding as it is", with({{"mip_rounding", 2}}), {}, {}, nullptr},
      {"feasibility pump", with({{"mip_heuristic_feaspump", 1}}), {}, {}, nullptr},
      {"node multistart", with({{"ms_enable", 1}, {"ms_maxsolves", 3}}), {}, {}, nullptr},
      {"4 threads, every heuristic", {{"mip_heuristic_strategy", 3}, {"mip_heuristic_localsearch", 1}, {"mip_numthreads", 4}},
       {0, 1, 1, 1}, {}, nullptr},
  };
}

TEST(MipLazyConstraints, EverySourceOfPointsPassesTheRoutine) {
  for (LazyCase const& c : lazyCases()) {
    SCOPED_TRACE(c.source);
    MipModel t;
    buildK(t);
    for (auto const& [name, value] : c.options) t.intParam(name, value);
    if (!c.mipStart.empty()) {
      EXPECT_EQ(ZQ_set_mip_var_primal_init_values_all(t.zq, c.mipStart.data()), 0);
    }
    if (!c.rootStart.empty()) t.start(c.rootStart);
    Conflict conflict;
    ASSERT_EQ(ZQ_set_mip_lazyconstraints_callback(t.zq, conflictRoutine, &conflict), 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    std::string const out = t.take();
    EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.")) << out;
    if (c.refusedLine) {
      EXPECT_FALSE(t.has(out, c.refusedLine)) << out;
    }
    double obj = 0.0, x[4] = {0, 0, 0, 0};
    EXPECT_EQ(ZQ_get_solution(t.zq, nullptr, &obj, x, nullptr), 0);
    EXPECT_NEAR(obj, kLazyOptimum, 1e-6);
    EXPECT_LE(x[1] + x[2], 1.0 + 1e-6);
    double incumbent = 0.0;
    EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &incumbent), 0);
    EXPECT_NEAR(incumbent, kLazyOptimum, 1e-6);
    EXPECT_GE(conflict.rows.load(), 1);
  }
}

// ---- Stops asked by the host's routines ------------------------------------

// The convex MINLP of convex_minlp_util.h by callbacks whose routines may
// ask to stop; the residual routine belongs to a least-squares model of its
// own (residuals allow no constraints):
//   min 0.5 [(x - 1.3)^2 + (exp(0.3 z) - 2)^2 + (y - x)^2],
//   x, z integer in [0, 5], y in [0, 100]; optimum at x = y = 1, z = 2.
enum Routine { kValues, kGradient, kHessian, kHessVector, kLazy, kNode, kResiduals, kMultistart, kRoutines };
char const* const kRoutineNames[] = {"values", "gradient",  "Hessian",  "Hessian-vector",
                                     "lazy constraints", "node", "residuals", "multistart process"};

const double kLsqOptimum = 0.5 * (0.09 + (std::exp(0.6) - 2.0) * (std::exp(0.6) - 2.0));

struct Stopper {
  Routine which = kValues;
  int after = 0;  // calls of `which` answered normally before it stops
  std::atomic<int> calls{0};
  std::atomic<bool> stopped{false};
  bool active = true;

  // ZQ_RC_USER_TERMINATION once `which` was called more than `after` times.
  int answer(Routine r) {
    if (!active || r != which) return 0;
    if (calls.fetch_add(1) < after) return 0;
    stopped = true;
    return ZQ_RC_USER_TERMINATION;
  }
};

int mValues(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  mip_test::convexValues(zq, cb, req, res, user);
  return static_cast<Stopper*>(user)->answer(kValues);
}

int mGradient(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  mip_test::convexGradient(zq, cb, req, res, user);
  return static_cast<Stopper*>(user)->answer(kGradient);
}

int mHessian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  mip_test::convexHessian(zq, cb, req, res, user);
  bool const product = req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F;
  return static_cast<Stopper*>(user)->answer(product ? kHessVector : kHessian);
}

int mResiduals(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const double* v = req->x;
  res->rsd[0] = v[0] - 1.3;
  res->rsd[1] = std::exp(0.3 * v[1]) - 2.0;
  res->rsd[2] = v[2] - v[0];
  return static_cast<Stopper*>(user)->answer(kResiduals);
}

// Dense by residual: d r_i / d (x, z, y).
int mResidualJacobian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  double* J = res->rsdJac;
  J[0] = 1.0, J[1] = 0.0, J[2] = 0.0;
  J[3] = 0.0, J[4] = 0.3 * std::exp(0.3 * req->x[1]), J[5] = 0.0;
  J[6] = -1.0, J[7] = 0.0, J[8] = 1.0;
  return 0;
}

int stopperLazy(ZQ_context*, const double*, const double*, void* user) {
  return static_cast<Stopper*>(user)->answer(kLazy);
}

int stopperNode(ZQ_context*, const double*, const double*, void* user) {
  return static_cast<Stopper*>(user)->answer(kNode);
}

int stopperMultistart(ZQ_context*, const double*, const double*, void* user) {
  return static_cast<Stopper*>(user)->answer(kMultistart);
}

void buildLeastSquares(MipModel& t, Stopper* s) {
  mip_test::addConvexMinlpVariables(t);
  EXPECT_EQ(ZQ_add_rsds(t.zq, 3, nullptr), 0);
  ZQ_cb* cb = nullptr;
  EXPECT_EQ(ZQ_add_lsq_eval_callback_all(t.zq, mResiduals, &cb), 0);
  EXPECT_EQ(ZQ_set_cb_rsd_jac(t.zq, cb, -2, nullptr, nullptr, mResidualJacobian), 0);
  EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, s), 0);
}

// Method x routine x thread count: a routine that asks to stop ends the
// solve with ZQ_RC_USER_TERMINATION and its exit line, with the best point
// the solve had (the incumbent, when it found one) stored; the context then
// solves the model again. A routine that a method never calls leaves the
// solve at its optimum: the lazy-constraint routine outside the tree search,
// the node routine under mixed-integer SQP, and the multistart process
// routine outside mixed-integer SQP (the tree search's node solves run a
// process routine of their own; the sequential branch-and-bound's call none).
bool neverCalled(int method, int r) {
  return (r == kLazy && method != 1) || (r == kNode && method == 3) || (r == kMultistart && method != 3);
}

TEST(MipUserStops, EveryRoutineEveryMethodEveryThreadCount) {
  for (int method = 1; method <= 4; ++method)
    for (int r = 0; r < kRoutines; ++r)
      for (int threads : {1, 4}) {
        SCOPED_TRACE("method " + std::to_string(method) + ", " + kRoutineNames[r] + ", " +
                     std::to_string(threads) + " threads");
        Stopper s;
        s.which = Routine(r);
        s.after = (r == kNode || r == kLazy || r == kMultistart) ? 0 : 3;
        MipModel t;
        bool const lsq = r == kResiduals;
        if (lsq) {
          buildLeastSquares(t, &s);
        } else {
          mip_test::buildConvexMinlp(t, {mValues, mGradient, mHessian, &s});
        }
        t.intParam("mip_method", method);
        t.intParam("mip_numthreads", threads);
        if (r == kHessVector) t.intParam("hessopt", 5);
        if (r == kMultistart) {
          t.intParam("ms_enable", 1);
          t.intParam("ms_maxsolves", 3);
          EXPECT_EQ(ZQ_set_ms_process_callback(t.zq, stopperMultistart, &s), 0);
        }
        EXPECT_EQ(ZQ_set_mip_lazyconstraints_callback(t.zq, stopperLazy, &s), 0);
        EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, stopperNode, &s), 0);
        // The mixed-integer SQP method ends its undisturbed solve of this
        // model on its step test (-101); under multistart its best start's
        // integer feasible point is the solve's (-403).
        int const normal = method != 3 ? 0 : r == kMultistart ? ZQ_RC_MIP_EXPLORED_FEAS : ZQ_RC_FEAS_XTOL;
        double const optimum = lsq ? kLsqOptimum : mip_test::kConvexOptimum;
        int const rc = ZQ_solve(t.zq);
        std::string const out = t.take();
        double obj = 0.0, x[3] = {0, 0, 0};
        EXPECT_EQ(ZQ_get_solution(t.zq, nullptr, &obj, x, nullptr), 0);
        EXPECT_EQ(s.stopped, !neverCalled(method, r)) << out;
        if (s.stopped) {
          EXPECT_EQ(rc, ZQ_RC_USER_TERMINATION) << out;
          EXPECT_TRUE(t.has(out, "EXIT: Termination by user.")) << out;
          double incumbent = 0.0, xi[3] = {0, 0, 0};
          if (ZQ_get_mip_incumbent_x(t.zq, xi) == 0) {
            EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &incumbent), 0);
            EXPECT_EQ(obj, incumbent) << out;
            for (int j = 0; j < 3; ++j) EXPECT_EQ(x[j], xi[j]) << j << "\n" << out;
            EXPECT_GE(incumbent, optimum - 1e-6 * std::max(1.0, optimum)) << out;
          }
        } else {
          EXPECT_EQ(rc, normal) << out;
          EXPECT_NEAR(obj, optimum, 1e-6 * std::max(1.0, optimum)) << out;
          if (normal == ZQ_RC_MIP_EXPLORED_FEAS) {
            EXPECT_TRUE(t.has(out, "EXIT: MISQP algorithm completed. Integer feasible point found.")) << out;
            double incumbent = 0.0, xi[3] = {0, 0, 0};
            EXPECT_EQ(ZQ_get_mip_incumbent_x(t.zq, xi), 0) << out;
            EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &incumbent), 0) << out;
            EXPECT_EQ(incumbent, obj) << out;
            for (int j = 0; j < 3; ++j) EXPECT_EQ(xi[j], x[j]) << j << "\n" << out;
          }
        }
        // The context is usable: the next solve, without stops, solves.
        s.active = false;
        EXPECT_EQ(ZQ_solve(t.zq), normal) << t.take();
        EXPECT_EQ(ZQ_get_solution(t.zq, nullptr, &obj, x, nullptr), 0);
        EXPECT_NEAR(obj, optimum, 1e-6 * std::max(1.0, optimum));
      }
}

// A plain solve of the least-squares model on every method and thread count
// reaches its optimum at x = y = 1, z = 2. The sequential branch-and-bound's
// rounding and heuristics evaluate the model into work arrays of their own,
// which must hold the residuals and their Jacobian (the model has no
// constraints).
TEST(MipLeastSquares, EveryMethodReachesTheOptimum) {
  for (int method = 1; method <= 4; ++method)
    for (int threads : {1, 4}) {
      SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(threads) + " threads");
      Stopper s;
      s.active = false;
      MipModel t;
      buildLeastSquares(t, &s);
      t.intParam("mip_method", method);
      t.intParam("mip_numthreads", threads);
      int const rc = ZQ_solve(t.zq);
      std::string const out = t.take();
      EXPECT_EQ(rc, method == 3 ? ZQ_RC_FEAS_XTOL : 0) << out;
      double obj = 0.0, x[3] = {0, 0, 0};
      EXPECT_EQ(ZQ_get_solution(t.zq, nullptr, &obj, x, nullptr), 0);
      EXPECT_NEAR(obj, kLsqOptimum, 1e-6) << out;
      EXPECT_NEAR(x[0], 1.0, 1e-6) << out;
      EXPECT_NEAR(x[1], 2.0, 1e-6) << out;
      EXPECT_NEAR(x[2], 1.0, 1e-4) << out;
    }
}

// Values that cannot be evaluated after the first requests: the tree
// search finds no point, and must say that its relaxations failed, not that
// the model has no point (it has).
int failingValues(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  mip_test::convexValues(zq, cb, req, res, user);
  auto* calls = static_cast<std::atomic<int>*>(user);
  return calls->fetch_add(1) < 2 ? 0 : ZQ_RC_EVAL_ERR;
}

TEST(MipUserStops, FailedRelaxationsAreNoProofThatNoPointExists) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> calls{0};
    MipModel u;
    mip_test::buildConvexMinlp(u, {failingValues, mip_test::convexGradient, nullptr, &calls});
    u.intParam("hessopt", 2);
    u.intParam("mip_numthreads", threads);
    int const rc = ZQ_solve(u.zq);
    std::string const out = u.take();
    EXPECT_FALSE(u.has(out, "All nodes have been explored. No integer feasible point found.")) << out;
    EXPECT_NE(rc, ZQ_RC_MIP_EXPLORED_INFEAS) << out;
    EXPECT_NE(rc, ZQ_RC_INFEASIBLE) << out;
  }
}

// ---- Bad input -------------------------------------------------------------

// An integer variable far beyond the range where bounds are kept integral:
// the node's cut rounds must not hand it to the Cgl generators (whose
// probing asserts on such bounds: with x in a row, probing x at the
// MINLP's relaxation point aborts the host); the solve ends as the model
// says.
TEST(MipBadInput, IntegerBoundsBeyondTheIntegralRange) {
  for (bool nonlinear : {false, true}) {
    SCOPED_TRACE(nonlinear ? "MINLP" : "MILP");
    MipModel t;
    t.addVars(3);
    t.addCons(3);
    // min x + y + z with y, z integer too and fractional at the root
    // (y + z >= 1.5): cut rounds run.
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(ZQ_set_var_type(t.zq, j, ZQL_VARTYPE_INTEGER), 0);
      EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, 1.0), 0);
    }
    t.bounds(0, 1e16, 1e16 + 4);
    t.bounds(1, 0, 10);
    t.bounds(2, 0, 10);
    t.row(0, {{1, 1.0}, {2, 1.0}}, 1.5, mip_test::kInf);
    // x in a row with y, which the bounds of x do not make redundant.
    t.row(1, {{0, 1.0}, {1, -1.0}}, 1e16 - 20, mip_test::kInf);
    if (nonlinear) {
      EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 2, 1, 1, 1.0), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 2, 50.0), 0);
    } else {
      t.row(2, {{1, 1.0}}, -mip_test::kInf, 9.0);
    }
    t.intParam("mip_cutting_plane", 1);
    t.intParam("mip_cut_probing", 2);
    // The presolve would hand the relaxation x at a bound, where probing
    // does not look at it.
    t.intParam("presolve", 0);
    int const rc = ZQ_solve(t.zq);
    std::string const out = t.take();
    EXPECT_EQ(rc, 0) << out;
    double x[3] = {0, 0, 0};
    EXPECT_EQ(ZQ_get_var_primal_values_all(t.zq, x), 0);
    EXPECT_GE(x[0], 1e16);
    EXPECT_LE(x[0], 1e16 + 4);
  }
}

// ---- Gap limits ------------------------------------------------------------

// Both gaps are infinite while no incumbent is known: an infinite gap
// limit must not end the search before its first point.
TEST(MipGapLimits, InfiniteLimitWaitsForAnIncumbent) {
  for (char const* name : {"mip_opt_gap_rel", "mip_opt_gap_abs"}) {
    SCOPED_TRACE(name);
    MipModel t;
    buildK(t);
    t.dblParam(name, HUGE_VAL);
    int const rc = ZQ_solve(t.zq);
    std::string const out = t.take();
    EXPECT_FALSE(t.has(out, "All nodes have been explored. No integer feasible point found.")) << out;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.")) << out;
    double obj = 0.0;
    EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &obj), 0);
    EXPECT_LE(obj, 21.0 + 1e-6);
  }
}

}  // namespace
