// Warm starts of the sequential branch-and-bound (mip_method 4): for a
// linear model under the active-set node solves with the cut families at
// the root at most, every node after the root is handed the root's kept
// sub-context and starts its LP from the parent's basis. The same optimum
// with and without them, the path counted, fewer simplex iterations a node;
// the options that leave them off; and the node results in the MIP debug
// file under methods 2 and 4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_data_util.h"
#include "core/context.h"
#include "mip/bnb/bnb_search.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

struct Outcome {
  int rc = -999;
  double objective = NAN;
  int nodes = 0, lpIters = 0, handovers = 0, reuses = 0;
};

// The options under which the search warm-starts, with overrides.
void warmOptions(MipModel& t, const std::vector<std::pair<const char*, int>>& overrides = {}) {
  const std::pair<const char*, int> base[] = {{"mip_method", 4},  {"mip_lpalg", 3},    {"mip_nodealg", 3},
                                              {"mip_knapsack", 1}, {"mip_zerohalf", 1}, {"mip_mir", 0},
                                              {"mip_clique", 1},   {"mip_liftproject", 0}};
  for (const auto& [name, value] : base) t.intParam(name, value);
  for (const auto& [name, value] : overrides) t.intParam(name, value);
}

Outcome solve(MipModel& t, bool warmOff) {
  struct Restore {
    ~Restore() { SEQBNBwarmStartsOffSeam() = false; }
  } restore;
  SEQBNBwarmStartsOffSeam() = warmOff;
  Outcome o;
  o.rc = ZQ_solve(t.zq);
  double z = NAN;
  if (ZQ_get_mip_incumbent_obj(t.zq, &z) == 0) o.objective = z;
  ZQ_get_mip_number_nodes(t.zq, &o.nodes);
  o.lpIters = t.zq->mip.num_lp_iters;
  o.handovers = t.zq->mip.warm_handovers;
  o.reuses = t.zq->mip.warm_reuses;
  return o;
}

// A small MILP that branches: min -(5a + 4b + 3c + 7d) with two knapsack
// rows over four integer variables in [0, 3] (optimum -17 at (0, 2, 3, 0)).
void buildSmall(MipModel& t) {
  t.addVars(4);
  t.addCons(2);
  const int types[] = {1, 1, 1, 1};
  EXPECT_EQ(ZQ_set_var_types_all(t.zq, types), 0);
  const double profit[] = {5, 4, 3, 7};
  for (int j = 0; j < 4; ++j) {
    t.bounds(j, 0, 3);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, -profit[j]), 0);
  }
  t.row(0, {{0, 2.0}, {1, 3.0}, {2, 1.0}, {3, 4.0}}, -mip_test::kInf, 9.5);
  t.row(1, {{0, 3.0}, {1, 1.0}, {2, 2.0}, {3, 3.0}}, -mip_test::kInf, 8.5);
}

void expectWarmPays(const std::string& name, const Outcome& on, const Outcome& off) {
  ASSERT_EQ(on.rc, 0) << name;
  ASSERT_EQ(off.rc, 0) << name;
  EXPECT_NEAR(on.objective, off.objective, 1e-6 * std::max(1.0, std::fabs(off.objective))) << name;
  // Every node after the root was handed the kept sub-context, and all but
  // those whose parent left no basis started from one.
  EXPECT_EQ(on.handovers, on.nodes - 1) << name;
  EXPECT_GT(on.reuses, 0) << name;
  EXPECT_LE(on.reuses, on.handovers) << name;
  EXPECT_EQ(off.handovers, 0) << name;
  EXPECT_EQ(off.reuses, 0) << name;
  ASSERT_GT(on.nodes, 1) << name;
  ASSERT_GT(off.nodes, 1) << name;
  EXPECT_LT(double(on.lpIters) / on.nodes, double(off.lpIters) / off.nodes) << name;
}

TEST(SeqBnbWarm, SameOptimumAndFewerIterationsANode) {
  {
    MipModel t;
    buildSmall(t);
    warmOptions(t);
    const Outcome on = solve(t, false);
    const Outcome off = solve(t, true);
    EXPECT_NEAR(on.objective, -17.0, 1e-6);
    // Too small for the iteration count to say much: the optimum and the
    // path.
    EXPECT_NEAR(off.objective, -17.0, 1e-6);
    EXPECT_EQ(on.handovers, on.nodes - 1);
    EXPECT_GT(on.reuses, 0);
    EXPECT_EQ(off.handovers, 0);
  }
  MipModel t;
  ASSERT_EQ(ZQ_load_mps_file(t.zq, test_data::file("p0033.mps").c_str()), ZQ_MPS_OK);
  warmOptions(t);
  const Outcome on = solve(t, false);
  const Outcome off = solve(t, true);
  EXPECT_NEAR(on.objective, 3089.0, 1e-6);
  expectWarmPays("p0033", on, off);
}

TEST(SeqBnbWarm, BenchDataSameOptimumAndFewerIterationsANode) {
  ZQ_SKIP_WITHOUT_BENCH_DATA();
  MipModel t;
  ASSERT_EQ(ZQ_load_mps_file(t.zq, (test_data::benchDir() + "/mip/flugpl.mps").c_str()), ZQ_MPS_OK);
  warmOptions(t);
  const Outcome on = solve(t, false);
  const Outcome off = solve(t, true);
  EXPECT_NEAR(on.objective, 1201500.0, 1e-6 * 1201500.0);
  expectWarmPays("flugpl", on, off);
}

// Options that leave warm starts off: barrier node solves, an LP algorithm
// other than the active set, a cut family separated in the tree.
TEST(SeqBnbWarm, OptionsThatLeaveThemOff) {
  const std::vector<std::pair<const char*, int>> cases[] = {
      {{"mip_nodealg", 1}}, {{"mip_lpalg", 1}}, {{"mip_knapsack", 2}}, {{"mip_mir", 1}}, {{"mip_liftproject", 1}}};
  for (const auto& overrides : cases) {
    MipModel t;
    buildSmall(t);
    warmOptions(t, overrides);
    const Outcome o = solve(t, false);
    EXPECT_EQ(o.rc, 0) << overrides[0].first;
    EXPECT_NEAR(o.objective, -17.0, 1e-6) << overrides[0].first;
    EXPECT_GT(o.nodes, 1) << overrides[0].first;
    EXPECT_EQ(o.handovers, 0) << overrides[0].first;
    EXPECT_EQ(o.reuses, 0) << overrides[0].first;
  }
}

// Under mip_debug 1 every sub-solve's record in the MIP debug file holds its
// code, objective and final figures, under both methods that build nodes.
TEST(SeqBnbWarm, DebugFileHoldsTheNodeResults) {
  for (const int method : {2, 4}) {
    const std::string dir = mip_test::outDir("SeqBnbWarm_DebugFileHoldsTheNodeResults_" + std::to_string(method));
    std::remove((dir + "zdbg_mip.log").c_str());
    {
      MipModel t;
      buildSmall(t);
      t.intParam("mip_method", method);
      t.intParam("mip_debug", 1);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0) << method;
    }
    std::ifstream in(dir + "zdbg_mip.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const std::vector<std::string> lines = {"Zoquel finished with status ", "  Final objective = ",
                                            "  Final abs feas error = ",   "  Final abs opt error  = ",
                                            "  # of iterations      = ",   "  # of function evals  = ",
                                            "  # of gradient evals  = ",   "  # of Hessian evals   = ",
                                            "  # of Hessian-vector  = "};
    // Every record, in this order, and more than one (the root and nodes).
    int records = 0;
    for (size_t at = log.find(lines[0]); at != std::string::npos; at = log.find(lines[0], at + 1)) {
      size_t from = at;
      for (const std::string& line : lines) {
        const size_t next = log.find(line, from);
        ASSERT_NE(next, std::string::npos) << method << ": " << line << "\n" << log.substr(at, 600);
        ASSERT_LT(next - from, 200u) << method << ": " << line << "\n" << log.substr(at, 600);
        from = next + line.size();
      }
      ++records;
    }
    EXPECT_GT(records, 1) << method;
    std::remove((dir + "zdbg_mip.log").c_str());
  }
}

}  // namespace
