// The older interface's mixed-integer calls: the definition with variable
// types, the priority and strategy setters, the MIP solve entry on an older
// context and the MIP getters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

// Used as a lower constraint bound of -1e20, which leaves both constraints of the model with an
// upper bound only.
constexpr double kInf = 1e20;

// Model A: max 2x + y, x + y <= 3, x <= 2, x and y of the given types in [0, 10].
int aFunc(ZQ_context*, int, int, int, int, int, const double* x, const double*, double* obj, double* c, double*,
          double*, double*, double*, void*) {
  *obj = 2 * x[0] + x[1];
  // At (2, 1) the values are 3 and 2, so both constraints are met exactly and the objective is 5.
  c[0] = x[0] + x[1];
  c[1] = x[0];
  return 0;
}
int aGrad(ZQ_context*, int, int, int, int, int, const double*, const double*, double*, double*, double* g,
          double* jac, double*, double*, void*) {
  g[0] = 2;
  g[1] = 1;
  // The three entries follow the pattern in defineA(): x and y in the first constraint, then x in
  // the second.
  jac[0] = 1;
  jac[1] = 1;
  jac[2] = 1;
  return 0;
}

class OlderMip : public OlderContextTest {
 protected:
  // Defines model A with the given variable types, where 1 is integer and 0 continuous; null is
  // passed on as it is. The routines are set whatever the definition returned, so the caller has
  // to check the result.
  int defineA(const int* types) {
    const double lo[] = {0, 0}, up[] = {10, 10}, cLo[] = {-kInf, -kInf}, cUp[] = {3, 2};
    const int cType[] = {ZQL_CONTYPE_LINEAR, ZQL_CONTYPE_LINEAR}, cFn[] = {0, 0};
    const int jv[] = {0, 1, 0}, jc[] = {0, 0, 1};
    const int rc = ZQL_mip_init_problem(zq, 2, ZQL_OBJGOAL_MAXIMIZE, ZQL_OBJTYPE_LINEAR, 0, types, lo, up, 2, cType,
                                        cFn, cLo, cUp, 3, jv, jc, 0, nullptr, nullptr, nullptr, nullptr);
    ZQL_set_func_callback(zq, aFunc);
    ZQL_set_grad_callback(zq, aGrad);
    return rc;
  }
  // Swapping leaves out empty, so each call returns only the messages written since the one
  // before.
  std::string take() {
    std::string s;
    s.swap(out);
    return s;
  }
};

// Both setters need the variable types and are refused without them. The refusals are not sticky,
// which is why the definition can still follow on the same context.
TEST_F(OlderMip, SettersBeforeTheDefinition) {
  const int prio[] = {1, 1};
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, prio), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: Cannot call ZQL_mip_set_branching_priorities before ZQL_mip_init_problem.\n");
  EXPECT_EQ(ZQL_mip_set_intvar_strategy(zq, 0, 1), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: Cannot call ZQL_mip_set_intvar_strategy before ZQL_mip_init_problem.\n");
  EXPECT_EQ(zq->sticky_error, 0);
  const int types[] = {1, 0};
  EXPECT_EQ(defineA(types), 0);
}

TEST_F(OlderMip, IntegerStrategyChecks) {
  const int types[] = {1, 0};
  ASSERT_EQ(defineA(types), 0);
  // Discards what the definition printed, so that each case below is compared with its own message
  // alone.
  take();
  // The cases run in order on one context, and the refusals do not stop the calls after them.
  // Index 2 is the first one out of range for two variables. Index 1 is valid but continuous, so
  // it earns a warning and returns 0 without being stored.
  struct Case {
    int index, strategy, rc;
    const char* text;
  };
  const std::vector<Case> cases = {
      {-1, 1, ZQ_RC_ILLEGAL_CALL,
       "ERROR: A negative variable index was passed to ZQL_mip_set_intvar_strategy.\n       xIndex=-1.\n"},
      {2, 1, ZQ_RC_ILLEGAL_CALL,
       "ERROR: Variable index passed to ZQL_mip_set_intvar_strategy is out of bounds\n"
       "       xIndex=2 (must be less than 2).\n"},
      {0, 3, ZQ_RC_ILLEGAL_CALL,
       "ERROR: Invalid strategy value passed to ZQL_mip_set_intvar_strategy.\n       xStrategy=3.\n"},
      {1, 1, 0,
       "WARNING: Index 1 passed to ZQL_mip_set_intvar_strategy does not\n"
       "         correspond to an integer variable, ignoring.\n"},
      {0, 1, 0, ""},
      {0, 1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZQL_mip_set_intvar_strategy(zq, c.index, c.strategy), c.rc) << c.index << " " << c.strategy;
    EXPECT_EQ(take(), c.text);
  }
  EXPECT_EQ(zq->sticky_error, 0);
  // The two calls for variable 0 count twice although they set the same strategy; the call for the
  // continuous variable, which also returned 0, does not count.
  EXPECT_EQ(zq->mip.num_relax_intvars, 2);  // every call counts
  EXPECT_EQ(zq->mip.intvar_strategies[1], -1);
}

TEST_F(OlderMip, BranchingPriorities) {
  const int types[] = {1, 0};
  ASSERT_EQ(defineA(types), 0);
  // Variable 1 is continuous, so its priority 5 is stored as 0, and the 0 of variable 0 counts as
  // none: the total is 0. With {4, 5} below, only the 4 is kept and the total is 1.
  const int prio[] = {0, 5};
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, prio), 0);
  EXPECT_EQ(zq->mip.num_branch_priorities, 0);
  EXPECT_EQ(zq->mip.branch_priorities[1], 0);
  const int prio2[] = {4, 5};
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, prio2), 0);
  EXPECT_EQ(zq->mip.num_branch_priorities, 1);
  EXPECT_EQ(zq->mip.branch_priorities[0], 4);
  // Null is a valid argument here: it drops the priorities set before.
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, nullptr), 0);
  EXPECT_EQ(zq->mip.branch_priorities, nullptr);
}

// Without integer variables the MIP entry is the continuous solve.
TEST_F(OlderMip, NoIntegerVariablesSolveContinuously) {
  const int types[] = {0, 0};
  ASSERT_EQ(defineA(types), 0);
  EXPECT_EQ(take(), "WARNING: There are no integer variables.  Switching to continuous solver.\n");
  double x[2] = {0, 0}, lambda[4] = {0, 0, 0, 0}, obj = 0;
  const int rc = ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  // The same model is defined again through the continuous entry on a second context, to serve as
  // the reference for the result above.
  std::string text2;
  ZQ_context* plain = zq_test::newOlderContext(&text2);
  const double lo[] = {0, 0}, up[] = {10, 10}, cLo[] = {-kInf, -kInf}, cUp[] = {3, 2};
  const int cType[] = {ZQL_CONTYPE_LINEAR, ZQL_CONTYPE_LINEAR};
  const int jv[] = {0, 1, 0}, jc[] = {0, 0, 1};
  ASSERT_EQ(ZQL_init_problem(plain, 2, ZQL_OBJGOAL_MAXIMIZE, ZQL_OBJTYPE_LINEAR, lo, up, 2, cType, cLo, cUp, 3, jv,
                             jc, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  ZQL_set_func_callback(plain, aFunc);
  ZQL_set_grad_callback(plain, aGrad);
  double x2[2] = {0, 0}, lambda2[4] = {0, 0, 0, 0}, obj2 = 0;
  EXPECT_EQ(rc, ZQL_solve(plain, x2, lambda2, 0, &obj2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // Compared without a tolerance, because both contexts are expected to run the very same
  // continuous solve.
  EXPECT_EQ(obj, obj2);
  EXPECT_EQ(zq->mip.is_mip, 0);
  // This context was made by the test itself, so the test has to free it.
  ZQL_free(&plain);
}

TEST_F(OlderMip, NullTypesSolveTheRelaxation) {
  // Null types differ from types that are all 0: the message speaks of a relaxation instead of
  // missing integer variables, yet both end with is_mip at 0.
  ASSERT_EQ(defineA(nullptr), 0);
  EXPECT_EQ(take(), "xType is set to NULL.  Solving the relaxed continuous problem.\n");
  double x[2] = {0, 0}, lambda[4] = {0, 0, 0, 0}, obj = 0;
  ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(take().find("mixed-integer"), std::string::npos);
  EXPECT_EQ(zq->mip.is_mip, 0);
}

TEST_F(OlderMip, SolveOfModelAAndGetters) {
  const int types[] = {1, 1};
  ASSERT_EQ(defineA(types), 0);
  double x[2] = {0, 0}, lambda[4] = {0, 0, 0, 0}, obj = 0;
  // Of the arrays the caller passes, the multipliers are required too; without them the solve is
  // refused before any work is done, and the context enters the error state.
  EXPECT_EQ(ZQL_mip_solve(zq, x, nullptr, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_NULL_POINTER);
  EXPECT_EQ(take(), "ERROR: ZQL_mip_solve given a null pointer for 'lambda'.\n");
  EXPECT_EQ(zq->sticky_error, 1);
  zq->sticky_error = 0;  // the refusal is sticky; the rest of the test needs the context
  zq->request_code = 0;
  EXPECT_EQ(ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(take().find("Zoquel using Branch and Bound method with "), std::string::npos);
  // A second call on the solved context returns 5 instead of 0. This is the return code, not the
  // objective, which happens to be 5 at the optimum (2, 1) as well.
  EXPECT_EQ(ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 5);
  EXPECT_EQ(ZQL_get_mip_incumbent_x(zq, nullptr), ZQ_RC_NULL_POINTER);
  // Filled with 7, which is no part of the solution, so the comparisons with x fail if the getter
  // copies nothing. Here a return of 1 goes with a copied point, whereas a null array gives an
  // error code.
  double inc[2] = {7, 7};
  EXPECT_EQ(ZQL_get_mip_incumbent_x(zq, inc), 1);
  EXPECT_EQ(inc[0], x[0]);
  EXPECT_EQ(inc[1], x[1]);
  // The setters work again after the solve.
  EXPECT_EQ(ZQL_mip_set_intvar_strategy(zq, 0, 0), 0);
}

// The getters of type double have no separate status, so the value -516.0 itself carries the
// failure; the others return the bad context code.
TEST(OlderMipGetters, BadContext) {
  EXPECT_EQ(ZQL_get_mip_incumbent_obj(nullptr), -516.0);
  EXPECT_EQ(ZQL_get_mip_relaxation_bnd(nullptr), -516.0);
  EXPECT_EQ(ZQL_get_mip_lastnode_obj(nullptr), -516.0);
  double x[1];
  EXPECT_EQ(ZQL_get_mip_incumbent_x(nullptr, x), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_mip_set_branching_priorities(nullptr, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_mip_set_intvar_strategy(nullptr, 0, 0), ZQ_RC_BAD_CONTEXT);
}

}  // namespace
