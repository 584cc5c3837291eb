// The active-set loop in mixed-integer SQP mode on continuous models,
// through the pass that sets the MIP flag and solves on the host's context:
// incumbent, the MISQP log and the stop at the first feasible point.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/rings_util.h"
#include "core/context.h"
#include "interior/solve_models_fixture.h"
#include "mip/methods/misqp_pass.h"

namespace {

using ip_test::Hs071;
using ip_test::SolveModel;

constexpr int kActiveSet = 3;
constexpr int kSqp = 4;

struct LogLine {
  int iter;
  double feasErr;
};

// The MISQP lines of the output: "%8u  %8u  %10.2e  %9.2e", the incumbent
// "  %10.2e" or twelve blanks, then " %9.1e %9.1e" (or nothing at
// iteration 0).
std::vector<LogLine> misqpLines(const std::string& out) {
  static const std::regex line(
      R"(^ *(\d+) +\d+ +-?\d\.\d\de[+-]\d\d +(-?\d\.\d\de[+-]\d\d)( +-?\d\.\d\de[+-]\d\d| {12})( +-?\d\.\de[+-]\d\d +-?\d\.\de[+-]\d\d)?$)");
  std::vector<LogLine> found;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    std::smatch mt;
    if (!std::regex_match(l, mt, line)) continue;
    const int iter = std::stoi(mt[1].str());
    EXPECT_EQ(mt[4].matched, iter > 0) << l;
    found.push_back({iter, std::stod(mt[2].str())});
  }
  return found;
}

TEST(MisqpPass, Hs071IncumbentAndLog) {
  struct Case {
    int algorithm;
    int interval;
    int hessopt;
  } cases[] = {{kActiveSet, 1, 1}, {kActiveSet, 10, 1}, {kActiveSet, 1, 2}, {kActiveSet, 1, 3},
               {kSqp, 1, 1},       {kSqp, 10, 1},       {kSqp, 1, 2},       {kSqp, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", interval " << c.interval << ", hessopt "
                                    << c.hessopt);
    Hs071 m;
    m.setInt("hessopt", c.hessopt);
    m.setInt("outlev", 1);
    m.setInt("mip_outlevel", 1);
    m.setInt("mip_outinterval", c.interval);
    ASSERT_EQ(ZQ_update(m.zq), 0);
    ASSERT_EQ(zqMisqpPass(m.zq, c.algorithm), 0) << m.out;
    int status = 0;
    double obj = 0;
    std::vector<double> x(4);
    ASSERT_EQ(ZQ_get_solution(m.zq, &status, &obj, x.data(), nullptr), 0);
    EXPECT_NEAR(obj, 17.014017, 17.014017 * 1e-6);
    ASSERT_EQ(m.zq->mip.inc_found, 1);
    EXPECT_NEAR(m.zq->mip.inc_obj, 17.014017, 17.014017 * 1e-6);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.zq->mip.inc_x[j], x[j], 1e-6) << j;
    // Only a dense quasi-Newton matrix is rescaled, at most once.
    EXPECT_LE(m.zq->act->mq_rescale_count, c.hessopt == 1 ? 0 : 1);
    // The SQP pass takes its steps from QPs, the active-set pass from LPs.
    EXPECT_EQ(m.zq->act->num_qp > 0, c.algorithm == kSqp);
    const char* banner = c.algorithm == kSqp ? "Zoquel using the Sequential Quadratic Programming (SQP) algorithm."
                                             : "Zoquel using the Active-Set Conjugate Gradient algorithm.";
    EXPECT_NE(m.out.find(banner), std::string::npos) << m.out;
    const std::vector<LogLine> lines = misqpLines(m.out);
    ASSERT_GE(lines.size(), 2u) << m.out;
    EXPECT_EQ(lines.front().iter, 0);
    int iters = -1;
    ZQ_get_number_iters(m.zq, &iters);
    EXPECT_EQ(lines.back().iter, iters) << m.out;
    // Off the interval only feasible points (and the last line) are logged.
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
      if (lines[k].iter % c.interval != 0) {
        EXPECT_LE(lines[k].feasErr, 1e-6) << m.out;
      }
    }
    // Every iteration with interval 1; with 10 the infeasible iterations
    // between 0 and 10 are left out.
    if (c.interval == 1) {
      EXPECT_EQ(int(lines.size()), iters + 1) << m.out;
    } else {
      EXPECT_LT(int(lines.size()), iters + 1) << m.out;
    }
  }
}

TEST(MisqpPass, StopsAtTheFirstFeasiblePoint) {
  for (const int algorithm : {kActiveSet, kSqp}) {
    SCOPED_TRACE(algorithm);
    // min x0^2 + x1^2 s.t. x0 + x1 >= 1 from (1, 1): feasible at the start.
    SolveModel m(2, 1);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 1, 1, 1.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_con_linear_term(m.zq, 0, 1, 1.0), 0);
    ASSERT_EQ(ZQ_set_con_lobnd(m.zq, 0, 1.0), 0);
    const double x0[2] = {1, 1};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(m.zq, x0), 0);
    m.common();
    m.setInt("mip_terminate", 1);
    ASSERT_EQ(ZQ_update(m.zq), 0);
    EXPECT_EQ(zqMisqpPass(m.zq, algorithm), ZQ_RC_MIP_FIRST_FEAS) << m.out;
    int iters = -1;
    ZQ_get_number_iters(m.zq, &iters);
    EXPECT_EQ(iters, 0);
    EXPECT_EQ(m.zq->act->num_qp + m.zq->act->num_lp, 0);
    EXPECT_EQ(m.zq->mip.inc_found, 1);
    EXPECT_NEAR(m.zq->mip.inc_obj, 2.0, 1e-12);
  }
}

// Two incompatible rings: the infeasible stop becomes one relaxation (later
// ones need a feasible, improved point), then stands; there is no
// incumbent to restore.
TEST(MisqpPass, InfeasibleStopAfterOneRelaxation) {
  for (const int algorithm : {kActiveSet, kSqp}) {
    SCOPED_TRACE(algorithm);
    active_test::Rings m;
    ASSERT_EQ(ZQ_update(m.zq), 0);
    EXPECT_EQ(zqMisqpPass(m.zq, algorithm), ZQ_RC_INFEASIBLE) << m.out;
    EXPECT_EQ(m.zq->act->mq_relax_count, 1);
    EXPECT_EQ(m.zq->mip.inc_found, 0);
    EXPECT_EQ(m.out.find("MISQP restoring best incumbent point."), std::string::npos);
  }
}

}  // namespace
