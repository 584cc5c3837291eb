// Quadratic terms: storage as upper-triangle Hessian entries (a at (min,
// max), 2a on the diagonal), the hand-over of terms with a negative second
// index to the linear terms, structure types, counts, refusals, and the
// values and derivatives the stored terms give once the model is laid out as
// a load leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "common/test_model_fixture.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// owner, row, column, value
using Entry = std::tuple<int, int, int, double>;

// Copies the Hessian list in stored order, with duplicates kept, so a test can compare the order
// of insertion as well as the values. Owner -1 stands for the objective, other owners are
// constraint indices. It reads the kind array, so it has to run before loadQuadraticLayout, which
// frees that array. The kind check is an EXPECT because gtest's ASSERT macros need a function
// returning void.
std::vector<Entry> hessList(const ZqModel* md) {
  std::vector<Entry> out;
  for (int64_t t = 0; t < md->hess.total; ++t) {
    EXPECT_EQ(md->hess.kinds[t], kEntryQuadratic);
    out.emplace_back(md->hess.owners[t], md->hess.rows[t], md->hess.cols[t], md->hess.vals[t]);
  }
  return out;
}

// The layout the first load leaves for a model whose Hessian list holds
// quadratic terms only, added objective first and then by constraint, and
// whose Jacobian list holds linear entries only: term ranges per owner,
// quadratic Jacobian entries behind the linear ones, one solver position per
// entry (no merging), row pointers and views.
void loadQuadraticLayout(ZQ_context* zq) {
  ZqModel* md = zq->model;
  ZqQuad* Q = md->quad;
  const int m = zq->app_m;
  // Owners must ascend, the objective's -1 first, because each owner's terms are described below
  // as one contiguous range. With owners such as 2, 0, 2 the counts would still add up, but the
  // ranges would cover the wrong terms.
  for (int64_t t = 1; t < Q->nnz; ++t) ASSERT_LE(md->hess.owners[t - 1], md->hess.owners[t]);
  Q->obj_range[0] = 0;
  Q->obj_range[1] = Q->obj_nnz;
  // Constraint terms start behind the objective's, so every pointer begins at obj_nnz. Each term
  // then raises the pointers of all rows after its owner. With two objective terms and constraint
  // owners 0, 0, 1 the pointers go from {2, 2, 2} to {2, 4, 5}: constraint 0 has terms 2 and 3,
  // constraint 1 has term 4.
  for (int i = 0; i <= m; ++i) Q->con_row_ptr[i] = Q->obj_nnz;
  for (int64_t t = Q->obj_nnz; t < Q->nnz; ++t) {
    for (int i = md->hess.owners[t] + 1; i <= m; ++i) ++Q->con_row_ptr[i];
  }
  // The identity map gives each stored term its own output slot, so duplicate terms stay apart and
  // results can be compared in the order the terms were added.
  for (int64_t t = 0; t < Q->nnz; ++t) md->hess.pos[t] = t;
  ZQMODpointViews(md);
  ZQQUADprocessJac(Q);
  // This loop has to follow ZQQUADprocessJac, since total by then also counts the quadratic
  // entries placed behind the linear ones. Run earlier, it would leave those without a position.
  for (int64_t k = 0; k < md->jac.total; ++k) md->jac.pos[k] = k;
  zql_free_int(&md->jac.kinds);
  zql_free_int(&md->hess.kinds);
  // The views are set a second time because the Jacobian list has grown and the kind arrays are
  // gone since the first call.
  ZQMODpointViews(md);
  ZQQUADinitJacRowPtrs(zq, Q);
  ZQLINinitJacRowPtrs(zq, md->lin);
}

// One refused call: the code it returns and the complete error text it must leave, line breaks
// included.
struct FailCase {
  const char* name;
  std::function<int(ZQ_context*)> call;
  int rc;
  const char* message;
};

// Runs each case on a model of its own, with n variables and m constraints, because a refusal
// leaves sticky_error set and would disturb the next case. The same code must come back from the
// call and be kept in return_code. A negative m stands for a model to which no constraints were
// added.
void runFailCases(const std::vector<FailCase>& cases, int n, int m) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel b(n, m);
    EXPECT_EQ(c.call(b.zq), c.rc);
    EXPECT_EQ(b.take(), c.message);
    EXPECT_EQ(b.zq->return_code, c.rc);
    EXPECT_EQ(b.zq->sticky_error, 1);
  }
}

}  // namespace

// Adds terms through the single and the array calls, then checks the stored entries, the counters
// and the types. No load happens here, so the constraint owners may come in any order.
TEST(QuadraticTerms, StoredAsUpperTriangleWithDoubledDiagonal) {
  TestModel b(6, 3);
  // A diagonal term a*x^2 has second derivative 2a, so 3.0 is stored as 6.0. The next call passes
  // (5, 1), which is stored as (1, 5) with its 4.0 unchanged.
  ASSERT_EQ(ZQ_add_obj_quadratic_term(b.zq, 2, 2, 3.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(b.zq, 5, 1, 4.0), 0);
  const int cons[] = {2, 0, 2};
  const int v1[] = {4, 3, 4};
  const int v2[] = {0, 3, 0};
  const double a[] = {1.5, -2.0, 0.5};  // (2, 4, 0) twice: two entries
  ASSERT_EQ(ZQ_add_con_quadratic_struct(b.zq, 3, cons, v1, v2, a), 0);
  // Entries keep the order of the calls and of the array positions. The two (2, 4, 0) terms become
  // separate entries 1.5 and 0.5 and are not summed to 2.0, which is why nnz is 5.
  EXPECT_EQ(hessList(b.model()),
            (std::vector<Entry>{{-1, 2, 2, 6.0}, {-1, 1, 5, 4.0}, {2, 0, 4, 1.5}, {0, 3, 3, -4.0}, {2, 0, 4, 0.5}}));
  const ZqQuad* Q = b.model()->quad;
  EXPECT_EQ(Q->nnz, 5);
  EXPECT_EQ(Q->obj_nnz, 2);
  EXPECT_EQ(Q->con_nnz, 3);
  EXPECT_EQ(Q->quad_added[0], 1);
  // Flags mark the constraints that own at least one quadratic term. Constraint 1 got none, so its
  // flag stays 0 and its type below stays -1.
  EXPECT_EQ(std::vector<int>(Q->con_flags, Q->con_flags + 3), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(b.model()->obj_quad_added, 1);
  EXPECT_EQ(b.model()->con_quad_added, 1);
  EXPECT_EQ(b.zq->obj_type, 2);
  EXPECT_EQ(std::vector<int>(b.zq->con_types, b.zq->con_types + 3), (std::vector<int>{2, -1, 2}));
  EXPECT_EQ(b.take(), "");
}

// Follows one small model from the add calls through the layout to each evaluator. Terms are added
// for the objective, then constraint 0, then constraint 1, the ascending owner order that
// loadQuadraticLayout asserts.
TEST(QuadraticTerms, ValuesAndDerivativesOfTheStoredTermsAtAPoint) {
  // f = 3 x1^2 + 2 x0 x2;  c0 = 2 x1 x2 + x0^2;  c1 = 4 x0 - x2^2.
  TestModel b(3, 2);
  // The second term, 2 x0 x2, is passed as (2, 0) and ends up at row 0, column 2, so the expected
  // results also cover the swapped indices.
  const int ov1[] = {1, 2};
  const int ov2[] = {1, 0};
  const double oa[] = {3.0, 2.0};
  ASSERT_EQ(ZQ_add_obj_quadratic_struct(b.zq, 2, ov1, ov2, oa), 0);
  const int cv1[] = {1, 0};
  const int cv2[] = {2, 0};
  const double ca[] = {2.0, 1.0};
  ASSERT_EQ(ZQ_add_con_quadratic_struct_one(b.zq, 2, 0, cv1, cv2, ca), 0);
  const int c1[] = {1, 1};
  const int c1v1[] = {0, 2};
  // The -1 turns the first term into the linear 4 x0, while the second stays quadratic as -x2^2.
  // Constraint 1 therefore has a part in both structures.
  const int c1v2[] = {-1, 2};
  const double c1a[] = {4.0, -1.0};
  ASSERT_EQ(ZQ_add_con_quadratic_struct(b.zq, 2, c1, c1v1, c1v2, c1a), 0);
  // The linear part went to the Jacobian list.
  ASSERT_EQ(b.model()->lin->con_nnz, 1);
  EXPECT_EQ(b.model()->jac.vals[0], 4.0);
  EXPECT_EQ(b.zq->con_types[1], 2);

  loadQuadraticLayout(b.zq);
  const ZqModel* md = b.model();
  const ZqQuad* Q = md->quad;
  const double x[] = {1.0, 2.0, 3.0};

  // The linear evaluator has to add to what the quadratic one wrote: c[1] gets -9 from -x2^2 and 4
  // from 4 x0, giving -5. For the diagonal terms the stored doubled value must be halved again, as
  // in 0.5 * 6 * 2^2 = 12 for 3 x1^2.
  double obj = 0.0, c[2] = {0.0, 0.0};
  ZQQUADevalFC(Q, x, &obj, c);
  ZQLINevalFC(md->lin, x, &obj, c);
  EXPECT_DOUBLE_EQ(obj, 3 * 4 + 2 * 1 * 3);
  EXPECT_DOUBLE_EQ(c[0], 2 * 2 * 3 + 1);
  EXPECT_DOUBLE_EQ(c[1], 4 * 1 - 9);

  // Quadratic Jacobian entries: constraint 0 meets x1, x2, x0; constraint 1 x2.
  ASSERT_EQ(Q->jac_nnz, 4);
  double grad[3] = {0, 0, 0};
  // One slot per Jacobian entry: the linear one plus the four quadratic ones, five in all.
  std::vector<double> jac(size_t(md->jac.total), 0.0);
  ZQQUADevalGA(Q, x, grad, jac.data());
  ZQLINevalGA(md->lin, x, grad, jac.data());
  // By hand: df/dx0 = 2 x2 = 6, df/dx1 = 6 x1 = 12, df/dx2 = 2 x0 = 2. An off-diagonal term feeds
  // two components, a diagonal term one.
  EXPECT_EQ(std::vector<double>(grad, grad + 3), (std::vector<double>{2 * 3, 6 * 2, 2 * 1}));
  std::vector<std::tuple<int, int, double>> jacByEntry;
  // Pairing each value with its constraint and variable checks the structure and the numbers
  // together. Slot k can be read directly because the layout made the positions the identity.
  for (int64_t k = 0; k < md->jac.total; ++k) jacByEntry.emplace_back(md->jac.cons[k], md->jac.vars[k], jac[size_t(k)]);
  // The linear entry comes first. The term 2 x1 x2 then yields entries for x1 and x2 with values 2
  // x2 = 6 and 2 x1 = 4, and x0^2 yields a single entry, 2 x0 = 2. Constraint 1 keeps separate
  // entries for x0 and x2.
  EXPECT_EQ(jacByEntry, (std::vector<std::tuple<int, int, double>>{
                            {1, 0, 4.0}, {0, 1, 2 * 3.0}, {0, 2, 2 * 2.0}, {0, 0, 2 * 1.0}, {1, 2, -2 * 3.0}}));

  // Hessian of the Lagrangian at lambda = (0.5, 2): the stored order is
  // f (1,1), f (0,2), c0 (1,2), c0 (0,0), c1 (2,2).
  const double lambda[] = {0.5, 2.0, 0, 0, 0};
  const double one = 1.0, zero = 0.0;
  std::vector<double> hess(5, 0.0);
  // Objective entries are scaled by the factor passed as &one, constraint entries by the
  // multiplier of their owner. Constraint 1's stored -2 becomes 2.0 * -2.0 = -4, while both
  // entries of constraint 0 go from 2 to 1.
  ZQQUADevalH(Q, EVALH, x, lambda, &one, nullptr, hess.data(), nullptr);
  EXPECT_EQ(hess, (std::vector<double>{6.0, 2.0, 0.5 * 2.0, 0.5 * 2.0, 2.0 * -2.0}));
  // Cleared so that the 6 and 2 of the first evaluation cannot remain in the objective slots,
  // where the evaluation without the objective must show zeros.
  std::fill(hess.begin(), hess.end(), 0.0);
  ZQQUADevalH(Q, EVALH_NO_F, x, lambda, &zero, nullptr, hess.data(), nullptr);
  EXPECT_EQ(hess, (std::vector<double>{0.0, 0.0, 1.0, 1.0, -4.0}));

  // Hessian-vector product with v = (1, 1, 1).
  const double v[] = {1.0, 1.0, 1.0};
  // The stored triangle has to act as the full symmetric matrix, so an off-diagonal entry
  // contributes to two rows. The entry 2 at (0, 2) adds 2 to hv[0] and 2 to hv[2]. The rows sum to
  // 1 + 2 = 3, 6 + 1 = 7 and 2 + 1 - 4 = -1.
  double hv[3] = {0, 0, 0};
  ZQQUADevalH(Q, EVALHV, x, lambda, &one, v, nullptr, hv);
  EXPECT_EQ(std::vector<double>(hv, hv + 3), (std::vector<double>{2 + 1, 6 + 1, 2 + 1 - 4}));
}

// Covers the terms that never reach the Hessian list, and the difference in how the objective and
// the constraints treat a zero coefficient.
TEST(QuadraticTerms, NegativeSecondIndexAndZeroCoefficients) {
  {
    TestModel b(5, 2);
    // Stored as the linear entry 2.5 x3 of constraint 0. The constraint becomes type 1, linear,
    // and the quadratic counters and flags do not move.
    ASSERT_EQ(ZQ_add_con_quadratic_term(b.zq, 0, 3, -1, 2.5), 0);
    ASSERT_EQ(ZQ_add_con_quadratic_term(b.zq, 1, 2, -7, 1.0), 0);  // any negative index
    EXPECT_EQ(b.model()->hess.total, 0);
    EXPECT_EQ(b.model()->quad->nnz, 0);
    ASSERT_EQ(b.model()->jac.total, 2);
    EXPECT_EQ(b.model()->jac.cons[0], 0);
    EXPECT_EQ(b.model()->jac.vars[0], 3);
    EXPECT_EQ(b.model()->jac.vals[0], 2.5);
    EXPECT_EQ(b.model()->jac.kinds[0], kEntryLinear);
    EXPECT_EQ(b.zq->con_types[0], 1);
    EXPECT_EQ(b.model()->con_quad_added, 0);
  }
  {
    // Zero constraint coefficients add nothing, quadratic or linear.
    TestModel b(5, 2);
    const int cons[] = {0, 1};
    const int v1[] = {1, 2};
    const int v2[] = {-1, 3};
    const double a[] = {0.0, 0.0};
    // Position 0 would be a linear term and position 1 a quadratic one; both are skipped, so the
    // constraint types keep their initial -1.
    ASSERT_EQ(ZQ_add_con_quadratic_struct(b.zq, 2, cons, v1, v2, a), 0);
    EXPECT_EQ(b.model()->jac.total, 0);
    EXPECT_EQ(b.model()->hess.total, 0);
    EXPECT_EQ(b.zq->con_types[0], -1);
    EXPECT_EQ(b.zq->con_types[1], -1);
  }
  {
    // An objective term with a negative second index is a linear term, zero
    // included; a zero quadratic objective term is stored.
    TestModel b(5);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(b.zq, 4, -1, 0.0), 0);
    EXPECT_EQ(b.model()->lin->obj_nnz, 1);
    EXPECT_EQ(b.model()->lin->obj_vars[0], 4);
    EXPECT_EQ(b.zq->obj_type, 1);
    EXPECT_EQ(b.model()->hess.total, 0);
    // The zero term still creates an entry and raises the objective type from 1 to 2, unlike a
    // zero constraint term, which leaves the type alone.
    ASSERT_EQ(ZQ_add_obj_quadratic_term(b.zq, 0, 1, 0.0), 0);
    EXPECT_EQ(hessList(b.model()), (std::vector<Entry>{{-1, 0, 1, 0.0}}));
    EXPECT_EQ(b.zq->obj_type, 2);
  }
}

TEST(QuadraticTerms, StructureTypesOfTheConstraint) {
  struct Case {
    int before;
    int after;
  };
  // -1 none and 1 linear become quadratic; callback and L2-norm stay.
  for (const Case& c : {Case{-1, 2}, Case{1, 2}, Case{0, 0}, Case{3, 3}, Case{2, 2}}) {
    SCOPED_TRACE(c.before);
    TestModel b(2, 1);
    // The type is written directly, so the callback and L2-norm cases need no such structure to be
    // built first.
    b.zq->con_types[0] = c.before;
    ASSERT_EQ(ZQ_add_con_quadratic_term(b.zq, 0, 0, 1, 1.0), 0);
    EXPECT_EQ(b.zq->con_types[0], c.after);
    // The flag is set whatever the type was, so a constraint whose type stays 0 or 3 still records
    // that it has quadratic terms.
    EXPECT_EQ(b.model()->quad->con_flags[0], 1);
  }
}

// Position 0 is a valid quadratic term, position 1 a linear one, and position 2 fails because
// variable 3 equals the number of variables. The counters show no quadratic term, not even the
// valid one, whereas the linear term survives: a refused call is not undone as a whole.
TEST(QuadraticTerms, AFailingPositionLeavesEarlierTermsUncountedButLinearOnesStay) {
  TestModel b(3, 2);
  const int cons[] = {0, 1, 1};
  const int v1[] = {0, 1, 2};
  const int v2[] = {1, -1, 3};
  const double a[] = {1.0, 5.0, 1.0};
  EXPECT_EQ(ZQ_add_con_quadratic_struct(b.zq, 3, cons, v1, v2, a), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: Variable index 3 in indexVars2[2] outside of range.\n"
            "       The index should be less than 3.\n");
  EXPECT_EQ(b.model()->hess.total, 0);
  EXPECT_EQ(b.model()->quad->nnz, 0);
  EXPECT_EQ(b.model()->quad->con_nnz, 0);
  EXPECT_EQ(b.model()->con_quad_added, 0);
  EXPECT_EQ(b.model()->jac.total, 1);  // the linear term handed on at position 1
  EXPECT_EQ(b.model()->jac.vals[0], 5.0);
}

// Each case breaks one rule, or several at once to fix which one is reported first. With indexCons
// and indexVars1 both NULL, for instance, the message must name indexCons.
TEST(QuadraticTerms, ArgumentErrors) {
  const int c0[] = {0, 0};
  const int cBad[] = {0, 2};
  const int v[] = {0, 1};
  // Used as the first index, where -1 is refused. As a second index the same value would mark a
  // linear term.
  const int vBad[] = {1, -1};
  const int vHigh[] = {0, 2};
  const double a[] = {1.0, 1.0};
  const double aNaN[] = {1.0, std::nan("")};
  // Paired with a constraint index that is out of range, to show that indices are checked even
  // when the coefficient is zero and would add nothing.
  const double aZero[] = {0.0, 0.0};
  runFailCases(
      {
          {"negative count", [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, -1, c0, v, v, a); },
           ZQ_RC_BAD_SIZE,
           "ERROR: The number of nonzero elements passed to ZQ_add_con_quadratic_struct() must be non-negative.\n"},
          {"negative count, one-constraint form",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct_one(zq, -2, 0, v, v, a); }, ZQ_RC_BAD_SIZE,
           "ERROR: The number of nonzero elements passed to ZQ_add_con_quadratic_struct_one() must be non-negative.\n"},
          {"NULL indexCons", [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, nullptr, nullptr, v, a); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCons passed to ZQ_add_con_quadratic_struct() is NULL.\n"},
          {"NULL indexVars1",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, c0, nullptr, nullptr, a); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars1 passed to ZQ_add_con_quadratic_struct() is NULL.\n"},
          {"NULL indexVars2",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, c0, v, nullptr, nullptr); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars2 passed to ZQ_add_con_quadratic_struct() is NULL.\n"},
          {"NULL coefs", [&](ZQ_context* zq) { return ZQ_add_obj_quadratic_struct(zq, 2, v, v, nullptr); },
           ZQ_RC_NULL_POINTER, "ERROR: Parameter coefs passed to ZQ_add_obj_quadratic_struct() is NULL.\n"},
          {"constraint out of range, zero coefficient",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, cBad, v, v, aZero); }, ZQ_RC_BAD_CON_INDEX,
           "ERROR: Constraint index 2 in indexCons[1] outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
          {"first variable out of range",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, c0, vBad, v, a); }, ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index -1 in indexVars1[1] outside of range.\n"
           "       The index should be less than 2 and non-negative.\n"},
          {"second variable equal to n, objective",
           [&](ZQ_context* zq) { return ZQ_add_obj_quadratic_term(zq, 0, 2, 1.0); }, ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 2 in indexVars2[0] outside of range.\n"
           "       The index should be less than 2.\n"},
          {"second variable out of range",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, c0, v, vHigh, a); }, ZQ_RC_BAD_VAR_INDEX,
           "ERROR: Variable index 2 in indexVars2[1] outside of range.\n"
           "       The index should be less than 2.\n"},
          {"undefined constraint coefficient",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 2, c0, v, v, aNaN); }, ZQ_RC_BAD_CONSTRAINT,
           "ERROR: Constraint quadratic coefficient 1 corresponding to\n"
           "       constraint index=0, variable1 index=1, variable2 index=1 is undefined.\n"},
          {"undefined objective coefficient",
           [&](ZQ_context* zq) { return ZQ_add_obj_quadratic_struct(zq, 2, v, v, aNaN); }, ZQ_RC_BAD_OBJECTIVE,
           "ERROR: Objective quadratic coefficient 1 corresponding to\n"
           "       variable1 index=1, variable2 index=1 is undefined.\n"},
          {"infinite coefficient, one term",
           [&](ZQ_context* zq) { return ZQ_add_con_quadratic_term(zq, 1, 0, 0, INFINITY); }, ZQ_RC_BAD_CONSTRAINT,
           "ERROR: Constraint quadratic coefficient 0 corresponding to\n"
           "       constraint index=1, variable1 index=0, variable2 index=0 is undefined.\n"},
      },
      2, 2);
  // Without constraints even well-formed arguments are refused. The message names
  // ZQ_add_con_quadratic_struct() although the single-term call was made.
  runFailCases(
      {
          {"constraints needed", [&](ZQ_context* zq) { return ZQ_add_con_quadratic_term(zq, 0, 0, 0, 1.0); },
           ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_con*() must be called before ZQ_add_con_quadratic_struct().\n"},
      },
      2, -1);
}

// The arguments suit a model with one variable and one constraint, so the solve state is the
// reason for each refusal.
TEST(QuadraticTerms, EveryCallIsRefusedAfterASolve) {
  const int c0[] = {0};
  const int v[] = {0};
  const double a[] = {1.0};
  struct Case {
    // The function named in the message, not always the one called: the single-term calls report
    // the name of the matching array call, while the one-constraint form reports its own.
    const char* fn;
    std::function<int(ZQ_context*)> call;
  };
  const Case cases[] = {
      {"ZQ_add_con_quadratic_struct", [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct(zq, 1, c0, v, v, a); }},
      {"ZQ_add_con_quadratic_struct_one",
       [&](ZQ_context* zq) { return ZQ_add_con_quadratic_struct_one(zq, 1, 0, v, v, a); }},
      {"ZQ_add_con_quadratic_struct", [&](ZQ_context* zq) { return ZQ_add_con_quadratic_term(zq, 0, 0, 0, 1.0); }},
      {"ZQ_add_obj_quadratic_struct", [&](ZQ_context* zq) { return ZQ_add_obj_quadratic_struct(zq, 1, v, v, a); }},
      {"ZQ_add_obj_quadratic_struct", [&](ZQ_context* zq) { return ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    TestModel b(1, 1);
    b.markSolved();
    EXPECT_EQ(c.call(b.zq), ZQ_RC_ILLEGAL_CALL);
    EXPECT_EQ(b.take(), std::string("ERROR: ") + c.fn +
                            "() cannot be called to modify the existing problem\n"
                            "       after a solve.\n");
    EXPECT_EQ(b.model()->hess.total, 0);
  }
}
