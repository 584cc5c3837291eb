// Multistart on the quartic model: the start points, the table, the stop
// rules, the repository file and the per-solve logs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "solve/multistart_fixture.h"

using ms_test::QuarticModel;
using ms_test::rowsOf;

namespace {

constexpr double kLow = -8.0 / 3.0;
constexpr double kHigh = -5.0 / 12.0;

struct Recorded {
  std::vector<int> numbers;
  std::vector<double> points;
  int result = 0;
};

int recordInitpt(ZQ_context*, int number, double* x, const double*, void* user) {
  auto* r = static_cast<Recorded*>(user);
  r->numbers.push_back(number);
  r->points.push_back(x[0]);
  return r->result;
}

TEST(Multistart, SingleSolveStopsAtTheNearMinimum) {
  QuarticModel m;
  auto r = m.solve();
  EXPECT_EQ(r.rc, 0) << m.out;
  EXPECT_NEAR(r.x[0], 1.0, 1e-6);
}

TEST(Multistart, FindsTheGlobalMinimumAndPrintsTheTable) {
  QuarticModel m;
  m.setInt("ms_enable", 1);
  Recorded rec;
  ASSERT_EQ(ZQ_set_ms_initpt_callback(m.zq, recordInitpt, &rec), 0);
  auto r = m.solve();
  const std::string log = m.take();
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.x[0], -2.0, 1e-6);
  EXPECT_NEAR(r.obj, kLow, 1e-9);
  int maxsolves = 0;
  ZQ_get_int_param_by_name(m.zq, "ms_maxsolves", &maxsolves);
  EXPECT_EQ(maxsolves, 10);

  const char* ordered[] = {"Multistart will generate 10 start points as follows:",
                           "      1 variables will vary within their upper and lower bounds",
                           "      0 variables will vary over a range of 1000",
                           "Zoquel multistart will run with 1 thread.",
                           " Solve #  ThreadID  Status     Objective",
                           "       1         0       0   -4.166667e-01",
                           "       2         0       0   -2.666667e+00",
                           "Multistart stopping, reached ms_maxsolves limit."};
  size_t at = 0;
  for (const char* text : ordered) {
    const size_t p = log.find(text, at);
    ASSERT_NE(p, std::string::npos) << text << "\n" << log;
    at = p;
  }
  auto rows = rowsOf(log);
  ASSERT_EQ(rows.size(), 10u) << log;
  const std::vector<int> low = {2, 3, 4, 6, 9, 10};
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].solve, static_cast<int>(k) + 1);
    const bool expectLow = std::find(low.begin(), low.end(), rows[k].solve) != low.end();
    EXPECT_NEAR(rows[k].obj, expectLow ? kLow : kHigh, 1e-6) << "solve " << rows[k].solve;
  }

  const double r01[] = {1e-8, 0.31415822, 0.40519863, 0.62952524, 0.25482205,
                        0.90965306, 0.70506227, 0.06817368, 0.12779129};
  ASSERT_EQ(rec.numbers.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(rec.numbers[k], k + 1);
  EXPECT_DOUBLE_EQ(rec.points[0], 0.5);
  for (int k = 1; k < 10; ++k) EXPECT_NEAR(rec.points[k], -3 + 6 * r01[k - 1], 1e-12) << k;
}

}  // namespace
