// The mixed-integer SQP method (mip_method 3) end to end on model P: the
// log, the result, the options around the inner solve and the context's
// lock held across it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "mip/mip_models.h"
#include "treesearch/run/mip_search.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

TEST(Misqp, ModelPFromTheOrigin) {
  // Every mixed-integer QP of the loop is solved by the tree search
  // (mip_method 1 on a nested context): the search's start seam counts them.
  static int searches = 0;
  searches = 0;
  static zoquel::SearchStart const counting{[](zoquel::MachineGlobalData&, void*) { ++searches; }, nullptr};
  zoquel::search_start_seam().store(&counting);
  struct Reset {
    ~Reset() { zoquel::search_start_seam().store(nullptr); }
  } reset;
  MipModel t;
  buildP(t);
  t.intParam("mip_method", 3);
  t.intParam("mip_outlevel", 1);
  t.start({0, 0});
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n")) << out;
  EXPECT_TRUE(t.has(out, "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||")) << out;
  EXPECT_TRUE(t.has(out, "HINT: The MISQP algorithm is just a heuristic for mixed-integer problems.")) << out;
  // The inner continuous solve repeats the solve of this context: below the
  // heading none of its option listing, problem-class report or algorithm
  // sentence, and the context is no longer marked as repeating after it.
  const size_t rule = out.find("  ------  --------  ----------");
  ASSERT_NE(rule, std::string::npos) << out;
  for (const char* line : {"algorithm:", "datacheck:", "The problem is identified as", "Zoquel using the "}) {
    EXPECT_EQ(out.find(line, rule), std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(t.zq->repeat_solve, 0);
  // The pass ends on its step test at (1, 2), with that test's EXIT line.
  EXPECT_EQ(rc, ZQ_RC_FEAS_XTOL) << out;
  EXPECT_TRUE(t.has(out, "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n")) << out;
  std::vector<double> x(2);
  ASSERT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-8);
  EXPECT_NEAR(x[1], 2.0, 1e-8);
  double f = 0.0, inc = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &inc), 0);
  EXPECT_NEAR(f, 0.65, 1e-8);
  EXPECT_NEAR(inc, f, 1e-12);
  EXPECT_GE(searches, 1);
}

// A start at which the continuous pass stops at once (a stationary point of
// the relaxation) still gives the rounded start as incumbent: an integral
// stationary start is the answer, a fractional one rounds to it.
TEST(Misqp, StationaryStartGivesTheRoundedStartAsIncumbent) {
  struct Case {
    const char* what;
    double cx, cy;               // objective (x - cx)^2 + (y - cy)^2
    std::vector<double> start;   // a stationary point of the relaxation
    double objective;            // at (1, 2)
    int rc;                      // the loop ends at once, or on its step test after the rounding
  };
  const Case cases[] = {
      {"integral optimum", 1.0, 2.0, {1.0, 2.0}, 0.0, ZQ_RC_MIP_EXPLORED_FEAS},
      {"fractional relaxation optimum", 1.4, 2.7, {1.1, 2.4}, 0.65, ZQ_RC_FEAS_XTOL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MipModel t;
    t.addVars(2);
    t.addCons(1);
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
      t.bounds(j, 0, 5);
      EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, j, j, 1.0), 0);
    }
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.0 * k.cx), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -2.0 * k.cy), 0);
    EXPECT_EQ(ZQ_add_obj_constant(t.zq, k.cx * k.cx + k.cy * k.cy), 0);
    t.row(0, {{0, 1.0}, {1, 1.0}}, -mip_test::kInf, 3.5);
    t.intParam("mip_method", 3);
    t.start(k.start);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_EQ(rc, k.rc) << out;
    EXPECT_EQ(out.find("No integer feasible point found"), std::string::npos) << out;
    std::vector<double> x(2);
    ASSERT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-8);
    EXPECT_NEAR(x[1], 2.0, 1e-8);
    double f = -1.0, inc = -1.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &inc), 0);
    EXPECT_NEAR(f, k.objective, 1e-8);
    EXPECT_NEAR(inc, k.objective, 1e-8);
  }
}

int intOpt(MipModel& t, const char* name) {
  int v = 0;
  EXPECT_EQ(ZQ_get_int_param_by_name(t.zq, name, &v), 0) << name;
  return v;
}

double dblOpt(MipModel& t, const char* name) {
  double v = 0;
  EXPECT_EQ(ZQ_get_double_param_by_name(t.zq, name, &v), 0) << name;
  return v;
}

TEST(Misqp, SatisfactoryObjectiveStopsAtOnce) {
  MipModel t;
  buildP(t);
  t.intParam("mip_method", 3);
  t.dblParam("fstopval", 1.0);
  t.start({0, 0});
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(t.has(out, "EXIT: Satisfactory solution found.\n")) << out;
  EXPECT_TRUE(t.has(out, "      The solution estimate is feasible with objective <= 1.000000e+00\n")) << out;
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  EXPECT_LE(f, 1.0);
}

TEST(Misqp, OptionsAroundTheInnerSolve) {
  // The automatic method with no relaxable integers takes the same road.
  struct Case {
    const char* name;
    int method, relaxable;
  };
  const Case cases[] = {{"method 3", 3, 1}, {"auto, not relaxable", 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MipModel t;
    buildP(t);
    t.intParam("mip_method", k.method);
    t.intParam("mip_relaxable", k.relaxable);
    t.intParam("algorithm", 1);
    t.intParam("datacheck", 1);
    t.intParam("derivcheck", 1);
    t.intParam("presolve", 0);
    t.dblParam("mip_maxtime_cpu", 30);
    t.start({0, 0});
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n")) << out;
    EXPECT_EQ(rc, ZQ_RC_FEAS_XTOL) << out;
    EXPECT_EQ(intOpt(t, "algorithm"), 1);
    EXPECT_EQ(intOpt(t, "datacheck"), 1);
    EXPECT_EQ(intOpt(t, "derivcheck"), 1);
    EXPECT_EQ(intOpt(t, "presolve"), 0);
    EXPECT_EQ(dblOpt(t, "maxtime_cpu"), 30.0);
  }
}

}  // namespace

namespace {

// Model N's constraint through a routine that counts its calls and holds
// the first one long enough for another thread to step in.
struct Watch {
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false};
};

int slowValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* w = static_cast<Watch*>(user);
  if (w->calls.fetch_add(1) == 0) {
    w->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double x = req->x[0], y = req->x[1];
  res->c[0] = y - (x - 1.3) * (x - 1.3);
  return 0;
}

int slowGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* w = static_cast<Watch*>(user);
  w->calls.fetch_add(1);
  res->jac[0] = -2.0 * (req->x[0] - 1.3);
  res->jac[1] = 1.0;
  return 0;
}

// Messages from two threads: the refusal of a call made during the solve
// comes from the calling thread.
struct LockedText {
  std::mutex mutex;
  std::string text;
};

int lockedCollect(const char* text, void* user) {
  auto* out = static_cast<LockedText*>(user);
  std::lock_guard<std::mutex> hold(out->mutex);
  out->text += text;
  return 0;
}

void buildWatched(MipModel& t, Watch* w) {
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
  t.bounds(0, 0, 3);
  t.bounds(1, -1, 9);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 0.0), 0);
  ZQ_cb* cb = nullptr;
  const int con = 0;
  EXPECT_EQ(ZQ_add_eval_callback(t.zq, 0, 1, &con, slowValues, &cb), 0);
  const int rows[] = {0, 0}, cols[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 2, rows, cols, slowGradient), 0);
  EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, w), 0);
}

TEST(MisqpLock, SecondThreadWaitsOrIsRefusedDuringTheSolve) {
  // A setter and a second solve from another thread, once the solve is
  // inside its first evaluation: neither may run inside the solve, so when
  // they return every evaluation of the solve has happened.
  for (const bool secondSolve : {false, true}) {
    SCOPED_TRACE(secondSolve ? "ZQ_solve" : "setter");
    Watch w;
    MipModel t;
    LockedText text;
    ASSERT_EQ(ZQ_set_puts_callback(t.zq, lockedCollect, &text), 0);
    buildWatched(t, &w);
    t.intParam("mip_method", 3);
    t.start({0, 0});
    int rcMain = 0, rcOther = 0, callsAtReturn = -1;
    std::thread main([&] { rcMain = ZQ_solve(t.zq); });
    while (!w.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rcOther = secondSolve ? ZQ_solve(t.zq) : ZQ_set_int_param_by_name(t.zq, "outlev", 1);
    callsAtReturn = w.calls.load();
    main.join();
    const std::string out = text.text;
    EXPECT_EQ(rcMain, ZQ_RC_FEAS_XTOL) << out;
    // Waited for the lock: every evaluation of the solve came before the
    // return. Refused: an error code at once. Which of the two happens
    // depends on when the other thread comes, so both ends stay allowed.
    if (rcOther == 0 || !secondSolve) {
      if (rcOther == 0) EXPECT_EQ(callsAtReturn, w.calls.load());
      else EXPECT_LE(rcOther, -500) << rcOther;
    } else {
      EXPECT_TRUE(callsAtReturn == w.calls.load() || rcOther <= -500) << rcOther << " " << callsAtReturn;
    }
  }
}

}  // namespace

namespace {

// Model N on the older interface, through routines that count their calls
// and hold the first one.
Watch* olderWatch = nullptr;

int olderValues(ZQ_context*, int, int, int, int, int, const double* x, const double*, double* obj, double* c,
                double*, double*, double*, double*, void*) {
  Watch* w = olderWatch;
  if (w->calls.fetch_add(1) == 0) {
    w->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  *obj = x[1];
  c[0] = x[1] - (x[0] - 1.3) * (x[0] - 1.3);
  return 0;
}

int olderGradient(ZQ_context*, int, int, int, int, int, const double* x, const double*, double*, double*,
                  double* g, double* jac, double*, double*, void*) {
  olderWatch->calls.fetch_add(1);
  g[0] = 0;
  g[1] = 1;
  jac[0] = -2.0 * (x[0] - 1.3);
  jac[1] = 1;
  return 0;
}

TEST(MisqpLock, FreeFromAnotherThreadReturnsAfterTheMipSolve) {
  std::string unused;
  ZQ_context* zq = zq_test::newOlderContext(&unused);
  ASSERT_NE(zq, nullptr);
  LockedText locked;
  ZQL_set_puts_callback(zq, lockedCollect);
  zq->puts_user = &locked;
  const int types[] = {1, 0};
  const double lo[] = {0, -1}, up[] = {3, 9}, cLo[] = {0}, cUp[] = {0}, x0[] = {0, 0};
  const int cType[] = {ZQL_CONTYPE_GENERAL}, cFn[] = {0}, jv[] = {0, 1}, jc[] = {0, 0};
  ASSERT_EQ(ZQL_mip_init_problem(zq, 2, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_LINEAR, 0, types, lo, up, 1, cType, cFn, cLo,
                                 cUp, 2, jv, jc, 0, nullptr, nullptr, x0, nullptr),
            0);
  ZQL_set_func_callback(zq, olderValues);
  ZQL_set_grad_callback(zq, olderGradient);
  ASSERT_EQ(ZQ_set_int_param_by_name(zq, "mip_method", 3), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(zq, "hessopt", 2), 0);
  Watch w;
  olderWatch = &w;
  double x[2] = {0, 0}, lambda[3] = {0, 0, 0}, obj = 0.0;
  int rcSolve = 0, callsAtFree = -1;
  std::thread solver(
      [&] { rcSolve = ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); });
  while (!w.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ZQ_context* handle = zq;
  EXPECT_EQ(ZQ_free(&handle), 0);
  callsAtFree = w.calls.load();
  solver.join();
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(callsAtFree, w.calls.load());
  EXPECT_EQ(rcSolve, ZQ_RC_FEAS_XTOL) << locked.text;
  olderWatch = nullptr;
}

}  // namespace

namespace {

// On N from the origin, with integers that may not be relaxed, the loop
// ends once at a point worse than its best integral one and restarts from
// that one; the step log of the debug files shows it.
TEST(Misqp, RestartFromABetterIncumbentOnN) {
  const std::string dir = mip_test::outDir("misqp_restart");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  double f = 0.0;
  std::vector<double> x(2);
  int rc = 0;
  {
    mip_test::NRoutine mode;
    MipModel t;
    buildN(t, &mode);
    t.intParam("mip_method", 3);
    t.intParam("mip_relaxable", 0);
    t.intParam("debug", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    t.start({0, 0});
    rc = ZQ_solve(t.zq);
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
  }
  EXPECT_EQ(rc, ZQ_RC_FEAS_XTOL);
  std::string steps;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    steps += ss.str();
  }
  EXPECT_NE(steps.find("*Restart from better X\n"), std::string::npos);
  // The end point is integral and on the curve.
  EXPECT_NEAR(x[0], std::round(x[0]), 1e-9);
  EXPECT_NEAR(x[1], (x[0] - 1.3) * (x[0] - 1.3), 1e-6);
  EXPECT_NEAR(f, x[1], 1e-9);
}

}  // namespace

namespace {

// Two stages in series, each with a reliability x_i in [0, 0.997] set by
// its binaries through -log(1 - x_i) = sum a_k b_k (a = log 10, log 5 for
// stage 1 and log 20, log 5 for stage 2), at least one binary per stage and
// a budget 3 b1 + b2 + 3 b3 + 2 b4 <= 6; maximise x_1 x_2. Variables
// x_1, x_2, b1 .. b4; rows 0 and 1 the stages, 2 and 3 the covers, 4 the
// budget. The best choice is b = (1, 0, 1, 0), x = (0.9, 0.95), objective
// -0.855; the path from the default start passes binaries at 1 that must
// step down to 0 to meet the budget.
const double kStage[2][2] = {{std::log(10.0), std::log(5.0)}, {std::log(20.0), std::log(5.0)}};

int stageValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  for (int i = 0; i < 2; ++i) {
    const double x = req->x[i];
    if (!(x < 1.0)) return ZQ_RC_EVAL_ERR;
    if (res->c) res->c[i] = -std::log(1.0 - x);
    if (res->jac) res->jac[i] = 1.0 / (1.0 - x);
  }
  return 0;
}

int stageHessian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  double h[2];
  for (int i = 0; i < 2; ++i) h[i] = req->lambda[i] / ((1.0 - req->x[i]) * (1.0 - req->x[i]));
  if (req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F) {
    for (int j = 0; j < 6; ++j) res->hessVector[j] = j < 2 ? h[j] * req->productVector[j] : 0.0;
    return 0;
  }
  res->hess[0] = h[0];
  res->hess[1] = h[1];
  return 0;
}

void buildStages(MipModel& t) {
  t.addVars(6);
  t.addCons(5);
  for (int j = 0; j < 2; ++j) t.bounds(j, 0.0, 0.997);
  for (int j = 2; j < 6; ++j) EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 1, -1.0), 0);
  t.row(0, {{2, -kStage[0][0]}, {3, -kStage[0][1]}}, 0.0, 0.0);
  t.row(1, {{4, -kStage[1][0]}, {5, -kStage[1][1]}}, 0.0, 0.0);
  t.row(2, {{2, 1.0}, {3, 1.0}}, 1.0, mip_test::kInf);
  t.row(3, {{4, 1.0}, {5, 1.0}}, 1.0, mip_test::kInf);
  t.row(4, {{2, 3.0}, {3, 1.0}, {4, 3.0}, {5, 2.0}}, -mip_test::kInf, 6.0);
  ZQ_cb* cb = nullptr;
  const int cons[] = {0, 1};
  ASSERT_EQ(ZQ_add_eval_callback(t.zq, 0, 2, cons, stageValues, &cb), 0);
  const int jr[] = {0, 1}, jc[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 2, jr, jc, stageValues), 0);
  const int hr[] = {0, 1}, hc[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_hess(t.zq, cb, 2, hr, hc, stageHessian), 0);
}

// The step of a binary variable in the mixed-integer QP lies in {-1, 0, 1}
// within the step's bounds; typed binary, its bounds became [0, 1], so no
// binary at 1 ever stepped down: from the default start the method ended
// at the worse cover (0, 1, 1, 1), and from every binary at 1 (over the
// budget) with "infeasible".
TEST(Misqp, BinaryAtOneStepsDownToMeetTheBudget) {
  struct Case {
    const char* what;
    std::vector<double> start;  // empty: the default start
  };
  const Case cases[] = {{"default start", {}}, {"every binary at 1", {0.98, 0.99, 1, 1, 1, 1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MipModel t;
    buildStages(t);
    t.intParam("mip_method", 3);
    if (!k.start.empty()) t.start(k.start);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_FALSE(rc <= ZQ_RC_INFEASIBLE && rc >= ZQ_RC_INFEAS_VAR_BOUNDS) << rc << "\n" << out;
    EXPECT_EQ(out.find("No integer feasible point found"), std::string::npos) << out;
    double inc = 0.0;
    EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &inc), 0) << out;
    EXPECT_NEAR(inc, -0.855, 1e-6);
    std::vector<double> x(6);
    ASSERT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
    const double best[] = {0.9, 0.95, 1, 0, 1, 0};
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(x[j], best[j], 1e-6) << j;
  }
}

}  // namespace

namespace {

// Two plants on big-M links (x_i <= M y_i, M = 1e8) and a concave demand
// row x1 + x2 - x1^2 / D >= D with D = 0.9e8; plant costs 100 D and 200 D.
// Convex and feasible (y = (0, 1), x = (0, D)), but from the origin the
// loop stalls at an infeasible point with no integer point found. That
// used to end -200, a claim of infeasibility; the stall is no proof, so
// the pass ends as a search without an integer point.
TEST(Misqp, StallOnBigMRowsIsNoInfeasibilityClaim) {
  const double m = 1e8, d = 0.9e8;
  MipModel t;
  t.addVars(4);  // y1, y2, x1, x2
  t.addCons(3);
  for (int j = 0; j < 2; ++j) EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
  for (int j = 2; j < 4; ++j) t.bounds(j, 0.0, m);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 100.0 * d), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 200.0 * d), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 2, 2, 1.0 / d), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 3, 3, 2.0 / d), 0);
  t.row(0, {{2, 1.0}, {3, 1.0}}, d, mip_test::kInf);
  t.row(1, {{2, 1.0}, {0, -m}}, -mip_test::kInf, 0.0);
  t.row(2, {{3, 1.0}, {1, -m}}, -mip_test::kInf, 0.0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 2, 2, -1.0 / d), 0);
  t.intParam("mip_method", 3);
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_INFEAS) << out;
  EXPECT_TRUE(t.has(out, "EXIT: MISQP algorithm completed. No integer feasible point found.\n")) << out;
  EXPECT_EQ(out.find("infeasible."), std::string::npos) << out;
  double inc = 0.0;
  EXPECT_NE(ZQ_get_mip_incumbent_obj(t.zq, &inc), 0);
}

}  // namespace
