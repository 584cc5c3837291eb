// Linear terms of the constraints, the objective and the residuals: what the
// add calls store, the values the linear-structure record's passes give for
// them, the argument errors, and the pending deletions and changes recorded
// after a solve.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Entry = std::tuple<int, int, double>;  // row, variable, coefficient

// Variables and constraints are always added (n, m >= 0 in every test).
struct Host : TestModel {
  Host(int n, int m) : TestModel(n, m) {}
  ZqLinear* lin() const { return zq->model->lin; }

  // The entries of the Jacobian list.
  std::vector<Entry> jac() const {
    // Returns the entries in storage order, duplicates included and whatever their kind, so tests
    // can check both order and merging.
    const ZqJacList& J = model()->jac;
    std::vector<Entry> v;
    for (int64_t k = 0; k < J.total; ++k) v.emplace_back(J.cons[k], J.vars[k], J.vals[k]);
    return v;
  }
  // The objective has a single row, so the first member is always 0 and the result can be compared
  // like that of jac().
  std::vector<Entry> obj() const {
    std::vector<Entry> v;
    for (int64_t k = 0; k < lin()->obj_nnz; ++k) v.emplace_back(0, lin()->obj_vars[k], lin()->obj_coefs[k]);
    return v;
  }
  std::vector<std::pair<int, int>> conDeletions() const {
    std::vector<std::pair<int, int>> v;
    for (int64_t k = 0; k < lin()->con_del_count; ++k) v.emplace_back(lin()->con_del_cons[k], lin()->con_del_vars[k]);
    return v;
  }
  std::vector<int> objDeletions() const {
    return std::vector<int>(lin()->obj_del_vars, lin()->obj_del_vars + lin()->obj_del_count);
  }

  // What a solve leaves behind for a model made of linear terms only: the
  // counts at the solve, no kind array, no pending change, state -1.
  void solved() {
    ZqJacList& J = model()->jac;
    // These counts are the boundary between the terms of the last solve and later ones. Entries
    // below it are the ones a deletion can reach at the next load; entries at or above it are
    // pending additions.
    J.total_at_solve = J.total;
    zql_free_int(&J.kinds);
    lin()->con_nnz_at_solve = lin()->con_nnz;
    lin()->obj_nnz_at_solve = lin()->obj_nnz;
    lin()->con_del_count = 0;
    lin()->obj_del_count = 0;
    // State -1 is what the delete and change calls require, and what makes the calls that add
    // residual terms refuse.
    zq->solve_state = -1;
  }

  // The constraint part of the next load: the record applies the pending
  // deletions; then each constraint's value at x through its value pass.
  std::vector<double> reloadedConValues(const std::vector<double>& x) {
    // The deletions must be applied first, or the value pass would still count the deleted terms.
    // This alters the record, so a test has to look at the pending lists before it calls this.
    ZQLINprocessJac(lin());
    std::vector<double> c(zq->app_m, 0.0);
    ZQLINevalFC(lin(), x.data(), nullptr, c.data());
    return c;
  }
};

// The objective coefficient per variable after the next load: terms of the
// last solve on a listed variable go, later terms stay.
std::map<int, double> reloadedObjective(const Host& h) {
  const ZqLinear* lin = h.lin();
  std::map<int, double> coef;
  for (int64_t k = 0; k < lin->obj_nnz; ++k) {
    const int j = lin->obj_vars[k];
    bool deleted = false;
    for (int64_t d = 0; d < lin->obj_del_count; ++d) deleted = deleted || lin->obj_del_vars[d] == j;
    // With three terms at the solve and variable 3 listed, a term on it at k = 0 or 2 is skipped,
    // while one added later at k = 3 is kept.
    if (k < lin->obj_nnz_at_solve && deleted) continue;
    // Repeated variables add up. A term stored with 0.0 still makes an entry in the map, which is
    // how a test can tell a stored zero from no term at all.
    coef[j] += lin->obj_coefs[k];
  }
  return coef;
}

// Follows one set of terms through storage, the value pass and the gradient pass. The pair (0, 1)
// is given twice, with 1.5 and 2.0, and must stay two entries in the list yet act as 3.5 in both
// passes.
TEST(LinearTerms, RepeatedPairsAreSeparateEntriesSummedByThePasses) {
  Host h(3, 2);
  const int cons[4] = {0, 1, 0, 1};
  const int vars[4] = {1, 0, 1, 2};
  const double coefs[4] = {1.5, 2.0, 2.0, -1.0};
  ASSERT_EQ(ZQ_add_con_linear_struct(h.zq, 4, cons, vars, coefs), 0);
  EXPECT_EQ(h.jac(), (std::vector<Entry>{{0, 1, 1.5}, {1, 0, 2.0}, {0, 1, 2.0}, {1, 2, -1.0}}));
  EXPECT_EQ(h.lin()->con_nnz, 4);
  EXPECT_EQ(h.lin()->con_flags[0], 1);
  EXPECT_EQ(h.lin()->con_flags[1], 1);
  EXPECT_EQ(h.zq->con_types[0], 1);
  EXPECT_EQ(h.model()->con_linear_added, 1);
  for (int64_t k = 0; k < 4; ++k) EXPECT_EQ(h.model()->jac.kinds[k], kEntryLinear);

  const int ovars[3] = {0, 2, 0};
  const double ocoefs[3] = {1.0, 0.0, 0.5};
  // The objective keeps its term with coefficient 0.0, so three entries are stored.
  ASSERT_EQ(ZQ_add_obj_linear_struct(h.zq, 3, ovars, ocoefs), 0);
  EXPECT_EQ(h.obj(), (std::vector<Entry>{{0, 0, 1.0}, {0, 2, 0.0}, {0, 0, 0.5}}));

  // Values: c0 = 3.5 x1, c1 = 2 x0 - x2, f = 1.5 x0.
  const double x[3] = {1.0, 2.0, 3.0};
  double f = 0.0;
  double c[2] = {0.0, 0.0};
  // At x = (1, 2, 3) this gives c0 = 3.5 * 2 = 7, c1 = 2 * 1 - 3 = -1 and f = 1.5 * 1.
  ZQLINevalFC(h.lin(), x, &f, c);
  EXPECT_DOUBLE_EQ(f, 1.5);
  EXPECT_DOUBLE_EQ(c[0], 7.0);
  EXPECT_DOUBLE_EQ(c[1], -1.0);
  // Gradients at the solver positions a load gives the merged pairs.
  int64_t* pos = h.model()->jac.pos;
  // Set by hand, since no load runs here. Entries 0 and 2 are the same pair and share position 0,
  // where their coefficients add up to 3.5; entries 1 and 3 have positions 1 and 2 to themselves.
  pos[0] = 0;
  pos[1] = 1;
  pos[2] = 0;
  pos[3] = 2;
  double grad[3] = {0, 0, 0};
  double jac[3] = {0, 0, 0};
  ZQLINevalGA(h.lin(), x, grad, jac);
  // The Jacobian is indexed by the positions above, but the objective gradient by variable: 1.0 +
  // 0.5 falls on variable 0, and the zero term on variable 2 adds nothing.
  EXPECT_EQ(std::vector<double>(jac, jac + 3), (std::vector<double>{3.5, 2.0, -1.0}));
  EXPECT_EQ(std::vector<double>(grad, grad + 3), (std::vector<double>{1.5, 0.0, 0.0}));
  EXPECT_EQ(h.take(), "");
}

// Zeros are dropped in two different ways. If every coefficient is 0.0 the call succeeds without
// looking at the indices, even 9 or -1. As soon as one is nonzero, the entries with 0.0 have their
// indices checked too, and only then are left out.
TEST(LinearTerms, ZeroConstraintCoefficientsAreDroppedAfterTheirChecks) {
  struct Case {
    const char* name;
    std::vector<int> cons, vars;
    std::vector<double> coefs;
    int rc;
    const char* message;
    std::vector<Entry> stored;
  };
  const Case cases[] = {
      {"all zero: nothing checked", {9, 0}, {0, -1}, {0.0, 0.0}, 0, "", {}},
      {"bad variable beside a nonzero", {0, 1}, {-1, 0}, {0.0, 1.0}, ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index -1 outside of range.\n"
       "       The index should be less than 3 and non-negative.\n",
       {}},
      {"bad constraint beside a nonzero", {2, 1}, {0, 0}, {0.0, 1.0}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Constraint index 2 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n",
       {}},
      {"zero dropped, nonzero kept", {0, 1}, {2, 2}, {0.0, 2.0}, 0, "", {{1, 2, 2.0}}},
      {"NaN counts as nonzero", {0}, {1}, {kNaN}, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: Coefficient 0 corresponding to constraint 0 and variable 1.\n"
       "       is undefined.\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three variables and two constraints, which set the limits named in the messages.
    Host h(3, 2);
    EXPECT_EQ(ZQ_add_con_linear_struct(h.zq, int64_t(c.cons.size()), c.cons.data(), c.vars.data(),
                                       c.coefs.data()),
              c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.jac(), c.stored);
    // A constraint whose only coefficient was zero keeps no structure.
    EXPECT_EQ(h.zq->con_types[0], -1);
    EXPECT_EQ(h.zq->sticky_error, c.rc != 0 ? 1 : 0);
  }
  // The single-term form returns before any check for 0.0.
  Host h(3, 2);
  // Index 7 is out of range for both the constraint and the variable, so success shows that the
  // zero is tested before anything else.
  EXPECT_EQ(ZQ_add_con_linear_term(h.zq, 7, 7, 0.0), 0);
  EXPECT_EQ(h.take(), "");
  EXPECT_EQ(h.model()->jac.total, 0);
  EXPECT_EQ(h.model()->con_linear_added, 0);
}

// Unlike constraint terms, an objective term of 0.0 is stored, and it turns the objective from no
// structure (-1) into linear (1).
TEST(LinearTerms, ObjectiveTermsAreStoredWhateverTheirCoefficient) {
  Host h(3, 0);
  EXPECT_EQ(h.zq->obj_type, -1);
  ASSERT_EQ(ZQ_add_obj_linear_term(h.zq, 1, 0.0), 0);
  EXPECT_EQ(h.obj(), (std::vector<Entry>{{0, 1, 0.0}}));
  EXPECT_EQ(h.lin()->obj_rows[0], 0);
  EXPECT_EQ(h.zq->obj_type, 1);
  EXPECT_EQ(h.model()->obj_linear_added, 1);
  // A quadratic objective stays quadratic.
  h.zq->obj_type = 2;
  // The type moves only from none to linear; a higher type already covers linear terms and must
  // not be lowered to 1.
  ASSERT_EQ(ZQ_add_obj_linear_term(h.zq, 2, 3.0), 0);
  EXPECT_EQ(h.zq->obj_type, 2);
  EXPECT_EQ(h.zq->solve_state, 0);
}

TEST(LinearTerms, OnlyConstraintsWithoutStructureBecomeLinear) {
  Host h(2, 4);
  h.zq->con_types[0] = 0;  // callback
  h.zq->con_types[1] = 2;  // quadratic
  h.zq->con_types[3] = 3;  // L2-norm
  const int cons[4] = {0, 1, 2, 3};
  const int vars[4] = {0, 1, 0, 1};
  const double coefs[4] = {1.0, 1.0, 1.0, 1.0};
  ASSERT_EQ(ZQ_add_con_linear_struct(h.zq, 4, cons, vars, coefs), 0);
  // Only constraint 2 had no structure (-1), so only it becomes linear (1).
  EXPECT_EQ(std::vector<int>(h.zq->con_types, h.zq->con_types + 4), (std::vector<int>{0, 2, 1, 3}));
  // The flag marks that a constraint has linear terms whatever its type, so it is also set where
  // the type stayed callback, quadratic or L2-norm.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.lin()->con_flags[i], 1);
}

TEST(LinearTerms, OneFormsRepeatTheirRow) {
  Host h(3, 2);
  const int vars[3] = {0, 2, 0};
  const double coefs[3] = {1.0, 0.0, 4.0};
  ASSERT_EQ(ZQ_add_con_linear_struct_one(h.zq, 3, 1, vars, coefs), 0);
  // The zero on variable 2 is dropped as in the list form, and the two entries on variable 0 stay
  // separate, both with row 1.
  EXPECT_EQ(h.jac(), (std::vector<Entry>{{1, 0, 1.0}, {1, 0, 4.0}}));
  // A count of 0 returns at once: neither the constraint index 9 nor the null arrays are looked
  // at.
  EXPECT_EQ(ZQ_add_con_linear_struct_one(h.zq, 0, 9, nullptr, nullptr), 0);
  EXPECT_EQ(h.take(), "");
}

// Every case runs on a model that already holds one constraint term and one objective term. If
// both lists still hold exactly that term after the error, the failed call neither added nor
// removed anything.
TEST(LinearTerms, ArgumentErrorsStoreNothing) {
  const int one[1] = {0};
  const int two[2] = {0, 1};
  // Variable 1 is valid and 3 is not, so the fault is in the second entry and the first must not
  // have been stored by then.
  const int badVar[2] = {1, 3};
  const double ok[2] = {1.0, 2.0};
  const double nan2[2] = {1.0, kNaN};
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {"negative count", [&](ZQ_context* zq) { return ZQ_add_con_linear_struct(zq, -1, one, one, ok); },
       ZQ_RC_BAD_SIZE,
       "ERROR: The number of nonzero elements passed to ZQ_add_con_linear_struct() must be non-negative.\n"},
      {"negative count of a one form",
       [&](ZQ_context* zq) { return ZQ_add_con_linear_struct_one(zq, -2, 0, one, ok); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of nonzero elements passed to ZQ_add_con_linear_struct_one() must be "
       "non-negative.\n"},
      {"null arrays, constraints first",
       [](ZQ_context* zq) { return ZQ_add_con_linear_struct(zq, 1, nullptr, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCons passed to ZQ_add_con_linear_struct() is NULL.\n"},
      {"null variables", [&](ZQ_context* zq) { return ZQ_add_con_linear_struct(zq, 1, one, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_add_con_linear_struct() is NULL.\n"},
      {"null coefficients", [&](ZQ_context* zq) { return ZQ_add_con_linear_struct(zq, 1, one, one, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter coefs passed to ZQ_add_con_linear_struct() is NULL.\n"},
      {"null variables of a one form",
       [&](ZQ_context* zq) { return ZQ_add_con_linear_struct_one(zq, 1, 0, nullptr, ok); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter indexVars passed to ZQ_add_con_linear_struct() is NULL.\n"},
      {"second constraint term undefined",
       [&](ZQ_context* zq) { return ZQ_add_con_linear_struct(zq, 2, two, two, nan2); }, ZQ_RC_BAD_CONSTRAINT,
       "ERROR: Coefficient 1 corresponding to constraint 1 and variable 1.\n"
       "       is undefined.\n"},
      {"single term names the list form", [](ZQ_context* zq) { return ZQ_add_con_linear_term(zq, 0, 5, 1.0); },
       ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index 5 outside of range.\n"
       "       The index should be less than 3 and non-negative.\n"},
      {"objective variable", [&](ZQ_context* zq) { return ZQ_add_obj_linear_struct(zq, 2, badVar, ok); },
       ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index 3 outside of range.\n"
       "       The index should be less than 3 and non-negative.\n"},
      {"objective coefficient undefined",
       [&](ZQ_context* zq) { return ZQ_add_obj_linear_struct(zq, 2, two, nan2); }, ZQ_RC_BAD_OBJECTIVE,
       "ERROR: Objective coefficient 1 corresponding to variable 1.\n"
       "       is undefined.\n"},
      {"objective negative count", [&](ZQ_context* zq) { return ZQ_add_obj_linear_struct(zq, -1, one, ok); },
       ZQ_RC_BAD_SIZE,
       "ERROR: The number of nonzero elements passed to ZQ_add_obj_linear_struct() must be non-negative.\n"},
      {"objective null coefficients",
       [&](ZQ_context* zq) { return ZQ_add_obj_linear_struct(zq, 1, one, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter coefs passed to ZQ_add_obj_linear_struct() is NULL.\n"},
      {"residuals not added", [](ZQ_context* zq) { return ZQ_add_rsd_linear_term(zq, 0, 0, 1.0); },
       ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before ZQ_add_rsd_linear_struct().\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(3, 2);
    ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 0, 0, 9.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(h.zq, 0, 9.0), 0);
    EXPECT_EQ(c.call(h.zq), c.rc);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->sticky_error, 1);
    EXPECT_EQ(h.jac(), (std::vector<Entry>{{0, 0, 9.0}}));
    EXPECT_EQ(h.obj(), (std::vector<Entry>{{0, 0, 9.0}}));
    // Constraint 1 takes part in the case with an undefined second coefficient. Its type must
    // still be -1, so types may be set only after the whole list has passed.
    EXPECT_EQ(h.zq->con_types[1], -1);
  }
}

TEST(LinearTerms, DeletionAndChangeBeforeASolveAreRefused) {
  const int one[1] = {0};
  const double coef[1] = {1.0};
  struct Case {
    // The name that the message prints, not always the function called: single-term forms report
    // the list form they stand for, while the constraint one forms report their own name.
    const char* fn;
    std::function<int(ZQ_context*)> call;
  };
  const Case cases[] = {
      {"ZQ_del_con_linear_struct", [&](ZQ_context* zq) { return ZQ_del_con_linear_struct(zq, 1, one, one); }},
      {"ZQ_del_con_linear_struct_one",
       [&](ZQ_context* zq) { return ZQ_del_con_linear_struct_one(zq, 1, 0, one); }},
      {"ZQ_del_con_linear_struct", [](ZQ_context* zq) { return ZQ_del_con_linear_term(zq, 0, 0); }},
      {"ZQ_chg_con_linear_struct",
       [&](ZQ_context* zq) { return ZQ_chg_con_linear_struct(zq, 1, one, one, coef); }},
      {"ZQ_chg_con_linear_struct_one",
       [&](ZQ_context* zq) { return ZQ_chg_con_linear_struct_one(zq, 1, 0, one, coef); }},
      {"ZQ_chg_con_linear_struct", [](ZQ_context* zq) { return ZQ_chg_con_linear_term(zq, 0, 0, 1.0); }},
      {"ZQ_del_obj_linear_struct", [&](ZQ_context* zq) { return ZQ_del_obj_linear_struct(zq, 1, one); }},
      {"ZQ_del_obj_linear_struct", [](ZQ_context* zq) { return ZQ_del_obj_linear_term(zq, 0); }},
      {"ZQ_chg_obj_linear_struct", [&](ZQ_context* zq) { return ZQ_chg_obj_linear_struct(zq, 1, one, coef); }},
      {"ZQ_chg_obj_linear_struct", [](ZQ_context* zq) { return ZQ_chg_obj_linear_term(zq, 0, 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    Host h(1, 1);
    // Gives the model a real term on (0, 0), so the calls are refused because no solve has taken
    // place and not for want of a term.
    ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 0, 0, 2.0), 0);
    EXPECT_EQ(c.call(h.zq), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(h.take(), std::string("ERROR: ") + c.fn +
                            "() can only be called to modify the existing problem\n"
                            "       after an initial solve has been performed.\n");
    EXPECT_EQ(h.lin()->con_del_count, 0);
    EXPECT_EQ(h.jac(), (std::vector<Entry>{{0, 0, 2.0}}));
  }
}

TEST(LinearTerms, ResidualTermsAreStoredBeforeASolveOnly) {
  Host h(2, 0);
  // Two residuals, as ZQ_add_rsds leaves them.
  h.model()->rsds_added = 1;
  h.model()->nR = 2;
  // The count is set in the model and in the context, and the types start at -1, no structure, so
  // that the change to linear below can be seen.
  h.zq->lsq_r = 2;
  zql_malloc_int(h.zq, &h.zq->lsq_rsd_types, 2);
  h.zq->lsq_rsd_types[0] = h.zq->lsq_rsd_types[1] = -1;

  const int rsds[3] = {1, 1, 1};
  const int vars[3] = {0, 1, 0};
  const double coefs[3] = {2.0, 0.0, 1.0};
  ASSERT_EQ(ZQ_add_rsd_linear_struct(h.zq, 3, rsds, vars, coefs), 0);
  // Three entries for three coefficients: residual terms keep their 0.0, as objective terms do and
  // constraint terms do not.
  EXPECT_EQ(h.model()->rjac.total, 3);
  EXPECT_EQ(h.lin()->rsd_nnz, 3);
  EXPECT_EQ(h.zq->lsq_rsd_types[0], -1);
  EXPECT_EQ(h.zq->lsq_rsd_types[1], 1);
  const double x[2] = {1.5, 4.0};
  double r[2] = {0.0, 0.0};
  ZQLINevalR(h.lin(), x, r);
  EXPECT_DOUBLE_EQ(r[0], 0.0);
  // Residual 1 is (2 + 1) * 1.5 + 0 * 4 = 4.5; residual 0 has no terms and stays 0.
  EXPECT_DOUBLE_EQ(r[1], 4.5);

  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int rc;
    const char* message;
  };
  const int badRsd[1] = {2};
  const Case cases[] = {
      {"residual index", [&](ZQ_context* zq) { return ZQ_add_rsd_linear_struct_one(zq, 1, 2, vars, coefs); },
       ZQ_RC_BAD_RSD_INDEX,
       "ERROR: Residual index 2 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"coefficient", [](ZQ_context* zq) { return ZQ_add_rsd_linear_term(zq, 0, 1, kNaN); }, ZQ_RC_BAD_RESIDUAL,
       "ERROR: Coefficient 0 corresponding to residual 0 and variable 1.\n"
       "       is undefined.\n"},
      {"null residuals first", [](ZQ_context* zq) { return ZQ_add_rsd_linear_struct(zq, 1, nullptr, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexRsds passed to ZQ_add_rsd_linear_struct() is NULL.\n"},
      {"variable before residual",
       [&](ZQ_context* zq) {
         // Both indices are wrong here, variable -4 and residual 2. The message names the
         // variable, so that check comes first.
         const int v[1] = {-4};
         return ZQ_add_rsd_linear_struct(zq, 1, badRsd, v, coefs);
       },
       ZQ_RC_BAD_VAR_INDEX,
       "ERROR: Variable index -4 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"after a solve",
       [](ZQ_context* zq) {
         // Set inside the call, so only this case sees a solved model.
         zq->solve_state = -1;
         return ZQ_add_rsd_linear_term(zq, 0, 0, 1.0);
       },
       ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_add_rsd_linear_struct() cannot be called to modify the existing problem\n"
       "       after a solve.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host e(2, 0);
    e.model()->rsds_added = 1;
    e.model()->nR = 2;
    e.zq->lsq_r = 2;
    EXPECT_EQ(c.call(e.zq), c.rc);
    EXPECT_EQ(e.take(), c.message);
    EXPECT_EQ(e.model()->rjac.total, 0);
  }
}

// A deletion only notes the pair and moves the state from -1 to 1; the terms themselves go when
// the next load applies the notes. A list with one bad pair must note none of its pairs.
TEST(LinearTerms, DeletionsAfterASolveAreRecordedForTheNextLoad) {
  Host h(2, 2);
  const int cons[3] = {0, 0, 1};
  const int vars[3] = {0, 1, 1};
  const double coefs[3] = {1.0, 2.0, 3.0};
  ASSERT_EQ(ZQ_add_con_linear_struct(h.zq, 3, cons, vars, coefs), 0);
  h.solved();

  ASSERT_EQ(ZQ_del_con_linear_term(h.zq, 0, 1), 0);
  EXPECT_EQ(h.zq->solve_state, 1);
  // A pair without a term is accepted; the one form repeats its row.
  const int v1[1] = {0};
  // Constraint 1 has no term on variable 0. The pair is noted all the same, and applying it must
  // do no harm.
  ASSERT_EQ(ZQ_del_con_linear_struct_one(h.zq, 1, 1, v1), 0);
  EXPECT_EQ(h.conDeletions(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
  // The terms stay in the list until the next load applies the deletions.
  EXPECT_EQ(h.jac().size(), 3u);
  EXPECT_EQ(h.take(), "");

  // c0 = x0, c1 = 3 x1 after the load.
  EXPECT_EQ(h.reloadedConValues({1.0, 10.0}), (std::vector<double>{1.0, 30.0}));

  // A failing deletion records nothing.
  Host e(2, 2);
  ASSERT_EQ(ZQ_add_con_linear_struct(e.zq, 3, cons, vars, coefs), 0);
  e.solved();
  // The pair (1, 1) is valid and has a term, while (5, 0) is out of range. The valid one must not
  // be noted, and the state must stay -1.
  const int dc[2] = {1, 5};
  const int dv[2] = {1, 0};
  EXPECT_EQ(ZQ_del_con_linear_struct(e.zq, 2, dc, dv), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(e.take(),
            "ERROR: Constraint index 5 outside of range.\n"
            "       The index should be less than 2 and non-negative.\n");
  EXPECT_EQ(e.lin()->con_del_count, 0);
  EXPECT_EQ(e.zq->solve_state, -1);
}

// A change acts as a deletion of the solved terms plus one new entry, and it also replaces entries
// added for the pair since the solve. A plain deletion reaches only the solved terms. The cases
// combine the calls in different orders to pin down that difference.
TEST(LinearTerms, AChangeLeavesThePairWithExactlyTheNewCoefficient) {
  struct Case {
    const char* name;
    // Return codes are not looked at here; a failing call would show in the log, which must be
    // empty, and in the values.
    std::function<void(ZQ_context*)> calls;
    double pair;        // coefficient of (0, 1) after the next load
    int64_t pending;    // entries added since the solve, still pending
  };
  const int v1[1] = {1};
  const double c5[1] = {5.0};
  const Case cases[] = {
      {"change", [](ZQ_context* zq) { ZQ_chg_con_linear_term(zq, 0, 1, 5.0); }, 5.0, 1},
      {"second change replaces the first", [](ZQ_context* zq) {
         ZQ_chg_con_linear_term(zq, 0, 1, 5.0);
         // The pending 5.0 has to go when 7.0 arrives. If it stayed, two entries would be pending
         // and the pair would come to 12.
         ZQ_chg_con_linear_term(zq, 0, 1, 7.0);
       }, 7.0, 1},
      {"change to zero removes the term", [](ZQ_context* zq) { ZQ_chg_con_linear_term(zq, 0, 1, 0.0); }, 0.0, 0},
      {"add then change", [](ZQ_context* zq) {
         ZQ_add_con_linear_term(zq, 0, 1, 1.0);
         // The added 1.0 is replaced as well, so the pair ends at 6 and not 7.
         ZQ_chg_con_linear_term(zq, 0, 1, 6.0);
       }, 6.0, 1},
      {"add then delete keeps the added term", [](ZQ_context* zq) {
         ZQ_add_con_linear_term(zq, 0, 1, 1.0);
         // The deletion removes the solved 2.0 but spares the 1.0 added after the solve, so the
         // pair ends at 1.0.
         ZQ_del_con_linear_term(zq, 0, 1);
       }, 1.0, 1},
      {"change then add sums", [](ZQ_context* zq) {
         ZQ_chg_con_linear_term(zq, 0, 1, 5.0);
         // An addition never replaces: 5.0 and 1.0 stay two pending entries that sum to 6.
         ZQ_add_con_linear_term(zq, 0, 1, 1.0);
       }, 6.0, 2},
      {"one form", [&](ZQ_context* zq) { ZQ_chg_con_linear_struct_one(zq, 1, 0, v1, c5); }, 5.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(2, 2);
    // (0, 1) carries 2.0 as two entries; (1, 0) carries 1.0.
    const int cons[3] = {0, 1, 0};
    const int vars[3] = {1, 0, 1};
    const double coefs[3] = {1.5, 1.0, 0.5};
    ASSERT_EQ(ZQ_add_con_linear_struct(h.zq, 3, cons, vars, coefs), 0);
    h.solved();
    c.calls(h.zq);
    EXPECT_EQ(h.take(), "");
    EXPECT_EQ(h.zq->solve_state, 1);
    ASSERT_EQ(h.model()->jac.total_at_solve, 3);
    // The three entries of the solve are still in the list at this point, even when deleted, so
    // whatever lies beyond them is pending.
    EXPECT_EQ(h.model()->jac.total - 3, c.pending);
    // With x = (1, 10), constraint 0 is ten times the pair's coefficient, 50 for a change to 5.0.
    // Constraint 1 keeps its 1.0 * 1, which shows that other pairs are untouched.
    EXPECT_EQ(h.reloadedConValues({1.0, 10.0}), (std::vector<double>{10.0 * c.pair, 1.0}));
    // A constraint left without linear terms has no structure again.
    EXPECT_EQ(h.zq->con_types[0], c.pair == 0.0 ? -1 : 1);
  }
}

// The first entry has an undefined coefficient and the second a bad constraint. The index error is
// reported although it comes later in the list, so all pairs are checked before the first
// coefficient.
TEST(LinearTerms, AChangeChecksEveryPairBeforeAnyCoefficient) {
  Host h(2, 2);
  ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 0, 1, 1.0), 0);
  h.solved();
  const int cons[2] = {0, 5};
  const int vars[2] = {1, 1};
  const double coefs[2] = {kNaN, 1.0};
  EXPECT_EQ(ZQ_chg_con_linear_struct(h.zq, 2, cons, vars, coefs), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(h.take(),
            "ERROR: Constraint index 5 outside of range.\n"
            "       The index should be less than 2 and non-negative.\n");
  EXPECT_EQ(h.lin()->con_del_count, 0);
  EXPECT_EQ(h.model()->jac.total, 1);

  Host e(2, 2);
  ASSERT_EQ(ZQ_add_con_linear_term(e.zq, 0, 1, 1.0), 0);
  e.solved();
  // With both constraints valid, the same coefficients now give the error for the NaN, again with
  // nothing noted and the state still -1.
  const int okCons[2] = {0, 1};
  EXPECT_EQ(ZQ_chg_con_linear_struct(e.zq, 2, okCons, vars, coefs), ZQ_RC_BAD_CONSTRAINT);
  EXPECT_EQ(e.take(),
            "ERROR: Coefficient 0 corresponding to constraint 0 and variable 1.\n"
            "       is undefined.\n");
  EXPECT_EQ(e.lin()->con_del_count, 0);
  EXPECT_EQ(e.model()->jac.total, 1);
  EXPECT_EQ(e.zq->solve_state, -1);
}

TEST(LinearTerms, ObjectiveChangesAndDeletionsAfterASolve) {
  Host h(4, 0);
  // Variable 3 carries 2.0 as two entries, so a change has to clear both of them.
  const int vars[3] = {3, 0, 3};
  const double coefs[3] = {1.5, 1.0, 0.5};
  ASSERT_EQ(ZQ_add_obj_linear_struct(h.zq, 3, vars, coefs), 0);
  h.solved();

  ASSERT_EQ(ZQ_chg_obj_linear_term(h.zq, 3, 5.0), 0);
  EXPECT_EQ(h.zq->solve_state, 1);
  ASSERT_EQ(ZQ_chg_obj_linear_term(h.zq, 3, 7.0), 0);
  // Each change notes its variable without looking for an earlier note, so 3 is listed twice. A
  // repeated note has no further effect at the load.
  EXPECT_EQ(h.objDeletions(), (std::vector<int>{3, 3}));
  // The solved entries 1.5 and 0.5 are still there. Of the two changes only the 7.0 is left, since
  // the second removed the pending 5.0.
  EXPECT_EQ(h.obj(), (std::vector<Entry>{{0, 3, 1.5}, {0, 0, 1.0}, {0, 3, 0.5}, {0, 3, 7.0}}));
  EXPECT_EQ((reloadedObjective(h)), (std::map<int, double>{{0, 1.0}, {3, 7.0}}));

  // A term added and deleted between two solves stays; an objective change
  // to zero stores the zero.
  ASSERT_EQ(ZQ_add_obj_linear_term(h.zq, 1, 2.0), 0);
  // The term on variable 1 was added after the solve, beyond the three solved entries, so the
  // deletion does not reach it and 2.0 stays.
  ASSERT_EQ(ZQ_del_obj_linear_term(h.zq, 1), 0);
  const int zv[1] = {0};
  const double zc[1] = {0.0};
  // A constraint change to 0.0 adds no entry, but here the zero is stored, so variable 0 is still
  // present in the result below with 0.0.
  ASSERT_EQ(ZQ_chg_obj_linear_struct(h.zq, 1, zv, zc), 0);
  EXPECT_EQ((reloadedObjective(h)), (std::map<int, double>{{0, 0.0}, {1, 2.0}, {3, 7.0}}));
  EXPECT_EQ(h.take(), "");

  // Failing calls record nothing.
  const int bad[2] = {0, 9};
  const double two[2] = {1.0, kNaN};
  Host e(4, 0);
  ASSERT_EQ(ZQ_add_obj_linear_struct(e.zq, 3, vars, coefs), 0);
  e.solved();
  // Index 9 and the NaN sit in the same entry, and the index is the one reported.
  EXPECT_EQ(ZQ_chg_obj_linear_struct(e.zq, 2, bad, two), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(e.lin()->obj_del_count, 0);
  EXPECT_EQ(e.lin()->obj_nnz, 3);
  Host f(4, 0);
  ASSERT_EQ(ZQ_add_obj_linear_struct(f.zq, 3, vars, coefs), 0);
  f.solved();
  const int good[2] = {0, 3};
  // Both variables are valid now, so the NaN is found; the good first entry must leave no note and
  // no new term behind.
  EXPECT_EQ(ZQ_chg_obj_linear_struct(f.zq, 2, good, two), ZQ_RC_BAD_OBJECTIVE);
  EXPECT_EQ(f.take(),
            "ERROR: Objective coefficient 1 corresponding to variable 3.\n"
            "       is undefined.\n");
  EXPECT_EQ(f.lin()->obj_del_count, 0);
  EXPECT_EQ(f.lin()->obj_nnz, 3);
}

// The Jacobian entries of all kinds share one set of arrays, and the quadratic record holds
// pointers into them. Adding linear terms may move the arrays as they grow, so the pointers have
// to follow them and still begin at the quadratic entry.
TEST(LinearTerms, AdditionAfterALoadKeepsTheQuadraticJacobianView) {
  Host h(2, 2);
  ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 1, 1, 2.0), 0);
  // A load leaves [linear | quadratic Jacobian entries] and views on both.
  ZqModel* model = h.model();
  // Reserve the room, write the entry, then raise the total: the entry counts as part of the list
  // only once it is filled.
  const int64_t at = ZQMODreserveJac(h.zq, model, 1);
  ZQMODsetJacEntry(model, at, 1, 0, 0.0, kEntryQuadratic);
  model->jac.total += 1;
  model->quad->jac_nnz = 1;
  h.zq->con_types[1] = 2;
  h.solved();
  ZQMODpointViews(model);
  // Two linear entries come first, so the quadratic view begins at index 2.
  ASSERT_EQ(model->quad->jac_cons, model->jac.cons + 2);

  ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 1, 0, 3.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(h.zq, 0, 1, 4.0), 0);
  // Compared with the arrays as they are now, after both additions, so a view left on old storage
  // would fail here.
  EXPECT_EQ(model->lin->con_vals, model->jac.vals);
  EXPECT_EQ(model->quad->jac_cons, model->jac.cons + 2);
  EXPECT_EQ(model->quad->jac_vars, model->jac.vars + 2);
  // Reads through the view to check that it still finds the quadratic pair (1, 0), and not only
  // that the address matches.
  EXPECT_EQ(model->quad->jac_cons[0], 1);
  EXPECT_EQ(model->quad->jac_vars[0], 0);
  EXPECT_EQ(h.zq->con_types[1], 2);
  // New linear entries go behind the quadratic one, at 3 and 4, instead of being moved up to the
  // other linear entries. Entry 3 has the same pair as the quadratic entry and still stays
  // separate from it.
  EXPECT_EQ(h.jac()[3], (Entry{1, 0, 3.0}));
  EXPECT_EQ(h.jac()[4], (Entry{0, 1, 4.0}));
}

}  // namespace
