// The final report of every MIP method, through the public interface: the
// EXIT lines of each code a method reaches on a small model, and the whole
// report from the EXIT lines to the closing rule (times masked).
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

// H: max sum (1 + j/100) x_j, sum 2 x_j <= 7, seven binaries (relaxation
// 3.665, optimum 3.15); with `plainSearch` its root stays fractional.
void buildH(MipModel& t) {
  t.addVars(7);
  t.addCons(1);
  std::vector<std::pair<int, double>> row;
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
    t.bounds(j, 0, 1);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, 1.0 + 0.01 * j), 0);
    row.push_back({j, 2.0});
  }
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  t.row(0, row, -mip_test::kInf, 7);
}

// I: min x, x + y = 1.5, x, y integer in [0, 3] (no integer point).
void buildI(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 3);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, 1.5, 1.5);
}

// U: min -x - y, x - y <= 1, x, y integer >= 0 (unbounded).
void buildU(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    EXPECT_EQ(ZQ_set_var_lobnd(t.zq, j, 0.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, -1.0), 0);
  }
  t.row(0, {{0, 1.0}, {1, -1.0}}, -mip_test::kInf, 1);
}

// V: max x^2 + y^2, x + y <= 3.5, x, y integer in [0, 3] (a non-convex QP).
void buildV(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 3);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, j, j, 1.0), 0);
  }
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, -mip_test::kInf, 3.5);
}

// No cuts and no heuristics: the search branches from a fractional root.
void plainSearch(MipModel& t) {
  for (const char* name : {"mip_cutting_plane", "mip_heuristic_strategy", "mip_rounding", "mip_knapsack", "mip_mir",
                           "mip_gomory", "mip_cut_flowcover", "mip_cut_probing"})
    t.intParam(name, 0);
}

void startAtFirst(MipModel& t) {
  const double x[7] = {1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ZQ_set_mip_var_primal_init_values_all(t.zq, x), 0);
}

int stopAtNode(ZQ_context*, const double*, const double*, void*) { return ZQ_RC_USER_TERMINATION; }

using Step = std::function<void(MipModel&)>;

// The last EXIT block of the output up to the statistics heading: what the
// final report printed for the solve's code.
std::string finalExit(const std::string& out) {
  const size_t at = out.rfind("\nEXIT: ");
  const size_t end = out.find("\nFinal Statistics for MIP\n", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || end == std::string::npos) return "<no final report>";
  return out.substr(at + 1, end - at);
}

// Times vary from run to run: every "(secs)" line keeps its label, every
// "1.234s" is "#s".
std::string maskTimes(const std::string& text) {
  static const std::regex seconds(R"(\d+\.\d{3}s)");
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.find("(secs)") != std::string::npos) line = line.substr(0, line.find('=') + 1) + " #";
    out += std::regex_replace(line, seconds, "#s") + "\n";
  }
  return out;
}

TEST(MipFinalReport, ExitLinesOfTheCodesEachMethodReaches) {
  mip_test::NRoutine routine;
  const Step none = [](MipModel&) {};
  const Step plain = plainSearch;
  const Step nodeLimit = [](MipModel& t) {
    plainSearch(t);
    t.intParam("mip_maxnodes", 1);
  };
  const Step nodeLimitFromStart = [](MipModel& t) {
    plainSearch(t);
    t.intParam("mip_maxnodes", 1);
    startAtFirst(t);
  };
  const Step timeLimit = [](MipModel& t) {
    plainSearch(t);
    t.dblParam("mip_maxtime_real", 0.0);
  };
  const Step timeLimitFromStart = [](MipModel& t) {
    plainSearch(t);
    t.dblParam("mip_maxtime_real", 0.0);
    startAtFirst(t);
  };
  const Step solveLimit = [](MipModel& t) {
    plainSearch(t);
    t.intParam("mip_maxsolves", 2);
  };
  const Step first = [](MipModel& t) { t.intParam("mip_terminate", 1); };
  const Step stop = [](MipModel& t) {
    plainSearch(t);
    EXPECT_EQ(ZQ_set_mip_node_callback(t.zq, stopAtNode, nullptr), 0);
  };
  const Step noGap = [](MipModel& t) {
    plainSearch(t);
    t.dblParam("mip_opt_gap_rel", 0.0);
    t.dblParam("mip_opt_gap_abs", 0.0);
  };
  struct Case {
    int method;
    const char* name;
    Step build, options;
    int rc;
    const char* exit;
  };
  const Step a = [](MipModel& t) { buildA(t); };
  const Step k = [](MipModel& t) { buildK(t); };
  const Step n = [&routine](MipModel& t) { buildN(t, &routine); };
  const Step q = [](MipModel& t) { buildQ(t); };
  const char* const optimal = "EXIT: Optimal solution found.\n";
  const char* const assuming = "EXIT: Optimal solution found (assuming convexity).\n";
  const char* const satisfactory =
      "EXIT: Satisfactory solution found.\n"
      "      The solution estimate is feasible and satisfies the optimality gap\n"
      "      tolerance. Optimality not verified since model is non-convex.\n";
  const std::vector<Case> cases = {
      {1, "MILP", a, none, 0, optimal},
      {1, "MINLP by routines", n, none, 0, assuming},
      {1, "non-convex QP", buildV, none, 0, satisfactory},
      {1, "infeasible", buildI, none, ZQ_RC_INFEASIBLE, "EXIT: Problem appears to be infeasible.\n"},
      {1, "unbounded", buildU, none, ZQ_RC_UNBOUNDED, "EXIT: Problem appears to be unbounded.\n"},
      {1, "first point", k, first, ZQ_RC_MIP_FIRST_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
      {1, "node limit", buildH, nodeLimit, ZQ_RC_MIP_NODE_LIMIT_INFEAS,
       "EXIT: Node limit reached. No integer feasible point found.\n"},
      {1, "node limit, start point", buildH, nodeLimitFromStart, ZQ_RC_MIP_NODE_LIMIT_FEAS,
       "EXIT: Node limit reached. Integer feasible point found.\n"},
      {1, "time limit", buildH, timeLimit, ZQ_RC_TIME_LIMIT_INFEAS,
       "EXIT: Time limit reached. No integer feasible point found.\n"},
      {1, "time limit, start point", buildH, timeLimitFromStart, ZQ_RC_TIME_LIMIT_FEAS,
       "EXIT: Time limit reached. Integer feasible point found.\n"},
      {1, "node routine stops", buildH, stop, ZQ_RC_USER_TERMINATION, "EXIT: Termination by user.\n"},

      {2, "MILP", a, none, 0, optimal},
      {2, "no gap left", buildH, noGap, ZQ_RC_MIP_EXPLORED_FEAS,
       "EXIT: All nodes have been explored. Integer feasible point found.\n"},
      {2, "infeasible", buildI, none, ZQ_RC_MIP_EXPLORED_INFEAS,
       "EXIT: All nodes have been explored. No integer feasible point found.\n"},
      {2, "first point", k, first, ZQ_RC_MIP_FIRST_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
      {2, "node limit", buildH, nodeLimit, ZQ_RC_MIP_NODE_LIMIT_INFEAS,
       "EXIT: Node limit reached. No integer feasible point found.\n"},
      {2, "time limit", buildH, timeLimit, ZQ_RC_TIME_LIMIT_INFEAS,
       "EXIT: Time limit reached. No integer feasible point found.\n"},
      {2, "solve limit", buildH, solveLimit, ZQ_RC_MIP_SOLVE_LIMIT_INFEAS,
       "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
      {2, "solve limit, point found", k,
       [](MipModel& t) { t.intParam("mip_maxsolves", 2); }, ZQ_RC_MIP_SOLVE_LIMIT_FEAS,
       "EXIT: Subproblem solve limit reached. Integer feasible point found.\n"},
      {2, "node routine stops", buildH, stop, ZQ_RC_USER_TERMINATION, "EXIT: Termination by user.\n"},

      {3, "MILP", a, none, ZQ_RC_MIP_EXPLORED_FEAS, "EXIT: MISQP algorithm completed. Integer feasible point found.\n"},
      {3, "no improvement", k, none, ZQ_RC_FEAS_NO_IMPROVE,
       "EXIT: MISQP feasible solution estimate cannot be improved.\n"},
      {3, "small step", q, none, ZQ_RC_FEAS_XTOL,
       "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
       "      relative change in solution estimate < xtol.\n"},
      {3, "infeasible", buildI, none, -202, "EXIT: MISQP algorithm completed. No integer feasible point found.\n"},
      {3, "first point", k, first, ZQ_RC_MIP_FIRST_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
      {3, "time limit", buildH, timeLimit, ZQ_RC_TIME_LIMIT_FEAS,
       "EXIT: Time limit reached. Integer feasible point found.\n"},

      {4, "MILP", a, none, 0, optimal},
      {4, "MINLP by routines", n, none, 0, assuming},
      {4, "non-convex QP", buildV, none, 0, satisfactory},
      {4, "infeasible", buildI, none, ZQ_RC_INFEASIBLE, "EXIT: Problem appears to be infeasible.\n"},
      {4, "first point", k, first, ZQ_RC_MIP_FIRST_FEAS, "EXIT: Terminating at first integer feasible point.\n"},
      {4, "node limit", buildH, nodeLimit, ZQ_RC_MIP_NODE_LIMIT_INFEAS,
       "EXIT: Node limit reached. No integer feasible point found.\n"},
      {4, "time limit", buildH, timeLimit, ZQ_RC_TIME_LIMIT_INFEAS,
       "EXIT: Time limit reached. No integer feasible point found.\n"},
      {4, "solve limit", buildH, solveLimit, ZQ_RC_MIP_SOLVE_LIMIT_INFEAS,
       "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
      {4, "solve limit, point found", k,
       [](MipModel& t) { t.intParam("mip_maxsolves", 3); }, ZQ_RC_MIP_SOLVE_LIMIT_FEAS,
       "EXIT: Subproblem solve limit reached. Integer feasible point found.\n"},
      {4, "node routine stops", buildH, stop, ZQ_RC_USER_TERMINATION, "EXIT: Termination by user.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("method ") + std::to_string(c.method) + ", " + c.name);
    MipModel t;
    c.build(t);
    t.intParam("mip_method", c.method);
    t.intParam("mip_numthreads", 1);
    t.intParam("out_hints", 0);
    c.options(t);
    EXPECT_EQ(ZQ_solve(t.zq), c.rc);
    const std::string out = t.take();
    // The EXIT lines, a blank line, then the statistics.
    EXPECT_EQ(finalExit(out), std::string(c.exit) + "\n") << out;
  }
}

// The report from the EXIT lines to the end, for each method on a model it
// solves, at the default output level and (tree search) with the vectors.
TEST(MipFinalReport, WholeReportOfEachMethod) {
  struct Case {
    int method;
    int outlev;
    Step build;
    const char* text;
  };
  const Step a = [](MipModel& t) { buildA(t); };
  const Step k = [](MipModel& t) { buildK(t); };
  const char* const searchStatistics =
      "EXIT: Optimal solution found.\n"
      "\n"
      "Final Statistics for MIP\n"
      "------------------------\n"
      "Final objective value               =  2.10000000000000e+01\n"
      "Final bound value                   =  2.10000000000000e+01\n"
      "Final optimality gap (abs / rel)    =  0.00e+00 / 0.00e+00 (0.00%)\n"
      "# of root cutting plane rounds      =  1\n"
      "# of restarts                       =  0\n"
      "# of nodes processed                =  1 (#s)\n"
      "# of strong branching evaluations   =  0 (#s)\n"
      "# of function evaluations           =  0 (#s)\n"
      "# of gradient evaluations           =  0 (#s)\n"
      "# of hessian evaluations            =  0 (#s)\n"
      "# of hessian-vector evaluations     =  0\n"
      "# of subproblems processed          =  2 (#s)\n"
      "Total program time (secs)           = #\n"
      "Time spent in evaluations (secs)    = #\n"
      "\n";
  const std::string searchDefault = std::string(searchStatistics) +
                                    "Cuts statistics (gen / add)\n"
                                    "---------------------------\n"
                                    "Knapsack cuts                       =  1 / 1\n"
                                    "Mixed-integer rounding cuts         =  1 / 1\n"
                                    "Gomory cuts                         =  1 / 0\n"
                                    "Flow-cover cuts                     =  0 / 0\n"
                                    "Probing cuts                        =  0 / 0\n"
                                    "\n"
                                    "Heuristics statistics (calls / successes / time)\n"
                                    "------------------------------------------------\n"
                                    "Rounding heuristic                  =  1 / 0 / #s\n"
                                    "Local search heuristic              =  4 / 2 / #s\n"
                                    "\n"
                                    "===========================================================================\n"
                                    "\n";
  const std::string searchAll = std::string(searchStatistics) +
                                "Cuts statistics   - root: gen / add / in / act / end\n"
                                "---------------   - tree: gen / add / in / act \n"
                                "\n"
                                "Knapsack cuts                       =  1 / 1 / 0.500000 / 0.000000 / 0\n"
                                "                                       1 / 1 / 0.500000 / 0.000000\n"
                                "Mixed-integer rounding cuts         =  1 / 1 / 0.500000 / 0.500000 / 0\n"
                                "                                       1 / 1 / 0.500000 / 0.500000\n"
                                "Gomory cuts                         =  1 / 0 / 0.000000 / 0.000000 / 0\n"
                                "                                       1 / 0 / 0.000000 / 0.000000\n"
                                "Flow-cover cuts                     =  0 / 0 / 0.000000 / 0.000000 / 0\n"
                                "                                       0 / 0 / 0.000000 / 0.000000\n"
                                "Probing cuts                        =  0 / 0 / 0.000000 / 0.000000 / 0\n"
                                "                                       0 / 0 / 0.000000 / 0.000000\n"
                                "\n"
                                "Heuristics statistics (calls / successes / time)\n"
                                "------------------------------------------------\n"
                                "Rounding heuristic                  =  1 / 0 / #s\n"
                                "Local search heuristic              =  4 / 2 / #s\n"
                                "\n"
                                "Constraint Vector\n"
                                "-----------------\n"
                                "c[       0] =   1.40000000000e+01\n"
                                "\n"
                                "Solution Vector\n"
                                "---------------\n"
                                "x[       0] =   0.00000000000e+00  (binary variable)\n"
                                "x[       1] =   1.00000000000e+00  (binary variable)\n"
                                "x[       2] =   1.00000000000e+00  (binary variable)\n"
                                "x[       3] =   1.00000000000e+00  (binary variable)\n"
                                "\n"
                                "===========================================================================\n"
                                "\n";
  const std::vector<Case> cases = {
      {1, 2, k, searchDefault.c_str()},
      {1, 6, k, searchAll.c_str()},
      {2, 2, k,
       "EXIT: Optimal solution found.\n"
       "\n"
       "Final Statistics for MIP\n"
       "------------------------\n"
       "Final objective value               =   2.10000000000000e+01\n"
       "Final optimality gap (abs / rel)   =  0.00e+00 /   0.00e+00 ( 0.00%)\n"
       "# of nodes processed                =       14\n"
       "# of subproblems processed          =       15\n"
       "# of LP iterations                  =       11\n"
       "# of cuts                           =        2\n"
       "  # of knapsack cuts                =        2\n"
       "  # of mixed integer rounding cuts  =        0\n"
       "  # of gomory mixed-integer cuts        =        0\n"
       "Total program time (secs)           = #\n"
       "Time spent in evaluations (secs)    = #\n"
       "\n"
       "===========================================================================\n"
       "\n"},
      {3, 2, a,
       "EXIT: MISQP algorithm completed. Integer feasible point found.\n"
       "\n"
       "HINT: The MISQP algorithm is just a heuristic for mixed-integer problems.\n"
       "      Use mip_multistart=1 to enable a mixed-integer multistart heuristic,\n"
       "      which may improve the chances of finding the global solution.\n"
       "\n"
       "Final Statistics for MIP\n"
       "------------------------\n"
       "Final objective value               =   5.00000000000000e+00\n"
       "Final feasibility error (abs / rel) =   0.00e+00 / 0.00e+00\n"
       "# of iterations                     =          1\n"
       "# of function evaluations           =          0\n"
       "Total program time (secs)           = #\n"
       "Time spent in evaluations (secs)    = #\n"
       "\n"
       "===========================================================================\n"
       "\n"},
      {4, 2, k,
       "EXIT: Optimal solution found.\n"
       "\n"
       "Final Statistics for MIP\n"
       "------------------------\n"
       "Final objective value               =   2.10000000000000e+01\n"
       "Final optimality gap (abs / rel)   =  0.00e+00 /   0.00e+00 ( 0.00%)\n"
       "# of nodes processed                =        7\n"
       "# of subproblems processed          =        9\n"
       "# of LP iterations                  =        7\n"
       "# of cuts                           =        2\n"
       "  # of knapsack cuts                =        2\n"
       "  # of gomory mixed-integer cuts        =        0\n"
       "Total program time (secs)           = #\n"
       "Time spent in evaluations (secs)    = #\n"
       "\n"
       "===========================================================================\n"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("method ") + std::to_string(c.method) + ", outlev " + std::to_string(c.outlev));
    MipModel t;
    c.build(t);
    t.intParam("mip_method", c.method);
    t.intParam("mip_numthreads", 1);
    t.intParam("outlev", c.outlev);
    ASSERT_EQ(ZQ_solve(t.zq), c.method == 3 ? ZQ_RC_MIP_EXPLORED_FEAS : 0);
    const std::string out = t.take();
    const size_t at = out.rfind("\nEXIT: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(maskTimes(out.substr(at + 1)), c.text) << out.substr(at + 1);
  }
}

}  // namespace

namespace {

// The hints after the EXIT lines read the code of this solve: the hint for a
// non-convex QP is given when the solve did not end with code 0, by every
// method (the tree search once read the code its context held before).
TEST(MipFinalReport, HintsFollowTheCodeOfTheSolve) {
  const std::string hint = "HINT: The problem appears to be a non-convex QP or QCQP.";
  for (int method : {1, 2, 4}) {
    for (bool limited : {false, true}) {
      SCOPED_TRACE(std::string("method ") + std::to_string(method) + (limited ? ", node limit" : ""));
      MipModel t;
      buildV(t);
      t.intParam("mip_method", method);
      t.intParam("mip_numthreads", 1);
      if (limited) {
        plainSearch(t);
        t.intParam("mip_maxnodes", 1);
      }
      const int rc = ZQ_solve(t.zq);
      if (limited) {
        EXPECT_NE(rc, 0);
      }
      const std::string exit = finalExit(t.take());
      EXPECT_EQ(exit.find(hint) != std::string::npos, rc != 0) << rc << "\n" << exit;
    }
  }
}

}  // namespace

namespace {

// A start point where the routines cannot evaluate ends the solve before
// any method runs: the branch-and-bound methods still print their report,
// the tree search, which never ran, prints none.
TEST(MipFinalReport, NoSearchReportWithoutASearch) {
  mip_test::NRoutine failing{false, true};
  for (int method : {1, 4}) {
    SCOPED_TRACE(method);
    MipModel t;
    buildN(t, &failing);
    t.intParam("mip_method", method);
    EXPECT_EQ(ZQ_solve(t.zq), ZQ_RC_EVAL_ERR);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "ERROR: Could not evaluate objective or constraints at the initial point.\n")) << out;
    EXPECT_EQ(t.has(out, "\nEXIT: Evaluation error.\n"), method == 4) << out;
    EXPECT_EQ(t.has(out, "Final Statistics for MIP\n"), method == 4) << out;
  }
}

}  // namespace
