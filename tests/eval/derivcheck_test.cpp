// Derivative checks: reverse communication, callback mode and the check of a solve.
#include <string>

#include <cmath>
#include <cstdio>

#include "eval/derivcheck.h"
#include "runtime/numeric.h"
#include "eval_model_fixture.h"

namespace {

// f = x0^2 + x1 x2, c0 = x0 + 2 x2 (ZQL_init_problem pattern: both entries).
struct Older : OlderContextTest {
  // Three variables and one row 0 <= c0 <= 1. The Jacobian pattern lists (c0, x0) and (c0, x2), so
  // c0 has no entry for x1 and the jac array holds two values in that order.
  void define() {
    const int ctype[] = {1};
    const double lo[] = {-1e20, -1e20, -1e20}, up[] = {1e20, 1e20, 1e20};
    const double clo[] = {0}, cup[] = {1};
    const int jv[] = {0, 2}, jc[] = {0, 0};
    ASSERT_EQ(ZQL_init_problem(zq, 3, 0, 0, lo, up, 1, ctype, clo, cup, 2, jv, jc, 0, nullptr, nullptr, nullptr,
                               nullptr),
              0);
  }
  static void values(const double* x, double* obj, double* c) {
    *obj = x[0] * x[0] + x[1] * x[2];
    c[0] = x[0] + 2 * x[2];
  }
};

// Drives a reverse-communication check to its end; the sequence of results.
std::vector<int> driveCheck(ZQ_context* zq, int method, bool plantError) {
  double x[] = {1.5, -2, 0.5};
  std::vector<int> seq;
  // The first call has no values to give; its result says what the check wants at x.
  int rc = ZQL_check_first_ders(zq, x, method, 1e-6, 1e-6, 0, 0, nullptr, nullptr, nullptr, nullptr);
  seq.push_back(rc);
  while (rc == 1 || rc == 2) {
    // The check moves x between calls, so the values are worked out anew from the current x.
    // Functions and gradients are both supplied each time, whichever of the two was asked for.
    double obj = 0, c[1] = {0}, g[3] = {2 * x[0], x[2], x[1]}, jac[2] = {1, 2};
    // Only the objective derivative for x1 is spoiled, by far more than the tolerances of 1e-6.
    if (plantError) g[1] += 1.0;
    Older::values(x, &obj, c);
    rc = ZQL_check_first_ders(zq, x, method, 1e-6, 1e-6, 0, obj, c, g, jac, nullptr);
    seq.push_back(rc);
  }
  return seq;
}

TEST_F(Older, ReverseCommunicationSequences) {
  define();
  // 1 asks for function values and 2 for gradients. Forward differences need the base point, the
  // gradients, then one step for each of the three variables; 0 ends a passed check.
  EXPECT_EQ(driveCheck(zq, 1, false), (std::vector<int>{1, 2, 1, 1, 1, 0}));
  // Central differences do without the base value but take two steps for each variable, six in
  // all.
  EXPECT_EQ(driveCheck(zq, 2, false), (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 0}));
  take();
  const std::vector<int> failed = driveCheck(zq, 1, true);
  EXPECT_EQ(failed.back(), ZQ_RC_DERIV_CHECK_FAILED);
  const std::string text = take();
  const std::string start = "\n-----------------------------------------------------\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  const size_t report = text.find("-----------------------------------------------------\n\n");
  ASSERT_NE(report, std::string::npos);
  const std::string first = "\nWARNING: The discrepancy for the objective gradient element\n";
  // 55 is the length of the string searched for, dashes and two line ends, so the comparison
  // starts right after it.
  EXPECT_EQ(text.substr(report + 55, first.size()), first);
  EXPECT_NE(text.find("     corresponding to variable x[1],\n"), std::string::npos);
  EXPECT_NE(text.find("exceeds the derivative check relative and absolute tolerances"), std::string::npos);
  EXPECT_EQ(zq->return_code, 0) << "the failed check is not recorded";
  EXPECT_EQ(zq->sticky_error, 0);
}

TEST_F(Older, BadInputIsRefusedUnrecorded) {
  double x[] = {0, 0, 0};
  EXPECT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), ZQ_RC_ILLEGAL_CALL);
  define();
  take();
  const struct {
    double* x;
    int method;
    int code;
    const char* text;
  } cases[] = {
      {nullptr, 1, -515, "ERROR: ZQL_check_first_ders given a NULL pointer for x.\n"},
      {x, 3, -515, "ERROR: Bad value 3 for 'finiteDiffMethod' in ZQL_check_first_ders.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZQL_check_first_ders(zq, c.x, c.method, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), c.code);
    EXPECT_EQ(take(), c.text);
  }
  // With only the function routine set, the check can run neither in callback mode nor by reverse
  // communication, so it is refused.
  EXPECT_EQ(ZQL_set_func_callback(zq, [](ZQ_context*, int, int, int, int, int, const double*, const double*, double*,
                                         double*, double*, double*, double*, double*, void*) { return 0; }),
            0);
  EXPECT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), -500);
  EXPECT_EQ(take(),
            "ERROR: ZQL_check_first_ders cannot run with partial callbacks.\n"
            "       Must set both func_callback and grad_callback, or neither.\n");
  // An evaluation failure reported by the host ends the check.
  ZQL_set_func_callback(zq, nullptr);
  // With the routine removed the check starts by reverse communication, and its first request is
  // for function values.
  ASSERT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
  // The nonzero argument after the two thresholds is the host's word that the evaluation failed.
  // The check ends with -502 and dc_state is 0 again, so no check is left half done.
  EXPECT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr), -502);
  EXPECT_EQ(zq->dc_state, 0);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(ZQL_set_findiff_relstepsizes(nullptr, nullptr), -516);
}

// Writes no values. It is registered so that both older callbacks count as set, which puts the
// check in callback mode; the check of a right model still passes, so the values come from the
// model's own callbacks.
int olderRoutine64(ZQ_context*, int, int, int, int64_t, int64_t, const double*, const double*, double*, double*,
                   double*, double*, double*, double*, void*) {
  return 0;
}

// f = x0 x1 with gradient routine; wrong entry for x1 when `wrong`.
void buildCheckedModel(EvalModel& t, bool wrong) {
  t.addCallback(
      1, {}, [](const ZQ_eval_request* q, ZQ_eval_result* r) { *r->obj = q->x[0] * q->x[1]; return 0; }, {0, 1}, {},
      {}, [wrong](const ZQ_eval_request* q, ZQ_eval_result* r) {
        r->objGrad[0] = q->x[1];
        r->objGrad[1] = q->x[0] + (wrong ? 1.0 : 0.0);
        return 0;
      });
  t.load();
  t.take();
}

TEST(DerivativeCheck, CallbackModeEvaluatesThroughTheDispatch) {
  for (bool wrong : {false, true}) {
    EvalModel t(2);
    buildCheckedModel(t, wrong);
    ASSERT_EQ(ZQL_set_func_callback64(t.zq, olderRoutine64), 0);
    ASSERT_EQ(ZQL_set_grad_callback64(t.zq, olderRoutine64), 0);
    double x[] = {3, 4};
    // At (3, 4) the gradient is (4, 3), and the wrong model gives 4 for x1. One call runs the
    // check to its end.
    const int rc = ZQL_check_first_ders(t.zq, x, 2, 1e-6, 1e-6, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, wrong ? ZQ_RC_DERIV_CHECK_FAILED : 0);
    // The caller's point must come back bit for bit after the steps.
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(x[1], 4.0);
    const std::string text = t.take();
    EXPECT_NE(text.find("Check 1st Derivatives with Central Finite Differences\n"), std::string::npos);
    // The warning about x1 has to appear for the wrong model and be absent for the right one.
    EXPECT_EQ(text.find("corresponding to variable x[1]") != std::string::npos, wrong);
  }
}

TEST(DerivativeCheck, CheckOfASolvePrintsItsReport) {
  EvalModel t(2);
  buildCheckedModel(t, true);
  t.zq->opt.derivcheck = 1;
  const double x[] = {3, 4};
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 1, nullptr, 1e-6, 1e-6), 1);
  // Unlike the older entry, this check records its failure in return_code.
  EXPECT_EQ(t.zq->return_code, ZQ_RC_DERIV_CHECK_FAILED);
  const double h = 0x1p-26 * 3;
  char diff[128];
  std::snprintf(diff, sizeof diff, "     |rel diff| = %11.4e, |abs diff| = %11.4e\n",
                std::fabs(((3 + h) * 4 - 12) / h - 3) / 4, 0.0);
  const std::string text = t.take();
  const std::string header =
      "-------------------------------------------------------------------------\n"
      "Zoquel Derivative Check Information\n\n"
      "Checking 1st derivatives with forward finite differences.\n"
      "Derivative check performed at user-supplied initial 'x' point.\n"
      "Using default finite-difference stepsize.\n"
      "Printing relative differences >   1.0000e-06.\n"
      "\nWARNING: The discrepancy for the objective gradient element\n"
      "     corresponding to variable x[1],\n"
      "     exceeds the derivative check relative tolerance of 1.000000e-06.\n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  const std::string tail =
      "Derivative check failed.\n"
      "-------------------------------------------------------------------------\n\n";
  // Checked first, since the subtraction in the next line would wrap around on a shorter text.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_NE(text.find("\nMaximum relative difference in the objective gradient ="), std::string::npos);
}

TEST(DerivativeCheck, MissingPatternEntryIsReportedAndL2NormRowsAreSkipped) {
  EvalModel t(2, 2);
  // c0 = x0 x1 with only (c0, x0) in its pattern; c1 is an L2-norm row.
  t.addCallback(
      0, {0}, [](const ZQ_eval_request* q, ZQ_eval_result* r) { r->c[0] = q->x[0] * q->x[1]; return 0; }, {}, {0}, {0},
      [](const ZQ_eval_request* q, ZQ_eval_result* r) { r->jac[0] = q->x[1]; return 0; });
  const int coords[] = {0}, vars[] = {1};
  const double coefs[] = {1.0};
  ASSERT_EQ(ZQ_add_con_L2norm(t.zq, 1, 1, 1, coords, vars, coefs, nullptr), 0);
  const double up[] = {10, 10};
  ASSERT_EQ(ZQ_set_con_upbnds_all(t.zq, up), 0);
  t.load();
  t.take();
  t.zq->opt.derivcheck = 1;
  const double x[] = {2, 5};
  // The one derivative in the pattern is right; the failure comes from the finite difference for
  // x1 alone, which is x0 = 2 where no entry exists.
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 2, nullptr, 1e-6, 1e-6), 1);
  const std::string text = t.take();
  EXPECT_NE(text.find("WARNING: Nonzero constraint derivative found with no Jacobian element.\n"
                      "         Sparsity pattern of Jacobian may be wrong.\n"
                      "         @c[0]/@x[1] =   2.0000000e+00\n"),
            std::string::npos)
      << text;
  // Row 1 has no gradient routine to compare with, so the check must print nothing about it.
  EXPECT_EQ(text.find("@c[1]"), std::string::npos);
}

TEST(DerivativeCheck, GeneratedPointDrawsFromAFreshGenerator) {
  EvalModel t(3);
  std::vector<double> seen;
  t.addCallback(
      1, {}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
        // Later evaluations are at stepped points, so only the first one shows the generated
        // point.
        if (seen.empty()) seen.assign(q->x, q->x + 3);
        *r->obj = q->x[0];
        return 0;
      },
      {0}, {}, {}, [](const ZQ_eval_request*, ZQ_eval_result* r) { r->objGrad[0] = 1; return 0; });
  // Equal bounds fix x1 at 7, and it uses up no random number: the second draw goes to x2.
  ASSERT_EQ(ZQ_set_var_lobnd(t.zq, 1, 7.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(t.zq, 1, 7.0), 0);
  ASSERT_EQ(ZQ_set_var_lobnd(t.zq, 2, 10.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(t.zq, 2, 20.0), 0);
  t.load();
  t.zq->opt.derivcheck = 1;
  EXPECT_EQ(checkDerivsByCallback(t.zq, nullptr, nullptr, 1, nullptr, 1e-6, 1e-6), 0);
  int state = 0;
  // The same generator, started from state 0, repeats the draws of the check; they must be taken
  // in the same order.
  const double d0 = genRanNum(&state), d1 = genRanNum(&state);
  ASSERT_EQ(seen.size(), 3u);
  // x0 was given no bounds here and takes the draw as it is, while x2 gets its lower bound plus
  // the draw times the width 10.
  EXPECT_EQ(seen[0], d0);
  EXPECT_EQ(seen[1], 7.0);
  EXPECT_EQ(seen[2], 10.0 + d1 * 10.0);
  EXPECT_NE(t.take().find("Derivative check passed.\n"), std::string::npos);
}

TEST(DerivativeCheck, SkippedHessianCheckPasses) {
  EvalModel t(2);
  buildCheckedModel(t, false);
  t.zq->opt.derivcheck = 2;
  // The Hessian check asked for by derivcheck = 2 cannot run with this hessopt. It is skipped with
  // a warning and does not count as a failure.
  t.zq->eff.hessopt = 2;
  const double x[] = {1, 1};
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 1, nullptr, 1e-6, 1e-6), 0);
  const std::string text = t.take();
  EXPECT_NE(text.find("\nWARNING: Hessian derivative check requires user-supplied Hessian option.\n"
                      "         Skipping the Hessian derivative check.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Derivative check passed.\n"), std::string::npos);
}

// The check of a solve reports a derivative whose relative difference from
// its finite difference exceeds derivcheck_tol, and only such a one: each
// derivative of f = 1.5 x0^2, c0 = 2 x0 (at x0 = 1, where the finite
// differences are exact to far below the tolerance) is spoiled by a quarter
// more, or a fifth less, than the tolerance allows.
TEST(DerivativeCheck, SolveToleranceIsTheBoundary) {
  const double tol = 1e-4;
  struct Case {
    const char* what;
    int spoiled;    // 0 gradient, 1 Jacobian, 2 Hessian
    double factor;  // the relative error in units of the tolerance
    // A passed check ends the solve as well, because derivcheck_terminate is set to always; the
    // two codes tell the outcomes apart.
    int rc;
  };
  const Case cases[] = {
      {"gradient above", 0, 1.25, ZQ_RC_DERIV_CHECK_FAILED}, {"gradient below", 0, 0.8, ZQ_RC_DERIV_CHECK_TERMINATE},
      {"Jacobian above", 1, 1.25, ZQ_RC_DERIV_CHECK_FAILED}, {"Jacobian below", 1, 0.8, ZQ_RC_DERIV_CHECK_TERMINATE},
      {"Hessian above", 2, 1.25, ZQ_RC_DERIV_CHECK_FAILED},  {"Hessian below", 2, 0.8, ZQ_RC_DERIV_CHECK_TERMINATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* type : {"forward", "central"}) {
      SCOPED_TRACE(type);
      EvalModel t(1, 1);
      double spoil[3] = {1.0, 1.0, 1.0};
      // With tol 1e-4 the factors 1.25 and 0.8 give 1.000125 and 1.00008, one relative error above
      // the tolerance and one below; the other two derivatives keep the factor 1.
      spoil[c.spoiled] = 1.0 + c.factor * tol;
      ZQ_cb* cb = t.addCallback(
          1, {0},
          [](const ZQ_eval_request* q, ZQ_eval_result* r) {
            *r->obj = 1.5 * q->x[0] * q->x[0];
            r->c[0] = 2 * q->x[0];
            return 0;
          },
          {0}, {0}, {0},
          [spoil](const ZQ_eval_request* q, ZQ_eval_result* r) {
            r->objGrad[0] = 3 * q->x[0] * spoil[0];
            r->jac[0] = 2 * spoil[1];
            return 0;
          });
      t.setHess(cb, {0}, {0}, [spoil](const ZQ_eval_request* q, ZQ_eval_result* r) {
        // c0 is linear, so the Hessian is that of the objective alone, 3 times the objective's
        // factor.
        const double h = 3 * *q->objFactor * spoil[2];
        // The routine may be asked for the matrix or for its product with a vector; a null hess
        // tells it that the product is wanted.
        if (r->hess) {
          r->hess[0] = h;
        } else {
          r->hessVector[0] = h * q->productVector[0];
        }
        return 0;
      });
      ASSERT_EQ(ZQ_set_var_primal_init_value(t.zq, 0, 1.0), 0);
      ASSERT_EQ(ZQ_set_con_upbnd(t.zq, 0, 10.0), 0);
      ASSERT_EQ(ZQ_set_int_param_by_name(t.zq, "outlev", 1), 0);
      ASSERT_EQ(ZQ_set_char_param_by_name(t.zq, "derivcheck", "all"), 0);
      ASSERT_EQ(ZQ_set_char_param_by_name(t.zq, "derivcheck_type", type), 0);
      ASSERT_EQ(ZQ_set_char_param_by_name(t.zq, "derivcheck_terminate", "always"), 0);
      ASSERT_EQ(ZQ_set_double_param_by_name(t.zq, "derivcheck_tol", tol), 0);
      EXPECT_EQ(ZQ_solve(t.zq), c.rc) << t.take();
    }
  }
}

// The older interface's check reports a difference above its absolute
// threshold or above its relative threshold: a gradient of 1000 spoiled by
// 1.25e-3 or 0.8e-3 lies just above or below an absolute threshold of 1e-3
// (relative differences of about 1e-6 stay below a relative threshold of 1),
// and just above or below a relative threshold of 1e-6 (with an absolute
// threshold out of reach).
TEST(DerivativeCheck, OlderThresholdsAreTheBoundaries) {
  struct Case {
    const char* what;
    double error, absThreshold, relThreshold;
    const char* exceeded;  // null: the check passes
  };
  const Case cases[] = {
      {"absolute, above", 1.25e-3, 1e-3, 1.0, "     exceeds the derivative check absolute tolerance of 1.000000e-03.\n"},
      {"absolute, below", 0.8e-3, 1e-3, 1.0, nullptr},
      {"relative, above", 1.25e-3, 1e3, 1e-6, "     exceeds the derivative check relative tolerance of 1.000000e-06.\n"},
      {"relative, below", 0.8e-3, 1e3, 1e-6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EvalModel t(1);
    const double error = c.error;
    t.addCallback(
        1, {}, [](const ZQ_eval_request* q, ZQ_eval_result* r) { *r->obj = 1000 * q->x[0]; return 0; }, {0}, {}, {},
        [error](const ZQ_eval_request*, ZQ_eval_result* r) {
          r->objGrad[0] = 1000 + error;
          return 0;
        });
    t.load();
    // Both routines must be set, as one alone is refused with -500; they only select callback
    // mode.
    ASSERT_EQ(ZQL_set_func_callback64(t.zq, olderRoutine64), 0);
    ASSERT_EQ(ZQL_set_grad_callback64(t.zq, olderRoutine64), 0);
    t.take();
    double x[] = {1.0};
    // The objective is linear, so central differences reproduce 1000 up to rounding and the
    // difference found is the planted error.
    EXPECT_EQ(ZQL_check_first_ders(t.zq, x, 2, c.absThreshold, c.relThreshold, 0, 0, nullptr, nullptr, nullptr,
                                   nullptr),
              c.exceeded ? ZQ_RC_DERIV_CHECK_FAILED : 0);
    const std::string text = t.take();
    if (c.exceeded) {
      EXPECT_NE(text.find(c.exceeded), std::string::npos) << text;
    } else {
      // The word is part of either warning, so its absence rules out both.
      EXPECT_EQ(text.find("exceeds"), std::string::npos) << text;
    }
  }
}

}  // namespace
