// L2-norm terms of constraints: the record a call leaves, the constant that
// an empty matrix adds, the structure types accepted, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/conic.h"
#include "core/context.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

// One failing call with the return code and the text it must print. The call receives its context
// as an argument, so a test can run each case on a model of its own.
struct FailCase {
  const char* name;
  std::function<int(ZQ_context*)> call;
  int rc;
  const char* message;
};

}  // namespace

TEST(L2NormTerms, EmptyMatrixAddsTheNormOfTheConstants) {
  TestModel b(2, 2);
  // Type 1 is linear. Starting from it shows that a constant leaves the structure type as it was,
  // where a stored term would turn it into 3.
  b.zq->con_types[1] = 1;
  const double constants[] = {3.0, 4.0};
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 1, 2, 0, nullptr, nullptr, nullptr, constants), 0);
  EXPECT_EQ(b.take(), "WARNING: The matrix passed to ZQ_add_con_L2norm() is empty.  Adding constant structure.\n");
  // The norm of (3, 4) is sqrt(9 + 16) = 5. It goes into the constraint's constant, and no conic
  // record is made for it.
  EXPECT_EQ(b.zq->con_constants[1], 5.0);
  EXPECT_EQ(b.zq->con_types[1], 1);
  EXPECT_EQ(b.model()->n_conic, 0);
  // Constants accumulate.
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 1, 2, 0, nullptr, nullptr, nullptr, constants), 0);
  EXPECT_EQ(b.zq->con_constants[1], 10.0);
  // Discards the warning of the second call, so that the empty-log check below speaks for the two
  // calls that do nothing.
  b.take();

  // Without constants (or coordinates) nothing happens, whatever the index.
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 99, 2, 0, nullptr, nullptr, nullptr, nullptr), 0);
  // Index 99 is far beyond the two constraints, yet the call succeeds: with nothing to add, the
  // index is not examined.
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 99, 0, 0, nullptr, nullptr, nullptr, constants), 0);
  EXPECT_EQ(b.take(), "");
  EXPECT_EQ(b.zq->sticky_error, 0);
}

// Constants whose squares overflow still give their norm.
TEST(L2NormTerms, EmptyMatrixNormOfHugeConstants) {
  TestModel b(1, 1);
  b.zq->con_types[0] = 1;
  // 3e200 squared is 9e400, beyond the largest double of about 1.8e308, so a plain sum of squares
  // would give infinity. The true norm is 5e200.
  const double constants[] = {3e200, -4e200};
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 0, 2, 0, nullptr, nullptr, nullptr, constants), 0);
  // Dividing by the expected value first turns the tolerance into a relative one; an absolute
  // 1e-15 would mean nothing at this size.
  EXPECT_NEAR(b.zq->con_constants[0] / 5e200, 1.0, 1e-15);
  b.take();
}

// The warning about the empty matrix comes before the checks, so it precedes the error text in
// both cases.
TEST(L2NormTerms, EmptyMatrixErrors) {
  const double nan2[] = {1.0, std::nan("")};
  const double ok[] = {3.0, 4.0};
  const FailCase cases[] = {
      {"undefined constant",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 0, nullptr, nullptr, nullptr, nan2); },
       ZQ_RC_BAD_CONSTRAINT,
       "WARNING: The matrix passed to ZQ_add_con_L2norm() is empty.  Adding constant structure.\n"
       "ERROR: L2 norm value constants[1] is undefined.\n"},
      {"constraint checked by the constant call",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 2, 2, 0, nullptr, nullptr, nullptr, ok); },
       ZQ_RC_BAD_CON_INDEX,
       "WARNING: The matrix passed to ZQ_add_con_L2norm() is empty.  Adding constant structure.\n"
       "ERROR: "},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, because sticky_error stays set after a failure and would hide a
    // case that fails to set it.
    TestModel b(2, 2);
    EXPECT_EQ(c.call(b.zq), c.rc);
    // The index error is the constant call's own message: only its start is ours.
    EXPECT_EQ(b.take().substr(0, std::string(c.message).size()), c.message);
    EXPECT_EQ(b.zq->con_constants[0], 0.0);
    EXPECT_EQ(b.zq->sticky_error, 1);
  }
}

// The record must hold the arguments as given: four entries, with the repeated pair (1, 1) kept as
// two entries and not merged. Merging happens only in effect, when the value pass sums the entries
// of a coordinate.
TEST(L2NormTerms, StoresTheTermAndItsValue) {
  TestModel b(3, 2);
  // ||(x0 + 2 x2 + 1, x1 + x1 - 2)||: the repeated pair (1, 1) acts as 2 x1.
  const int coords[] = {0, 1, 0, 1};
  const int vars[] = {0, 1, 2, 1};
  const double coefs[] = {1.0, 1.0, 2.0, 1.0};
  const double constants[] = {1.0, -2.0};
  ASSERT_EQ(ZQ_add_con_L2norm(b.zq, 1, 2, 4, coords, vars, coefs, constants), 0);
  EXPECT_EQ(b.take(), "");
  ASSERT_EQ(b.model()->n_conic, 1);
  const ZqConic* rec = b.model()->conics[0];
  EXPECT_EQ(rec->n_coords, 2);
  EXPECT_EQ(rec->nnz, 4);
  EXPECT_EQ(rec->con, 1);
  EXPECT_EQ(std::vector<int>(rec->coords, rec->coords + 4), std::vector<int>(coords, coords + 4));
  EXPECT_EQ(std::vector<int>(rec->vars, rec->vars + 4), std::vector<int>(vars, vars + 4));
  EXPECT_EQ(std::vector<double>(rec->coefs, rec->coefs + 4), std::vector<double>(coefs, coefs + 4));
  EXPECT_EQ(std::vector<double>(rec->constants, rec->constants + 2), std::vector<double>(constants, constants + 2));
  // Storing the term moves constraint 1 from no structure (-1) to L2-norm (3); constraint 0 is not
  // touched.
  EXPECT_EQ(b.zq->con_types[1], 3);
  EXPECT_EQ(b.zq->con_types[0], -1);

  const double x[] = {2.0, 3.0, 0.5};
  double c[2] = {0.0, 0.0};
  ZQCONICevalFC(b.zq, x, nullptr, c);
  // With x = (2, 3, 0.5) the first coordinate is 2 + 2 * 0.5 + 1 = 4 and the second is 3 + 3 - 2 =
  // 4, so the value is sqrt(32). Constraint 0 has no term yet and must stay at 0.
  EXPECT_DOUBLE_EQ(c[1], std::hypot(2.0 + 1.0 + 1.0, 6.0 - 2.0));
  EXPECT_EQ(c[0], 0.0);

  // Without constants b is absent (zero).
  ASSERT_EQ(ZQ_add_con_L2norm(b.zq, 0, 1, 1, coords, vars, coefs, nullptr), 0);
  EXPECT_EQ(b.model()->conics[1]->constants, nullptr);
  // Cleared so that the values of the first evaluation cannot leak into the second.
  c[0] = c[1] = 0.0;
  ZQCONICevalFC(b.zq, x, nullptr, c);
  EXPECT_DOUBLE_EQ(c[0], 2.0);
}

// Runs the same valid call on each structure type: none (-1) and linear (1) take the term, while
// callback (0), quadratic (2) and L2-norm (3) refuse it.
TEST(L2NormTerms, AcceptedOnlyOnConstantOrLinearConstraints) {
  struct Case {
    int type;
    int rc;
  };
  const int coords[] = {0};
  const int vars[] = {0};
  const double coefs[] = {1.0};
  for (const Case& c : {Case{-1, 0}, Case{1, 0}, Case{0, ZQ_RC_BAD_CONSTRAINT}, Case{2, ZQ_RC_BAD_CONSTRAINT},
                        Case{3, ZQ_RC_BAD_CONSTRAINT}}) {
    SCOPED_TRACE(c.type);
    TestModel b(1, 1);
    b.zq->con_types[0] = c.type;
    EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 0, 1, 1, coords, vars, coefs, nullptr), c.rc);
    EXPECT_EQ(b.take(), c.rc == 0 ? ""
                                  : "ERROR: Currently L2 norm structure may only be added to constraints\n"
                                    "       with linear or constant structure.\n");
    // An accepted term always ends as type 3; a refusal must leave the old type and add no record.
    EXPECT_EQ(b.zq->con_types[0], c.rc == 0 ? 3 : c.type);
    EXPECT_EQ(b.model()->n_conic, c.rc == 0 ? 1 : 0);
  }
  // A second term on the same constraint is refused.
  TestModel b(1, 1);
  // This first term sets the type to 3, so the second call meets the same refusal as the type 3
  // case above.
  ASSERT_EQ(ZQ_add_con_L2norm(b.zq, 0, 1, 1, coords, vars, coefs, nullptr), 0);
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 0, 1, 1, coords, vars, coefs, nullptr), ZQ_RC_BAD_CONSTRAINT);
}

TEST(L2NormTerms, AFailedEntryLeavesAnInertRecord) {
  TestModel b(2, 1);
  // With two coordinates the valid indices are 0 and 1. Entry 0 passes and entry 1 fails, so the
  // error comes up partway through the entries.
  const int coords[] = {0, 2};
  const int vars[] = {0, 1};
  const double coefs[] = {1.0, 1.0};
  EXPECT_EQ(ZQ_add_con_L2norm(b.zq, 0, 2, 2, coords, vars, coefs, nullptr), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: L2 norm matrix row/coordinate index 2 in indexCoords[1] outside of range.\n"
            "       The index should be less than 2 and non-negative.\n");
  // The failed call still occupies a place in the list of conics. Zero counts and constraint -1
  // are what make it inert, so code that walks the list must cope with such a record.
  ASSERT_EQ(b.model()->n_conic, 1);
  const ZqConic* rec = b.model()->conics[0];
  EXPECT_EQ(rec->n_coords, 0);
  EXPECT_EQ(rec->nnz, 0);
  EXPECT_EQ(rec->con, -1);
  EXPECT_EQ(b.zq->con_types[0], -1);
  const double x[] = {1.0, 1.0};
  double c[1] = {0.0};
  // The value pass runs over the inert record and must neither add to a constraint nor use -1 as
  // an index.
  ZQCONICevalFC(b.zq, x, nullptr, c);
  EXPECT_EQ(c[0], 0.0);
}

TEST(L2NormTerms, ArgumentErrors) {
  const int coords[] = {0, 1};
  const int vars[] = {0, 1};
  const int varsBad[] = {0, 2};
  const double coefs[] = {1.0, 1.0};
  // The second value is infinite, not NaN: an infinite coefficient is reported as undefined too.
  const double coefsNaN[] = {1.0, INFINITY};
  const double constNaN[] = {std::nan(""), 1.0};
  // The model has two variables and one constraint, so variable 2 and constraint 1 are the first
  // indices out of range. Where a case has several faults, the message shows which check comes
  // first: with all three arrays NULL, the coordinates are named.
  const FailCase cases[] = {
      {"negative count", [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, -1, coords, vars, coefs, nullptr); },
       ZQ_RC_BAD_SIZE, "ERROR: The number of nonzero elements passed to ZQ_add_con_L2norm() must be non-negative.\n"},
      {"no coordinates", [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 0, 2, coords, vars, coefs, nullptr); },
       ZQ_RC_BAD_SIZE, "ERROR: The number of coordinates nCoords passed to ZQ_add_con_L2norm() must be positive.\n"},
      {"constraint out of range",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 1, 2, 2, coords, vars, coefs, nullptr); },
       ZQ_RC_BAD_CON_INDEX,
       "ERROR: Constraint index 1 passed to ZQ_add_con_L2norm() outside of range.\n"
       "       The index should be less than 1 and non-negative.\n"},
      {"NULL coordinates",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, nullptr, nullptr, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCoords passed to ZQ_add_con_L2norm() is NULL.\n"},
      {"NULL variables",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, nullptr, coefs, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_add_con_L2norm() is NULL.\n"},
      {"NULL coefficients",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, vars, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter coefs passed to ZQ_add_con_L2norm() is NULL.\n"},
      {"undefined constant",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, vars, coefs, constNaN); },
       ZQ_RC_BAD_CONSTRAINT, "ERROR: L2 norm value constants[0] is undefined.\n"},
      {"variable out of range",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, varsBad, coefs, nullptr); },
       ZQ_RC_BAD_VAR_INDEX,
       "ERROR: L2 norm matrix column/variable index 2 in indexVars[1] outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"undefined coefficient",
       [&](ZQ_context* zq) { return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, vars, coefsNaN, nullptr); },
       ZQ_RC_BAD_CONSTRAINT,
       "ERROR: L2 norm matrix coefficient 1 corresponding to\n"
       "       coordinate index=1, variable index=1, is undefined.\n"},
      {"after a solve",
       [&](ZQ_context* zq) {
         // State -1 is what a solve leaves. The arguments are otherwise valid, so the state alone
         // causes the refusal.
         zq->solve_state = -1;
         return ZQ_add_con_L2norm(zq, 0, 2, 2, coords, vars, coefs, nullptr);
       },
       ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_add_con_L2norm() cannot be called to modify the existing problem\n"
       "       after a solve.\n"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel b(2, 1);
    EXPECT_EQ(c.call(b.zq), c.rc);
    EXPECT_EQ(b.take(), c.message);
    // Whatever the error, the constraint must not be left marked as L2-norm; the type may change
    // only once the whole term has passed.
    EXPECT_EQ(b.zq->con_types[0], -1);
    EXPECT_EQ(b.zq->sticky_error, 1);
  }
}
