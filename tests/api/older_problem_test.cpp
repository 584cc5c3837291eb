// Problem definition of the older interface: size and value checks, the
// stored arrays, the Jacobian and Hessian pattern checks, the bound checks
// and MIP repairs, bound-type classification, the least-squares definition
// and the choice of an initial point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "api/older_problem.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// A fresh older-interface context whose text is collected in `out`, with
// the options these tests rely on set explicitly.
class OlderProblem : public OlderContextTest {
 protected:
  // The option writes go through zq, so the base fixture has to set up first. Tests that build
  // their own contexts with newOlderContext or ZQL_new do not get these values and set what they
  // need themselves.
  void SetUp() override {
    OlderContextTest::SetUp();
    zq->opt.gradopt = 1;
    zq->opt.datacheck = 1;
    // Zero asks for the automatic choice, which a plain definition turns into exact (1) and a
    // least-squares definition into Gauss-Newton (7). Tests read the outcome from eff.hessopt, not
    // from opt.
    zq->opt.hessopt = 0;
    // This matches the 1e20 used in the bound arrays below. Bounds of that magnitude count as
    // infinite, so lowering it would change the expected bound types.
    zq->opt.bndrange = 1e20;
  }

  // A problem of 3 variables and 2 constraints; the arguments a test
  // changes are members.
  int define() {
    // Reads the members at the moment of the call, so a test sets its sizes and pointers first. It
    // can be called twice on the same context, which is how the refusal after a failed definition
    // is tested.
    return ZQL_init_problem64(zq, n, goal, obj_type, xlo, xup, m, ctype, clo, cup, nnzJ, jvars, jcons, nnzH,
                              hrows, hcols, x0, lambda0);
  }

  int n = 3, goal = 0, obj_type = 0, m = 2;
  // By default x[0] has a lower bound only, x[1] an upper bound only, and x[2] lies in [-5, 5].
  double xlo_v[3] = {0, -1e20, -5};
  double xup_v[3] = {1e20, 4, 5};
  // Type 1 is the linear type that num_linear_cons counts, so the default problem has one linear
  // constraint. With the bounds below, constraint 0 is a range 1 <= c <= 2 and constraint 1 has
  // just the upper bound 0.
  int ctype_v[2] = {1, 0};
  double clo_v[2] = {1, -1e20};
  double cup_v[2] = {2, 0};
  // Read with jcons_v, the entries are (c0, x0), (c0, x1), (c1, x1) and (c1, x2). Each constraint
  // has two, so the single range constraint accounts for nnzJ_range = 2.
  int jvars_v[4] = {0, 1, 1, 2};
  int jcons_v[4] = {0, 0, 1, 1};
  // The entries (0, 0) and (1, 2), both in the upper triangle as the pattern check demands.
  int hrows_v[2] = {0, 1};
  int hcols_v[2] = {0, 2};
  // The pointers are kept apart from the arrays so that a test can pass NULL or its own data.
  // Local arrays assigned here must live until define() returns.
  const double* xlo = xlo_v;
  const double* xup = xup_v;
  const int* ctype = ctype_v;
  const double* clo = clo_v;
  const double* cup = cup_v;
  int64_t nnzJ = 4, nnzH = 2;
  const int* jvars = jvars_v;
  const int* jcons = jcons_v;
  const int* hrows = hrows_v;
  const int* hcols = hcols_v;
  const double* x0 = nullptr;
  const double* lambda0 = nullptr;
};

// Checks the traces a rejected definition leaves in the context. The sticky flag is what makes
// later calls fail. It does not fit a refused second definition, which leaves return_code alone,
// nor running out of memory, which leaves the flag clear.
void expectRecorded(ZQ_context* zq, int code) {
  EXPECT_EQ(zq->return_code, code);
  EXPECT_EQ(zq->request_code, 5);
  EXPECT_EQ(zq->sticky_error, 1);
}

TEST_F(OlderProblem, DefinitionStoresTheProblem) {
  xlo = nullptr;  // every lower bound -1e20
  double x0_v[3] = {1, 2, 3};
  x0 = x0_v;
  // The seed is expected back unchanged in rand_state, so defining a problem with a given x0 draws
  // no random numbers.
  zq->opt.ms_seed = 7;
  ASSERT_EQ(define(), 0);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(zq->problem_defined, 1);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->eff.hessopt, 1);  // automatic becomes exact
  EXPECT_EQ(zq->rand_state, 7);
  EXPECT_EQ(zq->app_n, 3);
  EXPECT_EQ(zq->app_m, 2);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(zq->app_xLoBnds[j], -1e20);
    EXPECT_EQ(zq->app_xUpBnds[j], xup_v[j]);
    EXPECT_EQ(zq->fd_lo_bnds[j], -1e20);
    EXPECT_EQ(zq->fd_up_bnds[j], xup_v[j]);
    EXPECT_EQ(zq->app_x[j], x0_v[j]);
    EXPECT_EQ(zq->x_init_given[j], 1);
    EXPECT_EQ(zq->var_types[j], 0);
  }
  EXPECT_EQ(zq->no_initpt, 0);
  EXPECT_EQ(zq->no_initlambda, 1);
  // There is one multiplier per constraint and per variable, 2 + 3 = 5 here.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zq->lambda[k], 0.0);
  EXPECT_EQ(zq->app_nnzJ, 4);
  EXPECT_EQ(std::vector<int>(zq->jac_index_vars, zq->jac_index_vars + 4), std::vector<int>({0, 1, 1, 2}));
  EXPECT_EQ(std::vector<int>(zq->jac_index_cons, zq->jac_index_cons + 4), std::vector<int>({0, 0, 1, 1}));
  EXPECT_EQ(zq->app_nnzH, 2);
  EXPECT_EQ(zq->hess_index_cols[1], 2);
  // Variables: free, upper only, upper only; constraints: both, upper only.
  EXPECT_EQ(std::vector<int>(zq->var_bnd_types, zq->var_bnd_types + 3), std::vector<int>({0, 2, 2}));
  EXPECT_EQ(std::vector<int>(zq->con_bnd_types, zq->con_bnd_types + 2), std::vector<int>({3, 2}));
  // Only constraint 0 has two different finite bounds, [1, 2]. Its Jacobian entries are the first
  // two in jcons_v, hence the 2 on the next line.
  EXPECT_EQ(zq->num_range_cons, 1);
  EXPECT_EQ(zq->nnzJ_range, 2);
  EXPECT_EQ(zq->num_linear_cons, 1);
  EXPECT_NE(zq->con_status, nullptr);
  EXPECT_NE(zq->var_status, nullptr);
  EXPECT_NE(zq->mpec_slack, nullptr);
  EXPECT_EQ(zq->fd_con_work, nullptr);  // exact gradients need none
  EXPECT_EQ(zq->mip.is_mip, 0);
}

TEST_F(OlderProblem, NoInitialPointGivesZerosAndFlags) {
  double lambda_v[5] = {1, 2, 3, 4, 5};
  lambda0 = lambda_v;
  // Gradients by differences need work arrays, so fd_con_work and fd_con_iwork must be allocated
  // here, whereas the exact setting leaves fd_con_work NULL.
  zq->opt.gradopt = 2;
  ASSERT_EQ(define(), 0);
  EXPECT_EQ(zq->no_initpt, 1);
  EXPECT_EQ(zq->no_initlambda, 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(zq->app_x[j], 0.0);
    EXPECT_EQ(zq->x_init_given[j], 0);
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zq->lambda[k], lambda_v[k]);
  EXPECT_NE(zq->fd_con_work, nullptr);
  EXPECT_NE(zq->fd_con_iwork, nullptr);
}

TEST_F(OlderProblem, ZeroVariablesIsABadSizeAndBlocksLaterCalls) {
  n = 0;
  EXPECT_EQ(define(), ZQ_RC_BAD_VARS_OR_OBJ);
  EXPECT_EQ(take(), "ERROR: ZQL_init_problem given a bad problem size.\n");
  expectRecorded(zq, ZQ_RC_BAD_VARS_OR_OBJ);
  // The size is valid again, yet the call must still fail: the sticky flag of the first failure
  // blocks it before any check, and without a message.
  n = 3;
  EXPECT_EQ(define(), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "");
}

TEST_F(OlderProblem, SecondDefinitionIsRefused) {
  ASSERT_EQ(define(), 0);
  // The first definition went through the 64-bit entry and this one uses the 32-bit entry, so both
  // must share the same record that a problem exists. The NULL arrays do not matter, as the
  // refusal comes first.
  EXPECT_EQ(ZQL_init_problem(zq, 3, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                             0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: ZQL_init_problem has already been called.\n");
  EXPECT_EQ(zq->sticky_error, 1);
  EXPECT_EQ(zq->return_code, 0);  // only the sticky flag is set
  EXPECT_EQ(zq->app_n, 3);
}

TEST_F(OlderProblem, SizeChecksLastFailureWins) {
  struct Case {
    const char* name;
    int n, m;
    int64_t nnzJ, nnzH;
    int gradopt;
    int code;
  };
  // Sizes are checked in the order n, m, Jacobian, Hessian, and a later failure overwrites the
  // code of an earlier one. With n = 0 and m = -1 the caller gets m's code, and the message
  // appears once however many sizes are bad.
  const Case cases[] = {
      {"n and m bad: m's code", 0, -1, 4, 2, 1, ZQ_RC_BAD_CONSTRAINT},
      {"negative Jacobian with exact gradients", 3, 2, -1, 2, 1, ZQ_RC_BAD_JACOBIAN},
      {"m and Hessian bad: Hessian's code", 3, -1, 4, -1, 1, ZQ_RC_BAD_HESSIAN},
      {"negative Hessian with differences", 3, 2, -1, -1, 2, ZQ_RC_BAD_HESSIAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // Each case needs its own context, because a rejected definition sets the sticky flag and
    // would turn the next case into an illegal call.
    ZQ_context* z = zq_test::newOlderContext(&text);
    z->opt.gradopt = c.gradopt;
    EXPECT_EQ(ZQL_init_problem64(z, c.n, 0, 0, nullptr, nullptr, c.m, ctype_v, clo_v, cup_v, c.nnzJ, jvars_v,
                                 jcons_v, c.nnzH, hrows_v, hcols_v, nullptr, nullptr),
              c.code);
    EXPECT_EQ(text, "ERROR: ZQL_init_problem given a bad problem size.\n");
    expectRecorded(z, c.code);
    ZQL_free(&z);
  }
}

TEST_F(OlderProblem, NegativeJacobianWithDifferencesIsDenseVariableMajor) {
  zq->opt.gradopt = 2;
  // A negative count means a dense pattern when gradients come from differences, though it is an
  // error with exact gradients. The 3 x 2 problem then has 6 entries, entry k holding variable k /
  // 2 and constraint k % 2; the supplied index arrays are not used.
  nnzJ = -1;
  ASSERT_EQ(define(), 0);
  ASSERT_EQ(zq->app_nnzJ, 6);
  const std::vector<int> vars(zq->jac_index_vars, zq->jac_index_vars + 6);
  const std::vector<int> cons(zq->jac_index_cons, zq->jac_index_cons + 6);
  EXPECT_EQ(vars, std::vector<int>({0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(cons, std::vector<int>({0, 1, 0, 1, 0, 1}));
}

TEST_F(OlderProblem, ValueChecks) {
  struct Case {
    const char* name;
    int goal, obj_type;
    bool null_ctype, null_jac, null_hess;
    int hessopt;
    int bad_ctype;  // value put at ctype[1], or 0
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"goal 2", 2, 0, false, false, false, 0, 0, ZQ_RC_BAD_VARS_OR_OBJ,
       "ERROR: Bad value for objective type or goal.\n"},
      {"objective type 3", 0, 3, false, false, false, 0, 0, ZQ_RC_BAD_VARS_OR_OBJ,
       "ERROR: Bad value for objective type or goal.\n"},
      {"objective type -2", 0, -2, false, false, false, 0, 0, ZQ_RC_BAD_VARS_OR_OBJ,
       "ERROR: Bad value for objective type or goal.\n"},
      {"NULL constraint types", 0, 0, true, false, false, 0, 0, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: ZQL_init_problem given a NULL pointer.\n"},
      {"NULL Jacobian indices", 0, 0, false, true, false, 0, 0, ZQ_RC_BAD_JACOBIAN,
       "ERROR: ZQL_init_problem given a NULL pointer.\n"},
      {"NULL Hessian indices, exact Hessian", 0, 0, false, false, true, 1, 0, ZQ_RC_BAD_HESSIAN,
       "ERROR: ZQL_init_problem given a NULL pointer.\n"},
      {"NULL Hessian indices, BFGS", 0, 0, false, false, true, 2, 0, 0, ""},
      {"constraint type 5", 0, 0, false, false, false, 0, 5, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: Bad value 5 for constraint type [1].\n"},
      {"constraint type -1", 0, 0, false, false, false, 0, -1, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: Bad value -1 for constraint type [1].\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    ZQ_context* z = zq_test::newOlderContext(&text);
    z->opt.gradopt = 1;
    // The Hessian mode decides whether missing indices matter. An exact Hessian needs the caller's
    // pattern, while BFGS generates its own dense one, so the same NULL is accepted there.
    z->opt.hessopt = c.hessopt;
    // Zero in the table doubles as "no bad value", which works because 0 is itself a valid type
    // for constraint 1.
    int ct[2] = {1, c.bad_ctype ? c.bad_ctype : 0};
    // Just one array of each index pair is made NULL, the variables for the Jacobian and the rows
    // for the Hessian, so a single NULL must be enough for the rejection.
    EXPECT_EQ(ZQL_init_problem(z, 3, c.goal, c.obj_type, nullptr, nullptr, 2, c.null_ctype ? nullptr : ct, clo_v,
                               cup_v, 4, c.null_jac ? nullptr : jvars_v, jcons_v, 2,
                               c.null_hess ? nullptr : hrows_v, hcols_v, nullptr, nullptr),
              c.code);
    EXPECT_EQ(text, c.text);
    if (c.code)
      expectRecorded(z, c.code);
    else
      EXPECT_EQ(z->sticky_error, 0);
    ZQL_free(&z);
  }
}

TEST_F(OlderProblem, JacobianIndexChecks) {
  struct Case {
    const char* name;
    int vars[4];
    int cons[4];
    int code;
    const char* text;
  };
  // When one entry has both indices out of range, the variable is the one named. A duplicate is
  // reported as [constraint, variable]: entries 0 and 3 of the last case both are constraint 1
  // with variable 2, giving [1, 2].
  const Case cases[] = {
      {"negative variable", {0, -1, 1, 2}, {0, 0, 1, 1}, ZQ_RC_BAD_JAC_INDEX,
       "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[1] = -1 is out of range.\n"},
      {"constraint index m", {0, 1, 1, 2}, {0, 0, 2, 1}, ZQ_RC_BAD_JAC_INDEX,
       "ERROR: Illegal value for Jacobian index.\n       jacIndexCons[2] = 2 is out of range.\n"},
      {"both bad: the variable is reported", {0, 1, 1, 3}, {0, 0, 1, -4}, ZQ_RC_BAD_JAC_INDEX,
       "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[3] = 3 is out of range.\n"},
      {"duplicate (1, 2)", {2, 1, 1, 2}, {1, 0, 1, 1}, ZQ_RC_BAD_JACOBIAN,
       "ERROR: Jacobian index [1, 2] defined multiple times.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    ZQ_context* z = zq_test::newOlderContext(&text);
    z->opt.gradopt = 1;
    // The range and duplicate checks depend on this option, so it is set explicitly and not left
    // to the default.
    z->opt.datacheck = 1;
    EXPECT_EQ(ZQL_init_problem(z, 3, 0, 0, nullptr, nullptr, 2, ctype_v, clo_v, cup_v, 4, c.vars, c.cons, 0,
                               nullptr, nullptr, nullptr, nullptr),
              c.code);
    EXPECT_EQ(text, c.text);
    expectRecorded(z, c.code);
    ZQL_free(&z);
  }
}

TEST_F(OlderProblem, DuplicateJacobianEntryNamesConstraintAndVariable) {
  n = 6;
  m = 3;
  int ct[3] = {0, 0, 0};
  double lo[3] = {0, 0, 0}, up[3] = {1, 1, 1};
  int vars[3] = {5, 1, 5};
  int cons[3] = {2, 0, 2};
  ctype = ct;
  clo = lo;
  cup = up;
  // With n = 6 the member bound arrays would be read past their three elements, so the bounds are
  // passed as NULL, which means unbounded.
  xlo = xup = nullptr;
  jvars = vars;
  jcons = cons;
  nnzJ = 3;
  nnzH = 0;
  EXPECT_EQ(define(), ZQ_RC_BAD_JACOBIAN);
  EXPECT_EQ(take(), "ERROR: Jacobian index [2, 5] defined multiple times.\n");
}

TEST_F(OlderProblem, DataCheckOffSkipsPatternChecks) {
  zq->opt.datacheck = 0;
  int vars[4] = {0, 0, 1, 2};
  int cons[4] = {0, 0, 1, 1};  // (0, 0) twice
  jvars = vars;
  jcons = cons;
  EXPECT_EQ(define(), 0);
  EXPECT_EQ(take(), "");
}

TEST_F(OlderProblem, HessianIndexChecks) {
  struct Case {
    const char* name;
    int rows[2];
    int cols[2];
    int code;
    const char* text;
  };
  // The lower-triangle message prints the column before the row: entry 1 is row 2, column 1, and
  // appears as (1,2). The duplicate message uses row before column, so [1, 2] there is row 1,
  // column 2.
  const Case cases[] = {
      {"row out of range", {0, 3}, {0, 2}, ZQ_RC_BAD_HESS_INDEX,
       "ERROR: Illegal value for Hessian index.\n       hessIndexRows[1] = 3 is out of range.\n"},
      {"column out of range", {0, 1}, {-1, 2}, ZQ_RC_BAD_HESS_INDEX,
       "ERROR: Illegal value for Hessian index.\n       hessIndexCols[0] = -1 is out of range.\n"},
      {"lower triangle", {0, 2}, {0, 1}, ZQ_RC_BAD_HESS_INDEX,
       "ERROR: Illegal value for Hessian index.\n"
       "       hessIndexCols,Rows[1] = (1,2) is in the lower triangle.\n"},
      {"duplicate", {1, 1}, {2, 2}, ZQ_RC_BAD_HESSIAN, "ERROR: Hessian index [1, 2] defined multiple times.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    ZQ_context* z = zq_test::newOlderContext(&text);
    z->opt.gradopt = 1;
    z->opt.datacheck = 1;
    EXPECT_EQ(ZQL_init_problem(z, 3, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 2,
                               c.rows, c.cols, nullptr, nullptr),
              c.code);
    EXPECT_EQ(text, c.text);
    expectRecorded(z, c.code);
    ZQL_free(&z);
  }
}

TEST_F(OlderProblem, HessianPatternFollowsTheHessianMode) {
  struct Case {
    int hessopt;
    int64_t nnzH;
    bool arrays;
  };
  // The two entries passed below are ignored in these modes. Modes 2 and 3 store a dense upper
  // triangle of 3 * 4 / 2 = 6 entries; modes 4 to 7 store no pattern, and the index arrays stay
  // NULL.
  const Case cases[] = {{2, 6, true}, {3, 6, true}, {4, 0, false}, {5, 0, false}, {6, 0, false}, {7, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hessopt);
    ZQ_context* z = ZQL_new();
    z->opt.outlev = 0;
    z->opt.gradopt = 1;
    z->opt.hessopt = c.hessopt;
    ASSERT_EQ(ZQL_init_problem(z, 3, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 2,
                               hrows_v, hcols_v, nullptr, nullptr),
              0);
    EXPECT_EQ(z->eff.hessopt, c.hessopt);
    EXPECT_EQ(z->app_nnzH, c.nnzH);
    EXPECT_EQ(z->hess_index_rows != nullptr, c.arrays);
    if (c.arrays) {
      // Dense upper triangle, packed by rows.
      EXPECT_EQ(std::vector<int>(z->hess_index_rows, z->hess_index_rows + 6), std::vector<int>({0, 0, 0, 1, 1, 2}));
      EXPECT_EQ(std::vector<int>(z->hess_index_cols, z->hess_index_cols + 6), std::vector<int>({0, 1, 2, 1, 2, 2}));
    }
    ZQL_free(&z);
  }
}

TEST_F(OlderProblem, InfeasibleBoundsAreRecorded) {
  double up[3] = {1e20, 4, -6};  // x[2] in [-5, -6]
  xup = up;
  EXPECT_EQ(define(), ZQ_RC_INFEAS_VAR_BOUNDS);
  EXPECT_EQ(take(),
            "ERROR: Infeasible variable bound specified.\n"
            "       Variable: x[2]\n"
            "       upper bound =    -6.00000000000000e+00 is less than\n"
            "       lower bound =    -5.00000000000000e+00\n");
  expectRecorded(zq, ZQ_RC_INFEAS_VAR_BOUNDS);
  // The bound check comes after the problem is stored, so the problem counts as defined although
  // the call failed. The sticky error still marks the context as unusable.
  EXPECT_EQ(zq->problem_defined, 1);

  // The first context carries a sticky error by now, so the constraint case needs a fresh one.
  // Constraint 0 keeps valid bounds [1, 2]; constraint 1 gets [3, 2.5], and the message must name
  // its index.
  std::string text;
  ZQ_context* z = zq_test::newOlderContext(&text);
  z->opt.gradopt = 1;
  double clo2[2] = {1, 3}, cup2[2] = {2, 2.5};
  EXPECT_EQ(ZQL_init_problem(z, 3, 0, 0, nullptr, nullptr, 2, ctype_v, clo2, cup2, 0, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, nullptr),
            ZQ_RC_INFEAS_CON_BOUNDS);
  EXPECT_EQ(text,
            "ERROR: Infeasible constraint bound specified.\n"
            "       Constraint: c[1]\n"
            "       upper bound =     2.50000000000000e+00 is less than\n"
            "       lower bound =     3.00000000000000e+00\n");
  expectRecorded(z, ZQ_RC_INFEAS_CON_BOUNDS);
  ZQL_free(&z);
}

TEST_F(OlderProblem, MipDefinitionRepairsTypesAndBounds) {
  // Types are 0 continuous, 1 integer and 2 binary. x[0] is binary with bounds [0, 2] and has to
  // become integer, while x[1] is integer on [0, 1] and becomes binary.
  const int types[5] = {2, 1, 1, 1, 0};
  const double lo[5] = {0, 0, 0.5, 2.5e9, 0.5};
  const double up[5] = {2, 1, 3.7, 3.5e9, 0.7};
  ASSERT_EQ(zql_init_problem(zq, 1, 5, 0, 1, 2, types, lo, up, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                             nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            0);
  // Fractional bounds of integer variables round inward, 0.5 up to 1 and 3.7 down to 3, so no
  // feasible integer is lost. Bound repairs are reported before type repairs, and the change of
  // x[1] to binary is made without a warning.
  EXPECT_EQ(take(),
            "WARNING: Variable x[2] lower bound is not an integer.\n"
            "         Tightening from   5.0000000000000000e-01 to   1.0000000000000000e+00\n"
            "WARNING: Variable x[2] upper bound is not an integer.\n"
            "         Tightening from   3.7000000000000002e+00 to   3.0000000000000000e+00\n"
            "WARNING: Variable x[0] passed with the wrong type.\n"
            "         Changing from ZQL_VARTYPE_BINARY to ZQL_VARTYPE_INTEGER\n");
  EXPECT_EQ(std::vector<int>(zq->var_types, zq->var_types + 5), std::vector<int>({1, 2, 1, 1, 0}));
  EXPECT_EQ(zq->app_xLoBnds[2], 1.0);
  EXPECT_EQ(zq->app_xUpBnds[2], 3.0);
  EXPECT_EQ(zq->app_xLoBnds[3], 2.5e9);  // beyond 1e9: left as given
  EXPECT_EQ(zq->app_xLoBnds[4], 0.5);    // continuous: left as given
  EXPECT_EQ(zq->mip.is_mip, 1);
  EXPECT_EQ(zq->obj_func_type, 2);
  EXPECT_EQ(zq->mip.inc_obj, 1e20);
  EXPECT_EQ(zq->mip.inc_bound, 1e20);
  EXPECT_NE(zq->mip.inc_x, nullptr);
}

TEST_F(OlderProblem, MipValueChecks) {
  struct Case {
    const char* name;
    int obj_fn_type;
    int var_type1;
    int con_fn_type1;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"objective function type 3", 3, 0, 0, ZQ_RC_BAD_VARS_OR_OBJ,
       "ERROR: Bad value for objective function type.\n"},
      {"variable type 3", 0, 3, 0, ZQ_RC_BAD_VAR_TYPE, "ERROR: Bad value 3 for variable type [1].\n"},
      {"constraint function type -1", 0, 0, -1, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: Bad value -1 for constraint function type [1].\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    ZQ_context* z = zq_test::newOlderContext(&text);
    z->opt.gradopt = 1;
    // The bad value sits at index 1, not 0, so the index printed in the message is tested along
    // with the value.
    const int vt[3] = {0, c.var_type1, 0};
    const int cft[2] = {0, c.con_fn_type1};
    EXPECT_EQ(zql_init_problem(z, 1, 3, 0, 0, c.obj_fn_type, vt, nullptr, nullptr, 2, ctype_v, cft, clo_v, cup_v, 0,
                               nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              c.code);
    EXPECT_EQ(text, c.text);
    expectRecorded(z, c.code);
    ZQL_free(&z);
  }
  // Silences the first failure, so that take() below returns the second call's message alone.
  // Called directly, this routine reports its refusal, whereas define() after a failed definition
  // returns the same code without text.
  zq->opt.outlev = 0;
  EXPECT_EQ(zql_init_problem(zq, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_VARS_OR_OBJ);
  zq->opt.outlev = 2;
  EXPECT_EQ(zql_init_problem(zq, 1, 3, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: ZQL_mip_init_problem has already been called.\n");
}

TEST(OlderBoundTypes, ClassificationTable) {
  ZQ_context* zq = ZQL_new();
  zq->opt.bndrange = 1e10;
  struct Case {
    double lo, up;
    int type;
  };
  // Types are 0 free, 1 lower only, 2 upper only, 3 range and 4 fixed. Bounds one rounding step
  // apart (1 and 1 + 2^-52) still count as fixed, while a gap four times as large makes a range.
  // Infinity is judged against bndrange = 1e10 here.
  const Case cases[] = {
      {-1e20, 1e20, 0},
      {0, 1e20, 1},
      {-1e20, 0, 2},
      {0, 1, 3},
      {1, 1, 4},
      {1, 1 + 0x1p-52, 4},
      {1, 1 + 0x1p-50, 3},
      {-1e10, 5, 2},  // a bound of magnitude bndrange is infinite
      {-5, 1e10, 1},
      {-1e10, 1e10, 0},
      {-9.9e9, 9.9e9, 3},
      {-1.7976931348623157e308, 1.7976931348623157e308, 0},
      {0, 0, 4},
      {-3, -3, 4},
  };
  const int count = int(std::size(cases));
  std::vector<double> lo, up;
  for (const Case& c : cases) {
    lo.push_back(c.lo);
    up.push_back(c.up);
  }
  std::vector<int> vtypes(count, -1), ctypes(count, -1);
  // The same bounds go in as constraint and as variable bounds, so one call proves that both are
  // classified by the same rule. The outputs start at -1, which is no valid type, so an entry left
  // unwritten is noticed.
  setConstraintBndType(zq, count, count, lo.data(), up.data(), lo.data(), up.data(), ctypes.data(), vtypes.data());
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vtypes[k], cases[k].type);
    EXPECT_EQ(ctypes[k], cases[k].type);
  }
  ZQL_free(&zq);
}

TEST(OlderCounts, RangeAndLinearCounts) {
  const int btypes[4] = {3, 4, 3, 0};
  const int cons[6] = {0, 1, 2, 2, 3, 0};
  int ranges = -1;
  int64_t in_ranges = -1;
  // Constraints 0 and 2 are ranges, type 3. The entries naming them are at positions 0, 2, 3 and
  // 5, which gives 4. Fixed constraints, type 4, are not counted. The context is NULL, so these
  // helpers must work without reading it.
  getRangeConsInfo(nullptr, 4, btypes, 6, cons, &ranges, &in_ranges);
  EXPECT_EQ(ranges, 2);
  EXPECT_EQ(in_ranges, 4);
  const int none[2] = {4, 1};
  getRangeConsInfo(nullptr, 2, none, 6, cons, &ranges, &in_ranges);
  EXPECT_EQ(ranges, 0);
  EXPECT_EQ(in_ranges, 0);
  const int ctypes[4] = {1, 0, 1, 2};
  EXPECT_EQ(getNumLinearCons(nullptr, 4, ctypes), 2);
}

TEST(OlderDuplicates, FirstDuplicateInRowOrder) {
  ZQ_context* zq = ZQL_new();
  struct Case {
    const char* name;
    std::vector<int> rows, cols;
    int result, row, col;
  };
  // Rows are scanned in increasing order, whatever the order of the entries. In the third case (3,
  // 0) is duplicated first in the input, but (1, 2) is reported because row 1 comes before row 3.
  const std::vector<Case> cases = {
      {"none; the same column in several rows", {0, 1, 1, 2}, {1, 1, 2, 1}, 0, -1, -1},
      {"in row 1", {0, 1, 1, 1}, {1, 1, 2, 1}, -1, 1, 1},
      {"rows scanned in increasing order", {3, 3, 1, 1}, {0, 0, 2, 2}, -1, 1, 2},
      {"empty", {}, {}, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7 is a value no case produces, so the test can tell that row and col are set to -1 when
    // there is no duplicate.
    int row = 7, col = 7;
    // The extra element keeps data() from being NULL in the empty case. That matters because NULL
    // is tested separately below, where the routine has to manage without the caller's work array
    // and give the same answer.
    std::vector<int64_t> work(c.rows.size() + 1);
    EXPECT_EQ(checkForDuplicateEntries(zq, 4, 4, int64_t(c.rows.size()), c.rows.data(), c.cols.data(), work.data(),
                                       &row, &col),
              c.result);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    row = col = 7;
    EXPECT_EQ(checkForDuplicateEntries(zq, 4, 4, int64_t(c.rows.size()), c.rows.data(), c.cols.data(), nullptr, &row,
                                       &col),
              c.result);
    EXPECT_EQ(row, c.row);
  }
  ZQL_free(&zq);
}

TEST_F(OlderProblem, LeastSquaresDenseJacobian) {
  // A Jacobian count of 0 with NULL indices means dense here: 2 residuals times 3 variables give 6
  // entries, residual by residual, so entry 4 is variable 1 of residual 1. The residuals are not
  // constraints, which is why app_m stays 0.
  ASSERT_EQ(ZQL_lsq_init_problem(zq, 3, nullptr, nullptr, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(zq->lsq, 1);
  EXPECT_EQ(zq->eff.hessopt, 7);
  EXPECT_EQ(zq->app_m, 0);
  EXPECT_EQ(zq->app_nnzH, 0);
  EXPECT_EQ(zq->hess_index_rows, nullptr);
  EXPECT_EQ(zq->lsq_n, 3);
  EXPECT_EQ(zq->lsq_r, 2);
  ASSERT_EQ(zq->lsq_nnzJ, 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(zq->lsq_jac[k], 1.0);
    EXPECT_EQ(zq->lsq_jac_index_vars[k], k % 3);
    EXPECT_EQ(zq->lsq_jac_index_rsds[k], k / 3);
  }
  EXPECT_NE(zq->lsq_res, nullptr);
}

TEST_F(OlderProblem, LeastSquaresSparseJacobianAndChecks) {
  const int vars[3] = {2, 0, 1};
  const int rsds[3] = {0, 1, 1};
  // Mode 3 estimates derivatives by differences, so the residual work array checked below must
  // exist.
  zq->opt.gradopt = 3;
  zq->opt.hessopt = 2;  // kept: only automatic and exact become Gauss-Newton
  ASSERT_EQ(ZQL_lsq_init_problem(zq, 3, nullptr, nullptr, 2, nullptr, 3, vars, rsds, nullptr, nullptr), 0);
  EXPECT_EQ(zq->eff.hessopt, 2);
  ASSERT_EQ(zq->lsq_nnzJ, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(zq->lsq_jac_index_vars[k], vars[k]);
    EXPECT_EQ(zq->lsq_jac_index_rsds[k], rsds[k]);
    EXPECT_EQ(zq->lsq_jac[k], 1.0);
  }
  EXPECT_NE(zq->fd_rsd_work, nullptr);

  std::string text;
  ZQ_context* z = zq_test::newOlderContext(&text);
  z->opt.datacheck = 1;
  const int bad_vars[3] = {3, 0, -1};
  const int bad_rsds[3] = {0, 2, 1};
  EXPECT_EQ(ZQL_lsq_init_problem(z, 3, nullptr, nullptr, 2, nullptr, 3, bad_vars, bad_rsds, nullptr, nullptr),
            ZQ_RC_BAD_JAC_INDEX);
  // Every bad entry gets its own message, in entry order, before the call fails. Residual indices
  // are reported under the name jacIndexCons, as they are checked like constraint indices.
  EXPECT_EQ(text,
            "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[0] = 3 is out of range.\n"
            "ERROR: Illegal value for Jacobian index.\n       jacIndexCons[1] = 2 is out of range.\n"
            "ERROR: Illegal value for Jacobian index.\n       jacIndexVars[2] = -1 is out of range.\n");
  expectRecorded(z, ZQ_RC_BAD_JAC_INDEX);
  ZQL_free(&z);

  // z writes into text through a pointer, so the string is emptied before it is used again, and it
  // has to outlive the context.
  text.clear();
  z = zq_test::newOlderContext(&text);
  z->opt.datacheck = 1;
  const int dup_vars[3] = {1, 0, 1};
  const int dup_rsds[3] = {1, 1, 1};
  EXPECT_EQ(ZQL_lsq_init_problem(z, 3, nullptr, nullptr, 2, nullptr, 3, dup_vars, dup_rsds, nullptr, nullptr),
            ZQ_RC_BAD_JACOBIAN);
  EXPECT_EQ(text, "ERROR: Jacobian index [1, 1] defined multiple times.\n");
  ZQL_free(&z);
}

TEST_F(OlderProblem, LeastSquares64StoresIndicesUnchecked) {
  const int64_t vars[2] = {1, 2};
  const int64_t rsds[2] = {0, 0};
  double x0_v[2] = {4, 5};
  ASSERT_EQ(ZQL_lsq_init_problem64(zq, 2, nullptr, nullptr, 1, nullptr, 2, vars, rsds, x0_v, nullptr), 0);
  EXPECT_EQ(take(), "");  // variable index 2 of 2 variables is not checked
  EXPECT_EQ(zq->lsq_jac_index_vars[1], 2);
  EXPECT_EQ(zq->app_x[1], 5.0);
}

TEST_F(OlderProblem, LeastSquaresRefusals) {
  // A negative residual count is treated like a negative constraint count and gives the same code
  // and message as the general definition.
  EXPECT_EQ(ZQL_lsq_init_problem(zq, 3, nullptr, nullptr, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_CONSTRAINT);
  EXPECT_EQ(take(), "ERROR: ZQL_init_problem given a bad problem size.\n");
  expectRecorded(zq, ZQ_RC_BAD_CONSTRAINT);

  // A second definition leaves the first problem's kind alone.
  ZQ_context* z = ZQL_new();
  z->opt.outlev = 0;
  ASSERT_EQ(ZQL_init_problem(z, 2, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0,
                             nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(ZQL_lsq_init_problem(z, 2, nullptr, nullptr, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
  // The refusal has to come before the context is marked as a least-squares problem; otherwise the
  // problem already defined would be handled as the wrong kind.
  EXPECT_EQ(z->lsq, 0);
  ZQL_free(&z);
}

TEST_F(OlderProblem, BadContext) {
  // With no context there is no output routine to send messages to, so they go to stderr. The
  // capture spans both calls and their texts arrive joined.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_init_problem(nullptr, 3, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                             0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_lsq_init_problem64(nullptr, 3, nullptr, nullptr, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_init_problem() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_lsq_init_problem64() passed NULL for zoquel context pointer.\n");
}

TEST_F(OlderProblem, OutOfMemoryReturnsThroughTheRecoveryPoint) {
  zq->opt.outlev = 0;
  // An odd value set beforehand shows whether the setting is put back on the failure path too, not
  // just after a successful definition.
  zq->eff.blasoption = 4;
  // The failure is armed right before the call and switched off right after it, so that it hits an
  // allocation inside the definition and not one made by the checks that follow.
  zqAllocFailAt(3);
  EXPECT_EQ(define(), ZQ_RC_OUT_OF_MEMORY);
  zqAllocFailAt(0);
  EXPECT_EQ(zq->return_code, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->eff.blasoption, 4);
  // The mutex was released: a locking call goes through.
  EXPECT_EQ(ZQL_setWarmStart(zq, 1), 0);
}

TEST_F(OlderProblem, BlasOptionIsRestoredAfterTheDefinition) {
  zq->eff.blasoption = 4;
  ASSERT_EQ(define(), 0);
  EXPECT_EQ(zq->eff.blasoption, 4);
}

// ---- Initial point --------------------------------------------------------------

struct StartCase {
  const char* name;
  double lo, up;
  // A nonzero fresh ignores x_in and starts from the random number. Algorithms 3 and 4 get the
  // narrow treatment described by expectedStart, unless keep_wide is nonzero.
  int fresh, keep_wide, algorithm, mode;
  double x_in;
};

// The rule, written out for one variable and one random number r.
double expectedStart(const StartCase& c, double r) {
  const double B = 1e20;
  // In the narrow form a value may sit exactly on a bound. In the wide form it is pushed inside,
  // by more than 1 when a bound is one-sided.
  const bool narrow = c.keep_wide == 0 && (c.algorithm == 3 || c.algorithm == 4);
  // In modes 1 and 3 a value is kept when it already lies far enough inside a one-sided bound; the
  // other modes replace it by a point near the bound.
  const bool keep = c.mode == 1 || c.mode == 3;
  // With r in [0, 1), a fresh start is r itself, or within 1e-6 of zero in mode 2. A given value
  // is shifted by r, and mode 2 adds at most 1e-6 to that, so 7 becomes 7 + r and a trace.
  double v = c.fresh ? (c.mode == 2 ? (r - 0.5) * 2e-6 : r) : c.x_in + r + (c.mode == 2 ? (r - 0.5) * 2e-6 : 0);
  const double L = c.lo, U = c.up;
  if (L <= -B && U < B) {
    if (narrow) return keep ? std::min(v, U) : U;
    if (keep) return std::min(v, U - 2 + r);
    // The margin is 10 percent or between 1 and 2 units, whichever lies deeper. U = 5 gives
    // min(4.5, 3 + r) = 3 + r, while U = 100 gives 90.
    if (U >= 1) return std::min(0.9 * U, U - 2 + r);
    if (U > -1) return U - 2 + r;
    // For a negative bound the factor has to be 1.1, since 0.9 * -5 = -4.5 would lie above the
    // bound. U = -5 gives min(-5.5, -7 + r) = -7 + r.
    return std::min(1.1 * U, U - 2 + r);
  }
  if (L > -B && U >= B) {
    if (narrow) return keep ? std::max(v, L) : L;
    if (keep) return std::max(v, L + 2 - r);
    if (L >= 1) return std::max(1.1 * L, L + 2 - r);
    if (L > -1) return L + 2 - r;
    // Mirrors the upper-bound case, so the factors swap: 0.9 moves a negative lower bound upward.
    // L = -5 gives max(-4.5, -3 - r) = -3 - r.
    return std::max(0.9 * L, L + 2 - r);
  }
  if (L > -B && U < B) {
    if (L >= U) return L;
    if (narrow) return std::min(std::max(v, L), U);
    const double d = U - L, mid = (U + L) / 2;
    // Short intervals ignore the incoming value and start around the midpoint, spread over the
    // smaller of 2 and three quarters of the width. [0, 1] gives values from 0.125 to 0.875, and
    // [0, 4] gives values from 1 to 3.
    if (d <= 10) return 0.75 * d < 2 ? mid + (r - 0.5) * 0.75 * d : mid + (r - 0.5) * 2;
    double x = std::max(std::min(v, U - 2 + r), L + 2 - r);
    // Mode 3 does not keep the value here, unlike with one-sided bounds. The midpoint wins if it
    // is at most 10000 in size or at most ten times the clipped value. For [1e5, 1e6] the clipped
    // value is 100002 - r, so 550000 + r is still accepted.
    if (c.mode != 1) {
      const double w = r + mid;
      if (std::fabs(w) <= 10000 || std::fabs(w) <= 10 * std::fabs(x)) x = w;
    }
    return x;
  }
  return v;
}

TEST(OlderInitialPoint, ModesOnBoundTable) {
  const double inf = 1e20;
  const StartCase cases[] = {
      {"[0, 4] wide", 0, 4, 1, 1, 1, 0, 0},
      {"[0, 1] wide, narrow interval", 0, 1, 1, 1, 1, 0, 0},
      {"[-100, 100] mode 0", -100, 100, 1, 1, 1, 0, 0},
      {"[-100, 100] mode 1 keeps the value", -100, 100, 0, 1, 1, 1, 50},
      {"[1e5, 1e6] far from zero", 1e5, 1e6, 1, 1, 1, 0, 0},
      {"fixed", 3, 3, 1, 1, 1, 0, 0},
      {"upper only, U = 5", -inf, 5, 1, 1, 1, 0, 0},
      {"upper only, U = 0.5", -inf, 0.5, 1, 1, 1, 0, 0},
      {"upper only, U = -5", -inf, -5, 1, 1, 1, 0, 0},
      {"upper only, mode 3", -inf, -5, 0, 1, 1, 3, 2},
      {"lower only, L = 5", 5, inf, 1, 1, 1, 0, 0},
      {"lower only, L = 0", 0, inf, 1, 1, 1, 0, 0},
      {"lower only, L = -5", -5, inf, 1, 1, 1, 0, 0},
      {"lower only, mode 1", -5, inf, 0, 1, 1, 1, -20},
      {"free, fresh", -inf, inf, 1, 1, 1, 0, 0},
      {"free, perturbed slightly", -inf, inf, 0, 1, 1, 2, 7},
      {"narrow active set, both", -1, 1, 0, 0, 3, 0, 5},
      {"narrow SQP, lower only, mode 0", 2, inf, 1, 0, 4, 0, 0},
      {"narrow SQP, upper only, mode 1", -inf, 2, 0, 0, 4, 1, 0.5},
      {"keep-wide overrides the active set", 0, 4, 1, 1, 3, 0, 0},
  };
  ZQ_context* zq = ZQL_new();
  zq->opt.bndrange = inf;
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    zq->app_n = 1;
    zq->eff.algorithm = c.algorithm;
    // Both states start from the same seed. Drawing one number from check_state afterwards
    // recovers the r that the routine used, and comparing the states proves that it drew exactly
    // one, even for the fixed variable.
    int state = 12345, check_state = 12345;
    double x = c.x_in;
    chooseInitialX(zq, &state, c.fresh, c.keep_wide, c.mode, &c.lo, &c.up, &x);
    const double r = genRanNum(&check_state);
    EXPECT_EQ(state, check_state);  // one number per variable
    EXPECT_DOUBLE_EQ(x, expectedStart(c, r));
    // These bound checks do not rely on expectedStart, so a mistake made both there and in the
    // routine would still show if it left the box.
    if (c.lo > -inf) {
      EXPECT_GE(x, c.lo);
    }
    if (c.up < inf) {
      EXPECT_LE(x, c.up);
    }
  }
  // The size was set by hand for chooseInitialX without defining a problem, so it goes back to 0
  // before the context is freed.
  zq->app_n = 0;
  ZQL_free(&zq);
}

TEST(OlderInitialPoint, BoxZeroFourIsNearTheMiddleAndRepeats) {
  ZQ_context* zq = ZQL_new();
  zq->opt.bndrange = 1e20;
  // With keep_wide at 0 below, algorithm 3 or 4 would take the narrow form and merely clip r into
  // the box. Algorithm 1 gives the wide form, 2 + (r - 0.5) * 2, which lies in [1, 3).
  zq->eff.algorithm = 1;
  const int n = 50;
  zq->app_n = n;
  std::vector<double> lo(n, 0.0), up(n, 4.0), x1(n, 0.0), x2(n, 0.0);
  int s1 = 99, s2 = 99;
  chooseInitialX(zq, &s1, 1, 0, 0, lo.data(), up.data(), x1.data());
  chooseInitialX(zq, &s2, 1, 0, 0, lo.data(), up.data(), x2.data());
  EXPECT_EQ(x1, x2);
  for (double v : x1) {
    EXPECT_GE(v, 1.0);
    EXPECT_LT(v, 3.0);
  }
  int s3 = 100;
  // x2 still holds the previous result, but a fresh start does not read it, so any difference from
  // x1 comes from the seed alone.
  chooseInitialX(zq, &s3, 1, 0, 0, lo.data(), up.data(), x2.data());
  EXPECT_NE(x1, x2);
  zq->app_n = 0;
  ZQL_free(&zq);
}

}  // namespace
