// The mixed-integer solve entry end to end on the small models: the order
// of the resolution messages, the warnings, the start point, the checks of
// the start, the presolve at the entry and the hand-off to the methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;
using mip_test::NRoutine;

// The banner of the tree search of method 1.
constexpr const char* kTreeSearch = "Zoquel using Branch and Bound method with ";

// Positions of the lines in the text, in order; -1 for a missing one.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    from = at + line.size();
  }
}

TEST(MipEntry, ResolvesTheAutomaticOptionsOfAMilpInOrder) {
  MipModel t;
  buildA(t);
  t.intParam("outlev", 1);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  std::vector<std::string> lines = {"The problem is identified as a MILP.\n"};
  const std::vector<std::pair<const char*, int>> changes = {
      {"mip_method", 1}, {"mip_rootalg", 1}, {"mip_lpalg", 3}, {"mip_nodealg", 3}, {"mip_branchrule", 2},
      {"mip_selectrule", 2}, {"mip_mir", 2}, {"mip_clique", 0}, {"mip_zerohalf", 0}, {"mip_liftproject", 0},
      {"mip_knapsack", 2}, {"mip_gomory", 1}, {"mip_cut_flowcover", 2}, {"mip_cut_probing", 1},
      {"mip_rounding", 3}, {"mip_heuristic_strategy", 1}, {"mip_heuristic_feaspump", 0},
      {"mip_heuristic_misqp", 0}, {"mip_heuristic_mpec", 0}, {"mip_heuristic_diving", 0},
      {"mip_heuristic_lns", 0}, {"mip_heuristic_localsearch", 1}, {"mip_pseudoinit", 1}};
  for (const auto& [name, value] : changes) {
    lines.push_back("Zoquel changing " + std::string(name) + " from AUTO to " + std::to_string(value) + ".\n");
  }
  lines.push_back(kTreeSearch);
  expectInOrder(out, lines);
  EXPECT_FALSE(t.has(out, "changing mip_heuristic from"));
  EXPECT_FALSE(t.has(out, "changing mip_outinterval"));
  EXPECT_TRUE(t.has(out, "Final Statistics for MIP"));
  EXPECT_EQ(t.zq->opt.mip_heuristic, 2);
  EXPECT_EQ(t.zq->opt.mip_outinterval, 0);
  // Resolved options stay set: a second solve announces none of them.
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  EXPECT_FALSE(t.has(t.take(), "from AUTO"));
}

TEST(MipEntry, MethodDependentResolutionsAndCorrections) {
  struct Case {
    const char* name;
    int method, relaxable, hessopt, newpoint;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"method 4", 4, 1, 0, 0, {"Zoquel changing mip_mir from AUTO to 0.\n"}, {}},
      {"method 2", 2, 1, 0, 0, {"Zoquel changing mip_mir from AUTO to 2.\n"}, {}},
      {"not relaxable", 0, 0, 0, 0, {"Zoquel changing mip_method from AUTO to 3.\n"}, {"WARNING"}},
      {"hessopt bfgs", 1, 1, 2, 0, {"Zoquel changing hessopt to exact (because the problem is a MILP).\n"}, {}},
      {"newpoint with method 4", 4, 1, 0, 1,
       {"WARNING: Option newpoint=1 not valid for MIP problem.\n", "         Resetting to newpoint=0.\n"}, {}},
  };
  for (const Case& c : cases) {
    MipModel t;
    buildA(t);
    t.intParam("mip_method", c.method);
    t.intParam("mip_relaxable", c.relaxable);
    if (c.hessopt) t.intParam("hessopt", c.hessopt);
    if (c.newpoint) t.intParam("newpoint", c.newpoint);
    // Model A's root is integral: methods 1, 2 and 4 end there. The not
    // relaxable model goes to mixed-integer SQP, whose loop ends with the
    // integral point of its first step.
    const int rc = ZQ_solve(t.zq);
    EXPECT_EQ(rc, c.method == 0 ? ZQ_RC_MIP_EXPLORED_FEAS : 0) << c.name;
    const std::string out = t.take();
    for (const std::string& line : c.present) EXPECT_TRUE(t.has(out, line)) << c.name << ": " << line << out;
    for (const std::string& line : c.absent) EXPECT_FALSE(t.has(out, line)) << c.name << ": " << line << out;
    if (c.newpoint) {
      EXPECT_EQ(t.zq->opt.newpoint, 0);
    }
  }
}

// Methods 2 and 3 run after the common steps, method 2 after the root
// relaxation, its cuts and heuristics, with the final report.
TEST(MipEntry, MethodsTwoAndThreeRunAfterTheCommonSteps) {
  struct Case {
    int method;
    const char* line;
    bool gubLine;
  };
  for (const Case& c : {Case{2, "Zoquel using Hybrid QG method.\n", true},
                        Case{3, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n", false}}) {
    MipModel t;
    // Method 2 runs the root relaxation, its cuts and heuristics first: a
    // model whose root is fractional reaches the method.
    if (c.gubLine) buildK(t);
    else buildA(t);
    t.intParam("mip_method", c.method);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    if (c.gubLine) {
      EXPECT_EQ(rc, 0);
      expectInOrder(out, {"Zoquel detected 0 GUB constraints\n",
                          "Zoquel derived 2 knapsack covers after examining 1 constraint\n",
                          "Zoquel solving root node relaxation\n", c.line, "Final Statistics for MIP\n"});
      // With knapsack covers at the nodes (mip_knapsack 2) the hybrid method
      // runs no root cut rounds.
      EXPECT_FALSE(t.has(out, "Zoquel performing root node cutting plane algorithm")) << out;
      EXPECT_FALSE(t.has(out, "Zoquel using Branch and Bound method."));
    } else {
      // A finished MISQP solve that found a point ends -403.
      EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_FEAS);
      expectInOrder(out, {c.line, "Final Statistics for MIP\n"});
      EXPECT_FALSE(t.has(out, "Zoquel solving root node relaxation"));
    }
    EXPECT_EQ(t.zq->solving, 0);
    EXPECT_EQ(t.zq->request_code, 5);
    EXPECT_EQ(t.zq->sticky_error, 0);
  }
  // A root that is integral ends the solve under method 2 as under 4.
  MipModel t;
  buildA(t);
  t.intParam("mip_method", 2);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.\n")) << out;
  EXPECT_FALSE(t.has(out, "not available in this build")) << out;
}

TEST(MipEntry, GubRowsCountedForMethod4) {
  MipModel t;
  t.addVars(3);
  t.addCons(3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 2), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, 1.0 + j), 0);
  }
  t.row(0, {{0, 1}, {1, 1}, {2, 1}}, 1, 1);
  t.row(1, {{0, 1}, {1, 1}}, -mip_test::kInf, 1);
  t.row(2, {{0, 2}, {1, 2}}, -mip_test::kInf, 2);
  t.intParam("mip_method", 4);
  EXPECT_EQ(ZQ_solve(t.zq), 0);
  EXPECT_TRUE(t.has(t.take(), "Zoquel detected 2 GUB constraints\n"));
  EXPECT_EQ(t.zq->mip.gub, nullptr);  // released with the solve
}

TEST(MipEntry, NonConvexWarnings) {
  // Method 2 with a complementarity pair: switched to branch and bound.
  {
    MipModel t;
    buildA(t);
    t.addVars(2);
    t.bounds(2, 0, 5);
    t.bounds(3, 0, 5);
    const int types[] = {ZQ_CCTYPE_VAR}, first[] = {2}, second[] = {3};
    EXPECT_EQ(ZQ_set_compcons(t.zq, 1, types, first, second), 0);
    t.intParam("mip_method", 2);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    const std::string out = t.take();
    expectInOrder(out, {"WARNING: Problem has complementarity constraints and is non-convex.\n",
                        "         The Zoquel mixed integer solver is designed for convex problems.\n",
                        "         For non-convex problems it is only a heuristic, and the reported\n",
                        "         bounds and optimality claims cannot be verified.\n\n",
                        "WARNING: Option mip_method=2 not valid for problems with\n",
                        "         complementarity constraints.\n", "         Switching to branch and bound method.\n",
                        kTreeSearch});
    EXPECT_FALSE(t.has(out, "not intended for nonconvex"));
    EXPECT_EQ(t.zq->opt.mip_method, 1);
  }
  // N under method 2: nonlinear equality, the method stays.
  {
    NRoutine mode;
    MipModel t;
    buildN(t, &mode);
    t.intParam("mip_method", 2);
    EXPECT_EQ(ZQ_solve(t.zq), ZQ_RC_MIP_EXPLORED_FEAS);
    expectInOrder(t.take(), {"WARNING: Problem appears to have nonlinear equalities and be non-convex.\n",
                             "         The Zoquel mixed integer solver is designed for convex problems.\n",
                             "WARNING: Option mip_method=2 not intended for nonconvex problem.\n",
                             "         Recommend switching to branch and bound method.\n"});
    EXPECT_EQ(t.zq->opt.mip_method, 2);
  }
  {
    MipModel t;
    buildA(t);
    t.intParam("convex", 0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    EXPECT_TRUE(t.has(t.take(), "WARNING: Problem marked as non-convex by user.\n"));
  }
}

TEST(MipEntry, StartPointShiftedOrComputed) {
  {
    MipModel t;
    buildA(t);
    t.start({12, 0});
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    EXPECT_TRUE(t.has(t.take(), "MINLP solver shifted start point to satisfy bounds (1 variable).\n"));
  }
  {
    MipModel t;
    buildA(t);
    t.start({12, 0});
    t.intParam("honorbnds", 0);
    t.intParam("mip_relaxable", 0);
    const int rc = ZQ_solve(t.zq);
    EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_FEAS);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "MISQP solver shifted start point to satisfy bounds (1 variable).\n")) << out;
    EXPECT_FALSE(t.has(out, "MINLP solver shifted"));
  }
  {
    MipModel t;
    buildA(t);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    EXPECT_TRUE(t.has(t.take(), "No start point provided -- Zoquel computing one.\n\n"));
  }
}

TEST(MipEntry, ChecksOfTheStartPoint) {
  struct Case {
    const char* name;
    NRoutine mode;
    int derivcheck, terminate;
    int rc;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"wrong gradient", {true, false}, 1, 0, ZQ_RC_DERIV_CHECK_FAILED, {"EXIT: Derivative check failed.\n"}},
      {"check and stop", {false, false}, 1, 2, ZQ_RC_DERIV_CHECK_TERMINATE, {"EXIT: Derivative check finished.\n"}},
      {"values undefined", {false, true}, 0, 0, ZQ_RC_EVAL_ERR,
       {"ERROR: Could not evaluate objective or constraints at the initial point.\n",
        "       Please choose an initial point where all functions are defined.\n"}},
  };
  for (const Case& c : cases) {
    NRoutine mode = c.mode;
    MipModel t;
    buildN(t, &mode);
    t.start({1, 0});
    t.intParam("derivcheck", c.derivcheck);
    if (c.terminate) t.intParam("derivcheck_terminate", c.terminate);
    EXPECT_EQ(ZQ_solve(t.zq), c.rc) << c.name;
    const std::string out = t.take();
    expectInOrder(out, c.lines);
    EXPECT_EQ(t.zq->solving, 0) << c.name;
    EXPECT_EQ(t.zq->request_code, 5) << c.name;
  }
}

// The presolve at the entry reads the rows' coefficients although no
// evaluation has run: 2x = 5 with x integer rounds the bounds the row gives
// inward to [3, 2] under method 1 (-205); x + y = 5 stays feasible; method 0
// analyses without presolve and the tree search finds no integer point.
TEST(MipEntry, PresolveRoundsTheBoundsOfAnIntegerRow) {
  struct Case {
    const char* name;
    int method;
    bool withY;
    int rc;
  };
  const std::vector<Case> cases = {
      {"2x = 5, method 1", 1, false, ZQ_RC_INFEAS_VAR_BOUNDS},
      {"2x = 5, method 0", 0, false, ZQ_RC_INFEASIBLE},
      {"x + y = 5, method 1", 1, true, 0},
  };
  for (const Case& c : cases) {
    MipModel t;
    t.addVars(c.withY ? 2 : 1);
    t.addCons(1);
    EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
    t.bounds(0, 0, 10);
    if (c.withY) t.bounds(1, 0, 10);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
    if (c.withY) {
      t.row(0, {{0, 1.0}, {1, 1.0}}, 5, 5);
    } else {
      t.row(0, {{0, 2.0}}, 5, 5);
    }
    t.intParam("mip_method", c.method);
    EXPECT_EQ(ZQ_solve(t.zq), c.rc) << c.name;
    const std::string out = t.take();
    const bool infeasible = c.rc == ZQ_RC_INFEAS_VAR_BOUNDS;
    EXPECT_EQ(t.has(out, "ERROR: Infeasible variable bound deduced from presolve.\n"), infeasible) << c.name << out;
    EXPECT_FALSE(t.has(out, "Infeasible constraint deduced from presolve")) << c.name << out;
    EXPECT_EQ(t.has(out, kTreeSearch), !infeasible) << c.name << out;
  }
}

// Big-M rows: x1 - 10b <= 0 and x2 - 5b <= 0 switch x off with b, so the
// coefficient 100 of b in x1^2 + x2 + 100b <= 100 strengthens to the row's
// value at zero. The presolve runs under method 1 only; no row goes.
TEST(MipEntry, PresolveStrengthensTheBigMCoefficientUnderMethod1) {
  for (int method : {1, 4}) {
    MipModel t;
    t.addVars(3);
    t.addCons(3);
    EXPECT_EQ(ZQ_set_var_type(t.zq, 2, 2), 0);
    t.bounds(0, 0, mip_test::kInf);
    t.bounds(1, 0, mip_test::kInf);
    EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
    t.row(0, {{0, 1.0}, {2, -10.0}}, -mip_test::kInf, 0);
    t.row(1, {{1, 1.0}, {2, -5.0}}, -mip_test::kInf, 0);
    t.row(2, {{1, 1.0}, {2, 100.0}}, -mip_test::kInf, 100);
    EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 2, 0, 0, 1.0), 0);
    t.intParam("mip_method", method);
    t.intParam("presolve_dbg", 1);
    EXPECT_EQ(ZQ_solve(t.zq), 0) << method;
    const std::string out = t.take();
    EXPECT_EQ(t.has(out, "  Var coeff strengthening: 1 ("), method == 1) << "method " << method << "\n" << out;
    EXPECT_EQ(t.has(out, "Var coeff strengthening"), method == 1) << "method " << method << "\n" << out;
    if (method == 1) {
      EXPECT_TRUE(t.has(out, "Zoquel presolve eliminated 0 variables and 0 constraints.\n")) << out;
    }
  }
}

}  // namespace
