// The mends of the sequential branch-and-bound, end to end: cut-round mode
// through the older interface keeps the code of a node it cannot solve, the
// dive's nested search prints nowhere and leaves the host's log whole, a
// failed relaxation never branches an integer variable far out along an
// infinite bound; and strong branching and diving on the knapsack model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/failure.h"
#include "core/context.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

std::string readFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// K through the older interface: max 8x1 + 11x2 + 6x3 + 4x4,
// 5x1 + 7x2 + 4x3 + 3x4 <= 14, binary.
int kFunc(ZQ_context*, int, int, int, int, int, const double* x, const double*, double* obj, double* c, double*,
          double*, double*, double*, void*) {
  *obj = 8 * x[0] + 11 * x[1] + 6 * x[2] + 4 * x[3];
  c[0] = 5 * x[0] + 7 * x[1] + 4 * x[2] + 3 * x[3];
  return 0;
}
int kGrad(ZQ_context*, int, int, int, int, int, const double*, const double*, double*, double*, double* g,
          double* jac, double*, double*, void*) {
  const double gv[] = {8, 11, 6, 4}, jv[] = {5, 7, 4, 3};
  for (int j = 0; j < 4; ++j) {
    g[j] = gv[j];
    jac[j] = jv[j];
  }
  return 0;
}

// The node log of a solve: its lines from the heading on, without the timing.
std::string nodeLog(const std::string& out) {
  const size_t from = out.find("   Node    Left");
  const size_t to = out.find("EXIT:", from);
  return from == std::string::npos ? std::string() : out.substr(from, to - from);
}

// Cut rounds derive no cut here, so cut-round mode (reached only through
// the older interface) must search exactly as the plain mode: its nodes
// with infeasible relaxations stay infeasible.
TEST(SeqBnbMends, CutRoundModeKeepsTheCodeOfAnInfeasibleNode) {
  std::string logs[2];
  int nodes[2] = {0, 0};
  for (int mode : {1, 2}) {
    std::string out;
    ZQ_context* zq = zq_test::newOlderContext(&out);
    ASSERT_NE(zq, nullptr);
    const int types[] = {2, 2, 2, 2};
    const double lo[] = {0, 0, 0, 0}, up[] = {1, 1, 1, 1}, cLo[] = {-1e20}, cUp[] = {14};
    const int cType[] = {ZQL_CONTYPE_LINEAR}, cFn[] = {0};
    const int jv[] = {0, 1, 2, 3}, jc[] = {0, 0, 0, 0};
    ASSERT_EQ(ZQL_mip_init_problem(zq, 4, ZQL_OBJGOAL_MAXIMIZE, ZQL_OBJTYPE_LINEAR, 0, types, lo, up, 1, cType, cFn,
                                   cLo, cUp, 4, jv, jc, 0, nullptr, nullptr, nullptr, nullptr),
              0);
    ZQL_set_func_callback(zq, kFunc);
    ZQL_set_grad_callback(zq, kGrad);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_METHOD, 4), 0);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 1), 0);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_OUTINTERVAL, 1), 0);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0), 0);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_ROUNDING, 0), 0);
    EXPECT_EQ(ZQL_set_int_param(zq, ZQ_PARAM_MIP_CUTTING_PLANE, mode), 0);
    double x[4] = {0, 0, 0, 0}, lambda[5] = {0, 0, 0, 0, 0}, obj = 0;
    const int rc = ZQL_mip_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NEAR(obj, 21.0, 1e-6) << out;
    EXPECT_EQ(zq->opt.mip_cutting_plane, mode);
    nodes[mode - 1] = ZQL_get_mip_num_nodes(zq);
    logs[mode - 1] = nodeLog(out);
    EXPECT_NE(logs[mode - 1].find("INFEASIBLE"), std::string::npos) << mode << "\n" << out;
    ZQL_free(&zq);
  }
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_EQ(logs[0], logs[1]);
}

TEST(SeqBnbMends, DiveIsSilentAndLeavesTheLogWhole) {
  const std::string dir = std::string(ZQ_TEST_BINARY_DIR) + "/dive_log/";
  std::filesystem::create_directories(dir);
  std::remove((dir + "zoquel.log").c_str());
  std::string log;
  {
    MipModel t;
    buildK(t);
    EXPECT_EQ(ZQ_set_puts_callback(t.zq, nullptr, nullptr), 0);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_heuristic_diving", 1);
    // The log opens when outmode is set: its place and mode first.
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    t.intParam("outappend", 0);
    t.intParam("outmode", 1);
    testing::internal::CaptureStdout();
    const int rc = ZQ_solve(t.zq);
    const std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(screen, "");
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, 21.0, 1e-6);
  }
  log = readFile(dir + "zoquel.log");
  const size_t root = log.find("Zoquel solving root node relaxation");
  const size_t dive = log.find("Zoquel running diving heuristic");
  const size_t exit = log.find("EXIT: Optimal solution found.");
  ASSERT_NE(root, std::string::npos) << log;
  ASSERT_NE(dive, std::string::npos) << log;
  ASSERT_NE(exit, std::string::npos) << log;
  EXPECT_LT(root, dive);
  EXPECT_LT(dive, exit);
  std::remove((dir + "zoquel.log").c_str());
}

// Model N with x integer in [0, +inf) and one iteration per sub-solve: the
// relaxations stop at the iteration limit (the fixed-integer problems
// need no more), so the search branches failed nodes at the finite bound
// (children [0, 0] and [1, inf), then [1, 1] and [2, inf)), not half-way to
// the largest double, and still finds the optimum 0.09 at x = 1.
TEST(SeqBnbMends, FailedRelaxationBranchesAtTheFiniteBound) {
  const std::string dir = mip_test::outDir("SeqBnbMends_FailedRelaxationBranchesAtTheFiniteBound");
  std::remove((dir + "zdbg_mip.log").c_str());
  int rc = 0;
  std::string out;
  {
    MipModel t;
    mip_test::NRoutine mode;
    buildN(t, &mode);
    t.bounds(0, 0, mip_test::kInf);
    t.start({0.5, 5});
    t.intParam("mip_method", 4);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_rounding", 0);
    t.intParam("mip_maxnodes", 5);
    t.intParam("mip_debug", 1);
    t.intParam("mip_outlevel", 1);
    t.intParam("mip_outinterval", 1);
    t.intParam("maxit", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    rc = ZQ_solve(t.zq);
    out = t.take();
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, 0.09, 1e-6);
  }
  const std::string log = readFile(dir + "zdbg_mip.log");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("FAILED -4"), std::string::npos) << out;
  EXPECT_NE(log.find("Branching on var    0.0 <= x[0] <=    0.0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Branching on var    1.0 <= x[0] <= 179769313"), std::string::npos) << log;
  EXPECT_NE(log.find("Branching on var    1.0 <= x[0] <=    1.0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("<= x[0] <= 8988465"), std::string::npos) << log;
  EXPECT_EQ(log.find("8988465674311"), std::string::npos) << log;
  std::remove((dir + "zdbg_mip.log").c_str());
}

// Strong branching (rule 3, or rule 2 with mip_pseudoinit 2) solves trial
// sub-problems besides the nodes; diving and the guide-point rule reach the
// same optimum.
TEST(SeqBnbMends, StrongBranchingAndDivingSolveTheKnapsack) {
  struct Case {
    const char* option;
    int value;
    bool trials;
  };
  int plainSolves = 0;
  const std::vector<Case> cases = {Case{"mip_branchrule", 1, false}, Case{"mip_branchrule", 3, true},
                                   Case{"mip_pseudoinit", 2, true}, Case{"mip_heuristic_diving", 1, false},
                                   Case{"mip_branchrule", 4, false}};
  for (const Case& c : cases) {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    if (std::string(c.option) == "mip_pseudoinit") {
      EXPECT_GE(ZQ_set_int_param_by_name(t.zq, "mip_branchrule", 2), 0);
    }
    EXPECT_GE(ZQ_set_int_param_by_name(t.zq, c.option, c.value), 0) << c.option;
    EXPECT_EQ(ZQ_solve(t.zq), 0) << c.option;
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, 21.0, 1e-6) << c.option;
    int n = 0;
    EXPECT_EQ(ZQ_get_mip_number_solves(t.zq, &n), 0);
    if (&c == &cases[0]) {
      plainSolves = n;
    } else if (c.trials) {
      EXPECT_GT(n, plainSolves) << c.option;
    }
  }
}

// Out of memory at allocations spread over a solve of K that branches
// strongly and dives, and over a solve through the feasibility pump: -503
// (or -600 where a sub-context itself could not be made), no crash, nothing
// left marked as solving or allocated for the search, and the context
// still solves afterwards.
void buildPumpModel(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
  t.bounds(0, 0, 5);
  t.bounds(1, 0, 5);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 3.0), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, 1.5, mip_test::kInf);
  t.intParam("mip_heuristic_feaspump", 1);
}

TEST(SeqBnbMends, OutOfMemoryDuringStrongBranchingDivingAndThePump) {
  for (int model = 0; model < 2; ++model) {
    auto build = [model](MipModel& t) {
      if (model == 0) {
        buildK(t);
        t.intParam("mip_cut_strategy", 0);
        EXPECT_GE(ZQ_set_int_param_by_name(t.zq, "mip_branchrule", 3), 0);
        t.intParam("mip_heuristic_diving", 1);
      } else {
        buildPumpModel(t);
      }
      t.intParam("mip_method", 4);
      t.intParam("outlev", 0);
    };
    int64_t total = 0;
    {
      MipModel t;
      build(t);
      zqAllocFailAt(int64_t(1) << 40);
      EXPECT_EQ(ZQ_solve(t.zq), 0);
      total = (int64_t(1) << 40) - zqAllocSeamLeft();
      zqAllocFailAt(0);
    }
    ASSERT_GT(total, 100);
    const int64_t stride = std::max<int64_t>(1, total / 400);
    int failures = 0;
    for (int64_t k = 1; k <= total; k += stride) {
      MipModel t;
      build(t);
      zqAllocFailAt(k);
      const int rc = ZQ_solve(t.zq);
      zqAllocFailAt(0);
      if (rc == 0) continue;  // the failing allocation was one a solve survives
      ++failures;
      EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY) << model << " allocation " << k;
      EXPECT_EQ(t.zq->solving, 0) << "allocation " << k;
      EXPECT_EQ(t.zq->mip.minlp, nullptr) << "allocation " << k;
      for (int* a : t.zq->mip.ks_iwork) EXPECT_EQ(a, nullptr) << "allocation " << k;
      t.zq->sticky_error = 0;
      if ((t.zq->model && t.zq->model->load_interrupted) || (k / stride) % 40 != 0) continue;
      EXPECT_EQ(ZQ_solve(t.zq), 0) << model << " allocation " << k;
    }
    EXPECT_GT(failures, 100) << model;
  }
}

// Six binaries in one equality GUB and a weight row: the root relaxation
// mixes two members; with mip_gub_branch 1 the search splits the GUB, with 0
// it branches on variables, and both end at 6 with x2 = 1.
TEST(SeqBnbMends, GubBranching) {
  const std::string dir = mip_test::outDir("SeqBnbMends_GubBranching");
  for (int gub : {1, 0}) {
    std::remove((dir + "zdbg_mip.log").c_str());
    {
      MipModel t;
      t.addVars(6);
      t.addCons(2);
      const double value[] = {10, 8, 6, 4, 2, 1}, weight[] = {6, 4, 3, 2, 1, 1};
      std::vector<std::pair<int, double>> ones, weights;
      for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
        t.bounds(j, 0, 1);
        EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, value[j]), 0);
        ones.push_back({j, 1.0});
        weights.push_back({j, weight[j]});
      }
      EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
      t.row(0, ones, 1, 1);
      t.row(1, weights, -mip_test::kInf, 3.5);
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      t.intParam("mip_heuristic_strategy", 0);
      t.intParam("mip_rounding", 0);
      t.intParam("mip_gub_branch", gub);
      t.intParam("mip_debug", 1);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0) << gub;
      double f = 0.0;
      EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
      EXPECT_NEAR(f, 6.0, 1e-6) << gub;
      std::vector<double> x(6, 0.0);
      EXPECT_EQ(ZQ_get_var_primal_values_all(t.zq, x.data()), 0);
      EXPECT_NEAR(x[2], 1.0, 1e-6) << gub;
      EXPECT_TRUE(t.has(t.take(), "Zoquel detected 1 GUB constraints\n"));
    }
    const std::string log = readFile(dir + "zdbg_mip.log");
    EXPECT_EQ(log.find("Added two new child nodes using GUB rule.\n") != std::string::npos, gub == 1) << log;
  }
  std::remove((dir + "zdbg_mip.log").c_str());
}

int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Strong branching on K: with mip_strong_candlim 1 at most two trials run
// at a node, so never more than twice the nodes processed; the default limit
// tries the same candidates here (one fractional variable per relaxation);
// rule 1 tries none.
TEST(SeqBnbMends, StrongBranchingTrialsPerNode) {
  const std::string dir = mip_test::outDir("SeqBnbMends_StrongBranchingTrialsPerNode");
  const std::string trial = "to solve BB strong branching MINLP(y_k)";
  int trials[3] = {0, 0, 0}, nodes[3] = {0, 0, 0};
  const int limits[3] = {1, 0, -1};  // -1: rule 1
  for (int k = 0; k < 3; ++k) {
    std::remove((dir + "zdbg_mip.log").c_str());
    {
      MipModel t;
      buildK(t);
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      EXPECT_GE(ZQ_set_int_param_by_name(t.zq, "mip_branchrule", limits[k] < 0 ? 1 : 3), 0);
      if (limits[k] > 0) t.intParam("mip_strong_candlim", limits[k]);
      t.intParam("mip_debug", 1);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0);
      EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes[k]), 0);
    }
    trials[k] = countOf(readFile(dir + "zdbg_mip.log"), trial);
  }
  std::remove((dir + "zdbg_mip.log").c_str());
  EXPECT_GT(trials[0], 0);
  EXPECT_LE(trials[0], 2 * nodes[0]);
  EXPECT_GE(trials[1], trials[0]);
  EXPECT_EQ(trials[2], 0);
  // mip_strong_level 0: only the root is strong-branched, before its first
  // branching; its trials come before the first node relaxation.
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    EXPECT_GE(ZQ_set_int_param_by_name(t.zq, "mip_branchrule", 3), 0);
    t.intParam("mip_strong_level", 0);
    t.intParam("mip_strong_candlim", 1);
    t.intParam("mip_debug", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, 21.0, 1e-6);
  }
  const std::string log = readFile(dir + "zdbg_mip.log");
  std::remove((dir + "zdbg_mip.log").c_str());
  const int rootTrials = countOf(log, trial);
  EXPECT_GE(rootTrials, 1) << log;
  EXPECT_LE(rootTrials, 2) << log;
  const size_t firstNode = log.find("to solve BB MINLP-R");
  ASSERT_NE(firstNode, std::string::npos) << log;
  EXPECT_EQ(countOf(log.substr(0, firstNode), trial), rootTrials) << log;
}

// min x + 3y, x + y >= 1.5, x integer and y continuous in [0, 5]: the root
// point (1.5, 0) rounds to an infeasible (1, 0); the feasibility pump moves y
// to 0.5 at x = 1, the fixed-integer solve gives 2.5, and the search then
// finds 2 at (2, 0).
TEST(SeqBnbMends, FeasibilityPump) {
  MipModel t;
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
  t.bounds(0, 0, 5);
  t.bounds(1, 0, 5);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 3.0), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, 1.5, mip_test::kInf);
  t.intParam("mip_method", 4);
  t.intParam("mip_heuristic_feaspump", 1);
  t.intParam("mip_outlevel", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  const size_t search = out.find("Zoquel searching for integer feasible point using heuristic\n");
  const size_t iter = out.find("*  iter =      1: Iinf =      0, FeasError =");
  const size_t found = out.find("Zoquel found integer feasible point in 1 heuristic iteration\n");
  ASSERT_NE(search, std::string::npos) << out;
  ASSERT_NE(iter, std::string::npos) << out;
  ASSERT_NE(found, std::string::npos) << out;
  EXPECT_LT(search, iter);
  EXPECT_LT(iter, found);
  EXPECT_NE(out.find("Obj =   2.500e+00"), std::string::npos) << out;
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
  EXPECT_NEAR(f, 2.0, 1e-6);
}

}  // namespace
