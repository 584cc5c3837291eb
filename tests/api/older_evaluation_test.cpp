// A problem of the older definition is solved by calling the host's
// routines of ZQL_set_func_callback, ZQL_set_grad_callback and
// ZQL_set_hess_callback (and their 64-bit forms) through the evaluation
// requests, and a solve refuses a problem it has no routine to evaluate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "api/older_models_fixture.h"
#include "interior/solve_models_fixture.h"
#include "zoquel.h"

namespace {

using older_test::Calls;
using older_test::OlderHs071;
using older_test::Routines;

// min (x - 3)^2 + 1 on [-4, 5]; Count is int or int64_t.
template <class Count>
int shifted(ZQ_context* zq, int code, int n, int m, Count, Count, const double* x, const double*, double* obj,
            double*, double* objGrad, double*, double* hess, double* hessVector, void* user) {
  // A null result ends the request with a callback error before the counters are touched through
  // it.
  Calls* calls = older_test::record(zq, user);
  if (!calls) return ZQ_RC_CALLBACK_ERR;
  // Wrong sizes are counted here and not asserted, so the solve runs on and the test checks
  // afterwards that the count is still 0.
  if (n != 1 || m != 0) ++calls->badArgs;
  // Stands ahead of the switch, so a request that is made to fail is neither counted nor
  // evaluated.
  if (calls->failIn == code) return calls->failCode;
  const double d = x[0] - 3.0;
  switch (code) {
    case ZQ_EVALFC:
      ++calls->fc;
      *obj = d * d + 1.0;
      return 0;
    case ZQ_EVALGA:
      ++calls->ga;
      // Derivative of the square: at x = 0, d is -3, the objective 10, the gradient -6 and the
      // second derivative 2, so one full Newton step of 6 / 2 = 3 lands on the minimum.
      objGrad[0] = 2.0 * d;
      return 0;
    case ZQ_EVALH:
      ++calls->h;
      hess[0] = 2.0;
      return 0;
    case ZQ_EVALHV:
      ++calls->hv;
      // The vector is input and output at once: it arrives as v and must leave as the Hessian
      // times v, here 2v.
      hessVector[0] *= 2.0;
      return 0;
    default:
      return 0;
  }
}

// The context is given the addresses of calls and out, so both must outlive it. The destructor
// body frees the context before the members are destroyed, and an object of this type must not be
// copied or moved.
struct Shifted {
  Calls calls;
  std::string out;
  ZQ_context* zq = nullptr;
  // One multiplier is enough: one for the variable's bounds and none for constraints, as the
  // problem has none.
  double x[1] = {0.0}, lambda[1] = {0.0}, obj = 0.0;

  Shifted(bool wide, int hessopt) {
    zq = older_test::newContext(&calls, &out);
    EXPECT_NE(zq, nullptr);
    EXPECT_EQ(ZQL_set_int_param_by_name(zq, "hessopt", hessopt), 0);
    const double lo[1] = {-4.0}, up[1] = {5.0};
    const int hr[1] = {0}, hc[1] = {0};
    // Only the exact Hessian, hessopt 1, needs a sparsity pattern, with its one entry at (0, 0).
    // With products the count is 0 and the index arrays go unused.
    const int nnzH = hessopt == 1 ? 1 : 0;
    // Both branches define the same problem and register the same template; only the integer type
    // of the counts differs, so any difference in the result comes from the 64-bit path.
    if (wide) {
      EXPECT_EQ(ZQL_init_problem64(zq, 1, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, lo, up, 0, nullptr, nullptr,
                                   nullptr, 0, nullptr, nullptr, nnzH, hr, hc, x, nullptr),
                0);
      ZQL_set_func_callback64(zq, shifted<int64_t>);
      ZQL_set_grad_callback64(zq, shifted<int64_t>);
      ZQL_set_hess_callback64(zq, shifted<int64_t>);
    } else {
      EXPECT_EQ(ZQL_init_problem(zq, 1, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, lo, up, 0, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr, nnzH, hr, hc, x, nullptr),
                0);
      ZQL_set_func_callback(zq, shifted<int>);
      ZQL_set_grad_callback(zq, shifted<int>);
      ZQL_set_hess_callback(zq, shifted<int>);
    }
  }
  ~Shifted() { ZQL_free(&zq); }
  int solve() { return ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST(OlderEvaluation, ShiftedSquareReachesItsMinimumThroughTheRoutines) {
  struct Case {
    const char* name;
    bool wide;
    int hessopt;
  };
  const Case cases[] = {{"exact Hessian", false, 1}, {"64-bit routines", true, 1}, {"Hessian products", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shifted s(c.wide, c.hessopt);
    const int rc = s.solve();
    EXPECT_EQ(rc, 0) << s.out;
    // The minimum lies inside [-4, 5], so no bound is active there. An error of 1e-6 in x moves
    // the objective by only 1e-12, which is why the objective can be held to 1e-10.
    EXPECT_NEAR(s.x[0], 3.0, 1e-6) << s.out;
    EXPECT_NEAR(s.obj, 1.0, 1e-10);
    EXPECT_NE(s.out.find("EXIT: Locally optimal solution found."), std::string::npos) << s.out;
    EXPECT_GT(s.calls.fc.load(), 0);
    EXPECT_GT(s.calls.ga.load(), 0);
    // Which counter must have moved depends on the mode: hessopt 1 asks for the matrix, hessopt 5
    // for products with a vector.
    EXPECT_GT(c.hessopt == 1 ? s.calls.h.load() : s.calls.hv.load(), 0);
    EXPECT_EQ(s.calls.badArgs.load(), 0);
    EXPECT_EQ(s.calls.subContext.load(), 0);
    // The counters count the calls the routines saw.
    EXPECT_EQ(ZQL_get_number_FC_evals(s.zq), s.calls.fc.load());
    EXPECT_EQ(ZQL_get_number_GA_evals(s.zq), s.calls.ga.load());
    EXPECT_EQ(ZQL_get_number_H_evals(s.zq), s.calls.h.load());
    EXPECT_EQ(ZQL_get_number_HV_evals(s.zq), s.calls.hv.load());
  }
}

// The same HS071 by the current interface's callbacks and by the older
// routines: the same point, multipliers, objective, iterations and counts.
TEST(OlderEvaluation, Hs071MatchesTheCurrentInterface) {
  for (int hessopt : {1, 5}) {
    SCOPED_TRACE(hessopt);
    ip_test::Hs071 current;
    current.setInt("hessopt", hessopt);
    ASSERT_EQ(current.solve(), 0) << current.take();
    OlderHs071 older({}, hessopt);
    ASSERT_EQ(older.solve(), 0) << older.take();
    EXPECT_NEAR(older.obj, older_test::kHs071Optimum, 1e-6);
    EXPECT_NEAR(older.obj, current.obj, 1e-9);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(older.x[j], current.x[j], 1e-8) << j;
    // Six multipliers: two for the constraints and four for the variables.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(older.lambda[k], current.lambda[k], 1e-7) << k;
    // Starts at -1, which no iteration count can be, so a getter that wrote nothing would be
    // noticed below.
    int currentIters = -1;
    ASSERT_EQ(ZQ_get_number_iters(current.zq, &currentIters), 0);
    // Iterations and evaluations are compared exactly, while the values above get a tolerance:
    // both interfaces must take the same path, not merely end at the same point.
    EXPECT_EQ(ZQL_get_number_iters(older.zq), currentIters);
    int fc = 0, ga = 0, h = 0, hv = 0;
    ZQ_get_number_FC_evals(current.zq, &fc);
    ZQ_get_number_GA_evals(current.zq, &ga);
    ZQ_get_number_H_evals(current.zq, &h);
    ZQ_get_number_HV_evals(current.zq, &hv);
    EXPECT_EQ(ZQL_get_number_FC_evals(older.zq), fc);
    EXPECT_EQ(ZQL_get_number_GA_evals(older.zq), ga);
    EXPECT_EQ(ZQL_get_number_H_evals(older.zq), h);
    EXPECT_EQ(ZQL_get_number_HV_evals(older.zq), hv);
    // The routines' own counters are checked as well as the getters, so a getter that agreed with
    // the current interface but not with the calls really made would fail here.
    EXPECT_EQ(older.calls.fc.load(), fc);
    EXPECT_EQ(older.calls.ga.load(), ga);
    EXPECT_EQ(older.calls.h.load(), h);
    EXPECT_EQ(older.calls.hv.load(), hv);
    EXPECT_EQ(older.calls.badArgs.load(), 0);
  }
}

}  // namespace

namespace {

// What a solve does when routines are missing: refuses before calling any,
// or, when only second derivatives are missing and the Hessian is a
// quasi-Newton one, or first derivatives and the library differentiates,
// solves by the function routine.
TEST(OlderEvaluation, MissingRoutinesRefuseOrAreStoodInFor) {
  // The three flags say whether the function, gradient and Hessian routines are set, in that
  // order. gradopt 2 makes the library use forward differences even with a gradient routine at
  // hand.
  struct Case {
    const char* name;
    Routines routines;
    int hessopt;
    int gradopt;
    int rc;
    const char* line;
  };
  const Case cases[] = {
      {"no function routine", {false, true, true}, 1, 1, ZQ_RC_CALLBACK_ERR,
       "ERROR: User routine for func_callback undefined.\n"},
      {"no Hessian routine, exact Hessian", {true, true, false}, 1, 1, ZQ_RC_CALLBACK_ERR,
       "ERROR: User routine for hess_callback undefined.\n"},
      {"no Hessian routine, products", {true, true, false}, 5, 1, ZQ_RC_CALLBACK_ERR,
       "ERROR: User routine for hess_callback undefined.\n"},
      {"function routine alone, BFGS", {true, false, false}, 2, 1, 0, "EXIT: Locally optimal solution found.\n"},
      {"forward differences although a gradient routine is set", {true, true, false}, 2, 2, 0,
       "EXIT: Locally optimal solution found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OlderHs071 hs(c.routines, c.hessopt);
    hs.setInt("gradopt", c.gradopt);
    EXPECT_EQ(hs.solve(), c.rc);
    const std::string out = hs.take();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // Zero holds in each case for its own reason: a refusal comes before any call, the BFGS case
    // has no gradient routine, and forward differences pass over the one that is set.
    EXPECT_EQ(hs.calls.ga.load(), 0);
    EXPECT_EQ(hs.calls.h.load() + hs.calls.hv.load(), 0);
    if (c.rc != 0) {
      EXPECT_EQ(hs.calls.fc.load(), 0);
      EXPECT_EQ(out.find("EXIT: Locally optimal"), std::string::npos) << out;
      // The refusal stands: the context is in the error state.
      EXPECT_EQ(hs.solve(), ZQ_RC_ILLEGAL_CALL);
    } else {
      // The gradients are differences here, so the objective is held to 1e-5 and not to the 1e-6
      // used with exact derivatives.
      EXPECT_NEAR(hs.obj, older_test::kHs071Optimum, 1e-5);
      EXPECT_GT(hs.calls.fc.load(), 0);
      // Function calls made for finite differences are counted too; otherwise the getter would
      // fall short of the routine's own count.
      EXPECT_EQ(ZQL_get_number_FC_evals(hs.zq), hs.calls.fc.load());
    }
  }
}

// A routine's result ends the solve as the same result of a model's
// callback does.
TEST(OlderEvaluation, RoutineResultsEndTheSolve) {
  // failIn is the request that fails, failCode what the routine returns and rc what the solve
  // returns. The two need not agree: -7 is reported as -500 and ends in a callback error. A user
  // termination passes through from a function request but becomes a callback error from a
  // gradient request.
  struct Case {
    int failIn, failCode, rc;
    const char* line;
  };
  const Case cases[] = {
      {ZQ_EVALFC, ZQ_RC_USER_TERMINATION, ZQ_RC_USER_TERMINATION, "EXIT: "},
      {ZQ_EVALFC, -7, ZQ_RC_CALLBACK_ERR, "ERROR: User routine for func_callback returned -500.\n"},
      {ZQ_EVALGA, ZQ_RC_USER_TERMINATION, ZQ_RC_CALLBACK_ERR, "ERROR: User routine for grad_callback returned -504.\n"},
      {ZQ_EVALH, ZQ_RC_EVAL_ERR, ZQ_RC_EVAL_ERR, "ERROR: User routine for hess_callback returned -502.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OlderHs071 hs;
    // The failure is armed before the solve, so the first request of that kind meets it.
    hs.calls.failIn = c.failIn;
    hs.calls.failCode = c.failCode;
    EXPECT_EQ(hs.solve(), c.rc);
    const std::string out = hs.take();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(out.find("EXIT: Locally optimal"), std::string::npos) << out;
  }
}

// The derivative checker evaluates through the same routines: the check of
// a solve and ZQL_check_first_ders.
TEST(OlderEvaluation, DerivativeChecksCallTheRoutines) {
  {
    OlderHs071 hs;
    hs.setInt("derivcheck", 3);
    hs.setInt("derivcheck_terminate", 2);
    // The solve is told to stop after the check, so this code is expected even though the check
    // passes; the text tells a passed check from a failed one.
    EXPECT_EQ(hs.solve(), ZQ_RC_DERIV_CHECK_TERMINATE);
    const std::string out = hs.take();
    EXPECT_NE(out.find("Derivative check passed.\n"), std::string::npos) << out;
    // Differences over four variables need at least one extra point for each besides the starting
    // one, hence more than 4 calls.
    EXPECT_GT(hs.calls.fc.load(), 4);
    EXPECT_GT(hs.calls.ga.load(), 0);
    EXPECT_EQ(hs.calls.h.load(), 1);
  }
  {
    OlderHs071 hs;
    double x[4] = {1.5, 2.5, 3.5, 4.5};
    // Evaluates with two points for each variable: 1 + 2 * 4 = 9 function calls, against a single
    // gradient call at x.
    EXPECT_EQ(ZQL_check_first_ders(hs.zq, x, 2, 1e-6, 1e-6, 0, 0, nullptr, nullptr, nullptr, nullptr), 0)
        << hs.take();
    // One evaluation at x and two for each variable.
    EXPECT_EQ(hs.calls.fc.load(), 9);
    EXPECT_EQ(hs.calls.ga.load(), 1);
    // The point is shifted to form the differences, so the caller's array must come back as it
    // was; the last variable is the one shown here.
    EXPECT_EQ(x[3], 4.5);
  }
}

}  // namespace

namespace {

TEST(OlderEvaluation, LeastSquaresThroughTheResidualRoutines) {
  using namespace older_test;
  // kNone leaves a routine unset. The other values choose which setter, and with it which callback
  // signature, is used.
  enum Form { kNone, k32, k64, kPoints };
  struct Case {
    const char* name;
    Form res, jac;
    int rc;
  };
  const Case cases[] = {
      {"int counts", k32, k32, 0},
      {"64-bit counts", k64, k64, 0},
      {"several points at once", kPoints, kPoints, 0},
      {"residuals alone: finite differences", k32, kNone, 0},
      {"no residual routine", kNone, k32, ZQ_RC_CALLBACK_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LsqCalls calls;
    std::string out;
    ZQ_context* zq = newLsqProblem(&calls, &out);
    ASSERT_NE(zq, nullptr);
    double x[2] = {-1.2, 1.0}, lambda[2] = {0, 0}, obj = -1;
    // The three setters take different callback types, so they come in as auto parameters and each
    // is paired with the routine of its own signature. For kNone no setter is called.
    auto set = [&](Form f, auto set32, auto set64, auto setPoints) {
      if (f == k32) {
        EXPECT_EQ(set32(zq, lsq32), 0);
      } else if (f == k64) {
        EXPECT_EQ(set64(zq, lsq64), 0);
      } else if (f == kPoints) {
        EXPECT_EQ(setPoints(zq, lsqPoints), 0);
      }
    };
    set(c.res, ZQL_lsq_set_res_callback, ZQL_lsq_set_res_callback64, ZQL_lsq_set_res_callback_nvec);
    set(c.jac, ZQL_lsq_set_jac_callback, ZQL_lsq_set_jac_callback64, ZQL_lsq_set_jac_callback_nvec);
    const int rc = ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, c.rc) << out;
    if (c.rc == 0) {
      EXPECT_NEAR(x[0], 1.0, 1e-5) << out;
      EXPECT_NEAR(x[1], 1.0, 1e-5);
      // The residuals vanish at (1, 1), so the objective itself must go to zero and not merely to
      // a stationary value.
      EXPECT_LT(obj, 1e-10);
      EXPECT_GT(calls.res.load(), 0);
      // Without a Jacobian routine the count stays 0, and the derivatives come from further
      // residual calls.
      EXPECT_EQ(calls.jac.load() > 0, c.jac != kNone);
      EXPECT_EQ(calls.points.load() > 0, c.res == kPoints);
      // The evaluation count follows calls of the residual routine, including those made for
      // finite differences and those that handle several points at once.
      EXPECT_EQ(ZQL_get_number_FC_evals(zq), calls.res.load());
    } else {
      EXPECT_NE(out.find("ERROR: User routine for res_callback undefined.\n"), std::string::npos) << out;
      // The Jacobian routine is set in this case, so its zero shows that the refusal comes before
      // any evaluation.
      EXPECT_EQ(calls.res.load() + calls.jac.load(), 0);
    }
    ZQL_free(&zq);
  }
}

}  // namespace

namespace {

// min x0 + x1 subject to x0 + 2 x1 >= 2 on [0, 10]^2: linear, so its
// solve needs no Hessian routine (optimum 1 at (0, 1)).
int linear(ZQ_context*, int code, int, int, int, int, const double* x, const double*, double* obj, double* c,
           double* objGrad, double* jac, double*, double*, void* user) {
  // Evaluates the linear model: at (0, 1) the objective is 1 and the constraint value is 2,
  // exactly its lower bound.
  Calls* calls = static_cast<Calls*>(user);
  if (code == ZQ_EVALFC) {
    ++calls->fc;
    *obj = x[0] + x[1];
    c[0] = x[0] + 2 * x[1];
  } else if (code == ZQ_EVALGA) {
    ++calls->ga;
    objGrad[0] = objGrad[1] = 1;
    // The entries follow the pattern given to ZQL_init_problem: jv {0, 1} and jc {0, 0} put the
    // derivative by x0 first and that by x1 second.
    jac[0] = 1;
    jac[1] = 2;
  } else {
    // Any other request, a Hessian one included, fails the solve. That makes the test notice if a
    // second derivative is asked for in spite of the linear types.
    return ZQ_RC_CALLBACK_ERR;
  }
  return 0;
}

TEST(OlderEvaluation, LinearProblemNeedsNoHessianRoutine) {
  // Solved, and its derivatives checked: its Hessian is zero.
  for (int check : {0, 3}) {
    SCOPED_TRACE(check);
    Calls calls;
    std::string out;
    ZQ_context* zq = older_test::newContext(&calls, &out);
    ASSERT_NE(zq, nullptr);
    // The upper bound of 1e20 leaves the constraint one-sided, so only the lower bound 2 matters.
    // Meeting it costs 1 per unit through x0 but 0.5 through x1, which gives x1 = 1 and the
    // objective 1.
    const double lo[2] = {0, 0}, up[2] = {10, 10}, cLo[1] = {2}, cUp[1] = {1e20};
    const int cType[1] = {ZQL_CONTYPE_LINEAR}, jv[2] = {0, 1}, jc[2] = {0, 0};
    // The problem and its constraint are declared linear and the Hessian count is 0; this is what
    // lets the missing Hessian routine pass, where the nonlinear problem above is refused.
    ASSERT_EQ(ZQL_init_problem(zq, 2, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_LINEAR, lo, up, 1, cType, cLo, cUp, 2, jv, jc,
                               0, nullptr, nullptr, nullptr, nullptr),
              0);
    ZQL_set_func_callback(zq, linear);
    ZQL_set_grad_callback(zq, linear);
    ZQL_set_int_param_by_name(zq, "derivcheck", check);
    double x[2] = {0, 0}, lambda[3] = {0, 0, 0}, obj = 0;
    EXPECT_EQ(ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << out;
    EXPECT_NEAR(obj, 1.0, 1e-6) << out;
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_GT(calls.fc.load(), 0);
    EXPECT_GT(calls.ga.load(), 0);
    // The missing routine must not be reported either, with or without the derivative check.
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    if (check) {
      EXPECT_NE(out.find("Derivative check passed."), std::string::npos) << out;
    }
    ZQL_free(&zq);
  }
}

}  // namespace
