// Declaration of complementarity pairs: call-state refusals, count and index
// checks with their messages, repeated variables, and the all-or-nothing
// rule of a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "eval/complementarity.h"
#include "zoquel.h"

namespace {

// A context with 6 variables, its text collected.
class Compcons : public OlderContextTest {
 protected:
  void SetUp() override {
    OlderContextTest::SetUp();
    zq->opt.gradopt = 1;
  }
  // Loads six variables and no constraints. Each test calls it itself rather than SetUp, because
  // the refusals before ZQL_init_problem need a context without a problem.
  void define() {
    ASSERT_EQ(ZQL_init_problem(zq, 6, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0,
                               nullptr, nullptr, nullptr, nullptr),
              0);
  }
  // Interleaves the two index lists: (0, 3) and (4, 1) come out as 0, 3, 4, 1, in the order of
  // declaration.
  std::vector<int> pairs() const {
    std::vector<int> p;
    for (int k = 0; k < zq->num_compcons; ++k) {
      p.push_back(zq->ccidx_list1[k]);
      p.push_back(zq->ccidx_list2[k]);
    }
    return p;
  }
  // Entry j is the partner of variable j, or -1 if it has none. Before the array exists the result
  // is empty, so a comparison with six times -1 also demands that it was allocated.
  std::vector<int> partners() const {
    return zq->cc_partner ? std::vector<int>(zq->cc_partner, zq->cc_partner + zq->app_n) : std::vector<int>();
  }
  // Failures of these entries are returned only.
  void expectNotRecorded() {
    EXPECT_EQ(zq->sticky_error, 0);
    EXPECT_EQ(zq->return_code, 0);
  }
};

TEST_F(Compcons, CallStateRefusals) {
  const int a[1] = {0}, b[1] = {1};
  EXPECT_EQ(ZQL_addcompcons(zq, 1, a, b), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: Cannot call ZQL_addcompcons before ZQL_init_problem.\n");
  EXPECT_EQ(ZQL_set_compcons(zq, 1, a, b), ZQ_RC_ILLEGAL_CALL);
  // The entry ZQL_set_compcons reports this refusal under the name of ZQL_addcompcons.
  EXPECT_EQ(take(), "ERROR: Cannot call ZQL_addcompcons before ZQL_init_problem.\n");
  expectNotRecorded();
  define();
  // The flags are set by hand to bring about each state on its own; solving goes back to 0 before
  // sticky_error is set, so the second refusal is due to the error alone.
  zq->solving = 1;
  EXPECT_EQ(ZQL_addcompcons(zq, 1, a, b), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: Cannot call ZQL_addcompcons while solving.\n");
  zq->solving = 0;
  zq->sticky_error = 1;
  EXPECT_EQ(ZQL_addcompcons(zq, 1, a, b), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(ZQL_set_compcons(zq, 1, a, b), ZQ_RC_ILLEGAL_CALL);
  // After an earlier error both entries refuse without a message.
  EXPECT_EQ(take(), "");
  EXPECT_EQ(zq->num_compcons, 0);
  // A null context has nowhere to collect text, so both messages go to stderr; one capture spans
  // the two calls.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_addcompcons(nullptr, 1, a, b), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_set_compcons(nullptr, 1, a, b), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_addcompcons() passed NULL for zoquel context pointer.\n"
            "Fatal: ZQL_set_compcons() passed NULL for zoquel context pointer.\n");
}

TEST_F(Compcons, PairsAndPartners) {
  define();
  const int a[2] = {0, 4}, b[2] = {3, 1};
  ASSERT_EQ(ZQL_set_compcons(zq, 2, a, b), 0);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(pairs(), std::vector<int>({0, 3, 4, 1}));
  // Both directions are stored: 0 has 3 and 3 has 0, 4 has 1 and 1 has 4; 2 and 5 are free.
  EXPECT_EQ(partners(), std::vector<int>({3, 4, -1, 0, 1, -1}));
  EXPECT_EQ(zq->structure_changed, 1);
  const int c[1] = {2}, d[1] = {5};
  // Adding is allowed after a set and appends; here it fills the two free entries.
  ASSERT_EQ(ZQL_addcompcons(zq, 1, c, d), 0);
  EXPECT_EQ(pairs(), std::vector<int>({0, 3, 4, 1, 2, 5}));
  EXPECT_EQ(partners(), std::vector<int>({3, 4, 5, 0, 1, 2}));
}

TEST_F(Compcons, SetCompconsOnlyOnce) {
  define();
  const int a[1] = {0}, b[1] = {1}, c[1] = {2}, d[1] = {3};
  ASSERT_EQ(ZQL_set_compcons(zq, 1, a, b), 0);
  // The new pair shares no variable with the first, so the refusal comes from the repeated call
  // and not from a repeated variable.
  EXPECT_EQ(ZQL_set_compcons(zq, 1, c, d), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(take(), "ERROR: Can only call ZQL_set_compcons once to set all complementarities.\n");
  EXPECT_EQ(pairs(), std::vector<int>({0, 1}));
  expectNotRecorded();
}

TEST_F(Compcons, ZeroCountOnlyMarksTheChange) {
  define();
  // Null lists are accepted with a count of 0; with a count of 1 the null list in the next test
  // gives ZQ_RC_NULL_POINTER.
  ASSERT_EQ(ZQL_addcompcons(zq, 0, nullptr, nullptr), 0);
  EXPECT_EQ(zq->num_compcons, 0);
  EXPECT_EQ(zq->structure_changed, 1);
}

TEST_F(Compcons, CountAndIndexChecks) {
  define();
  struct Case {
    const char* name;
    int count;
    std::vector<int> a, b;
    int code;
    const char* text;
  };
  // The last but one case has two faults in one pair, 8 and -1, and the negative index is
  // reported: the signs of a pair are checked before the upper limit.
  const std::vector<Case> cases = {
      {"negative count", -1, {0}, {1}, ZQ_RC_BAD_CONSTRAINT, ""},
      {"count above n", 7, {0, 1, 2, 3, 4, 5, 0}, {1, 2, 3, 4, 5, 0, 1}, ZQ_RC_BAD_CONSTRAINT, ""},
      {"negative first", 2, {0, -2}, {1, 3}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: A negative variable index was passed to ZQL_addcompcons.\n       indexList1[1]=-2.\n"},
      {"negative second", 2, {0, 2}, {1, -3}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: A negative variable index was passed to ZQL_addcompcons.\n       indexList2[1]=-3.\n"},
      {"both negative: the first is named", 1, {-1}, {-3}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: A negative variable index was passed to ZQL_addcompcons.\n       indexList1[0]=-1.\n"},
      {"first too large", 1, {6}, {1}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Variable index passed to ZQL_addcompcons is out of bounds.\n"
       "       indexList1[0]=6 (must be less than 6).\n"},
      {"second too large", 2, {0, 2}, {1, 9}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Variable index passed to ZQL_addcompcons is out of bounds.\n"
       "       indexList2[1]=9 (must be less than 6).\n"},
      {"negative second before a large first", 1, {8}, {-1}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: A negative variable index was passed to ZQL_addcompcons.\n       indexList2[0]=-1.\n"},
      {"NULL list", 1, {}, {1}, ZQ_RC_NULL_POINTER, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZQL_addcompcons(zq, c.count, c.a.empty() ? nullptr : c.a.data(), c.b.data()), c.code);
    EXPECT_EQ(take(), c.text);
    // Holds also where pair 0 is good and pair 1 is not, and lets the next case start from a
    // context without pairs.
    EXPECT_EQ(zq->num_compcons, 0);
    expectNotRecorded();
  }
}

TEST_F(Compcons, VariableWithItself) {
  define();
  const int a[1] = {3};
  EXPECT_EQ(ZQL_addcompcons(zq, 1, a, a), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(take(),
            "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
            "Variable 3 appears more than once.  Please reformulate.\n");
  EXPECT_EQ(zq->num_compcons, 0);
  EXPECT_EQ(partners(), std::vector<int>(6, -1));
}

TEST_F(Compcons, VariableInTwoCallsThenACorrectedCall) {
  define();
  const int a[1] = {1}, b[1] = {2}, c[1] = {2}, d[1] = {5};
  ASSERT_EQ(ZQL_addcompcons(zq, 1, a, b), 0);
  // Variable 2 is already paired with 1, while 5 is free. The refused pair must leave no mark on
  // 5, or the later pair (0, 5) would fail too.
  EXPECT_EQ(ZQL_addcompcons(zq, 1, c, d), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(take(),
            "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
            "Variable 2 appears more than once.  Please reformulate.\n");
  EXPECT_EQ(pairs(), std::vector<int>({1, 2}));
  EXPECT_EQ(partners(), std::vector<int>({-1, 2, 1, -1, -1, -1}));
  expectNotRecorded();
  const int e[1] = {0};
  ASSERT_EQ(ZQL_addcompcons(zq, 1, e, d), 0);
  EXPECT_EQ(pairs(), std::vector<int>({1, 2, 0, 5}));
}

// Pair (0, 1) is good by itself, but since (2, 0) fails, no pair of the call may stay, and
// variables 0 and 1 must be free again.
TEST_F(Compcons, FailingPairUndoesTheWholeCall) {
  define();
  // The second pair repeats variable 0 (as its second member).
  const int a[3] = {0, 2, 4}, b[3] = {1, 0, 5};
  EXPECT_EQ(ZQL_set_compcons(zq, 3, a, b), ZQ_RC_BAD_CON_INDEX);
  EXPECT_EQ(take(),
            "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
            "Variable 0 appears more than once.  Please reformulate.\n");
  EXPECT_EQ(zq->num_compcons, 0);
  EXPECT_EQ(partners(), std::vector<int>(6, -1));
  // The corrected call goes through, with set_compcons still allowed.
  const int c[3] = {0, 2, 4}, d[3] = {1, 3, 5};
  ASSERT_EQ(ZQL_set_compcons(zq, 3, c, d), 0);
  EXPECT_EQ(pairs(), std::vector<int>({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(partners(), std::vector<int>({1, 0, 3, 2, 5, 4}));
}

// Variable 1 is second in pair 0 and first in pair 1, so repeats have to be looked for across the
// two lists and among the pairs of the running call.
TEST_F(Compcons, RepeatWithinOneCallIsRefused) {
  define();
  const int a[2] = {0, 1}, b[2] = {1, 3};
  EXPECT_EQ(ZQL_addcompcons(zq, 2, a, b), ZQ_RC_BAD_CON_INDEX);
  EXPECT_NE(take().find("Variable 1 appears more than once."), std::string::npos);
  EXPECT_EQ(zq->num_compcons, 0);
}

TEST_F(Compcons, PerPairDataGrowsWithThePairs) {
  define();
  const int a[1] = {0}, b[1] = {1};
  ASSERT_EQ(ZQL_addcompcons(zq, 1, a, b), 0);
  const double cctol[1] = {1e-4}, ccscale[1] = {3.0};
  // Tolerance and scaling are set while there is one pair. The next add has to lengthen both
  // arrays to three entries and keep 1e-4 and 3 for pair 0.
  ASSERT_EQ(ZQL_set_feastols(zq, nullptr, nullptr, cctol), 0);
  ASSERT_EQ(ZQL_set_con_scalings(zq, nullptr, ccscale), 0);
  const int c[2] = {2, 4}, d[2] = {3, 5};
  ASSERT_EQ(ZQL_addcompcons(zq, 2, c, d), 0);
  // The new pairs take the common tolerance (0) and unit scaling.
  EXPECT_EQ(std::vector<double>(zq->cc_feastols, zq->cc_feastols + 3), std::vector<double>({1e-4, 0, 0}));
  EXPECT_EQ(std::vector<double>(zq->cc_scale_factors, zq->cc_scale_factors + 3), std::vector<double>({3, 1, 1}));
}

}  // namespace
