// The sequential branch-and-bound (mip_method 4) end to end on the small
// models, and its pieces by tables: branching ranges, bound propagation,
// the value a failed node is branched at, rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "core/context.h"
#include "core/failure.h"
#include "runtime/profile.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/seq_bnb.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;
using mip_test::NRoutine;

void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    from = at + line.size();
  }
}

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

TEST(SeqBnb, IntegralRootEndsAtTheRoot) {
  MipModel t;
  buildA(t);
  t.intParam("mip_method", 4);
  t.start({2, 1});
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  expectInOrder(out, {"Zoquel solving root node relaxation\n", "Zoquel performing root node cutting plane algorithm\n",
                      "Root node cutting plane deduced 0 cuts in 0 iterations\n", "EXIT: Optimal solution found.\n",
                      "# of nodes processed                =        1"});
  EXPECT_FALSE(t.has(out, "Zoquel using Branch and Bound method."));
  EXPECT_NEAR(objective(t), 5.0, 1e-6);
  expectPoint(solution(t, 2), {2, 1});
  int nodes = 0;
  EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
  EXPECT_EQ(nodes, 1);
}

TEST(SeqBnb, InfeasibleModelAndSolveLimit) {
  {
    MipModel t;
    buildA(t);
    EXPECT_EQ(ZQ_add_cons(t.zq, 1, nullptr), 0);
    t.row(2, {{0, 1.0}, {1, 1.0}}, 4, mip_test::kInf);
    t.intParam("mip_method", 4);
    t.start({0.5, 0.5});
    const int rc = ZQ_solve(t.zq);
    EXPECT_EQ(rc, -204);
    EXPECT_TRUE(t.has(t.take(), "EXIT: Problem appears to be infeasible.\n"));
  }
  {
    MipModel t;
    buildA(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_maxsolves", 1);
    t.start({0.5, 0.5});
    EXPECT_EQ(ZQ_solve(t.zq), -415);
    EXPECT_TRUE(t.has(t.take(), "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"));
  }
}

TEST(SeqBnb, KnapsackBranches) {
  for (int rule : {0, 1, 2, 3, 4}) {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    if (rule) {
      EXPECT_GE(ZQ_set_int_param_by_name(t.zq, "mip_branchrule", rule), 0);
    }
    EXPECT_EQ(ZQ_solve(t.zq), 0) << rule;
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.\n")) << out;
    EXPECT_NEAR(objective(t), 21.0, 1e-6) << rule;
    expectPoint(solution(t, 4), {0, 1, 1, 1});
    if (rule == 0) {
      EXPECT_TRUE(t.has(out, "Zoquel using Branch and Bound method.\n"));
      int nodes = 0;
      EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
      EXPECT_GT(nodes, 1);
    }
  }
}

TEST(SeqBnb, KnapsackLimits) {
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_maxnodes", 1);
    EXPECT_EQ(ZQ_solve(t.zq), -416);
    EXPECT_TRUE(t.has(t.take(), "EXIT: Node limit reached. No integer feasible point found.\n"));
  }
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_terminate", 1);
    EXPECT_EQ(ZQ_solve(t.zq), -404);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "EXIT: Terminating at first integer feasible point.\n")) << out;
    EXPECT_NEAR(objective(t), 19.0, 1e-6) << out;
    expectPoint(solution(t, 4), {1, 1, 0, 0});
  }
}

// While it lives, the sub-solve of the given kind at the node processed as
// number `node` reports `code`, whatever it ended with (node 0: none does).
struct NodeCode {
  static int kind, node, code;
  static int answer(int k, int nodes, int rc) { return k == kind && nodes == node ? code : rc; }
  NodeCode(int k, int n, int c) {
    kind = k;
    node = n;
    code = c;
    SEQBNBsubSolveSeam() = answer;
  }
  ~NodeCode() { SEQBNBsubSolveSeam() = nullptr; }
};
int NodeCode::kind = 0;
int NodeCode::node = 0;
int NodeCode::code = 0;

// The first node after the root reports infeasible: at a point within 1e-4
// of feasible it is branched (its line without the pruned mark) and the
// search still ends at 21; the bound checks' -204 prunes it.
TEST(SeqBnb, NearlyFeasibleInfeasibleNodeIsBranched) {
  struct Case {
    int code;
    const char* line;
  };
  for (const Case& c : {Case{-200, "\n       2       1             INFEASIBLE    "},
                        Case{-204, "\n       2       1             INFEASIBLE  pr"}}) {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_outlevel", 1);
    t.intParam("mip_outinterval", 1);
    const int rc = [&] {
      NodeCode seam(kZqSubRelaxation, 2, c.code);
      return ZQ_solve(t.zq);
    }();
    const std::string out = t.take();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(t.has(out, c.line)) << c.code << "\n" << out;
    if (c.code == -200) {
      EXPECT_NEAR(objective(t), 21.0, 1e-6) << out;
    }
  }
}

// While it lives, the k-th sub-solve of the given kind (counted from 1)
// that ended 0 reports -202, as the active set does when its LP solver's
// optimum lies slightly outside a row by the feasibility measure.
struct LpClaim {
  static int kind, k, calls;
  static int answer(int kd, int, int rc) {
    if (kd != kind) return rc;
    return ++calls == k && rc == 0 ? ZQ_RC_INFEAS_NO_IMPROVE : rc;
  }
  LpClaim(int kd, int n) {
    kind = kd;
    k = n;
    calls = 0;
    SEQBNBsubSolveSeam() = answer;
  }
  ~LpClaim() { SEQBNBsubSolveSeam() = nullptr; }
};
int LpClaim::kind = 0;
int LpClaim::k = 0;
int LpClaim::calls = 0;

// An LP relaxation's -202 proves no node empty: K (relaxation 22, optimum
// 21) with its root relaxation or the hybrid method's first master ending
// -202 still ends at 21, where the root was closed as infeasible (-202) or
// the master's node pruned.
TEST(SeqBnb, LpRelaxationSlightlyOutsideARowIsNoProof) {
  struct Case {
    const char* name;
    int method, kind, k;
  };
  for (const Case& c : {Case{"root relaxation", 4, kZqSubRoot, 1}, Case{"root relaxation, hybrid", 2, kZqSubRoot, 1},
                        Case{"first master, hybrid", 2, kZqSubRelaxation, 1}}) {
    SCOPED_TRACE(c.name);
    MipModel t;
    buildK(t);
    t.intParam("mip_method", c.method);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_rounding", 0);
    t.intParam("mip_cutting_plane", 1);
    int calls = 0;
    const int rc = [&] {
      LpClaim seam(c.kind, c.k);
      const int r = ZQ_solve(t.zq);
      calls = LpClaim::calls;
      return r;
    }();
    const std::string out = t.take();
    EXPECT_GE(calls, c.k) << out;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NEAR(objective(t), 21.0, 1e-6) << out;
  }
}

// C's two children fix y: with the heuristics off, y = 0 gives the optimum 1
// at (1, 0) and y = 1 is infeasible. When the relaxation of the first one
// fails (a limit, -400) no child can be made and the tree ends exhausted
// without proof: -413, not "infeasible".
TEST(SeqBnb, NodeClosedWithoutProofLeavesTheTreeOnlyExhausted) {
  for (const int code : {0, -400}) {
    MipModel t;
    buildC(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_rounding", 0);
    const int rc = [&] {
      NodeCode seam(kZqSubRelaxation, code ? 2 : 0, code);
      return ZQ_solve(t.zq);
    }();
    const std::string out = t.take();
    if (code == 0) {
      EXPECT_EQ(rc, 0) << out;
      EXPECT_NEAR(objective(t), 1.0, 1e-6) << out;
    } else {
      EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_INFEAS) << out;
      EXPECT_FALSE(t.has(out, "EXIT: Problem appears to be infeasible.")) << out;
    }
  }
}

// C's first child (y = 0) has an integral relaxation; when its problem with
// y fixed fails (-200), mip_terminate 1 does not stop at it: the node is
// branched (nothing left to branch on) and the tree ends exhausted, -413.
// Without the failure the search stops there at (1, 0) with -404.
TEST(SeqBnb, FailedFixedIntegerProblemIsNoFeasiblePoint) {
  for (const int code : {0, -200}) {
    MipModel t;
    buildC(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_rounding", 0);
    t.intParam("mip_terminate", 1);
    const int rc = [&] {
      NodeCode seam(kZqSubFixedInt, code ? 2 : 0, code);
      return ZQ_solve(t.zq);
    }();
    const std::string out = t.take();
    if (code == 0) {
      EXPECT_EQ(rc, ZQ_RC_MIP_FIRST_FEAS) << out;
      expectPoint(solution(t, 2), {1, 0});
    } else {
      EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_INFEAS) << out;
      EXPECT_FALSE(t.has(out, "EXIT: Terminating at first integer feasible point.")) << out;
    }
  }
}

// A MIP time limit already reached when the node loop starts.
TEST(SeqBnb, TimeLimitInTheNodeLoop) {
  MipModel t;
  buildK(t);
  t.intParam("mip_method", 4);
  t.intParam("mip_cut_strategy", 0);
  t.dblParam("mip_maxtime_real", 1e-9);
  // The limit has passed before the root's point could be rounded or fixed:
  // no incumbent.
  EXPECT_EQ(ZQ_solve(t.zq), ZQ_RC_TIME_LIMIT_INFEAS) << t.take();
  int nodes = 0;
  EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
  EXPECT_EQ(nodes, 1);
}

struct NodeCalls {
  int answer;
  ZQ_context* host = nullptr;
  int calls = 0;
  int nodesSeen = 0;
  bool ownContext = false;  // the routine got a context other than the host's
};

int nodeRoutine(ZQ_context* zq, const double*, const double*, void* user) {
  auto* c = static_cast<NodeCalls*>(user);
  c->calls += 1;
  c->ownContext = zq && zq != c->host;
  ZQ_get_mip_number_nodes(c->host, &c->nodesSeen);
  return c->answer;
}

TEST(SeqBnb, NodeRoutineStopsOrFails) {
  struct Case {
    int answer;
    int rc;
    std::vector<std::string> lines;
  };
  for (const Case& c :
       {Case{-504, -504, {"EXIT: User routine for node_callback returned -504.\n", "EXIT: Termination by user.\n"}},
        Case{-3, -500,
             {"ERROR: User routine for node_callback returned -3.\n", "       User's node operation apparently failed.\n",
              "EXIT: Callback function error.\n"}}}) {
    MipModel t;
    buildK(t);
    NodeCalls calls{c.answer, t.zq};
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, nodeRoutine, &calls), 0);
    EXPECT_EQ(ZQ_solve(t.zq), c.rc);
    expectInOrder(t.take(), c.lines);
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(calls.nodesSeen, 1);  // the fields were written before the call
    EXPECT_TRUE(calls.ownContext);   // the root's sub-context
  }
}

TEST(SeqBnb, NodeLog) {
  MipModel t;
  buildK(t);
  t.intParam("mip_method", 4);
  t.intParam("mip_cut_strategy", 0);
  t.intParam("mip_outlevel", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "   Node    Left    Iinf     Objective         Best Relaxatn  Best Incumbent\n")) << out;
  std::istringstream lines(out);
  std::string line;
  int feasible = 0, rounding = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("*", 0) != 0) continue;
    if (line.find(" f ") != std::string::npos) ++feasible;
    if (line.find(" r ") != std::string::npos || line.find(" h ") != std::string::npos) ++rounding;
  }
  EXPECT_GT(feasible, 0) << out;
  EXPECT_GT(rounding, 0) << out;
}

// The rounding line in the form with times (mip_outlevel 2) and without.
TEST(SeqBnb, RoundingLineOfEachLogForm) {
  struct Case {
    int level;
    const char* line;
  };
  for (const Case& c : {Case{1, "*      2       1                          r                    1.900000e+01\n"},
                        Case{2, "*      2       1                      r                1.90e+01       "}}) {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_outlevel", c.level);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, c.line)) << out;
  }
}

// The sub-solves' own logs: the root relaxation's in the host's log under
// mip_outlevel 3 only; every sub-solve's in the MIP debug file under
// mip_outsub 1, none in the host's log.
TEST(SeqBnb, SubSolveLogs) {
  const std::string dir = mip_test::outDir("SeqBnb_SubSolveLogs");
  const std::string stats = "\nFinal Statistics\n----------------\n";
  struct Case {
    int outlevel, outsub;
    int inHost;      // sub-solve statistics blocks in the host's log
    bool inDebug;    // more than one in the debug file
  };
  for (const Case& c : {Case{2, 0, 0, false}, Case{3, 0, 1, false}, Case{2, 1, 0, true}}) {
    std::remove((dir + "zdbg_mip.log").c_str());
    std::string out;
    {
      MipModel t;
      buildK(t);
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      t.intParam("mip_outlevel", c.outlevel);
      t.intParam("mip_outsub", c.outsub);
      t.intParam("mip_debug", 1);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0);
      out = t.take();
    }
    int inHost = 0;
    for (size_t at = out.find(stats); at != std::string::npos; at = out.find(stats, at + 1)) ++inHost;
    EXPECT_EQ(inHost, c.inHost) << c.outlevel << " " << c.outsub << "\n" << out;
    std::ifstream in(dir + "zdbg_mip.log");
    std::stringstream text;
    text << in.rdbuf();
    int inDebug = 0;
    const std::string log = text.str();
    for (size_t at = log.find(stats); at != std::string::npos; at = log.find(stats, at + 1)) ++inDebug;
    EXPECT_EQ(inDebug > 1, c.inDebug) << c.outlevel << " " << c.outsub << " " << inDebug;
  }
  std::remove((dir + "zdbg_mip.log").c_str());
}

// The root relaxation solves with mip_rootalg and every other sub-solve with
// mip_nodealg, whatever the host's own algorithm: with mip_outsub 2 each
// sub-solve's log, its algorithm sentence included, goes to the debug file.
TEST(SeqBnb, RootAndNodeSolvesTakeTheirAlgorithmOptions) {
  const std::string dir = mip_test::outDir("SeqBnb_SubSolveAlgorithms");
  const std::string barrier = "Zoquel using the Interior-Point/Barrier Direct algorithm.\n";
  const std::string activeSet = "Zoquel using the Active-Set Conjugate Gradient algorithm.\n";
  struct Case {
    int rootalg, nodealg;
    const std::string* rootSentence;
    const std::string* nodeSentence;
  };
  for (const Case& c : {Case{1, 3, &barrier, &activeSet}, Case{3, 1, &activeSet, &barrier}}) {
    SCOPED_TRACE(c.rootalg);
    std::remove((dir + "zdbg_mip.log").c_str());
    {
      MipModel t;
      buildK(t);
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      t.intParam("mip_outsub", 2);
      t.intParam("mip_debug", 1);
      t.intParam("algorithm", c.nodealg == 1 ? 3 : 1);  // the host's own choice is neither's
      t.intParam("mip_rootalg", c.rootalg);
      t.intParam("mip_nodealg", c.nodealg);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0);
      EXPECT_NEAR(objective(t), 21.0, 1e-6);
      t.take();
    }
    std::ifstream in(dir + "zdbg_mip.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const size_t first = std::min(log.find(barrier), log.find(activeSet));
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.compare(first, c.rootSentence->size(), *c.rootSentence), 0) << log;
    int root = 0, node = 0;
    for (size_t at = log.find(*c.rootSentence); at != std::string::npos; at = log.find(*c.rootSentence, at + 1)) ++root;
    for (size_t at = log.find(*c.nodeSentence); at != std::string::npos; at = log.find(*c.nodeSentence, at + 1)) ++node;
    EXPECT_EQ(root, 1) << log;
    EXPECT_GE(node, 2) << log;
  }
  std::remove((dir + "zdbg_mip.log").c_str());
}

// With mip_outinterval 100 only the first line, integer-feasible lines and
// the closing line are printed: no line of a fractional or pruned node.
TEST(SeqBnb, NodeLogInterval) {
  MipModel t;
  buildK(t);
  t.intParam("mip_method", 4);
  t.intParam("mip_cut_strategy", 0);
  t.intParam("mip_outlevel", 1);
  t.intParam("mip_outinterval", 100);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  const size_t from = out.find("   Node    Left");
  ASSERT_NE(from, std::string::npos) << out;
  std::istringstream lines(out.substr(from, out.find("EXIT:", from) - from));
  std::string line;
  std::vector<std::string> nodeLines;
  while (std::getline(lines, line)) {
    if (line.size() > 9 && line[0] != '-' && line.find("Node") == std::string::npos &&
        line.find("------") == std::string::npos && line.find("Zoquel") == std::string::npos) {
      nodeLines.push_back(line);
    }
  }
  ASSERT_GE(nodeLines.size(), 2u) << out;
  EXPECT_EQ(nodeLines.front().rfind("       1       0       1", 0), 0u) << out;  // the root, fractional
  for (size_t k = 1; k + 1 < nodeLines.size(); ++k) EXPECT_EQ(nodeLines[k][0], '*') << nodeLines[k] << "\n" << out;
  EXPECT_EQ(out.find("INFEASIBLE"), std::string::npos) << out;
  EXPECT_EQ(out.find(" pr "), std::string::npos) << out;
}

TEST(SeqBnb, QuadraticModelThroughTheHeuristic) {
  MipModel t;
  buildQ(t);
  t.intParam("mip_method", 4);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  expectInOrder(out, {"The problem is identified as a convex MIQCQP.\n",
                      "Zoquel searching for integer feasible point using heuristic\n",
                      "Zoquel found integer feasible point in 1 heuristic iteration\n", "EXIT: Optimal solution found.\n"});
  EXPECT_NEAR(objective(t), -8.0, 1e-6);
  expectPoint(solution(t, 2), {1, 2});
}

TEST(SeqBnb, NonlinearRoutineModel) {
  MipModel t;
  NRoutine mode;
  buildN(t, &mode);
  t.intParam("mip_method", 4);
  t.intParam("mip_heuristic_strategy", 0);
  t.intParam("mip_rounding", 0);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  EXPECT_TRUE(t.has(t.take(), "EXIT: Optimal solution found (assuming convexity).\n"));
  EXPECT_NEAR(objective(t), 0.09, 1e-6);
  expectPoint(solution(t, 2), {1, 0.09});
}

// C from (0, 0): the start is integral and feasible (objective 0), and the
// problem with y fixed at 0 gives (1, 0) with 1, the optimum. With a single
// sub-problem solve allowed that solve is the one at the start, and the
// root relaxation is refused with the better point kept.
TEST(SeqBnb, IntegralStartPointGetsItsFixedIntegerSolve) {
  for (const int maxsolves : {0, 1}) {
    MipModel t;
    buildC(t);
    t.intParam("mip_method", 4);
    if (maxsolves) t.intParam("mip_maxsolves", maxsolves);
    t.start({0, 0});
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_EQ(rc, maxsolves ? -405 : 0) << out;
    EXPECT_NEAR(objective(t), 1.0, 1e-6) << out;
    expectPoint(solution(t, 2), {1, 0});
    if (maxsolves) {
      EXPECT_FALSE(t.has(out, "Zoquel solving root node relaxation")) << out;
    }
  }
}

TEST(SeqBnb, HistoryStartsFromAFeasibleStartPoint) {
  const std::string name = std::string(ZQ_TEST_BINARY_DIR) + "/seq_bnb_history.json";
  std::remove(name.c_str());
  {
    MipModel t;
    buildA(t);
    t.intParam("mip_method", 4);
    t.intParam("out_jsoninfo", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "out_jsonname", name.c_str()), 0);
    t.start({1, 2});
    EXPECT_EQ(ZQ_solve(t.zq), 0);
  }
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  cJSON* doc = cJSON_Parse(text.str().c_str());
  ASSERT_NE(doc, nullptr) << text.str();
  auto value = [&](const char* key) {
    cJSON* entry = cJSON_GetObjectItem(doc, key);
    cJSON* v = entry ? cJSON_GetObjectItem(entry, "Value") : nullptr;
    return v && cJSON_IsNumber(v) ? v->valuedouble : -1.0;
  };
  EXPECT_NEAR(value("Solution1"), 4.0, 1e-6) << text.str();
  EXPECT_NEAR(value("Solution2"), 5.0, 1e-6) << text.str();
  EXPECT_NEAR(value("Bound"), 5.0, 1e-6) << text.str();
  EXPECT_NEAR(value("Solution"), 5.0, 1e-6) << text.str();
  cJSON_Delete(doc);
  std::remove(name.c_str());
}

TEST(SeqBnb, DebugFileHoldsTheTimes) {
  const std::string dir = mip_test::outDir("SeqBnb_DebugFileHoldsTheTimes");
  std::remove((dir + "zdbg_mip.log").c_str());
  {
    MipModel t;
    buildQ(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_debug", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
  }
  std::ifstream in(dir + "zdbg_mip.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  ASSERT_NE(log.find("Timing information for MINLP"), std::string::npos) << log;
  EXPECT_NE(log.find("--- BEGIN DUMP of MINLP tree -------------------------\nFinished optimizing\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  Objective: MINIMIZE.\n"), std::string::npos) << log;
  const std::string key = "Time spent in all node subproblems  =";
  const size_t at = log.find(key);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GT(std::stod(log.substr(at + key.size())), 0.0) << log;
  std::remove((dir + "zdbg_mip.log").c_str());
}

// What the node routine sees of each node: the node's own sub-problem.
struct NodeRows {
  ZQ_context* host = nullptr;
  int calls = 0;
  int minRows = 1 << 30;
  int maxRows = -1;
  int firstChildRows = -1;  // rows of the first node processed after the root
  bool hostFieldsWritten = true;
};

int nodeRowsRoutine(ZQ_context* sub, const double* x, const double* lambda, void* user) {
  auto* c = static_cast<NodeRows*>(user);
  c->calls += 1;
  int m = -1;
  if (sub && ZQ_get_number_cons(sub, &m) == 0) {
    c->minRows = std::min(c->minRows, m);
    c->maxRows = std::max(c->maxRows, m);
  }
  int nodes = 0;
  ZQ_get_mip_number_nodes(c->host, &nodes);
  if (nodes < 1 || !x || !lambda) c->hostFieldsWritten = false;
  if (nodes == 2 && c->firstChildRows < 0) c->firstChildRows = m;
  return 0;
}

// The root's knapsack covers of K cut off its relaxation optimum (22): kept
// as global cuts, they become rows of every node sub-problem, up to
// (int)(app_m * mip_cutfactor) of them, and the search still ends at 21.
TEST(SeqBnb, RootCutsBecomeRowsOfEveryNodeProblem) {
  struct Case {
    int knapsack;
    double cutfactor;
    int rows;         // rows of every node sub-problem
    bool belowLp;     // the root bound after the cuts is below 22
    bool derived;     // the derivation line
  };
  const std::string dir = mip_test::outDir("SeqBnb_RootCutsBecomeRows");
  for (const Case& c : {Case{1, 2.0, 3, true, true}, Case{1, 0.0, 1, false, true}, Case{0, 2.0, 1, false, false}}) {
    std::remove((dir + "zdbg_mip.log").c_str());
    {
      MipModel t;
      buildK(t);
      NodeRows seen;
      seen.host = t.zq;
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      t.intParam("mip_knapsack", c.knapsack);
      t.dblParam("mip_cutfactor", c.cutfactor);
      t.intParam("mip_debug", 1);
      EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
      EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, nodeRowsRoutine, &seen), 0);
      EXPECT_EQ(ZQ_solve(t.zq), 0);
      const std::string out = t.take();
      EXPECT_NEAR(objective(t), 21.0, 1e-6) << out;
      expectPoint(solution(t, 4), {0, 1, 1, 1});
      if (c.derived) {
        expectInOrder(out, {"Zoquel derived 2 knapsack covers after examining 1 constraint\n",
                            "Zoquel solving root node relaxation\n"});
      } else {
        EXPECT_FALSE(t.has(out, "knapsack cover")) << out;
      }
      EXPECT_GT(seen.calls, 1);
      EXPECT_EQ(seen.minRows, c.rows) << c.cutfactor;
      EXPECT_EQ(seen.maxRows, c.rows) << c.cutfactor;
      EXPECT_TRUE(seen.hostFieldsWritten);
    }
    std::ifstream in(dir + "zdbg_mip.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_EQ(log.find("CUTSaddKnapsack is considering 1 candidate constraints.\n") != std::string::npos, c.derived)
        << log;
    const std::string key = "Launching root cutting plane. obj = ";
    const size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    const double rootObj = std::stod(log.substr(at + key.size()));
    if (c.belowLp) {
      EXPECT_LT(rootObj, 22.0 - 1e-3) << log;
      EXPECT_GT(rootObj, 21.0 - 1e-6) << log;
    } else {
      EXPECT_NEAR(rootObj, 22.0, 1e-6) << log;
    }
  }
  std::remove((dir + "zdbg_mip.log").c_str());
}

// What the node routine sees, node after node: the node's point and its
// objective in the node's sub-problem.
struct NodeTrace {
  std::vector<std::vector<double>> points;
  std::vector<double> objectives;
};
int nodeTraceRoutine(ZQ_context* sub, const double* x, const double*, void* user) {
  auto* trace = static_cast<NodeTrace*>(user);
  if (!sub || !x) return 0;
  int n = 0;
  ZQ_get_number_vars(sub, &n);
  trace->points.emplace_back(x, x + n);
  double f = 0.0;
  ZQ_get_obj_value(sub, &f);
  trace->objectives.push_back(f);
  return 0;
}

// A node solved on the one sub-context that serves every node without cut
// pools gives what a sub-context made afresh for the node gives (the form
// with cut pools and no room for cut rows, mip_cutfactor 0): the same
// nodes, points and objectives in the same order.
TEST(SeqBnb, SharedNodeSubContextSolvesAsAFreshOne) {
  NodeTrace traces[2];
  for (int fresh = 0; fresh < 2; ++fresh) {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_knapsack", fresh);
    t.dblParam("mip_cutfactor", 0.0);
    for (const char* name : {"mip_rounding", "mip_heuristic_feaspump", "mip_heuristic_mpec"}) t.intParam(name, 0);
    EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, nodeTraceRoutine, &traces[fresh]), 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    const std::string out = t.take();
    EXPECT_EQ(t.has(out, "Zoquel derived 2 knapsack covers"), fresh == 1) << out;
    EXPECT_NEAR(objective(t), 21.0, 1e-6);
  }
  ASSERT_GT(traces[0].points.size(), 2u);
  ASSERT_EQ(traces[0].points.size(), traces[1].points.size());
  for (size_t k = 0; k < traces[0].points.size(); ++k) {
    EXPECT_NEAR(traces[0].objectives[k], traces[1].objectives[k], 1e-9) << "node " << k;
    ASSERT_EQ(traces[0].points[k].size(), traces[1].points[k].size());
    for (size_t j = 0; j < traces[0].points[k].size(); ++j) {
      EXPECT_NEAR(traces[0].points[k][j], traces[1].points[k][j], 1e-9) << "node " << k << " x[" << j << "]";
    }
  }
}

// The initial heuristic on K with the complementarity form of its binaries
// (no feasibility pump): the form's solve ends with every binary at 0 or 1,
// and the point with the integers fixed becomes the first incumbent.
TEST(SeqBnb, ComplementarityHeuristicFindsThePoint) {
  MipModel t;
  buildK(t);
  t.intParam("mip_method", 4);
  t.intParam("mip_cut_strategy", 0);
  t.intParam("mip_heuristic_feaspump", 0);
  t.intParam("mip_heuristic_mpec", 1);
  t.intParam("mip_heuristic_terminate", 1);
  t.intParam("mip_outlevel", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  expectInOrder(out, {"Zoquel searching for integer feasible point using heuristic\n", "*  iter = ",
                      "Zoquel found integer feasible point in 1 heuristic iteration\n",
                      "Zoquel using Branch and Bound method.\n", "EXIT: Optimal solution found.\n"});
  EXPECT_NEAR(objective(t), 21.0, 1e-6);
}

struct ContextsSeen {
  int withContext = 0;
  int withoutContext = 0;
};

int contextRoutine(ZQ_context* sub, const double* x, const double*, void* user) {
  auto* c = static_cast<ContextsSeen*>(user);
  if (sub && x) c->withContext += 1;
  if (!sub && !x) c->withoutContext += 1;
  return 0;
}

// Under mip_terminate 2 (the dive's nested search; the setters stop at 1)
// the basic heuristic strategy branches nodes at once, without a
// relaxation: the node routine then gets no context and no point.
TEST(SeqBnb, NodeWithoutRelaxationGivesTheRoutineNoContext) {
  MipModel t;
  buildK(t);
  ContextsSeen seen;
  t.intParam("mip_method", 4);
  t.intParam("mip_cut_strategy", 0);
  t.zq->opt.mip_terminate = 2;
  t.intParam("mip_heuristic_strategy", 1);
  EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, contextRoutine, &seen), 0);
  // The search stops at twice the node count of its first fathomed node,
  // with the incumbent found by then.
  EXPECT_EQ(ZQ_solve(t.zq), ZQ_RC_MIP_NODE_LIMIT_FEAS);
  EXPECT_GT(seen.withContext, 0);
  EXPECT_GT(seen.withoutContext, 0);
}


// Two knapsack rows and a cardinality row over seven binaries (optimum 31,
// at two points): the root derives six covers, five of them different. With
// covers separated at the nodes too (mip_knapsack 2) the cuts found at a
// branched node become rows of its descendants' problems; with root covers
// only every node problem has the same rows. Without the root's cut rounds
// (mip_cutting_plane 0) the root is still separated once before branching.
TEST(SeqBnb, NodeCutsAreInheritedByTheDescendants) {
  struct Case {
    int knapsack, cuttingPlane;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{2, 0}}) {
    const int knapsack = c.knapsack;
    MipModel t;
    t.addVars(7);
    t.addCons(3);
    const std::vector<int> types(7, 2);
    EXPECT_EQ(ZQ_set_var_types_all(t.zq, types.data()), 0);
    const double profit[] = {10, 13, 7, 8, 9, 6, 11};
    EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
    for (int j = 0; j < 7; ++j) {
      t.bounds(j, 0, 1);
      EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, profit[j]), 0);
    }
    t.row(0, {{0, 6}, {1, 8}, {2, 5}, {3, 5}, {4, 6}, {5, 3}, {6, 7}}, -mip_test::kInf, 19);
    t.row(1, {{0, 3}, {1, 4}, {2, 6}, {3, 2}, {4, 5}, {5, 4}, {6, 6}}, -mip_test::kInf, 15);
    t.row(2, {{0, 1}, {1, 1}, {3, 1}, {6, 1}}, -mip_test::kInf, 3);
    NodeRows seen;
    seen.host = t.zq;
    t.intParam("mip_method", 4);
    t.intParam("mip_cut_strategy", 0);
    t.intParam("mip_knapsack", knapsack);
    t.intParam("mip_cutting_plane", c.cuttingPlane);
    t.dblParam("mip_cutfactor", 10.0);
    t.intParam("mip_heuristic_strategy", 0);
    t.intParam("mip_rounding", 0);
    EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, nodeRowsRoutine, &seen), 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "Zoquel derived 6 knapsack covers after examining 3 constraints\n")) << out;
    EXPECT_NEAR(objective(t), 31.0, 1e-6) << out;
    EXPECT_EQ(t.has(out, "Zoquel performing root node cutting plane algorithm\n"), c.cuttingPlane == 1) << out;
    EXPECT_GT(seen.calls, 2) << out;
    // Two of the six covers are the same row: five become global cuts.
    EXPECT_GE(seen.minRows, 3 + 5) << knapsack;
    if (knapsack == 1) {
      EXPECT_EQ(seen.minRows, 3 + 5);
      EXPECT_EQ(seen.maxRows, 3 + 5);
    } else {
      // The root's own cuts reach its children.
      EXPECT_GT(seen.firstChildRows, 3 + 5) << c.cuttingPlane;
      EXPECT_GT(seen.maxRows, seen.minRows) << c.cuttingPlane;
    }
  }
}

TEST(SeqBnbPieces, BranchRanges) {
  struct Case {
    double v, lo, up, downUp, upLo;
  };
  for (const Case& c : {Case{2.5, 0, 10, 2, 3}, Case{3, 0, 10, 3, 4}, Case{10, 0, 10, 9, 10}, Case{0, 0, 10, 0, 1},
                        Case{0.3, 0, 1, 0, 1}, Case{1, 0, 1, 0, 1}, Case{0, 0, 1e30, 0, 1}}) {
    double downUp = -1, upLo = -1;
    EXPECT_EQ(SEQBNBbranchRanges(c.v, c.lo, c.up, &downUp, &upLo), 1) << c.v;
    EXPECT_EQ(downUp, c.downUp) << c.v;
    EXPECT_EQ(upLo, c.upLo) << c.v;
  }
}

TEST(SeqBnbPieces, FailedNodeValueKeepsInfiniteBoundsOut) {
  const double inf = mip_test::kInf;
  struct Case {
    double lo, up, relax, want;
  };
  for (const Case& c : {Case{0, 10, 3.7, 5}, Case{0, inf, 1e300, 0}, Case{-inf, 4, -1e300, 4}, Case{-inf, inf, 7.2, 7.2},
                        Case{-inf, inf, 1e300, 1e300}}) {
    const double v = SEQBNBfailedNodeValue(c.lo, c.up, c.relax);
    EXPECT_EQ(v, c.want) << c.lo << " " << c.up;
    EXPECT_TRUE(std::isfinite(v));
  }
}

// A sub-solve's time limits are what is left of the MIP solve's, at least
// 1 ms; a smaller limit of its own stays.
TEST(SeqBnbPieces, SubSolveTimeLimitsFromTheTimeLeft) {
  struct Case {
    double mipReal, ownReal, mipCpu, ownCpu;
    double wantReal, wantCpu;  // upper ends; the time spent lowers them by a little
  };
  for (const Case& c : {Case{10, 100, 1e8, 1e8, 10, 1e8}, Case{100, 10, 5, 1e8, 10, 5}, Case{0, 100, 0, 100, 0.001, 0.001}}) {
    MipModel host, sub;
    host.dblParam("mip_maxtime_real", c.mipReal);
    host.dblParam("maxtime_real", c.ownReal);
    host.dblParam("mip_maxtime_cpu", c.mipCpu);
    host.dblParam("maxtime_cpu", c.ownCpu);
    startTimer(host.zq->profile, kZqWallMip);
    startTimerCPU(host.zq->profile, kZqCpuMip);
    SEQBNBsetSubTimeLimits(host.zq, sub.zq);
    const ZqOptions& o = sub.zq->opt;
    EXPECT_LE(o.maxtime_real, c.wantReal);
    EXPECT_GT(o.maxtime_real, c.wantReal - 0.5);
    EXPECT_LE(o.maxtimecpu, c.wantCpu);
    EXPECT_GT(o.maxtimecpu, c.wantCpu - 0.5);
    // The multistart limits (no limit of their own here) take the time left.
    EXPECT_LE(o.ms_maxtime_real, std::max(c.mipReal, 0.001));
    EXPECT_GT(o.ms_maxtime_real, std::max(c.mipReal, 0.001) - 0.5);
    EXPECT_LE(o.ms_maxtime_cpu, std::max(c.mipCpu, 0.001));
  }
}

TEST(SeqBnbPieces, CrossoverIterationsOfNodeSolves) {
  struct Case {
    int parent, linear, size, want;
  };
  for (const Case& c : {Case{3, 1, 5000, 5}, Case{7, 1, 5000, 7}, Case{3, 0, 100, 5}, Case{3, 0, 3000, 3},
                        Case{0, 0, 2999, 5}}) {
    EXPECT_EQ(SEQBNBsubCrossit(c.parent, c.linear, c.size), c.want) << c.parent << " " << c.linear << " " << c.size;
  }
}

// The rounding rule on x1 + x2 >= 1 over binaries x1, x2 and an integer x3
// in [0, 4] outside the row.
TEST(SeqBnbPieces, RoundingRule) {
  MipModel t;
  const double inf = mip_test::kInf;
  const int types[] = {2, 2, 1};
  const double jac[] = {1, 1};
  const int cons[] = {0, 0}, vars[] = {0, 1};
  const double cLo[] = {1}, cUp[] = {inf}, xLo[] = {0, 0, 0}, xUp[] = {1, 1, 4};
  struct Case {
    double x1, x2, x3, row, want1, want2, want3;
  };
  for (const Case& c : {Case{0.4, 0.6, 2.5, 1.0, 1, 1, 2},       // active row: both up; x3's tie down
                        Case{0.4, 0.0, 2.6, 3.0, 0, 0, 3},       // row far from its bound: nearest
                        Case{0.995, 0.2, 3.0000000001, 3.0, 1, 0, 3},  // within 0.01, and integral
                        Case{0.4, 0.6, 4.7, 1.0, 1, 1, 4}}) {    // clipped to the upper bound
    const double x[] = {c.x1, c.x2, c.x3};
    const double row[] = {c.row};
    ZqRoundingRows rows{t.zq, 3, 1, 2, types, 1e-6, 1e20, row, jac, cons, vars, cLo, cUp, xLo, xUp};
    double out[3] = {-1, -1, -1};
    SEQBNBroundToIntegers(rows, x, out);
    EXPECT_EQ(out[0], c.want1) << c.x1;
    EXPECT_EQ(out[1], c.want2) << c.x2;
    EXPECT_EQ(out[2], c.want3) << c.x3;
  }
}

TEST(SeqBnbPieces, Rounding) {
  for (const auto& [v, want] : std::vector<std::pair<double, double>>{{2.5, 2}, {2.5000001, 3}, {-0.5, -1}, {3, 3}}) {
    EXPECT_EQ(SEQBNBroundValue(v), want) << v;
  }
}

// Every allocation of a branching solve of K fails once in turn: -503, no
// crash, nothing left marked as solving; now and then the same context then
// solves (every time would double the run for little).
// With the root's knapsack covers as rows of every node problem, the cut
// pools and the node sub-contexts built with them are covered too.
TEST(SeqBnb, OutOfMemoryAtEachAllocationOfABranchingSolve) {
  for (const int knapsack : {0, 1}) {
    int failures = 0;
    bool finished = false;
    for (int k = 1; k < 20000 && !finished; ++k) {
      MipModel t;
      buildK(t);
      t.intParam("mip_method", 4);
      t.intParam("mip_cut_strategy", 0);
      t.intParam("mip_knapsack", knapsack);
      t.dblParam("mip_cutfactor", 2.0);
      t.intParam("outlev", 0);
      zqAllocFailAt(k);
      const int rc = ZQ_solve(t.zq);
      zqAllocFailAt(0);
      if (rc == 0) {
        finished = true;
        break;
      }
      ++failures;
      EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
      EXPECT_EQ(t.zq->solving, 0) << "allocation " << k;
      EXPECT_EQ(t.zq->mip.minlp, nullptr) << "allocation " << k;
      t.zq->sticky_error = 0;
      if ((t.zq->model && t.zq->model->load_interrupted) || k % 50 != 0) continue;
      EXPECT_EQ(ZQ_solve(t.zq), 0) << "allocation " << k;
      double f = 0.0;
      EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
      EXPECT_NEAR(f, 21.0, 1e-6) << "allocation " << k;
    }
    EXPECT_TRUE(finished) << knapsack;
    EXPECT_GT(failures, 100) << knapsack;
  }
}

int qValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->c[0] = req->x[0] * req->x[0] + req->x[1] * req->x[1];
  return 0;
}
int qGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  res->jac[0] = 2.0 * req->x[0];
  res->jac[1] = 2.0 * req->x[1];
  return 0;
}

// Model Q with its circle row x² + y² ≤ 5.5 given by the evaluation routine
// `values` (exact gradient) instead of quadratic terms; returns the routine's
// record.
using ValuesRoutine = int (*)(ZQ_context*, ZQ_cb*, const ZQ_eval_request*, ZQ_eval_result*, void*);
ZQ_cb* buildQByRoutine(MipModel& t, ValuesRoutine values) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 3);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -3.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, -mip_test::kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 5.5), 0);
  ZQ_cb* cb = nullptr;
  const int con = 0;
  EXPECT_EQ(ZQ_add_eval_callback(t.zq, 0, 1, &con, values, &cb), 0);
  const int rows[] = {0, 0}, cols[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 2, rows, cols, qGradient), 0);
  return cb;
}

// Q's circle row by a routine that takes 300 ms whenever the host's own
// context evaluates after the start point (the initial heuristic's rounded
// point), under a MIP time limit of 0.2 s.
struct SlowHost {
  ZQ_context* host = nullptr;
  int hostCalls = 0;
};
int qSlowValues(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* slow = static_cast<SlowHost*>(user);
  if (zq == slow->host && ++slow->hostCalls > 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return qValues(zq, cb, req, res, user);
}

// The MIP time limit, reached during the initial heuristic, ends the solve
// there: no search starts.
TEST(SeqBnb, TimeLimitDuringTheInitialHeuristic) {
  MipModel t;
  SlowHost slow{t.zq};
  ZQ_cb* cb = buildQByRoutine(t, qSlowValues);
  EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, &slow), 0);
  t.intParam("mip_method", 4);
  t.intParam("mip_heuristic_feaspump", 1);
  t.dblParam("mip_maxtime_real", 0.2);
  const int rc = ZQ_solve(t.zq);
  const std::string out = t.take();
  // The heuristic's one iteration gave the incumbent.
  EXPECT_EQ(rc, ZQ_RC_TIME_LIMIT_FEAS) << out;
  expectInOrder(out, {"Zoquel solving root node relaxation\n",
                      "Zoquel searching for integer feasible point using heuristic\n", "EXIT: Time limit reached."});
  EXPECT_FALSE(t.has(out, "Zoquel using Branch and Bound method.")) << out;
  EXPECT_EQ(slow.hostCalls, 2) << out;  // one heuristic iteration
  int nodes = 0;
  EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
  EXPECT_EQ(nodes, 1);
}

// Model Q with its circle row given by an evaluation routine and declared
// convex: the same optimum, found "assuming convexity".
TEST(SeqBnb, QuadraticRowByARoutineDeclaredConvex) {
  MipModel t;
  buildQByRoutine(t, qValues);
  EXPECT_EQ(ZQ_set_con_property(t.zq, 0, 1), 0);
  t.intParam("mip_method", 4);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found (assuming convexity).\n")) << out;
  EXPECT_NEAR(objective(t), -8.0, 1e-6);
  expectPoint(solution(t, 2), {1, 2});
}

}  // namespace
