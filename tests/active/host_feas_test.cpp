// The active-set method measures feasibility on the host's rows, also when
// the presolve scales a row down.
#include <gtest/gtest.h>

#include <string>

#include "active/lp_model_util.h"

namespace {

using lp_test::kInf;

// min x0 + x1 s.t. 1e6 x0 + 1e6 x1 >= 1e6, x0 - x1 <= 5, x >= 0, from 0: the
// first row is violated by 1e6 in the host's terms (by far less once the
// presolve has scaled it). The iteration-0 line carries the host's figure.
TEST(HostFeasibility, IterationZeroReportsTheHostViolation) {
  for (int alg : {3, 4}) {
    SCOPED_TRACE(alg);
    lp_test::Lp lp;
    lp.obj = {1, 1};
    lp.xlo = {0, 0};
    lp.xup = {kInf, kInf};
    lp.clo = {1e6, -kInf};
    lp.cup = {kInf, 5};
    lp.rows = {0, 0, 1, 1};
    lp.cols = {0, 1, 0, 1};
    lp.vals = {1e6, 1e6, 1, -1};
    lp_test::Solver s(lp);
    s.setInt("algorithm", alg);
    s.setInt("outlev", 2);
    const double start[2] = {0.0, 0.0};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq(), start), 0);
    EXPECT_EQ(s.solve(), 0) << s.log();
    const std::string& out = s.log();
    const size_t head = out.find("Iter");
    ASSERT_NE(head, std::string::npos) << out;
    const size_t zero = out.find("\n       0", head);
    ASSERT_NE(zero, std::string::npos) << out;
    const std::string line = out.substr(zero + 1, out.find('\n', zero + 1) - zero - 1);
    EXPECT_NE(line.find("1.000e+06"), std::string::npos) << line;
    EXPECT_NEAR(s.x()[0] + s.x()[1], 1.0, 1e-9);
  }
}

}  // namespace
