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
  int rc = ZQL_check_first_ders(zq, x, method, 1e-6, 1e-6, 0, 0, nullptr, nullptr, nullptr, nullptr);
  seq.push_back(rc);
  while (rc == 1 || rc == 2) {
    double obj = 0, c[1] = {0}, g[3] = {2 * x[0], x[2], x[1]}, jac[2] = {1, 2};
    if (plantError) g[1] += 1.0;
    Older::values(x, &obj, c);
    rc = ZQL_check_first_ders(zq, x, method, 1e-6, 1e-6, 0, obj, c, g, jac, nullptr);
    seq.push_back(rc);
  }
  return seq;
}

TEST_F(Older, ReverseCommunicationSequences) {
  define();
  EXPECT_EQ(driveCheck(zq, 1, false), (std::vector<int>{1, 2, 1, 1, 1, 0}));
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
  EXPECT_EQ(ZQL_set_func_callback(zq, [](ZQ_context*, int, int, int, int, int, const double*, const double*, double*,
                                         double*, double*, double*, double*, double*, void*) { return 0; }),
            0);
  EXPECT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), -500);
  EXPECT_EQ(take(),
            "ERROR: ZQL_check_first_ders cannot run with partial callbacks.\n"
            "       Must set both func_callback and grad_callback, or neither.\n");
  // An evaluation failure reported by the host ends the check.
  ZQL_set_func_callback(zq, nullptr);
  ASSERT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ZQL_check_first_ders(zq, x, 1, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr), -502);
  EXPECT_EQ(zq->dc_state, 0);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(ZQL_set_findiff_relstepsizes(nullptr, nullptr), -516);
}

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
    const int rc = ZQL_check_first_ders(t.zq, x, 2, 1e-6, 1e-6, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, wrong ? ZQ_RC_DERIV_CHECK_FAILED : 0);
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(x[1], 4.0);
    const std::string text = t.take();
    EXPECT_NE(text.find("Check 1st Derivatives with Central Finite Differences\n"), std::string::npos);
    EXPECT_EQ(text.find("corresponding to variable x[1]") != std::string::npos, wrong);
  }
}

TEST(DerivativeCheck, CheckOfASolvePrintsItsReport) {
  EvalModel t(2);
  buildCheckedModel(t, true);
  t.zq->opt.derivcheck = 1;
  const double x[] = {3, 4};
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 1, nullptr, 1e-6, 1e-6), 1);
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
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 2, nullptr, 1e-6, 1e-6), 1);
  const std::string text = t.take();
  EXPECT_NE(text.find("WARNING: Nonzero constraint derivative found with no Jacobian element.\n"
                      "         Sparsity pattern of Jacobian may be wrong.\n"
                      "         @c[0]/@x[1] =   2.0000000e+00\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("@c[1]"), std::string::npos);
}

TEST(DerivativeCheck, GeneratedPointDrawsFromAFreshGenerator) {
  EvalModel t(3);
  std::vector<double> seen;
  t.addCallback(
      1, {}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
        if (seen.empty()) seen.assign(q->x, q->x + 3);
        *r->obj = q->x[0];
        return 0;
      },
      {0}, {}, {}, [](const ZQ_eval_request*, ZQ_eval_result* r) { r->objGrad[0] = 1; return 0; });
  ASSERT_EQ(ZQ_set_var_lobnd(t.zq, 1, 7.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(t.zq, 1, 7.0), 0);
  ASSERT_EQ(ZQ_set_var_lobnd(t.zq, 2, 10.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(t.zq, 2, 20.0), 0);
  t.load();
  t.zq->opt.derivcheck = 1;
  EXPECT_EQ(checkDerivsByCallback(t.zq, nullptr, nullptr, 1, nullptr, 1e-6, 1e-6), 0);
  int state = 0;
  const double d0 = genRanNum(&state), d1 = genRanNum(&state);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], d0);
  EXPECT_EQ(seen[1], 7.0);
  EXPECT_EQ(seen[2], 10.0 + d1 * 10.0);
  EXPECT_NE(t.take().find("Derivative check passed.\n"), std::string::npos);
}

TEST(DerivativeCheck, SkippedHessianCheckPasses) {
  EvalModel t(2);
  buildCheckedModel(t, false);
  t.zq->opt.derivcheck = 2;
  t.zq->eff.hessopt = 2;
  const double x[] = {1, 1};
  EXPECT_EQ(checkDerivsByCallback(t.zq, x, nullptr, 1, nullptr, 1e-6, 1e-6), 0);
  const std::string text = t.take();
  EXPECT_NE(text.find("\nWARNING: Hessian derivative check requires user-supplied Hessian option.\n"
                      "         Skipping the Hessian derivative check.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Derivative check passed.\n"), std::string::npos);
}

}  // namespace
