// The mixed-integer SQP method (mip_method 3) end to end on model P: the
// log, the result, the options around the inner solve and the context's
// lock held across it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

TEST(Misqp, ModelPFromTheOrigin) {
  MipModel t;
  buildP(t);
  t.intParam("mip_method", 3);
  t.intParam("mip_outlevel", 1);
  t.start({0, 0});
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n")) << out;
  EXPECT_TRUE(t.has(out, "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||")) << out;
  EXPECT_TRUE(t.has(out, "HINT: The MISQP algorithm is just a heuristic for mixed-integer problems.")) << out;
  // The pass's stop tests decide between the end of the MISQP algorithm and
  // a converged estimate; each has its own EXIT line.
  if (rc == ZQ_RC_MIP_EXPLORED_FEAS) {
    EXPECT_TRUE(t.has(out, "EXIT: MISQP algorithm completed. Integer feasible point found.\n")) << out;
  } else {
    EXPECT_TRUE(rc == -101 || rc == -102 || rc == -103) << rc << "\n" << out;
    EXPECT_TRUE(t.has(out, "EXIT: MISQP ")) << out;
  }
  std::vector<double> x(2);
  ASSERT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-8);
  EXPECT_NEAR(x[1], 2.0, 1e-8);
  double f = 0.0, inc = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(t.zq, &inc), 0);
  EXPECT_NEAR(f, 0.65, 1e-8);
  EXPECT_NEAR(inc, f, 1e-12);
}

int intOpt(MipModel& t, const char* name) {
  int v = 0;
  EXPECT_EQ(ZQ_get_int_param_by_name(t.zq, name, &v), 0) << name;
  return v;
}

double dblOpt(MipModel& t, const char* name) {
  double v = 0;
  EXPECT_EQ(ZQ_get_double_param_by_name(t.zq, name, &v), 0) << name;
  return v;
}

TEST(Misqp, SatisfactoryObjectiveStopsAtOnce) {
  MipModel t;
  buildP(t);
  t.intParam("mip_method", 3);
  t.dblParam("fstopval", 1.0);
  t.start({0, 0});
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(t.has(out, "EXIT: Satisfactory solution found.\n")) << out;
  EXPECT_TRUE(t.has(out, "      The solution estimate is feasible with objective <= 1.000000e+00\n")) << out;
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  EXPECT_LE(f, 1.0);
}

TEST(Misqp, OptionsAroundTheInnerSolve) {
  // The automatic method with no relaxable integers takes the same road.
  struct Case {
    const char* name;
    int method, relaxable;
  };
  const Case cases[] = {{"method 3", 3, 1}, {"auto, not relaxable", 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MipModel t;
    buildP(t);
    t.intParam("mip_method", k.method);
    t.intParam("mip_relaxable", k.relaxable);
    t.intParam("algorithm", 1);
    t.intParam("datacheck", 1);
    t.intParam("derivcheck", 1);
    t.intParam("presolve", 0);
    t.dblParam("mip_maxtime_cpu", 30);
    t.start({0, 0});
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n")) << out;
    EXPECT_TRUE(rc == ZQ_RC_MIP_EXPLORED_FEAS || (rc <= -101 && rc >= -103)) << rc << "\n" << out;
    EXPECT_EQ(intOpt(t, "algorithm"), 1);
    EXPECT_EQ(intOpt(t, "datacheck"), 1);
    EXPECT_EQ(intOpt(t, "derivcheck"), 1);
    EXPECT_EQ(intOpt(t, "presolve"), 0);
    EXPECT_EQ(dblOpt(t, "maxtime_cpu"), 30.0);
  }
}

}  // namespace
