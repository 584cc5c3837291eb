// ZQ_solve and ZQ_update: the checks of the model, the options the bridge
// resolves, the hand-over to the continuous or the mixed-integer solve, and
// the release of the context mutex on every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "api/solve_bridge.h"
#include "runtime/alloc.h"
#include "common/bridge_builder_util.h"
#include "zoquel.h"

namespace {

using bridge_test::BridgeModel;
using bridge_test::CbAnswers;
using bridge_test::kInf;

constexpr const char* kContinuousMsg = "<continuous solve>\n";
// The banner of the mixed-integer tree search.
constexpr const char* kMipMsg = "Zoquel using Branch and Bound method with ";

// Result of a solve handed over to the continuous solve, which the bridge
// models stop after its presolve.
constexpr int kHandedOver = 0;
// Result of a solve handed over to the mixed-integer tree search.
constexpr int kMipSolved = 0;

// The bridge's own lines of a solve log, with kContinuousMsg standing for
// the continuous solve's report (from its banner on) when that solve ran.
std::string bridgeLog(const std::string& log) {
  const size_t banner = log.find("\n=======================================\n");
  if (banner == std::string::npos) return log;
  return log.substr(0, banner) + kContinuousMsg;
}

// A refusal recorded by the error convention, with the mutex released.
void expectRecorded(const BridgeModel& b, int code) {
  EXPECT_EQ(b.zq()->return_code, code);
  EXPECT_EQ(b.zq()->request_code, 5);
  EXPECT_EQ(b.zq()->sticky_error, 1);
  EXPECT_TRUE(b.mutexFree());
}

TEST(SolveBridge, RefusedWithoutVariables) {
  EXPECT_EQ(ZQ_solve(nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQ_update(nullptr), ZQ_RC_BAD_CONTEXT);

  BridgeModel empty;
  EXPECT_EQ(ZQ_solve(empty.zq()), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(empty.take(), "ERROR: ZQ_add_var*() must be called before ZQ_solve().\n");
  expectRecorded(empty, ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQ_solve(empty.zq()), ZQ_RC_ILLEGAL_CALL);  // silent from now on
  EXPECT_EQ(empty.take(), "");

  BridgeModel none;
  ASSERT_EQ(ZQ_add_vars(none.zq(), 0, nullptr), 0);
  EXPECT_EQ(ZQ_update(none.zq()), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(none.take(), "ERROR: Specify at least 1 variable before calling ZQ_solve.\n");
  expectRecorded(none, ZQ_RC_ILLEGAL_CALL);

  ZQ_context* older = ZQL_new();
  ZQL_set_puts_callback(older, [](const char*, void*) { return 0; });
  EXPECT_EQ(ZQ_solve(older), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(older->sticky_error, 1);
  ZQL_free(&older);
}

// The continuous model reaches ZQL_solve, a model with an integer or binary
// variable ZQL_mip_solve; neither sets the sticky flag, so the model can be
// solved again.
TEST(SolveBridge, HandsOverToTheContinuousOrTheMipSolve) {
  struct Case {
    int type;
    const char* message;
    int mip;
  };
  for (const Case& tc : {Case{0, kContinuousMsg, 0}, Case{1, kMipMsg, 1}, Case{2, kMipMsg, 1}}) {
    BridgeModel b(3, 1);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 1.0), 0);
    ASSERT_EQ(ZQ_set_var_type(zq, 2, tc.type), 0);
    for (int pass = 0; pass < 2; ++pass) {
      const int expected = tc.mip ? kMipSolved : kHandedOver;
      EXPECT_EQ(ZQ_solve(zq), expected) << "type " << tc.type;
      if (tc.mip) {
        EXPECT_NE(b.take().find(tc.message), std::string::npos);
      } else {
        EXPECT_EQ(bridgeLog(b.take()), tc.message);
      }
      EXPECT_EQ(zq->sticky_error, 0);
      EXPECT_EQ(zq->return_code, expected);
      EXPECT_EQ(zq->mip.is_mip, tc.mip);
      EXPECT_EQ(zq->solve_state, -1);
      EXPECT_EQ(zq->last_solve_n, 3);
      EXPECT_EQ(zq->last_solve_m, 1);
      EXPECT_EQ(zq->last_solve_nnzJ, 1);
      EXPECT_TRUE(b.mutexFree());
    }
    if (tc.mip) {
      // The incumbent the search stored (objective 0).
      EXPECT_EQ(zq->mip.inc_obj, 0.0);
      EXPECT_EQ(zq->mip.inc_found, 1);
      EXPECT_NE(zq->mip.inc_x, nullptr);
    }
    // ZQ_update loads without solving.
    EXPECT_EQ(ZQ_update(zq), 0);
    EXPECT_EQ(b.take(), "");
    EXPECT_EQ(zq->update_mode, 0);
  }
}

// A MIP search that starts from several points runs under multistart.
TEST(SolveBridge, MipMultistartEnablesMultistart) {
  // Mixed-integer SQP (method 3, or the automatic method on a model that may
  // not be relaxed): this model's start point is stationary, so the loop
  // stops at once, at the integral start. Under multistart the starts are
  // solved on the multistart's own contexts; the best start's integer point
  // is the solve's, which found one like the solve without multistart.
  struct Case {
    int method, relaxable, mipMultistart, msEnable, rc;
  };
  for (const Case& tc : {Case{3, 1, 1, 1, ZQ_RC_MIP_EXPLORED_FEAS}, Case{0, 0, 1, 1, ZQ_RC_MIP_EXPLORED_FEAS},
                         Case{0, 1, 1, 0, kMipSolved}, Case{3, 1, 0, 0, ZQ_RC_MIP_EXPLORED_FEAS}}) {
    BridgeModel b(2, 0);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_set_var_type(zq, 0, 1), 0);
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_MIP_METHOD, tc.method), 0);
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_MIP_RELAXABLE, tc.relaxable), 0);
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_MIP_MULTISTART, tc.mipMultistart), 0);
    EXPECT_EQ(ZQ_solve(zq), tc.rc) << tc.method << " " << tc.relaxable << " " << tc.mipMultistart;
    EXPECT_EQ(zq->opt.ms_enable, tc.msEnable) << tc.method << " " << tc.relaxable << " " << tc.mipMultistart;
  }
}

// A constraint without any structure is checked with its constant as value;
// a feasible one is reported and counts as linear.
TEST(SolveBridge, ConstantConstraintChecked) {
  struct Case {
    double constant, lo, up;
    const char* name;
    int rc;
    const char* log;
  };
  const Case cases[] = {
      {5.0, 6.0, 10.0, nullptr, ZQ_RC_INFEAS_CON_BOUNDS,
       "ERROR: Constraint c[0] is constant and\n"
       "       violates the constraint lower bound =     6.00000000000000e+00\n"},
      {5.0, -kInf, 4.0, "cap", ZQ_RC_INFEAS_CON_BOUNDS,
       "ERROR: Constraint cap is constant and\n"
       "       violates the constraint upper bound =     4.00000000000000e+00\n"},
      // Within the tolerance min(feastol, feastolabs) = 1e-6.
      {5.0, 5.0 + 5e-7, 10.0, nullptr, kHandedOver,
       "WARNING: 1 constraint is constant or undefined and will be ignored.\n"},
  };
  for (const Case& tc : cases) {
    BridgeModel b(1, 2);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_con_constant(zq, 0, tc.constant), 0);
    ASSERT_EQ(ZQ_set_con_lobnd(zq, 0, tc.lo), 0);
    ASSERT_EQ(ZQ_set_con_upbnd(zq, 0, tc.up), 0);
    if (tc.name) {
      ASSERT_EQ(ZQ_set_con_name(zq, 0, tc.name), 0);
    }
    b.take();
    EXPECT_EQ(ZQ_solve(zq), tc.rc);
    std::string log = bridgeLog(b.take());
    if (tc.rc == kHandedOver) {
      EXPECT_EQ(log, std::string(tc.log) + kContinuousMsg);
      EXPECT_EQ(zq->con_types[0], 1);
      continue;
    }
    EXPECT_EQ(log, tc.log);
    EXPECT_EQ(zq->return_code, ZQ_RC_INFEAS_CON_BOUNDS);
    EXPECT_EQ(zq->request_code, 5);
    EXPECT_EQ(zq->sticky_error, 0);
    ASSERT_TRUE(b.mutexFree());
    // The host may repair the bound and solve again.
    ASSERT_EQ(ZQ_set_con_lobnd(zq, 0, -kInf), 0);
    ASSERT_EQ(ZQ_set_con_upbnd(zq, 0, kInf), 0);
    EXPECT_EQ(ZQ_solve(zq), kHandedOver);
  }

  BridgeModel two(1, 2);
  ZQ_context* zq = two.zq();
  EXPECT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(bridgeLog(two.take()), std::string("WARNING: 2 constraints are constant or undefined and will be ignored.\n") +
                            kContinuousMsg);
}

// A check that fails after the model was loaded leaves it loaded: the next
// solve neither loads it a second time nor applies its changes twice.
TEST(SolveBridge, FailureAfterTheLoadKeepsTheModelLoaded) {
  BridgeModel b(2, 2);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  b.addQuad(0, 0, 1, 2.0);
  CbAnswers ans;
  b.addCallback(0, {1}, {}, {{1, 1}}, {{0, 1}}, &ans);
  ASSERT_EQ(ZQ_set_var_lobnd(zq, 1, 3.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(zq, 1, 2.0), 0);

  EXPECT_EQ(ZQ_solve(zq), ZQ_RC_INFEAS_VAR_BOUNDS);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_TRUE(b.mutexFree());
  const ZqQuad* quad = zq->model->quad;
  EXPECT_EQ(quad->jac_nnz, 2);
  EXPECT_EQ(zq->app_nnzJ, 3);
  EXPECT_EQ(zq->app_nnzH, 1);

  ASSERT_EQ(ZQ_set_var_upbnd(zq, 1, 4.0), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(zq, "algorithm", 3), 0);
  b.take();
  // The presolve removes both constraints; what remains needs no algorithm.
  EXPECT_EQ(ZQ_solve(zq), 0);
  EXPECT_NE(b.take().find("Zoquel presolve eliminated 0 variables and 2 constraints."), std::string::npos);
  EXPECT_EQ(quad->jac_nnz, 2);
  EXPECT_EQ(zq->app_nnzJ, 3);
  EXPECT_EQ(zq->app_nnzH, 1);
  EXPECT_EQ(zq->model->jac.total, 1 + 2 + 1);

  // A deletion applied by a load that then fails is not applied again.
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 0, 2.0), 0);
  ASSERT_EQ(ZQ_update(zq), 0);
  ASSERT_EQ(ZQ_del_con_linear_term(zq, 0, 0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(zq, 1, 2.0), 0);
  EXPECT_EQ(ZQ_solve(zq), ZQ_RC_INFEAS_VAR_BOUNDS);
  ASSERT_EQ(ZQ_set_var_upbnd(zq, 1, 4.0), 0);
  EXPECT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(zq->model->lin->con_nnz, 1);
  EXPECT_EQ(zq->app_nnzJ, 4);  // (0,0) quadratic, (0,1) quadratic, (1,0), (1,1)
}

// Variables and constraints added after a solve are loaded by the next one.
TEST(SolveBridge, GrownModelLoadedAgain) {
  BridgeModel b(2, 1);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 2.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
  // x0 is free and in no constraint: the presolve finds min x0 unbounded.
  ASSERT_EQ(ZQ_solve(zq), ZQ_RC_UNBOUNDED_OR_INFEAS);
  int idx = -1;
  ASSERT_EQ(ZQ_add_con(zq, &idx), 0);
  ASSERT_EQ(ZQ_add_var(zq, nullptr), 0);
  EXPECT_EQ(zq->solve_state, -1);
  // Before the next load the new constraint has no Jacobian entries yet.
  int before = -1, vars[2] = {-1, -1};
  double vals[2] = {0.0, 0.0};
  EXPECT_EQ(ZQ_get_jacobian_nnz_one(zq, idx, &before), 0);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(ZQ_get_jacobian_values_one(zq, idx, vars, vals), 0);
  EXPECT_EQ(vars[0], -1);
  // The bound types the solve made cover the new variable too.
  const double lo[] = {0.0, 0.0, 1.0}, up[] = {1.0, 1.0, 1.0};
  EXPECT_EQ(ZQL_chgvarbnds(zq, lo, up), 0);
  EXPECT_EQ(zq->var_bnd_types[2], 4);
  const double inf[] = {-kInf, -kInf, -kInf}, sup[] = {kInf, kInf, kInf};
  EXPECT_EQ(ZQL_chgvarbnds(zq, inf, sup), 0);
  b.take();
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(b.take(), "WARNING: 1 constraint is constant or undefined and will be ignored.\n");
  EXPECT_EQ(zq->con_types[idx], 1);
  EXPECT_EQ(zq->jac_row_starts[2], 1);
  int nnz = -1;
  EXPECT_EQ(ZQ_get_jacobian_nnz_one(zq, idx, &nnz), 0);
  EXPECT_EQ(nnz, 0);
  EXPECT_EQ(zq->last_solve_n, 3);
  EXPECT_EQ(zq->last_solve_m, 2);
  EXPECT_EQ(zq->model->obj_grad_nnz, 1);
  EXPECT_EQ(zq->var_bnd_types[2], 0);
}

// Running out of memory at any allocation of the bridge returns -503
// through the recovery point with the mutex released and nothing leaked.
TEST(SolveBridge, OutOfMemoryAnywhereReleasesTheMutex) {
  bool reachedSolver = false;
  bool sawInterruptedLoad = false;
  for (int k = 1; k <= 400 && !reachedSolver; ++k) {
    BridgeModel b(3, 2);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 1.0), 0);
    b.addQuad(1, 0, 2, 2.0);
    b.addQuad(-1, 1, 1, 1.0);
    CbAnswers ans;
    b.addCallback(0, {0}, {}, {{0, 1}}, {{0, 1}}, &ans);
    b.addBareCallback(0, {1}, &ans);
    zqAllocFailAt(k);
    const int rc = ZQ_solve(zq);
    zqAllocFailAt(0);
    EXPECT_TRUE(b.mutexFree()) << "allocation " << k;
    if (rc == kHandedOver) {
      reachedSolver = true;
      continue;
    }
    EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
    EXPECT_EQ(zq->return_code, ZQ_RC_OUT_OF_MEMORY);
    // The context stays usable: a second solve either completes the load or,
    // when the first one stopped half-way through the lists, refuses it
    // instead of reading them.
    const int again = ZQ_solve(zq);
    // Which of the two depends on where the allocation failed.
    EXPECT_TRUE(again == kHandedOver || again == ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
    if (again == ZQ_RC_OUT_OF_MEMORY) {
      sawInterruptedLoad = true;
      EXPECT_NE(b.take().find("cannot load the model: an earlier load ran out of memory"), std::string::npos);
    }
    EXPECT_TRUE(b.mutexFree()) << "allocation " << k;
  }
  EXPECT_TRUE(reachedSolver);
  EXPECT_TRUE(sawInterruptedLoad);
}

// Residuals exclude constraints and an objective of the host's own.
TEST(SolveBridge, ResidualsExcludeConstraintsAndObjective) {
  {
    BridgeModel b(2, 1);
    b.addResiduals(1);
    EXPECT_EQ(ZQ_solve(b.zq()), ZQ_RC_BAD_CONSTRAINT);
    EXPECT_EQ(b.take(),
              "ERROR: Both residuals and constraints have been added to the model.\n"
              "       The current version of Zoquel does not support this.\n");
    expectRecorded(b, ZQ_RC_BAD_CONSTRAINT);
  }
  {
    BridgeModel b(2, 0);
    b.addResiduals(1);
    ASSERT_EQ(ZQ_add_obj_linear_term(b.zq(), 0, 1.0), 0);
    EXPECT_EQ(ZQ_solve(b.zq()), ZQ_RC_BAD_OBJECTIVE);
    EXPECT_EQ(b.take(),
              "ERROR: Both residuals and an objective function have been added to the model.\n"
              "       The current version of Zoquel does not support this.\n");
    expectRecorded(b, ZQ_RC_BAD_OBJECTIVE);
  }
  // A least-squares model can be solved again; objective terms added after
  // a solve are refused at the next one.
  BridgeModel b(2, 0);
  ZQ_context* zq = b.zq();
  b.addResiduals(2);
  const int rsds[2] = {0, 1}, vars[2] = {0, 1};
  const double coefs[2] = {1.0, 1.0};
  ASSERT_EQ(ZQ_add_rsd_linear_struct(zq, 2, rsds, vars, coefs), 0);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(ZQ_solve(zq), kHandedOver);
    EXPECT_EQ(bridgeLog(b.take()), kContinuousMsg);
    EXPECT_EQ(zq->lsq, 1);
    EXPECT_EQ(zq->lsq_n, 2);
    EXPECT_EQ(zq->obj_type, 0);
  }
  ASSERT_EQ(ZQ_add_obj_linear_term(zq, 1, 2.0), 0);
  EXPECT_EQ(ZQ_solve(zq), ZQ_RC_BAD_OBJECTIVE);
  expectRecorded(b, ZQ_RC_BAD_OBJECTIVE);
}

// L2-norm structure only on a one-sided inequality with a finite upper
// bound, with no callback or quadratic structure besides linear terms.
TEST(SolveBridge, L2NormAdmission) {
  const std::string mixed =
      " has L2 norm structure, but also has\n"
      "       quadratic structure or is involved in a callback. Only additional\n"
      "       linear structure is allowed in constraints with L2 norm structure.\n";
  const std::string sided =
      "ERROR: Currently L2 norm structure may only be added to one-sided\n"
      "       inequality constraints with a finite upper bound.\n";
  const std::string wide =
      "WARNING: 1 finite constraint bound is >= bndrange in magnitude.\n"
      "         This bound will be treated as infinite in Zoquel.\n"
      "         To impose as a finite bound, increase bndrange user option.\n";
  enum Extra { kNone, kCallback, kQuadratic };
  struct Case {
    Extra extra;
    double lo, up;
    const char* name;
    std::string log;
  };
  const Case cases[] = {
      {kNone, -kInf, 4.0, nullptr, ""},      // admitted: solved
      {kNone, -1e20, 4.0, nullptr, wide},    // -bndrange counts as infinite
      {kCallback, -kInf, 4.0, nullptr, "ERROR: Constraint c[1]" + mixed},
      {kQuadratic, -kInf, 4.0, "cone", "ERROR: Constraint cone" + mixed},
      {kNone, 0.0, 4.0, nullptr, sided},
      {kNone, -kInf, 1e20, nullptr, wide + sided},
      {kNone, -kInf, kInf, nullptr, sided},
  };
  for (const Case& tc : cases) {
    BridgeModel b(3, 2);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 2, 1.0), 0);
    b.addConic(1, {0, 1});
    ASSERT_EQ(ZQ_set_con_lobnd(zq, 1, tc.lo), 0);
    ASSERT_EQ(ZQ_set_con_upbnd(zq, 1, tc.up), 0);
    if (tc.name) {
      ASSERT_EQ(ZQ_set_con_name(zq, 1, tc.name), 0);
    }
    CbAnswers ans;
    if (tc.extra == kCallback) b.addCallback(0, {1}, {}, {{1, 0}}, {}, &ans);
    if (tc.extra == kQuadratic) b.addQuad(1, 0, 0, 1.0);
    ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(zq, "algorithm", 3), 0);
    b.take();
    const int rc = ZQ_solve(zq);
    const std::string log = bridgeLog(b.take());
    if (tc.log.empty() || tc.log == wide) {  // admitted
      EXPECT_EQ(log, tc.log + kContinuousMsg);
      EXPECT_EQ(rc, kHandedOver) << log;
      EXPECT_EQ(zq->sticky_error, 0);
    } else {
      EXPECT_EQ(log, tc.log);
      EXPECT_EQ(rc, ZQ_RC_BAD_CONSTRAINT);
      expectRecorded(b, ZQ_RC_BAD_CONSTRAINT);
    }
  }
}

// The effective Hessian option of a solve.
TEST(SolveBridge, HessianOptionResolved) {
  const std::string illegal =
      "WARNING:  Detected an illegal value for a user option.\n"
      "          Changing 'hessopt' from 7 to auto.\n";
  const std::string toBfgs =
      "WARNING: Hessian option is hessopt=ZQ_HESSOPT_EXACT, but not all Hessian\n"
      "         callbacks have been set.  Switching to hessopt=ZQ_HESSOPT_BFGS.\n";
  const std::string toLbfgs =
      "WARNING: Hessian option is hessopt=ZQ_HESSOPT_EXACT, but not all Hessian\n"
      "         callbacks have been set.  Switching to hessopt=ZQ_HESSOPT_LBFGS.\n";
  enum Model { kStructured, kNoHessRoutine, kResiduals };
  struct Case {
    Model model;
    int n, hessopt, effective;
    std::string log;
  };
  const Case cases[] = {
      {kStructured, 2, 0, 1, ""},
      {kStructured, 2, 7, 1, illegal},
      {kStructured, 2, 3, 3, ""},
      {kNoHessRoutine, 1000, 0, 2, ""},
      {kNoHessRoutine, 1000, 1, 2, toBfgs},
      {kNoHessRoutine, 1001, 1, 6, toLbfgs},
      {kNoHessRoutine, 1001, 4, 4, ""},
      {kResiduals, 2, 0, 7, ""},
      {kResiduals, 2, 1, 7, ""},
      {kResiduals, 2, 2, 2, ""},
  };
  for (const Case& tc : cases) {
    BridgeModel b(tc.n, tc.model == kResiduals ? 0 : 1);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_HESSOPT, tc.hessopt), 0);
    CbAnswers ans;
    if (tc.model == kStructured) {
      ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
      b.addQuad(-1, 0, 1, 1.0);
    } else if (tc.model == kNoHessRoutine) {
      b.addCallback(1, {0}, {0}, {{0, 0}}, {}, &ans, true, false);
    } else {
      b.addResiduals(1);
      b.addLsqCallback({0}, {{0, 0}}, &ans);
    }
    b.take();
    EXPECT_EQ(ZQ_update(zq), 0);
    EXPECT_EQ(zq->eff.hessopt, tc.effective) << "n " << tc.n << " hessopt " << tc.hessopt;
    EXPECT_EQ(b.take(), tc.log) << "n " << tc.n << " hessopt " << tc.hessopt;
  }
}

// The gradient mode of a callback from its own gradopt, the options and its
// routines.
TEST(SolveBridge, CallbackGradientModes) {
  struct Case {
    int cbGradopt, optGradopt, evalFcga;
    bool gradRoutine, funcRoutine, lsq;
    int mode;
  };
  const Case cases[] = {
      {0, 2, 0, true, true, false, 2},   {0, 3, 0, true, true, false, 3},
      {0, 1, 0, true, true, false, 1},   {0, 1, 1, false, true, false, 1},
      {0, 1, 1, false, false, false, 2}, {0, 1, 0, false, true, false, 2},
      {0, 1, 1, false, true, true, 2},   {0, 1, 0, true, false, true, 1},
      {4, 1, 0, true, true, false, 4},   {5, 1, 1, false, true, false, 5},
      {1, 1, 0, false, true, false, -1}, {1, 1, 1, false, true, true, -1},
      {3, 1, 0, false, true, false, 3},  {2, 3, 0, true, true, false, 2},
  };
  for (const Case& tc : cases) {
    BridgeModel b(1, 0);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_GRADOPT, tc.optGradopt), 0);
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_EVAL_FCGA, tc.evalFcga), 0);
    ZQ_cb cb{};
    cb.gradopt = tc.cbGradopt;
    const ZQ_eval_callback routine = bridge_test::answerRoutine;
    if (tc.gradRoutine) (tc.lsq ? cb.rsdJacCallback : cb.gradCallback) = routine;
    if (tc.funcRoutine) cb.funcCallback = routine;
    EXPECT_EQ(zqResolveCallbackGradopt(zq, &cb, tc.lsq), tc.mode)
        << tc.cbGradopt << " " << tc.optGradopt << " " << tc.evalFcga << " " << tc.gradRoutine << " "
        << tc.funcRoutine << " " << tc.lsq;
  }
}

// Exact gradients asked for without the routine refuse the solve; the
// resolved modes make the finite-difference set and the variables each
// differenced callback depends on.
TEST(SolveBridge, GradientModesAppliedAtTheSolve) {
  for (bool lsq : {false, true}) {
    BridgeModel b(2, lsq ? 0 : 1);
    CbAnswers ans;
    if (lsq) {
      b.addResiduals(1);
      b.addLsqCallback({0}, {{0, 0}}, &ans, false);
    } else {
      b.addCallback(0, {0}, {}, {{0, 0}}, {}, &ans, false);
    }
    EXPECT_EQ(ZQ_solve(b.zq()), ZQ_RC_BAD_PARAM_INPUT);
    EXPECT_EQ(b.take(), lsq ? "ERROR: A callback was added with gradopt=1, but user routine rsdJacCallback is "
                              "undefined.\n"
                            : "ERROR: A callback was added with gradopt=1, but user routine gradCallback is "
                              "undefined.\n");
    expectRecorded(b, ZQ_RC_BAD_PARAM_INPUT);
  }

  BridgeModel b(4, 2);
  ZQ_context* zq = b.zq();
  CbAnswers ans;
  ZQ_cb* fwd = b.addCallback(1, {0}, {3}, {{0, 1}}, {}, &ans, false, true, 2);
  ZQ_cb* ctr = b.addCallback(0, {1}, {}, {{1, 2}, {1, 0}}, {}, &ans, false, true, 3);
  ASSERT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(zq->model->findiff_set, 3);
  EXPECT_EQ(zq->model->exact_grad, 0);
  EXPECT_NE(zq->fd_con_work, nullptr);
  EXPECT_EQ(std::vector<int>(fwd->findiff_vars, fwd->findiff_vars + 4), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>(ctr->findiff_vars, ctr->findiff_vars + 4), (std::vector<int>{1, 0, 1, 0}));

  BridgeModel plain(1, 0);
  ASSERT_EQ(ZQ_solve(plain.zq()), kHandedOver);
  EXPECT_EQ(plain.zq()->model->exact_grad, 1);
  EXPECT_EQ(plain.zq()->model->findiff_set, 0);
}

// A callback that declared no derivative pattern gets a dense one at the
// solve; without a gradient routine it is differenced forward, unless its
// value routine gives the gradients too (eval_fcga).
TEST(SolveBridge, UndeclaredPatternsMadeDense) {
  for (int fcga : {0, 1}) {
    BridgeModel b(3, 2);
    ZQ_context* zq = b.zq();
    ASSERT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_EVAL_FCGA, fcga), 0);
    CbAnswers ans;
    ZQ_cb* cb = b.addBareCallback(1, {0, 1}, &ans);
    EXPECT_EQ(ZQ_solve(zq), kHandedOver);
    EXPECT_EQ(zq->sticky_error, 0);
    int64_t nnzJ = 0;
    int nV = 0;
    EXPECT_EQ(ZQ_get_cb_jacobian_nnz(zq, cb, &nnzJ), 0);
    EXPECT_EQ(ZQ_get_cb_objgrad_nnz(zq, cb, &nV), 0);
    EXPECT_EQ(nnzJ, 6);
    EXPECT_EQ(nV, 3);
    EXPECT_EQ(zq->app_nnzJ, 6);
    EXPECT_EQ(zq->model->obj_grad_nnz, 3);
    EXPECT_EQ(cb->gradopt, fcga ? 1 : 2);
    EXPECT_EQ(zq->model->findiff_set, fcga ? 0 : 1);
    EXPECT_EQ(zq->eff.hessopt, 2);  // no Hessian routine
    if (fcga) {
      EXPECT_NE(zq->fcga_obj_grad, nullptr);
      EXPECT_NE(zq->fcga_jac, nullptr);
    } else {
      EXPECT_EQ(std::vector<int>(cb->findiff_vars, cb->findiff_vars + 3), (std::vector<int>{1, 1, 1}));
    }
  }

  BridgeModel b(2, 0);
  ZQ_context* zq = b.zq();
  b.addResiduals(2);
  const int rsds[2] = {0, 1};
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_lsq_eval_callback(zq, 2, rsds, bridge_test::answerRoutine, &cb), 0);
  CbAnswers residuals;  // the solve evaluates the residuals
  ASSERT_EQ(ZQ_set_cb_user_params(zq, cb, &residuals), 0);
  EXPECT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(cb->nnz_rsd_jac, 4);
  EXPECT_EQ(zq->lsq_nnzJ, 4);
  EXPECT_EQ(cb->gradopt, 2);
  EXPECT_NE(zq->fd_rsd_work, nullptr);
  EXPECT_EQ(zq->sticky_error, 0);
}

// Finite bounds at or beyond bndrange are reported as infinite.
TEST(SolveBridge, WideBoundsReported) {
  BridgeModel b(2, 2);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 1, 1.0), 0);
  ASSERT_EQ(ZQ_set_var_upbnd(zq, 0, 1e20), 0);
  ASSERT_EQ(ZQ_set_con_lobnd(zq, 0, -2e20), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(zq, 1, 5e20), 0);
  b.take();
  EXPECT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(bridgeLog(b.take()), std::string("WARNING: 1 finite variable bound is >= bndrange in magnitude.\n"
                                  "         This bound will be treated as infinite in Zoquel.\n"
                                  "         To impose as a finite bound, increase bndrange user option.\n"
                                  "WARNING: 2 finite constraint bounds are >= bndrange in magnitude.\n"
                                  "         These bounds will be treated as infinite in Zoquel.\n"
                                  "         To impose as finite bounds, increase bndrange user option.\n") +
                          kContinuousMsg);
  // Bound types and counts of the solve.
  EXPECT_EQ(zq->var_bnd_types[0], 0);
  EXPECT_EQ(zq->con_bnd_types[0], 0);
  EXPECT_EQ(zq->num_linear_cons, 2);
  EXPECT_EQ(zq->fd_up_bnds[0], 1e20);
}

// The bound multipliers are taken from the saved ones when the model was
// never solved or has changed, and saved after every solve.
TEST(SolveBridge, BoundMultipliersKeptBetweenSolves) {
  BridgeModel b(2, 1);
  ZQ_context* zq = b.zq();
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_set_var_dual_init_value(zq, 1, 2.5), 0);
  zq->lambda[1 + 1] = 9.0;  // overwritten from the saved value
  ASSERT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(zq->lambda[2], 2.5);
  zq->lambda[2] = 4.0;  // as a solve leaves it
  ASSERT_EQ(ZQ_solve(zq), kHandedOver);
  EXPECT_EQ(zq->lambda[2], 4.0);
  EXPECT_EQ(zq->saved_bound_lambda[1], 4.0);
  // ZQ_update leaves the saved multipliers alone.
  zq->lambda[2] = 6.0;
  ASSERT_EQ(ZQ_update(zq), 0);
  EXPECT_EQ(zq->saved_bound_lambda[1], 4.0);
}

}  // namespace
