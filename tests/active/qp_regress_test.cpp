// Convex QPs of the public QP set on which the active-set method or SQP once
// stopped at a wrong point or stalled. Each runs in about a second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_data_util.h"
#include "zoquel.h"

namespace {

struct QpRun {
  int rc = 0;
  double f = 0.0;
  std::vector<double> x;
};

// Loads tests/data/qp/NAME.QPS and solves it under `algorithm`.
QpRun solveQps(const char* name, int algorithm, double feastol = 0.0) {
  const std::string file = test_data::file(std::string("qp/") + name + ".QPS");
  QpRun r;
  ZQ_context* zq = nullptr;
  EXPECT_EQ(ZQ_new(&zq), 0);
  EXPECT_EQ(ZQ_load_mps_file(zq, file.c_str()), ZQ_MPS_OK);
  ZQ_set_int_param_by_name(zq, "algorithm", algorithm);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  ZQ_set_int_param_by_name(zq, "maxit", 1000);  // a stall fails in seconds
  ZQ_set_double_param_by_name(zq, "maxtime_real", 60.0);
  if (feastol > 0.0) {
    ZQ_set_double_param_by_name(zq, "feastol", feastol);
    ZQ_set_double_param_by_name(zq, "opttol", feastol);
  }
  r.rc = ZQ_solve(zq);
  int n = 0, status = 0;
  ZQ_get_number_vars(zq, &n);
  r.x.assign(n, 0.0);
  ZQ_get_solution(zq, &status, &r.f, r.x.data(), nullptr);
  ZQ_free(&zq);
  return r;
}

double relErr(double f, double ref) { return std::fabs(f - ref) / std::max(1.0, std::fabs(ref)); }

}  // namespace

// YAO: min sum of squares subject to 2000 second-difference rows
// x_i - 2 x_{i+1} + x_{i+2} >= 0 with multipliers summing to about 1.5e8.
// The QP of an SQP iteration once kept the interior-point relaxation of its
// inequalities (1e-10 each), so the step ended on every row violated by
// that much and the stop test accepted an objective 0.015 below the optimum.
TEST(QpRegress, YaoSqpStepKeepsItsRowsExactly) {
  const double fStar = 197.7042559;
  for (int algorithm : {3, 4}) {
    SCOPED_TRACE(algorithm);
    const QpRun r = solveQps("YAO", algorithm);
    ASSERT_EQ(r.rc, 0);
    // A feasible point is not below the optimum (fStar has ten digits); the
    // stop test's tolerance (opttol 1e-6, relative) lets it end above.
    EXPECT_GT(r.f, fStar * (1 - 1e-9)) << r.f;
    EXPECT_LT(relErr(r.f, fStar), 1e-6) << r.f;
    // Row i is x_i - 2 x_{i+1} + x_{i+2} >= 0.
    double worst = 0.0;
    for (size_t i = 0; i + 2 < r.x.size(); ++i)
      worst = std::max(worst, -(r.x[i] - 2 * r.x[i + 1] + r.x[i + 2]));
    EXPECT_LT(worst, 1e-12);
  }
}

// QGROW7: 140 equality rows, objective linear in most of its 301 variables.
// The EQP runs to its radius along directions of no curvature, and its
// segment leaves the bounds of a variable outside the working set after a
// fraction of 1e-3; the active-set method advanced that little per
// iteration and stopped at the iteration limit near f = -1.3e6. With the
// LP projection of such a short step it reaches the optimum quickly.
TEST(QpRegress, Qgrow7ActiveSetReachesTheOptimum) {
  const double fStar = -42798713.87;
  for (int algorithm : {3, 4}) {
    SCOPED_TRACE(algorithm);
    const QpRun r = solveQps("QGROW7", algorithm);
    EXPECT_EQ(r.rc, 0);
    EXPECT_LT(relErr(r.f, fStar), 1e-7) << r.f;
  }
}
