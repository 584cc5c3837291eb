// One-shot loaders: the model they build, the refusal on a model that is not
// new, and their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/mps_file_util.h"
#include "zoquel.h"

namespace {

using mps_test::Ctx;
using mps_test::kInf;
using mps_test::Snapshot;
using mps_test::snapshot;

// min x0 + 2 x1 + x0^2 + x0 x1, 0 <= x <= 4, c0: x0 + x1 >= 1, c1: x0 - x1 <= 2,
// quadratic constraint term 3 x1^2 in c1.
const double kObj[] = {1, 2}, kXlo[] = {0, 0}, kXup[] = {4, 4}, kClo[] = {1, -kInf}, kCup[] = {kInf, 2};
// Entry k puts kJa[k] in row kJc[k], column kJv[k]. The four entries are (0,0)=1, (0,1)=1, (1,0)=1
// and (1,1)=-1, which spell x0 + x1 and x0 - x1.
const int kJc[] = {0, 0, 1, 1}, kJv[] = {0, 1, 0, 1};
const double kJa[] = {1, 1, 1, -1};
// Pairs (0,0) and (0,1), each with coefficient 1, stand for x0^2 and x0 x1. The values are the
// plain factors of the products, with no halving.
const int kH1[] = {0, 0}, kH2[] = {0, 1};
const double kHa[] = {1, 1};
// One term: constraint 1, pair (1,1), coefficient 3.
const int kQc[] = {1}, kQ1[] = {1}, kQ2[] = {1};
const double kQa[] = {3};

TEST(LoadProblem, QcqpBuildsTheModelOfTheDefinitionCalls) {
  Ctx loaded;
  ASSERT_EQ(ZQ_load_qcqp(loaded.zq, 2, kObj, kXlo, kXup, 2, kClo, kCup, 4, kJc, kJv, kJa, 2, kH1, kH2, kHa, 1, kQc,
                         kQ1, kQ2, kQa),
            0)
      << loaded.out;
  // The reference model takes the same arrays through the separate definition calls. Variables and
  // constraints must exist first, because the bound and term calls refer to them by index.
  Ctx byHand;
  byHand.addVars(2);
  byHand.addCons(2);
  ASSERT_EQ(ZQ_set_var_lobnds_all(byHand.zq, kXlo), 0);
  ASSERT_EQ(ZQ_set_var_upbnds_all(byHand.zq, kXup), 0);
  ASSERT_EQ(ZQ_set_con_lobnds_all(byHand.zq, kClo), 0);
  ASSERT_EQ(ZQ_set_con_upbnds_all(byHand.zq, kCup), 0);
  const int all[] = {0, 1};
  ASSERT_EQ(ZQ_add_obj_linear_struct(byHand.zq, 2, all, kObj), 0);
  ASSERT_EQ(ZQ_add_con_linear_struct(byHand.zq, 4, kJc, kJv, kJa), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_struct(byHand.zq, 2, kH1, kH2, kHa), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_struct(byHand.zq, 1, kQc, kQ1, kQ2, kQa), 0);

  // Both models are read before ZQ_update, while their terms are still in the model record that
  // snapshot reads.
  mps_test::expectSameModel(snapshot(loaded.zq), snapshot(byHand.zq));
  EXPECT_EQ(loaded.zq->obj_goal, 0);
  // Snapshot carries no objective or constraint type, so these are checked apart. The quadratic
  // terms give 2 for the objective and for c1.
  EXPECT_EQ(loaded.zq->obj_type, 2);
  EXPECT_EQ(loaded.zq->con_types[1], 2);
  EXPECT_EQ(ZQ_update(loaded.zq), 0) << loaded.out;
}

TEST(LoadProblem, QpWithoutQuadraticTermsIsTheLp) {
  Ctx lp, qp;
  ASSERT_EQ(ZQ_load_lp(lp.zq, 2, kObj, kXlo, kXup, 2, kClo, kCup, 4, kJc, kJv, kJa), 0);
  // Zero quadratic terms allow null for all three term arrays.
  ASSERT_EQ(ZQ_load_qp(qp.zq, 2, kObj, kXlo, kXup, 2, kClo, kCup, 4, kJc, kJv, kJa, 0, nullptr, nullptr, nullptr), 0);
  mps_test::expectSameModel(snapshot(lp.zq), snapshot(qp.zq));
  EXPECT_EQ(lp.zq->obj_type, qp.zq->obj_type);
}

TEST(LoadProblem, NullBoundArraysKeepTheDefaultsAndNoTermsNeedNoArrays) {
  Ctx c;
  // One bound array may be null as long as the other is given. kXlo and kClo are left out here, so
  // the lower bounds read back as -kInf, while the upper bounds come from the arrays.
  ASSERT_EQ(ZQ_load_lp(c.zq, 2, kObj, nullptr, kXup, 2, nullptr, kCup, 0, nullptr, nullptr, nullptr), 0) << c.out;
  const Snapshot s = snapshot(c.zq);
  EXPECT_EQ(s.xlo, (std::vector<double>{-kInf, -kInf}));
  EXPECT_EQ(s.clo, (std::vector<double>{-kInf, -kInf}));
  EXPECT_EQ(s.cup, (std::vector<double>{kInf, 2}));
  EXPECT_TRUE(s.jac.empty());
}

// A refusal for this reason leaves the context usable: the variable added before is still the only
// one, and a further ZQ_add_var succeeds.
TEST(LoadProblem, ModelThatIsNotNewIsRefusedWithoutTheErrorState) {
  Ctx c;
  c.addVars(1);
  // The call asks for no constraints, and the single existing variable is enough to refuse it.
  EXPECT_EQ(ZQ_load_lp(c.zq, 2, kObj, kXlo, kXup, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(c.take(),
            "ERROR: The function ZQ_load_lp() can only be called on a newly created model.\n"
            "       This model already has variables or constraints.\n");
  EXPECT_EQ(c.zq->app_n, 1);
  EXPECT_EQ(ZQ_add_var(c.zq, nullptr), 0);
}

// With two constraints and neither bound array the load stops after the variables were added, so
// the model stays half built. Nothing is printed, yet the error state is set, as the refused
// ZQ_add_var at the end shows.
TEST(LoadProblem, BothConstraintBoundArraysNullGivesMinus507Silently) {
  Ctx c;
  EXPECT_EQ(ZQ_load_lp(c.zq, 2, kObj, kXlo, kXup, 2, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_CONSTRAINT);
  EXPECT_EQ(c.take(), "");
  EXPECT_EQ(c.zq->app_n, 2);  // the variables stay
  EXPECT_EQ(c.zq->app_m, 0);
  EXPECT_EQ(ZQ_add_var(c.zq, nullptr), ZQ_RC_ILLEGAL_CALL);
}

TEST(LoadProblem, FailingDefinitionCallEndsTheLoadWithItsCode) {
  Ctx c;
  // The second entry names variable 5 in a model of 2 variables.
  const int badVar[] = {0, 5, 0, 1};
  EXPECT_EQ(ZQ_load_lp(c.zq, 2, kObj, kXlo, kXup, 2, kClo, kCup, 4, kJc, badVar, kJa), ZQ_RC_BAD_VAR_INDEX);
  EXPECT_NE(c.take().find("outside of range"), std::string::npos);
  // A load needs a new model, so the negative entry count gets its own context.
  Ctx neg;
  EXPECT_EQ(ZQ_load_lp(neg.zq, 2, kObj, kXlo, kXup, 2, kClo, kCup, -1, kJc, kJv, kJa), ZQ_RC_BAD_SIZE);
}

TEST(LoadProblem, OlderInterfaceContextAndBadContext) {
  std::string text;
  // This context comes from the older interface and must be released with ZQL_free. Its messages
  // are collected in text.
  ZQ_context* older = zq_test::newOlderContext(&text);
  EXPECT_EQ(ZQ_load_qp(older, 2, kObj, kXlo, kXup, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr,
                       nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(text, "ERROR: ZQ_new*() must be called before calling ZQ_load_qp().\n");
  ZQL_free(&older);
  // Without a context there is no output routine to use, so this message is expected on stderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_load_lp(nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: ZQ_load_lp() passed NULL for zoquel context pointer.\n");
}

}  // namespace
