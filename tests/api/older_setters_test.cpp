// Setters of the older interface: routine slots, the per-item setters with
// their refusals and repairs, the change of variable bounds between solves
// and the setters used on sub-problem contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "api/older_problem.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The stub routines here matter for their addresses, which the tests compare with the context's
// slots. evalA and evalB share a signature, so putting one in place of the other shows whether a
// slot was overwritten; their different return values keep the two bodies distinct even where a
// linker folds identical functions.
int evalA(ZQ_context*, int, int, int, int, int, const double*, const double*, double*, double*, double*, double*,
          double*, double*, void*) {
  return 0;
}
int evalB(ZQ_context*, int, int, int, int, int, const double*, const double*, double*, double*, double*, double*,
          double*, double*, void*) {
  return 1;
}
// Takes int64_t where evalA takes int in the fifth and sixth places, so it has a different pointer
// type and needs setters and slots of its own.
int eval64(ZQ_context*, int, int, int, int64_t, int64_t, const double*, const double*, double*, double*, double*,
           double*, double*, double*, void*) {
  return 0;
}
int lsqFn(ZQ_context*, int, int, int, int, const double*, double*, double*, void*) { return 0; }
int lsqFn64(ZQ_context*, int, int, int, int64_t, const double*, double*, double*, void*) { return 0; }
// Has one more int parameter than lsqFn, which is why it goes into the separate nvec slots.
int lsqNvec(ZQ_context*, int, int, int, int, int, const double*, double*, double*, void*) { return 0; }
int msInitpt(ZQ_context*, int, int, int, const double*, const double*, double*, double*, void*) { return 0; }

// A context with 4 variables and 2 constraints defined, its text collected.
class OlderSetters : public OlderContextTest {
 protected:
  // The base SetUp has to run first because the lines after it write through zq.
  void SetUp() override {
    OlderContextTest::SetUp();
    zq->opt.gradopt = 1;
    zq->opt.hessopt = 0;
  }
  // Defines x[0] in [0,1], x[1] in [0,2], x[2] in [-1,1] and a free x[3], with no Jacobian or
  // Hessian entries. It returns the code instead of asserting it, so a test can stop with
  // ASSERT_EQ before it touches arrays that exist after a definition.
  int define() {
    const int ctype[2] = {1, 0};
    const double clo[2] = {0, 0}, cup[2] = {1, 1};
    const double xlo[4] = {0, 0, -1, -1e20}, xup[4] = {1, 2, 1, 1e20};
    return ZQL_init_problem(zq, 4, 0, 0, xlo, xup, 2, ctype, clo, cup, 0, nullptr, nullptr, 0, nullptr, nullptr,
                            nullptr, nullptr);
  }
};

// No problem is defined in this test, so it also shows that the slots can be filled on a fresh
// context.
TEST_F(OlderSetters, RoutineSlots) {
  // Evaluation routines: NULL clears the slot.
  EXPECT_EQ(ZQL_set_func_callback(zq, evalA), 0);
  EXPECT_EQ(zq->func_fn, evalA);
  EXPECT_EQ(ZQL_set_func_callback(zq, nullptr), 0);
  EXPECT_EQ(zq->func_fn, nullptr);
  // New-point style routines: NULL leaves the slot as it is.
  EXPECT_EQ(ZQL_set_newpt_callback(zq, evalA), 0);
  EXPECT_EQ(ZQL_set_newpt_callback(zq, nullptr), 0);
  EXPECT_EQ(zq->newpt_fn, evalA);
  // Ignoring NULL does not make the slot write-once: another routine still replaces the first.
  EXPECT_EQ(ZQL_set_newpt_callback(zq, evalB), 0);
  EXPECT_EQ(zq->newpt_fn, evalB);

  // All these setters run before the first check below, so one that stored into a slot already
  // filled by another would be noticed as a wrong pointer.
  ZQL_set_grad_callback(zq, evalA);
  ZQL_set_hess_callback(zq, evalB);
  ZQL_set_func_callback64(zq, eval64);
  ZQL_set_grad_callback64(zq, eval64);
  ZQL_set_hess_callback64(zq, eval64);
  ZQL_lsq_set_res_callback(zq, lsqFn);
  ZQL_lsq_set_jac_callback(zq, lsqFn);
  ZQL_lsq_set_res_callback64(zq, lsqFn64);
  ZQL_lsq_set_jac_callback64(zq, lsqFn64);
  ZQL_lsq_set_res_callback_nvec(zq, lsqNvec);
  ZQL_lsq_set_jac_callback_nvec(zq, lsqNvec);
  ZQL_set_newpt_callback64(zq, eval64);
  // Stores into newpoint_fn, a different slot from the newpt_fn that ZQL_set_newpt_callback fills
  // above.
  ZQL_set_newpoint_callback(zq, evalA);
  ZQL_set_ms_process_callback(zq, evalA);
  ZQL_set_ms_process_callback64(zq, eval64);
  ZQL_set_ms_initpt_callback(zq, msInitpt);
  ZQL_set_mip_node_callback(zq, evalB);
  ZQL_set_mip_node_callback64(zq, eval64);
  EXPECT_EQ(zq->grad_fn, evalA);
  EXPECT_EQ(zq->hess_fn, evalB);
  EXPECT_EQ(zq->func_fn64, eval64);
  EXPECT_EQ(zq->grad_fn64, eval64);
  EXPECT_EQ(zq->hess_fn64, eval64);
  EXPECT_EQ(zq->lsq_res_fn, lsqFn);
  EXPECT_EQ(zq->lsq_jac_fn, lsqFn);
  EXPECT_EQ(zq->lsq_res_fn64, lsqFn64);
  EXPECT_EQ(zq->lsq_jac_fn64, lsqFn64);
  EXPECT_EQ(zq->lsq_res_nvec_fn, lsqNvec);
  EXPECT_EQ(zq->lsq_jac_nvec_fn, lsqNvec);
  EXPECT_EQ(zq->newpt_fn64, eval64);
  EXPECT_EQ(zq->newpoint_fn, evalA);
  EXPECT_EQ(zq->ms_process_fn, evalA);
  EXPECT_EQ(zq->ms_process_fn64, eval64);
  EXPECT_EQ(zq->ms_initpt_fn, msInitpt);
  EXPECT_EQ(zq->mip_node_fn, evalB);
  EXPECT_EQ(zq->mip_node_fn64, eval64);

  // Cleared or kept by NULL, by family.
  ZQL_set_hess_callback64(zq, nullptr);
  // Evaluation and least-squares slots are emptied by NULL, while the ms_initpt and mip_node slots
  // keep their routine, as newpt_fn did above.
  ZQL_lsq_set_jac_callback_nvec(zq, nullptr);
  ZQL_set_ms_initpt_callback(zq, nullptr);
  ZQL_set_mip_node_callback64(zq, nullptr);
  EXPECT_EQ(zq->hess_fn64, nullptr);
  EXPECT_EQ(zq->lsq_jac_nvec_fn, nullptr);
  EXPECT_EQ(zq->ms_initpt_fn, msInitpt);
  EXPECT_EQ(zq->mip_node_fn64, eval64);
  // Neither storing, clearing nor ignoring a routine may write text.
  EXPECT_EQ(take(), "");
}

TEST_F(OlderSetters, RoutineSettersNeedNoProblemAndIgnoreTheErrorState) {
  // Set by hand with no problem defined, so both conditions that make the per-item setters refuse
  // are present at once.
  zq->sticky_error = 1;
  EXPECT_EQ(ZQL_set_grad_callback(zq, evalA), 0);
  EXPECT_EQ(zq->grad_fn, evalA);
  // Without a context there is no collector to write to, so the message goes to stderr and has to
  // be captured there.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_set_grad_callback(nullptr, evalA), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_set_ms_initpt_callback(nullptr, msInitpt), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_set_grad_callback() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_set_ms_initpt_callback() passed NULL for zoquel context pointer.\n");
}

TEST_F(OlderSetters, PerItemSettersBeforeADefinitionAreOnlyRefused) {
  const double tol[4] = {1, 1, 1, 1};
  const int marks[4] = {0, 0, 0, 0};
  const char* names[4] = {"a", "b", "c", "d"};
  struct Case {
    const char* name;
    int rc;
  };
  // The calls run while this table is built. Braced initializers are evaluated from left to right,
  // so the messages arrive in table order and the loop below can build the expected text in the
  // same order.
  const Case cases[] = {
      {"ZQL_set_feastols", ZQL_set_feastols(zq, nullptr, tol, nullptr)},
      {"ZQL_set_var_scalings", ZQL_set_var_scalings(zq, tol, nullptr)},
      {"ZQL_set_con_scalings", ZQL_set_con_scalings(zq, nullptr, nullptr)},
      {"ZQL_set_obj_scaling", ZQL_set_obj_scaling(zq, 2.0)},
      {"ZQL_set_names", ZQL_set_names(zq, "f", names, nullptr)},
      {"ZQL_set_linearvars", ZQL_set_linearvars(zq, marks)},
      {"ZQL_set_honorbnds", ZQL_set_honorbnds(zq, marks)},
  };
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, ZQ_RC_ILLEGAL_CALL) << c.name;
    expected += std::string("ERROR: Cannot call ") + c.name + " before ZQL_init_problem/ZQL_mip_init_problem.\n";
  }
  EXPECT_EQ(take(), expected);
  // A refusal is reported through the return value and the text alone; recording it in the context
  // would make the later definition fail.
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->return_code, 0);
  EXPECT_EQ(zq->feastols_given, 0);
  EXPECT_EQ(zq->var_feastols, nullptr);
  // Not recorded: the definition still succeeds, then the setter does.
  ASSERT_EQ(define(), 0);
  EXPECT_EQ(ZQL_set_feastols(zq, nullptr, tol, nullptr), 0);
  // Changing bounds before a definition is refused silently.
  std::string text;
  // zq now has a definition, so the refusal before one needs a new context. It collects into its
  // own string, which lets its silence be checked apart from the fixture's text, and it has to be
  // freed here.
  ZQ_context* z = zq_test::newOlderContext(&text);
  EXPECT_EQ(ZQL_chgvarbnds(z, nullptr, nullptr), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(text, "");
  EXPECT_EQ(z->sticky_error, 0);
  ZQL_free(&z);
}

TEST_F(OlderSetters, PerItemSettersWhileSolvingOrAfterAnError) {
  ASSERT_EQ(define(), 0);
  // Only the flag is planted, no solve runs; the definition comes first so that the missing
  // problem cannot be the reason for the refusal.
  zq->solving = 1;
  EXPECT_EQ(ZQL_set_obj_scaling(zq, 2.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQL_set_honorbnds(zq, nullptr), ZQ_RC_ILLEGAL_CALL);
  // take() also empties the collected text, so the later comparison with an empty string covers
  // just the calls made after this one.
  EXPECT_EQ(take(),
            "ERROR: Cannot call ZQL_set_obj_scaling while solving.\n"
            "ERROR: Cannot call ZQL_set_honorbnds while solving.\n");
  EXPECT_EQ(zq->obj_scaling_given, 0);
  EXPECT_EQ(zq->sticky_error, 0);
  // Cleared so that the next refusals can come from the sticky error alone. Those are silent,
  // unlike the refusals while solving.
  zq->solving = 0;
  zq->sticky_error = 1;
  EXPECT_EQ(ZQL_set_obj_scaling(zq, 2.0), ZQ_RC_ILLEGAL_CALL);
  // A set solving flag would not stop this call: ChangeBoundsNullMakesEveryVariableFree makes it
  // with solving at 1 and gets 0 back.
  EXPECT_EQ(ZQL_chgvarbnds(zq, nullptr, nullptr), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(zq->obj_scaling_given, 0);
}

TEST_F(OlderSetters, FeasibilityTolerances) {
  ASSERT_EQ(define(), 0);
  const int l1[1] = {0}, l2[1] = {1};
  // Pairs variables 0 and 1, so that there is one complementarity constraint for the single value
  // in cctol to belong to.
  ASSERT_EQ(ZQL_addcompcons(zq, 1, l1, l2), 0);
  const double ctol[2] = {1e-3, 0}, xtol[4] = {1, 2, 3, 4}, cctol[1] = {5e-4};
  ASSERT_EQ(ZQL_set_feastols(zq, ctol, xtol, cctol), 0);
  EXPECT_EQ(zq->feastols_given, 1);
  // The zero tolerance is stored as given and not replaced by a default.
  EXPECT_EQ(std::vector<double>(zq->con_feastols, zq->con_feastols + 2), std::vector<double>({1e-3, 0}));
  EXPECT_EQ(std::vector<double>(zq->var_feastols, zq->var_feastols + 4), std::vector<double>({1, 2, 3, 4}));
  EXPECT_EQ(zq->cc_feastols[0], 5e-4);
  // A NULL array leaves that kind without tolerances; the flag stays.
  ASSERT_EQ(ZQL_set_feastols(zq, nullptr, xtol, nullptr), 0);
  EXPECT_EQ(zq->con_feastols, nullptr);
  EXPECT_EQ(zq->cc_feastols, nullptr);
  EXPECT_NE(zq->var_feastols, nullptr);
  EXPECT_EQ(zq->feastols_given, 1);
}

TEST_F(OlderSetters, VariableScalings) {
  ASSERT_EQ(define(), 0);
  const double factors[4] = {2, -3, 0, 0.5}, centres[4] = {1, 2, 3, 4};
  ASSERT_EQ(ZQL_set_var_scalings(zq, factors, centres), 0);
  EXPECT_EQ(zq->var_scaling_given, 1);
  // Factors that are not positive are replaced by 1 without failing the call: {2, -3, 0, 0.5}
  // becomes {2, 1, 1, 0.5}. The centres are taken over unchanged.
  EXPECT_EQ(std::vector<double>(zq->var_scale_factors, zq->var_scale_factors + 4),
            std::vector<double>({2, 1, 1, 0.5}));
  EXPECT_EQ(std::vector<double>(zq->var_scale_centers, zq->var_scale_centers + 4),
            std::vector<double>({1, 2, 3, 4}));
  // With Hessian-vector products the factors are dropped, centres kept.
  zq->eff.hessopt = 5;
  ASSERT_EQ(ZQL_set_var_scalings(zq, factors, centres), 0);
  EXPECT_EQ(zq->var_scale_factors, nullptr);
  EXPECT_NE(zq->var_scale_centers, nullptr);
  // Moved away from 5 so that the missing factors below result from the NULL argument and not from
  // the Hessian option.
  zq->eff.hessopt = 1;
  ASSERT_EQ(ZQL_set_var_scalings(zq, nullptr, nullptr), 0);
  EXPECT_EQ(zq->var_scale_factors, nullptr);
  EXPECT_EQ(zq->var_scale_centers, nullptr);
}

TEST_F(OlderSetters, ConstraintAndObjectiveScalings) {
  ASSERT_EQ(define(), 0);
  const double cf[2] = {3, 4};
  ASSERT_EQ(ZQL_set_con_scalings(zq, cf, nullptr), 0);
  EXPECT_EQ(zq->con_scaling_given, 1);
  EXPECT_EQ(zq->con_scale_factors[1], 4.0);
  // Each kind of constraint has its own array, so NULL for the second leaves that one unset
  // although con_scaling_given is 1.
  EXPECT_EQ(zq->cc_scale_factors, nullptr);
  ASSERT_EQ(ZQL_set_obj_scaling(zq, 0.25), 0);
  EXPECT_EQ(zq->obj_scaling_given, 1);
  EXPECT_EQ(zq->obj_scale_factor, 0.25);
}

TEST_F(OlderSetters, NamesGetBuffersOfTheLongestName) {
  ASSERT_EQ(define(), 0);
  const char* vars[4] = {"a", "abcd", nullptr, "xy"};
  const char* cons[2] = {"first", "c"};
  ASSERT_EQ(ZQL_set_names(zq, "cost", vars, cons), 0);
  EXPECT_EQ(zq->names_given, 1);
  EXPECT_STREQ(zq->obj_name, "cost");
  EXPECT_STREQ(zq->var_names[0], "a");
  EXPECT_STREQ(zq->var_names[1], "abcd");
  // A NULL entry in the list becomes an empty string, so var_names can be read without a null
  // check on each name.
  EXPECT_STREQ(zq->var_names[2], "");
  EXPECT_STREQ(zq->con_names[1], "c");
  // Each variable buffer holds five characters (checked by the sanitizers).
  for (int j = 0; j < 4; ++j) std::memset(zq->var_names[j], 'z', 5);
  // The longest constraint name, "first", needs five characters and a terminator, so even the
  // buffer of "c" must hold six. These fills also overwrite the terminators: no filled buffer may
  // be read as a string until its names are set again.
  for (int i = 0; i < 2; ++i) std::memset(zq->con_names[i], 'z', 6);
  // Setting them again replaces them.
  const char* vars2[4] = {"p", "q", "r", "s"};
  // A NULL objective name leaves the earlier one in place, which is why "cost" is still expected
  // below.
  ASSERT_EQ(ZQL_set_names(zq, nullptr, vars2, nullptr), 0);
  EXPECT_STREQ(zq->var_names[3], "s");
  EXPECT_STREQ(zq->obj_name, "cost");
}

TEST_F(OlderSetters, LinearVariableMarkers) {
  ASSERT_EQ(define(), 0);
  const int marks[4] = {1, 0, 7, 1};
  ASSERT_EQ(ZQL_set_linearvars(zq, marks), 0);
  EXPECT_EQ(take(),
            "ERROR: A bad variable type value was specified for variable 2.\n"
            "       This variable will be marked as ZQL_LINEARVAR_NO.\n");
  EXPECT_EQ(zq->linearvars_given, 1);
  // The 7 at index 2 is repaired to 0 and its neighbours keep their marks. The call still returns
  // 0 and records no error, so a bad mark costs a message and nothing more.
  EXPECT_EQ(std::vector<int>(zq->linear_vars, zq->linear_vars + 4), std::vector<int>({1, 0, 0, 1}));
  EXPECT_EQ(zq->sticky_error, 0);
  // NULL drops the stored marks instead of keeping the earlier ones.
  ASSERT_EQ(ZQL_set_linearvars(zq, nullptr), 0);
  EXPECT_EQ(zq->linear_vars, nullptr);

  ZQ_context* z = ZQL_new();
  // This context does not collect its text, so output is switched off to keep the test log quiet.
  z->opt.outlev = 0;
  ASSERT_EQ(ZQL_lsq_init_problem(z, 2, nullptr, nullptr, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  const int yes[2] = {1, 1};
  ASSERT_EQ(ZQL_set_linearvars(z, yes), 0);
  // In a least-squares problem the marks are accepted but stored as 0: the call returns 0 and the
  // array exists, yet neither variable counts as linear.
  EXPECT_EQ(z->linear_vars[0], 0);
  EXPECT_EQ(z->linear_vars[1], 0);
  ZQL_free(&z);
}

TEST_F(OlderSetters, HonourBoundsValues) {
  ASSERT_EQ(define(), 0);
  // -1 and 2 are accepted, while the values just beyond them, -2 and 3, are reported and stored as
  // 0. Two bad entries give two messages, in variable order.
  const int values[4] = {-1, 2, 3, -2};
  ASSERT_EQ(ZQL_set_honorbnds(zq, values), 0);
  EXPECT_EQ(take(),
            "ERROR: A bad honorbnds value was specified for variable 2.\n"
            "       This variable will be marked as ZQL_HONORBNDS_NO.\n"
            "ERROR: A bad honorbnds value was specified for variable 3.\n"
            "       This variable will be marked as ZQL_HONORBNDS_NO.\n");
  EXPECT_EQ(zq->honorbnds_given, 1);
  EXPECT_EQ(std::vector<int>(zq->var_honorbnds, zq->var_honorbnds + 4), std::vector<int>({-1, 2, 0, 0}));
}

TEST_F(OlderSetters, ChangeBoundsNullMakesEveryVariableFree) {
  ASSERT_EQ(define(), 0);
  // The state of a running solve is planted by hand, so that the checks below can see the bound
  // change reset it.
  zq->solving = 1;
  zq->repeat_solve = zq->presolve_state = zq->presolve_state2 = 1;
  zq->request_code = 3;
  zq->lambda[0] = 7;
  ASSERT_EQ(ZQL_chgvarbnds(zq, nullptr, nullptr), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(zq->app_xLoBnds[j], -1e20);
    EXPECT_EQ(zq->app_xUpBnds[j], 1e20);
    EXPECT_EQ(zq->var_bnd_types[j], 0);
  }
  // Changing bounds ends the solve in progress and prepares a new one: the flags and the request
  // code go back to 0 and warm_start is switched on.
  EXPECT_EQ(zq->solving, 0);
  EXPECT_EQ(zq->repeat_solve + zq->entry_stage + zq->presolve_state + zq->presolve_state2, 0);
  EXPECT_EQ(zq->request_code, 0);
  EXPECT_EQ(zq->warm_start, 1);
  EXPECT_EQ(zq->lambda[0], 7.0);  // kept: not a MIP
  // The same call on a MIP clears the multipliers: lambda[0] was still 7 after the first call and
  // is 0 after this one.
  zq->mip.is_mip = 1;
  ASSERT_EQ(ZQL_chgvarbnds(zq, nullptr, nullptr), 0);
  EXPECT_EQ(zq->lambda[0], 0.0);
  EXPECT_EQ(take(), "");
}

TEST_F(OlderSetters, ChangeBoundsClassifiesAgainstTheFixedLimits) {
  ASSERT_EQ(define(), 0);
  zq->opt.bndrange = 1e10;  // not used here
  // x[0] has bounds one rounding step apart and counts as fixed (4), x[1] has just a lower bound
  // (1), x[2] just an upper bound (2) and x[3] both (3). If bndrange were the limit, 5e10 would
  // exceed 1e10 and count as infinite, leaving x[1] and x[2] without a finite bound.
  const double lo[4] = {1, 5e10, -1e20, 2}, up[4] = {1 + 0x1p-52, 1e20, 5e10, 3};
  ASSERT_EQ(ZQL_chgvarbnds(zq, lo, up), 0);
  EXPECT_EQ(std::vector<int>(zq->var_bnd_types, zq->var_bnd_types + 4), std::vector<int>({4, 1, 2, 3}));
}

TEST_F(OlderSetters, ChangeBoundsInfeasibleIsReportedNotRecorded) {
  ASSERT_EQ(define(), 0);
  const double lo[4] = {0, 0, 0, 2}, up[4] = {1, 1, -1, 1};  // x[2] and x[3] infeasible
  EXPECT_EQ(ZQL_chgvarbnds(zq, lo, up), ZQ_RC_INFEAS_VAR_BOUNDS);
  // Only the first bad variable is named: x[2] has upper bound -1 below lower bound 0, and x[3],
  // with 1 below 2, goes unmentioned.
  EXPECT_EQ(take(),
            "ERROR: Infeasible variable bound specified.\n"
            "       Variable: x[2]\n"
            "       upper bound =    -1.00000000000000e+00 is less than\n"
            "       lower bound =     0.00000000000000e+00\n");
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->return_code, 0);
  // x[3] lies after the variable that was reported, so the whole array is stored despite the
  // error. A caller has to send corrected bounds before solving.
  EXPECT_EQ(zq->app_xLoBnds[3], 2.0);  // the new bounds stay
  EXPECT_EQ(zq->warm_start, 1);
  const double lo2[4] = {0, 0, 0, 2}, up2[4] = {1, 1, 1, 1e20};
  const double lo3[4] = {0, 0, 0, 3}, up3[4] = {1, 1, 1, 2};
  // Raising the upper bounds is enough to recover, since the failed call left no sticky error. The
  // next call fails again, this time for x[3] with 3 above 2.
  EXPECT_EQ(ZQL_chgvarbnds(zq, lo2, up2), 0);
  EXPECT_EQ(ZQL_chgvarbnds(zq, lo3, up3), ZQ_RC_INFEAS_VAR_BOUNDS);
  EXPECT_NE(take().find("Variable: x[3]"), std::string::npos);
}

TEST_F(OlderSetters, ChangeBoundsDebugTrace) {
  ASSERT_EQ(define(), 0);
  zq->opt.debug = 2;
  zq->request_code = 4;
  ASSERT_EQ(ZQL_chgvarbnds(zq, nullptr, nullptr), 0);
  // The trace is expected twice, both times with status 4, the request code from before the call
  // resets it.
  EXPECT_EQ(take(),
            "--- Debug: entered ZQL_chgvarbnds, status=4\n"
            "--- Debug: entered ZQL_chgvarbnds, status=4\n");
}

TEST_F(OlderSetters, SubContextSetters) {
  const int types[4] = {0, 1, 0, 2};
  // Four variables and no constraints, with variables 1 and 3 not continuous; the slack and status
  // checks below depend on both facts.
  ASSERT_EQ(zql_init_problem(zq, 1, 4, 0, 0, 0, types, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(ZQL_setWarmStart(zq, 2), 0);
  EXPECT_EQ(zq->warm_start, 2);

  const double lo[4] = {-1, -2, -3, -4};
  EXPECT_EQ(ZQL_setFinDiffBnds(zq, lo, nullptr), 0);
  EXPECT_EQ(zq->fd_lo_bnds[3], -4.0);
  // A NULL array means no limit on that side, stored as 1e20 for each variable.
  EXPECT_EQ(zq->fd_up_bnds[3], 1e20);

  // Released first, so that the NULL check below proves that an index out of range does not even
  // allocate the array.
  zql_free_int(&zq->mpec_slack);
  EXPECT_EQ(ZQL_set_mpecslackvar(zq, 4, 1), 0);  // out of range: ignored
  EXPECT_EQ(zq->mpec_slack, nullptr);
  // The first valid mark allocates the array, and any nonzero value is stored as 1: the 5 given
  // here shows up as 1 below.
  EXPECT_EQ(ZQL_set_mpecslackvar(zq, 2, 5), 0);
  ASSERT_NE(zq->mpec_slack, nullptr);
  EXPECT_EQ(ZQL_set_mpecslackvar(zq, 1, 1), 0);  // integer: left unmarked
  EXPECT_EQ(std::vector<int>(zq->mpec_slack, zq->mpec_slack + 4), std::vector<int>({0, 0, 1, 0}));
  EXPECT_EQ(ZQL_set_mpecslackvar(zq, 2, 0), 0);
  EXPECT_EQ(zq->mpec_slack[2], 0);

  // The status is stored and returned as given; 9 comes back unchanged.
  EXPECT_EQ(ZQL_setVarStatus(zq, 3, 9), 0);
  EXPECT_EQ(ZQL_getVarStatus(zq, 3), 9);
  EXPECT_EQ(ZQL_setConStatus(zq, 0, 5), 0);  // no constraints: nothing stored
  EXPECT_EQ(ZQL_getConStatus(zq, 0), 0);
  // Captured to keep the fatal messages out of the log; their text is not compared here.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_setVarStatus(nullptr, 0, 1), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_getConStatus(nullptr, 0), ZQ_RC_BAD_CONTEXT);
  testing::internal::GetCapturedStderr();
}

}  // namespace
