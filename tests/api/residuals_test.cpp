// Residuals of least-squares models and their constants.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

// Copies the constants of the lsq_r current residuals, so a result held by a test does not follow
// later additions. With no residuals it is empty.
std::vector<double> constantsOf(const ZQ_context* zq) {
  return std::vector<double>(zq->lsq_rsd_constants, zq->lsq_rsd_constants + zq->lsq_r);
}

// One refused call, the state it starts from, and the code and complete message expected. Starting
// with 0 residuals differs from -1, because adding zero residuals already sets the flag that the
// constant calls ask for.
struct FailCase {
  const char* name;
  int residuals;  // residuals added before the call (-1: none, not even the flag)
  std::function<int(ZQ_context*)> call;
  int rc;
  const char* message;
};

}  // namespace

// Indices run on across calls: the first block gets 0 and 1, the second 2 and 3, the single
// residual 4. The context and the model each hold a count, and both must reach 2 + 2 + 1 + 1 + 1 =
// 7.
TEST(Residuals, AddedInBlocksWithTheirArrays) {
  TestModel b(2);
  int idx[2] = {-1, -1};
  ASSERT_EQ(ZQ_add_rsds(b.zq, 2, idx), 0);
  EXPECT_EQ(std::vector<int>(idx, idx + 2), (std::vector<int>{0, 1}));
  ASSERT_EQ(ZQ_add_rsds(b.zq, 2, idx), 0);
  EXPECT_EQ(std::vector<int>(idx, idx + 2), (std::vector<int>{2, 3}));
  int one = -1;
  ASSERT_EQ(ZQ_add_rsd(b.zq, &one), 0);
  EXPECT_EQ(one, 4);
  // The index output is optional in both calls; with NULL the residual is still added.
  ASSERT_EQ(ZQ_add_rsd(b.zq, nullptr), 0);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 1, nullptr), 0);

  EXPECT_EQ(b.zq->lsq_r, 7);
  EXPECT_EQ(b.model()->nR, 7);
  EXPECT_EQ(b.model()->rsds_added, 1);
  // The per-residual arrays must cover the residuals of every block with their initial values:
  // type -1, constant 0 and residual value 0.
  EXPECT_EQ(std::vector<int>(b.zq->lsq_rsd_types, b.zq->lsq_rsd_types + 7), std::vector<int>(7, -1));
  EXPECT_EQ(constantsOf(b.zq), std::vector<double>(7, 0.0));
  EXPECT_EQ(std::vector<double>(b.zq->lsq_res, b.zq->lsq_res + 7), std::vector<double>(7, 0.0));
}

// A count of zero is accepted and marks residuals as added. Later constant calls then fail on the
// index rather than for being called too early.
TEST(Residuals, ZeroResidualsOnlySetTheFlag) {
  TestModel b(1);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 0, nullptr), 0);
  EXPECT_EQ(b.model()->rsds_added, 1);
  EXPECT_EQ(b.zq->lsq_r, 0);
  // Calls that need residuals are accepted; every index is out of range.
  EXPECT_EQ(ZQ_add_rsd_constants_all(b.zq, nullptr), 0);
  EXPECT_EQ(ZQ_add_rsd_constant(b.zq, 0, 1.0), ZQ_RC_BAD_RSD_INDEX);
  EXPECT_EQ(b.take(),
            "ERROR: Residual index 0 outside of range.\n"
            "       The index should be less than 0 and non-negative.\n");
}

// Defining both residuals and constraints raises no error at this stage, whichever limits may
// apply later.
TEST(Residuals, ResidualsAndConstraintsAreBothAcceptedAtDefinition) {
  TestModel b(2, 3);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 2, nullptr), 0);
  EXPECT_EQ(b.zq->app_m, 3);
  EXPECT_EQ(b.zq->lsq_r, 2);
  EXPECT_EQ(b.zq->sticky_error, 0);
  EXPECT_EQ(b.take(), "");
}

TEST(Residuals, ConstantsAccumulate) {
  TestModel b(1);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 3, nullptr), 0);
  // The same residual twice in one call: both values are added, 0.5 + 0.25 = 0.75, instead of the
  // last one winning.
  const int idx[] = {1, 1};
  const double c[] = {0.5, 0.25};
  ASSERT_EQ(ZQ_add_rsd_constants(b.zq, 2, idx, c), 0);
  EXPECT_EQ(constantsOf(b.zq), (std::vector<double>{0.0, 0.75, 0.0}));
  const double all[] = {1.0, 2.0, 3.0};
  // Adds to what is there: {0, 0.75, 0} becomes {1, 2.75, 3}, and the -3.0 of the next call brings
  // the last constant back to 0. These values are exact in binary, so plain equality is enough.
  ASSERT_EQ(ZQ_add_rsd_constants_all(b.zq, all), 0);
  ASSERT_EQ(ZQ_add_rsd_constant(b.zq, 2, -3.0), 0);
  EXPECT_EQ(constantsOf(b.zq), (std::vector<double>{1.0, 2.75, 0.0}));
  // Also after a solve, straight into the constants.
  b.markSolved();
  ASSERT_EQ(ZQ_add_rsd_constant(b.zq, 0, 1.0), 0);
  EXPECT_EQ(constantsOf(b.zq)[0], 2.0);
  // With a count of zero the NULL arrays are accepted, also after a solve.
  ASSERT_EQ(ZQ_add_rsd_constants(b.zq, 0, nullptr, nullptr), 0);
  EXPECT_EQ(b.take(), "");
}

// Constants are added position by position, so the 4.0 at position 0 stays when position 1 turns
// out to be NaN. The call returns an error and has still changed the model.
TEST(Residuals, AnUndefinedConstantKeepsTheEarlierAdditions) {
  TestModel b(1);
  ASSERT_EQ(ZQ_add_rsds(b.zq, 2, nullptr), 0);
  const int idx[] = {0, 1};
  const double c[] = {4.0, std::nan("")};
  EXPECT_EQ(ZQ_add_rsd_constants(b.zq, 2, idx, c), ZQ_RC_BAD_RESIDUAL);
  EXPECT_EQ(b.take(), "ERROR: constants[1] corresponding to residual 1 is undefined.\n");
  EXPECT_EQ(constantsOf(b.zq), (std::vector<double>{4.0, 0.0}));
  EXPECT_EQ(b.zq->sticky_error, 1);
}

TEST(Residuals, Errors) {
  // Position 0 is valid and index 5 is not, so the range case fails at the second position.
  const int idx[] = {0, 5};
  const double c[] = {1.0, 1.0};
  const std::vector<FailCase> cases = {
      {"negative count", -1, [](ZQ_context* zq) { return ZQ_add_rsds(zq, -2, nullptr); }, ZQ_RC_BAD_SIZE,
       "ERROR: ZQ_add_rsds given a bad problem size.\n"},
      {"count beyond the int range", 2, [](ZQ_context* zq) { return ZQ_add_rsds(zq, INT_MAX - 1, nullptr); },
       ZQ_RC_BAD_SIZE, "ERROR: ZQ_add_rsds given a bad problem size.\n"},
      {"after a solve", -1,
       [](ZQ_context* zq) {
         // Sets the state by hand instead of solving. This case uses 1 and the next uses -1, so
         // both signs must count as solved.
         zq->solve_state = 1;
         return ZQ_add_rsds(zq, 1, nullptr);
       },
       ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_add_rsds() cannot be called to modify the existing problem\n"
       "       after a solve.\n"},
      {"one residual after a solve", -1,
       [](ZQ_context* zq) {
         zq->solve_state = -1;
         return ZQ_add_rsd(zq, nullptr);
       },
       ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_add_rsd() cannot be called to modify the existing problem\n"
       "       after a solve.\n"},
      {"constants without residuals", -1, [](ZQ_context* zq) { return ZQ_add_rsd_constant(zq, 0, 1.0); },
       ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before ZQ_add_rsd_constants().\n"},
      {"all constants without residuals", -1, [&](ZQ_context* zq) { return ZQ_add_rsd_constants_all(zq, c); },
       ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before ZQ_add_rsd_constants_all().\n"},
      {"negative constant count", 2, [&](ZQ_context* zq) { return ZQ_add_rsd_constants(zq, -1, idx, c); },
       ZQ_RC_BAD_SIZE, "ERROR: The number of residuals passed to ZQ_add_rsd_constants() must be non-negative.\n"},
      {"NULL indices", 2, [&](ZQ_context* zq) { return ZQ_add_rsd_constants(zq, 2, nullptr, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexRsds passed to ZQ_add_rsd_constants() is NULL.\n"},
      {"NULL constants", 2, [&](ZQ_context* zq) { return ZQ_add_rsd_constants_all(zq, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter constants passed to ZQ_add_rsd_constants() is NULL.\n"},
      {"residual out of range", 2, [&](ZQ_context* zq) { return ZQ_add_rsd_constants(zq, 2, idx, c); },
       ZQ_RC_BAD_RSD_INDEX,
       "ERROR: Residual index 5 outside of range.\n"
       "       The index should be less than 2 and non-negative.\n"},
      {"infinite constant, one residual", 2, [](ZQ_context* zq) { return ZQ_add_rsd_constant(zq, 1, INFINITY); },
       ZQ_RC_BAD_RESIDUAL, "ERROR: constants[0] corresponding to residual 1 is undefined.\n"},
  };
  // Each case gets a new model, since an error leaves sticky_error set.
  for (const FailCase& f : cases) {
    SCOPED_TRACE(f.name);
    TestModel b(1);
    // A value of -1 skips the call altogether, which keeps the flag unset for the cases that
    // expect residuals to be missing.
    if (f.residuals >= 0) {
      ASSERT_EQ(ZQ_add_rsds(b.zq, f.residuals, nullptr), 0);
    }
    // A refused call must leave both counts as they were. In the int range case, 2 existing
    // residuals plus INT_MAX - 1 would exceed INT_MAX, so the size has to be refused before the
    // count changes.
    const int before = b.zq->lsq_r;
    EXPECT_EQ(f.call(b.zq), f.rc);
    EXPECT_EQ(b.take(), f.message);
    EXPECT_EQ(b.zq->sticky_error, 1);
    EXPECT_EQ(b.zq->lsq_r, before);
    EXPECT_EQ(b.model()->nR, before);
  }
}
