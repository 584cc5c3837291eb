// The hybrid Quesada-Grossmann method (mip_method 2) end to end on the small
// models, its master rows by tables on hand-made contexts, and its node-log
// line forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

std::vector<double> solution(MipModel& t, int n) {
  std::vector<double> x(size_t(n), 0.0);
  EXPECT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
  return x;
}

void expectPoint(const std::vector<double>& x, const std::vector<double>& want) {
  ASSERT_EQ(x.size(), want.size());
  for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], want[j], 1e-6) << "x[" << j << "]";
}

double objective(MipModel& t) {
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  return f;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Hqg, KnapsackWithLogAndMasterDumps) {
  const std::string dir = mip_test::outDir("hqg_knapsack");
  std::remove((dir + "zdbg_mip.log").c_str());
  std::string out;
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 2);
    t.intParam("mip_outlevel", 1);
    t.intParam("mip_outinterval", 1);
    t.intParam("mip_debug", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    const int rc = ZQ_solve(t.zq);
    out = t.take();
    EXPECT_TRUE(rc == 0 || rc == ZQ_RC_MIP_EXPLORED_FEAS) << rc << "\n" << out;
    if (rc == ZQ_RC_MIP_EXPLORED_FEAS) {
      EXPECT_TRUE(t.has(out, "EXIT: All nodes have been explored. Integer feasible point found.")) << out;
    }
    EXPECT_TRUE(t.has(out, "Zoquel using Hybrid QG method.\n")) << out;
    EXPECT_NEAR(objective(t), 21.0, 1e-6);
    expectPoint(solution(t, 4), {0, 1, 1, 1});
  }
  // Integers fixed and the node re-queued, then fathomed on the repeat.
  EXPECT_NE(out.find(" re  "), std::string::npos) << out;
  EXPECT_NE(out.find("  f  "), std::string::npos) << out;
  const std::string dbg = readFile(dir + "zdbg_mip.log");
  const std::string title = "TBD here is the initial HQG master LP";
  ASSERT_NE(dbg.find(title), std::string::npos) << dbg.substr(0, 2000);
  // A MILP's master keeps the objective row and the knapsack row: every
  // later batch is empty.
  int dumps = 0;
  for (size_t at = dbg.find("TBD "); at != std::string::npos; at = dbg.find("TBD ", at + 1)) {
    const size_t rows = dbg.find("Number of constraints = ", at);
    ASSERT_NE(rows, std::string::npos);
    EXPECT_EQ(dbg.substr(rows, 25), "Number of constraints = 2") << dbg.substr(at, 200);
    ++dumps;
  }
  EXPECT_GE(dumps, 2);
}

TEST(Hqg, NonlinearModelsReachTheirOptimum) {
  struct Case {
    const char* name;
    void (*build)(MipModel&);
    std::vector<double> start, point;
    double obj;
  };
  const Case cases[] = {
      {"Q", mip_test::buildQ, {0, 0}, {1, 2}, -8.0},
      {"P", mip_test::buildP, {0, 0}, {1, 2}, 0.65},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MipModel t;
    k.build(t);
    t.intParam("mip_method", 2);
    t.start(k.start);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_TRUE(rc == 0 || rc == ZQ_RC_MIP_EXPLORED_FEAS) << rc << "\n" << out;
    EXPECT_TRUE(t.has(out, "Zoquel using Hybrid QG method.\n")) << out;
    EXPECT_NEAR(objective(t), k.obj, 1e-6) << out;
    expectPoint(solution(t, 2), k.point);
  }
}

}  // namespace
