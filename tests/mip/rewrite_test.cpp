// Integer-variable rewriting: relaxed integer variables and binaries turned
// into complementarity pairs, solved on a sub-context with the results in
// the host's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <pthread.h>
#include <string>
#include <vector>

#include "core/context.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

TEST(Rewrite, RelaxesEveryIntegerVariable) {
  MipModel t;
  buildB(t);
  t.intParam("mip_intvar_strategy", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "\nModel with integer variables has been modified.\n"
                         "Option 'mip_intvar_strategy' is set to 'relax'.\n"
                         "Relaxing 3 integer variables.\n")) << out;
  double obj = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &obj), 0);
  EXPECT_NEAR(obj, 1.5, 1e-6);
  EXPECT_EQ(t.zq->mip.rewrite, nullptr);
  EXPECT_EQ(t.zq->solving, 0);
}

// A per-variable strategy on y alone relaxes y; x and z stay integer, so the
// rewritten model is still a MIP, which the tree search solves.
TEST(Rewrite, PerVariableStrategy) {
  MipModel t;
  buildB(t);
  EXPECT_EQ(ZQL_mip_set_intvar_strategy(t.zq, 1, 1), 0);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "Relaxing 1 integer variable.\n")) << out;
  EXPECT_FALSE(t.has(out, "Option 'mip_intvar_strategy'"));
  EXPECT_TRUE(t.has(out, "Zoquel using Branch and Bound method with "));
}

TEST(Rewrite, BinaryBecomesAComplementarityPair) {
  MipModel t;
  buildC(t);
  t.intParam("mip_intvar_strategy", 2);
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "Option 'mip_intvar_strategy' is set to 'mpec'.\n"
                         "Transforming 1 binary variable to a complementarity constraint.\n")) << out;
  EXPECT_EQ(rc, 0) << out;
  double x[2] = {0, 0}, lambda[3] = {9, 9, 9}, obj = 0.0;
  int status = 1;
  EXPECT_EQ(ZQ_get_solution(t.zq, &status, &obj, x, lambda), 0);
  EXPECT_NEAR(obj, 1.0, 1e-6);
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_NEAR(x[1], 0.0, 1e-6);
  // Host layout: the one constraint multiplier, then the two bound ones; the
  // row x + 4y <= 2 is slack at (1, 0).
  EXPECT_NEAR(lambda[0], 0.0, 1e-6);
}

TEST(Rewrite, LeastSquaresIgnoresTheComplementarityStrategy) {
  MipModel t(2, -1, 1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 2), 0);
  EXPECT_EQ(ZQ_add_rsd_linear_term(t.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_rsd_linear_term(t.zq, 0, 1, 1.0), 0);
  t.intParam("mip_intvar_strategy", 2);
  ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "WARNING: Option mip_intvar_strategy=2 is not valid when solving a least-squares model.\n"
                         "         This option setting will be ignored.\n")) << out;
  EXPECT_FALSE(t.has(out, "Model with integer variables has been modified."));
  int value = -1;
  EXPECT_EQ(ZQ_get_int_param_by_name(t.zq, "mip_intvar_strategy", &value), 0);
  EXPECT_EQ(value, 0);
}

// The host stays locked and marked as solving while the rewritten model is
// solved: its output routine, reached from the sub-context, sees both.
TEST(Rewrite, HostLockedWhileTheCopyIsSolved) {
  struct Seen {
    ZQ_context* zq = nullptr;
    int calls = 0, unlocked = 0, notSolving = 0;
  } seen;
  MipModel t;
  buildB(t);
  seen.zq = t.zq;
  ASSERT_EQ(ZQ_set_puts_callback(t.zq, [](const char*, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->calls += 1;
    if (pthread_mutex_trylock(&s->zq->mutex) != EBUSY) {
      s->unlocked += 1;
      pthread_mutex_unlock(&s->zq->mutex);
    }
    if (s->zq->solving != 1) s->notSolving += 1;
    return 0;
  }, &seen), 0);
  t.intParam("mip_intvar_strategy", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  EXPECT_GT(seen.calls, 0);
  EXPECT_EQ(seen.unlocked, 0);
  EXPECT_EQ(seen.notSolving, 0);
  EXPECT_EQ(t.zq->solving, 0);
}

}  // namespace

namespace {

// The copy-back of the rewritten solve keeps the host's own work records of
// earlier solves (clearing them lost the arrays they hold).
TEST(Rewrite, CopyBackKeepsTheHostsWorkRecords) {
  MipModel t;
  buildB(t);
  const int continuous[] = {0, 0, 0};
  ASSERT_EQ(ZQ_set_var_types_all(t.zq, continuous), 0);
  t.intParam("algorithm", 1);
  ASSERT_EQ(ZQ_solve(t.zq), 0);
  ZqLinSysWork* before[4];
  std::copy(std::begin(t.zq->tail.linsys), std::end(t.zq->tail.linsys), before);
  ASSERT_TRUE(before[0] || before[1]);
  const int types[] = {1, 2, 1};
  ASSERT_EQ(ZQ_set_var_types_all(t.zq, types), 0);
  t.intParam("mip_intvar_strategy", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.zq->tail.linsys[k], before[k]) << k;
}

}  // namespace
