// The MINLP record's shared operations on hand-filled records: the EXIT
// lines and statistics of the final report, the node-log headings and first
// line with the gap warning, the incumbent test, the solve limit, the
// start-point test and the final history entries.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "core/context.h"
#include "mip/mip_entry.h"
#include "mip/mip_models.h"
#include "mip/minlp_run.h"
#include "mip/mip_report.h"
#include "mip/record/minlp.h"
#include "solve/json_stats.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

// Model A loaded (not solved) with a MINLP record held by its context.
struct RecordFixture {
  // The destructor body runs before the members are destroyed, so the record is released while the
  // model's context still exists.
  MipModel t;
  ZqMinlp* rec = nullptr;
  explicit RecordFixture(int goal = 1) {
    buildA(t);
    EXPECT_EQ(ZQ_set_obj_goal(t.zq, goal), 0);
    EXPECT_EQ(ZQ_update(t.zq), 0);
    // The model is loaded but never solved, so the tolerances of the incumbent test are copied
    // from the options by hand. A test that changes opttol or opttol_abs later must set these
    // copies too.
    t.zq->mip.inc_abs_tol = t.zq->opt.opttolabs;
    t.zq->mip.inc_rel_tol = t.zq->opt.opttol;
    rec = MINLPconstruct(t.zq, 1, 1);
    // Taking the captured output also empties it, so a test sees only the text printed after the
    // fixture is ready.
    t.take();
  }
  ~RecordFixture() { MINLPdestruct(rec); }
};

// The one EXIT table of the MIP methods: every code's lines under the tree
// search and the branch-and-bound methods (mip_method 1, 2 and 4) and under
// mixed-integer SQP (3), the fallback line of any other code, and code 0 by
// method, convexity and objective sense.
TEST(MipReport, ExitLines) {
  struct Case {
    int code;
    const char* text;
    const char* misqp;  // under mixed-integer SQP; nullptr: text
  };
  const char* const infeasible = "EXIT: Problem appears to be infeasible.\n";
  const char* const misqpNoPoint = "EXIT: MISQP algorithm completed. No integer feasible point found.\n";
  // A null third column means that mixed-integer SQP prints the common text. Code -201 thus
  // expects the no-point line under method 3 and the infeasible line under 1, 2 and 4, while -203
  // expects the infeasible line under all four. Codes -1, -100, -414 and -600 have no entry of
  // their own and reach the fallback, which prints the number.
  const std::vector<Case> cases = {
      {-200, infeasible, misqpNoPoint},
      {-201, infeasible, misqpNoPoint},
      {-202, infeasible, misqpNoPoint},
      {-203, infeasible, nullptr},
      {-204, infeasible, nullptr},
      {-205, infeasible, nullptr},
      {-300, "EXIT: Problem appears to be unbounded.\n", nullptr},
      {-301, "EXIT: Problem is unbounded or infeasible.\n", nullptr},
      {-400, "EXIT: Iteration limit reached. Integer feasible point found.\n", nullptr},
      {-401, "EXIT: Time limit reached. Integer feasible point found.\n", nullptr},
      {-402, "EXIT: Function evaluation limit reached. Integer feasible point found.\n", nullptr},
      {-403, "EXIT: All nodes have been explored. Integer feasible point found.\n",
       "EXIT: MISQP algorithm completed. Integer feasible point found.\n"},
      {-404, "EXIT: Terminating at first integer feasible point.\n", nullptr},
      {-405, "EXIT: Subproblem solve limit reached. Integer feasible point found.\n", nullptr},
      {-406, "EXIT: Node limit reached. Integer feasible point found.\n", nullptr},
      {-410, "EXIT: Iteration limit reached. No integer feasible point found.\n", nullptr},
      {-411, "EXIT: Time limit reached. No integer feasible point found.\n", nullptr},
      {-412, "EXIT: Function evaluation limit reached. No integer feasible point found.\n", nullptr},
      {-413, "EXIT: All nodes have been explored. No integer feasible point found.\n", misqpNoPoint},
      {-415, "EXIT: Subproblem solve limit reached. No integer feasible point found.\n", nullptr},
      {-416, "EXIT: Node limit reached. No integer feasible point found.\n", nullptr},
      {-500, "EXIT: Callback function error.\n", nullptr},
      {-501, "EXIT: LP solver error.\n", nullptr},
      {-502, "EXIT: Evaluation error.\n", nullptr},
      {-503, "EXIT: Not enough memory available to solve problem.\n", nullptr},
      {-504, "EXIT: Termination by user.\n", nullptr},
      {-1, "EXIT: Termination code -1.\n      Zoquel could not solve the problem.\n", nullptr},
      {-100, "EXIT: Termination code -100.\n      Zoquel could not solve the problem.\n", nullptr},
      {-414, "EXIT: Termination code -414.\n      Zoquel could not solve the problem.\n", nullptr},
      {-600, "EXIT: Termination code -600.\n      Zoquel could not solve the problem.\n", nullptr},
  };
  for (const Case& c : cases) {
    for (int method : {1, 2, 3, 4}) {
      MipModel t;
      buildA(t);
      t.zq->opt.mip_method = method;
      printMipExitMessage(t.zq, c.code);
      // The whole captured text is compared, so an additional line or a missing newline fails as
      // well.
      EXPECT_EQ(t.take(), method == 3 && c.misqp ? c.misqp : c.text) << c.code << " method " << method;
    }
  }
  // The convergence codes of mixed-integer SQP (which the tree search never
  // returns) have lines of their own under the other methods too.
  struct Converged {
    int code, xtolIters;
    const char* text;
  };
  // The two -101 rows differ only in xtol_iters: 1 drops the count from the sentence, while 0
  // prints it as "for 0 consecutive iterations". The -103 text takes both of its numbers from the
  // options, 2.5e-6 printed as 2.500000e-06 and the 5 iterations.
  for (const Converged& c : {
           Converged{-101, 0,
                     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
                     "      relative change in solution estimate < xtol for 0 consecutive iterations.\n"},
           Converged{-101, 1,
                     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
                     "      relative change in solution estimate < xtol.\n"},
           Converged{-102, 0, "EXIT: MISQP feasible solution estimate cannot be improved.\n"},
           Converged{-103, 0,
                     "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n"
                     "      relative change in the objective function < 2.500000e-06 for 5 consecutive\n"
                     "      feasible iterations.\n"},
       }) {
    for (int method : {2, 3, 4}) {
      MipModel t;
      buildA(t);
      t.zq->opt.mip_method = method;
      t.zq->opt.xtol_iters = c.xtolIters;
      t.zq->opt.ftol = 2.5e-6;
      t.zq->opt.ftol_iters = 5;
      printMipExitMessage(t.zq, c.code);
      EXPECT_EQ(t.take(), c.text) << c.code << " method " << method;
    }
  }
  // Code 0 by method, convexity and (mixed-integer SQP) the objective sense.
  struct Zero {
    int method, convex, goal;
    const char* text;
  };
  const char* const optimal = "EXIT: Optimal solution found.\n";
  const char* const assuming = "EXIT: Optimal solution found (assuming convexity).\n";
  const char* const satisfactory =
      "EXIT: Satisfactory solution found.\n"
      "      The solution estimate is feasible and satisfies the optimality gap\n"
      "      tolerance. Optimality not verified since model is non-convex.\n";
  // Under methods 1, 2 and 4 the convexity flag picks the text: 1 is optimal, 0 assumes convexity,
  // -1 claims feasibility within the gap only. Method 3 reports the target objective instead, with
  // >= for goal 1 and <= for goal 0.
  const std::vector<Zero> zeros = {
      {1, 1, 1, optimal},  {1, 0, 1, assuming},  {1, -1, 1, satisfactory},
      {2, 1, 1, optimal},  {2, 0, 1, assuming},  {2, -1, 1, satisfactory},
      {4, 1, 1, optimal},  {4, 0, 1, assuming},  {4, -1, 1, satisfactory},
      {3, 1, 1,
       "EXIT: Satisfactory solution found.\n      The solution estimate is feasible with objective >= 7.500000e+00\n"},
      {3, -1, 0,
       "EXIT: Satisfactory solution found.\n      The solution estimate is feasible with objective <= 7.500000e+00\n"},
  };
  for (const Zero& z : zeros) {
    MipModel t;
    buildA(t);
    EXPECT_EQ(ZQ_set_obj_goal(t.zq, z.goal), 0);
    t.zq->opt.mip_method = z.method;
    // This is the 7.5 that appears in the method 3 texts; the other methods must not print it.
    t.zq->opt.fstopval = 7.5;
    t.zq->pclass.isConvex = z.convex;
    printMipExitMessage(t.zq, 0);
    EXPECT_EQ(t.take(), z.text) << z.method << " " << z.convex << " " << z.goal;
  }
}

// No solve takes place here: the incumbent and root bound are planted in the record, and
// printFinalStats derives the gaps from them. The have_inc and root_set flags must be set along
// with the values, since they mark the values as present.
TEST(MipReport, GapLineAndCsvRow) {
  // Incumbent 0.5, root bound 0.4: both gaps 0.1, 10.00 percent.
  {
    RecordFixture f;
    f.t.zq->opt.mip_method = 4;
    f.rec->have_inc = 1;
    // The relative gap equals the absolute one because the divisor does not drop below 1: dividing
    // 0.1 by the incumbent 0.5 would give 0.2. The fixture's default goal is 1, for which a bound
    // below the incumbent is on the wrong side, yet the line shows the size of the difference
    // without a sign.
    f.rec->inc_obj = 0.5;
    f.rec->root_set = 1;
    f.rec->root_bound = 0.4;
    printFinalStats(f.t.zq, 0, f.t.zq->app_x, nullptr, f.t.zq->con_values, 0.5);
    EXPECT_TRUE(f.t.has(f.t.take(), "Final optimality gap (abs / rel)   =  1.00e-01 /   1.00e-01 (10.00%)\n"));
  }
  // A root bound of -20000: 100 r above 1e6 goes in exponent form.
  {
    RecordFixture f;
    f.t.zq->opt.mip_method = 4;
    f.rec->have_inc = 1;
    f.rec->inc_obj = 0.5;
    f.rec->root_set = 1;
    // The gap is 0.5 + 20000 = 20000.5, again over a divisor of 1. As a percentage that is
    // 2000050, which is above 1e6 and so prints as 2.00e+06 instead of in fixed form.
    f.rec->root_bound = -20000;
    printFinalStats(f.t.zq, 0, f.t.zq->app_x, nullptr, f.t.zq->con_values, 0.5);
    const std::string out = f.t.take();
    EXPECT_TRUE(f.t.has(out, "Final optimality gap (abs / rel)   =  2.00e+04 /   2.00e+04 (  2.00e+06%)\n")) << out;
  }
  // Without an incumbent: Infinity, and the largest double in the CSV row.
  {
    RecordFixture f;
    const std::string dir = mip_test::outDir("MipReport_GapLineAndCsvRow");
    const std::string name = "mip_report_gaps.csv";
    // A file left by an earlier run could already hold the expected row and let the search below
    // succeed without a new one.
    std::remove((dir + name).c_str());
    EXPECT_EQ(ZQ_set_char_param_by_name(f.t.zq, "outdir", dir.c_str()), 0);
    EXPECT_EQ(ZQ_set_char_param_by_name(f.t.zq, "out_csvname", name.c_str()), 0);
    f.t.intParam("out_csvinfo", 1);
    f.t.zq->opt.mip_method = 4;
    // The fixture leaves have_inc at its initial value and nothing sets it here, so the gaps have
    // no incumbent to start from; code -413 is the matching outcome.
    printFinalStats(f.t.zq, -413, f.t.zq->app_x, nullptr, f.t.zq->con_values, 0.0);
    const std::string out = f.t.take();
    EXPECT_TRUE(f.t.has(out, "Final optimality gap (abs / rel)   =   Infinity\n")) << out;
    std::ifstream csv(dir + name);
    std::stringstream rows;
    rows << csv.rdbuf();
    // The largest double, about 1.797e308, rounds to 1.80e+308 with two decimals. Four such
    // columns must stand next to each other.
    EXPECT_NE(rows.str().find("1.80e+308;1.80e+308;1.80e+308;1.80e+308;"), std::string::npos) << rows.str();
  }
}

// The timing block of the MIP debug file: one accumulator per phase of the
// methods, the fixed-integer one shared by both method families.
TEST(MipReport, DebugTimingBlockReadsThePhaseSlots) {
  struct Case {
    int method;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {4, {"Time spent in all node subproblems  =       1.00000 ( ", "  Root node subproblem              =       2.00000 ( ",
           "  Relaxed subproblems               =       3.00000 ( ", "  Fixed int subproblems             =       4.00000 ( ",
           "Time spent in heuristic search      =       7.00000 ( ", "Time spent in rounding              =       8.00000 ( ",
           "Time spent in strong branching      =       9.00000 ( "}},
      {2, {"  HQG master subproblems            =       5.00000 ( ", "  HQG fixed int subproblems         =       4.00000 ( ",
           "  HQG feasibility subproblems       =       6.00000 ( "}},
  };
  for (const Case& c : cases) {
    const std::string dir = mip_test::outDir("MipReport_DebugTimingBlockReadsThePhaseSlots");
    // Both cases use the same folder and file name. Without the removal, text from another case or
    // an earlier run could satisfy the searches or break the check that HQG is absent.
    std::remove((dir + "zdbg_mip.log").c_str());
    MipModel t;
    buildA(t);
    ASSERT_EQ(ZQ_update(t.zq), 0);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    t.intParam("mip_debug", 1);
    t.zq->opt.mip_method = c.method;
    // The record is built here and not by RecordFixture, so that the output folder, the debug flag
    // and the method are already set when it is constructed.
    ZqMinlp* rec = MINLPconstruct(t.zq, 1, 1);
    // Slot k receives k + 1 seconds, so the number on a line tells which slot it was read from.
    // The 4.00000 expected for the fixed-integer line of both methods is slot 3, and the 7.00000
    // of the heuristic search is slot 6.
    for (int k = 0; k < 9; ++k) t.zq->profile->wall_total[kZqWallMipPhaseFirst + k] = float(k + 1);
    printFinalStats(t.zq, 0, t.zq->app_x, nullptr, t.zq->con_values, 0.0);
    MINLPdestruct(rec);
    std::ifstream in(dir + "zdbg_mip.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(t.has(text.str(), "Timing information for MINLP\n")) << text.str();
    for (const std::string& line : c.lines) EXPECT_TRUE(t.has(text.str(), line)) << c.method << ": " << line;
    // The equality works in both directions: the HQG lines must be there for method 2 and must be
    // missing for method 4.
    EXPECT_EQ(t.has(text.str(), "HQG"), c.method == 2);
  }
}

TEST(MipReport, NodeLogHeadingsAndFirstLine) {
  struct Case {
    int method, level;
    const char* heading;
  };
  // Level 0 prints nothing. For method 4, level 2 narrows the columns to make room for the
  // cumulative time, while for method 3 the time column appears at level 3 and not yet at level 2.
  const std::vector<Case> cases = {
      {4, 0, ""},
      {4, 1, "\n   Node    Left    Iinf     Objective         Best Relaxatn  Best Incumbent\n"
             "  ------  ------  ------  --------------     --------------  --------------\n"},
      {4, 2, "\n                                            Best        Best     Cumulative\n"
             "   Node    Left    Iinf    Objective     Relaxation   Incumbent   Real Time\n"
             "  ------  ------  ------  ----------     ----------  ----------  ----------\n"},
      {3, 2, "\n                                              Best\n"
             "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||\n"
             "  ------  --------  ----------  ---------  ----------  --------  ---------\n"},
      {3, 3, "\n                                              Best                          Cumulative\n"
             "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||   Real Time\n"
             "  ------  --------  ----------  ---------  ----------  --------  ---------  ----------\n"},
  };
  for (const Case& c : cases) {
    MipModel t;
    buildA(t);
    t.zq->opt.mip_method = c.method;
    printNodeIterHeading(t.zq, c.level);
    EXPECT_EQ(t.take(), c.heading) << c.method << " " << c.level;
  }
  // The fields that the line draws on are filled by hand. The best relaxation column comes from
  // root_bound, so it stays at 4.500000e+00 in the second line, where the objective argument is
  // 4.0.
  RecordFixture f;
  f.rec->nodes_processed = 1;
  f.rec->root_set = 1;
  f.rec->root_bound = 4.5;
  printNodeFirstIter(f.rec, 1, 2, 4.5);
  // Marker, node part, iinf, objective, then the best part (no incumbent yet:
  // blanks of its width).
  EXPECT_EQ(f.t.take(), "       1       0       2    4.500000e+00       4.500000e+00                \n");
  // With an incumbent present the blank last column is filled. This line, with no integer
  // infeasibilities and an objective equal to the incumbent, also carries the star.
  f.rec->have_inc = 1;
  f.rec->inc_obj = 4.0;
  printNodeFirstIter(f.rec, 1, 0, 4.0);
  EXPECT_EQ(f.t.take(), "*      1       0       0    4.000000e+00       4.500000e+00    4.000000e+00\n");
}

// The signed gap against -max(mip_opt_gap_abs, 0).
TEST(MipReport, NegativeGapWarning) {
  struct Case {
    int goal;
    double incumbent, bound, gapAbs;
    bool warned;
  };
  // For goal 0 the gap is incumbent minus bound, for goal 1 bound minus incumbent. 0.99 against
  // 1.0 gives -0.01 for goal 0, below -1e-6 and so warned, but not below -0.1. The first row
  // proves the max with 0: a raw tolerance of -1 would put the threshold at +1, and the harmless
  // gap of 0.5 would be warned.
  for (const Case& c : {Case{0, 1.5, 1.0, -1.0, false}, Case{0, 0.99, 1.0, 1e-6, true},
                        Case{1, 1.01, 1.0, 1e-6, true}, Case{1, 0.99, 1.0, 1e-6, false},
                        Case{0, 0.99, 1.0, 0.1, false}}) {
    RecordFixture f(c.goal);
    f.t.dblParam("mip_opt_gap_abs", c.gapAbs);
    f.rec->have_inc = 1;
    MINLPcheckNegativeGap(f.rec, c.incumbent, c.bound);
    EXPECT_EQ(f.t.take() == "  WARNING -- optimality gap is negative\n", c.warned)
        << c.goal << " " << c.incumbent << " " << c.gapAbs;
  }
}

TEST(MinlpRecord, IncumbentComparison) {
  RecordFixture f(0);
  f.t.dblParam("opttol_abs", 1e-3);
  f.t.dblParam("opttol", 1e-6);
  // The fixture copied the tolerances before the two parameters above were changed, so the copies
  // are brought in line here.
  f.t.zq->mip.inc_abs_tol = 1e-3;
  f.t.zq->mip.inc_rel_tol = 1e-6;
  const double x[2] = {1, 1};
  EXPECT_EQ(MINLPBisBetterThanIncumbent(f.rec, 1e9), 1);  // the first point always
  EXPECT_EQ(MINLPBupdateIncumbentAndTree(f.rec, x, nullptr, nullptr, 100.0, 0, 1, 0, 1), 1);
  // Goal 0 wants a lower objective. Against 100, the value 99.9995 gains 5e-4, which is more than
  // the relative 1e-6 * 100 = 1e-4 but less than the absolute 1e-3, so it is refused. 99.998 gains
  // 2e-3 and passes.
  EXPECT_EQ(MINLPBisBetterThanIncumbent(f.rec, 99.9995), 0);
  EXPECT_EQ(MINLPBisBetterThanIncumbent(f.rec, 99.998), 1);
  // A NaN objective or point never becomes the incumbent.
  EXPECT_EQ(MINLPBisBetterThanIncumbent(f.rec, std::nan("")), 0);
  const double nanX[2] = {1, std::nan("")};
  // An objective of 50 would be a clear improvement on 100, so only the NaN in the point can cause
  // the refusal. The incumbent must then still be 100.
  EXPECT_EQ(MINLPBupdateIncumbentAndTree(f.rec, nanX, nullptr, nullptr, 50.0, 0, 1, 0, 1), 0);
  EXPECT_EQ(MINLPBgetIncumbentObj(f.rec), 100.0);

  // The rule that any first point is accepted must not let a NaN in. The later update with 7.0
  // shows that the refusal leaves the record able to take a proper first incumbent.
  RecordFixture fresh(0);
  EXPECT_EQ(MINLPBupdateIncumbentAndTree(fresh.rec, x, nullptr, nullptr, std::nan(""), 0, 1, 0, 1), 0);
  EXPECT_EQ(MINLPBhaveIncumbent(fresh.rec), 0);
  EXPECT_EQ(MINLPBupdateIncumbentAndTree(fresh.rec, x, nullptr, nullptr, 7.0, 0, 1, 0, 1), 1);
}

TEST(MinlpRecord, SolveLimit) {
  for (int limit : {0, 3}) {
    RecordFixture f;
    f.t.intParam("mip_maxsolves", limit);
    // No solve runs between these calls, so the check itself does the counting. It must be called
    // once per solve, before it starts.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(MINLPBcheckBeforeNewZoquel(f.rec, "Root MINLP-R"), 0);
    const int fourth = MINLPBcheckBeforeNewZoquel(f.rec, "Root MINLP-R");
    // A limit of 0 means no limit. With 3, the first three calls pass and the fourth is refused.
    EXPECT_EQ(fourth, limit == 0 ? 0 : ZQ_RC_MIP_SOLVE_LIMIT_INFEAS);
    // The return code depends on whether an incumbent exists, not on when the limit was hit: the
    // same exhausted record switches from the INFEAS to the FEAS code once have_inc is set.
    f.rec->have_inc = 1;
    if (limit == 3) {
      EXPECT_EQ(MINLPBcheckBeforeNewZoquel(f.rec, "Root MINLP-R"), ZQ_RC_MIP_SOLVE_LIMIT_FEAS);
    }
  }
}

// A start point integral but 2e-8 infeasible is no incumbent; within 1e-8 it is.
TEST(MinlpRecord, StartPointTest) {
  struct Case {
    double x0, x1;
    int feasible;
  };
  // The first two points differ only in x1, by 2e-8, which is just over the 1e-8 allowed. The
  // third has a fractional x0 of 1.5 and fails although its values are otherwise no larger.
  for (const Case& c : {Case{2.0, 1.0 + 2e-8, 0}, Case{2.0, 1.0, 1}, Case{1.5, 1.0, 0}}) {
    RecordFixture f;
    const double x[2] = {c.x0, c.x1};
    const double cvals[2] = {c.x0 + c.x1, c.x0};
    // The value -1 marks an output as untouched. A refused point must leave fe at -1, while an
    // accepted one sets fs to 0 and oe to the largest double in place of a measured error.
    double fe = -1, fs = -1, oe = -1, os = -1;
    EXPECT_EQ(isInitPtFeasible(f.rec, x, nullptr, cvals, &fe, &fs, &oe, &os), c.feasible) << c.x0 << " " << c.x1;
    if (c.feasible) {
      EXPECT_EQ(fs, 0.0);
      EXPECT_EQ(oe, DBL_MAX);
    } else {
      EXPECT_EQ(fe, -1.0);
    }
  }
}

// Reads the "Value" member of a top-level entry as text. An absent entry gives "<missing>", so a
// comparison fails with a readable message instead of following a null pointer.
std::string jsonValue(ZQ_context* zq, const char* key) {
  cJSON* entry = cJSON_GetObjectItem(static_cast<cJSON*>(zq->drv.json_root), key);
  if (!entry) return "<missing>";
  cJSON* v = cJSON_GetObjectItem(entry, "Value");
  // Infinite values are expected as strings such as "+inf", a form that %g would not print for a
  // number, since it leaves out the plus sign. Finite numbers go through %g, so 4.0 reads as "4".
  if (cJSON_IsString(v)) return v->valuestring;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v->valuedouble);
  return buf;
}

// The final entries follow the record when a tree exists (they are read
// before the record's release would write the result fields).
TEST(MinlpRecord, FinalHistoryEntries) {
  {
    RecordFixture f;
    f.t.intParam("out_jsoninfo", 1);
    // The tree has to exist before the incumbent is stored, so that entries written by the update
    // or by the final history have a place to go.
    zqCreateJSON(f.t.zq);
    f.rec->root_set = 1;
    f.rec->root_bound = 4.5;
    const double x[2] = {2, 0};
    EXPECT_EQ(MINLPBupdateIncumbentAndTree(f.rec, x, nullptr, nullptr, 4.0, 0, 1, 0, 1), 1);
    mipFinalHistory(f.t.zq);
    // The numbered entry belongs to the incumbent found, while "Solution" and "Bound" are the
    // final values, here the incumbent 4 and the root bound 4.5.
    EXPECT_EQ(jsonValue(f.t.zq, "Solution1"), "4");
    EXPECT_EQ(jsonValue(f.t.zq, "Bound"), "4.5");
    EXPECT_EQ(jsonValue(f.t.zq, "Solution"), "4");
    zqDiscardJSON(f.t.zq);
  }
  for (int goal : {0, 1}) {
    RecordFixture f(goal);
    f.t.intParam("out_jsoninfo", 1);
    zqCreateJSON(f.t.zq);
    f.t.zq->mip.inc_found = 0;
    // Without an incumbent or a root bound, each goal starts from the loosest bound. For goal 1,
    // which maximizes, that is +DBL_MAX, written as "+inf", and the solution is "-inf"; goal 0
    // mirrors both signs.
    f.t.zq->mip.inc_bound = goal == 1 ? DBL_MAX : -DBL_MAX;
    mipFinalHistory(f.t.zq);
    EXPECT_EQ(jsonValue(f.t.zq, "Solution"), goal == 1 ? "-inf" : "+inf");
    EXPECT_EQ(jsonValue(f.t.zq, "Bound"), goal == 1 ? "+inf" : "-inf");
    // The tree is given up inside the loop body, before the fixture's destructor releases the
    // record, and the next goal creates its own.
    zqDiscardJSON(f.t.zq);
  }
}

}  // namespace

namespace {

// A finished or failed machine refuses to run again; an unknown state fails.
TEST(MinlpRecord, RunRefusedOutsideItsStates) {
  struct Case {
    int state;
    const char* text;
  };
  // States 10 and 11 are known but final and share one message that names the state. 12 and -1 lie
  // outside the known states on either side and take the other message.
  for (const Case& c : {Case{10, "*** ERROR Cannot call MINLPrun when state is 10\n"},
                        Case{11, "*** ERROR Cannot call MINLPrun when state is 11\n"},
                        Case{12, "*** Reached unknown state 12  <MINLPrun>.\n"},
                        Case{-1, "*** Reached unknown state -1  <MINLPrun>.\n"}}) {
    // A new record is needed for each state, because a refused run changes the state it was given.
    RecordFixture f;
    f.rec->state = c.state;
    ZQ_context* zq = f.t.zq;
    EXPECT_EQ(MINLPrun(f.rec, zq->app_x, zq->lambda, 0, &zq->obj_value, zq->con_values, zq->obj_grad, zq->jac,
                       nullptr, nullptr, nullptr),
              ZQ_RC_INTERNAL_ERROR);
    EXPECT_EQ(f.t.take(), c.text);
    // Every refusal ends in state 11, even from 10 or an unknown state. A second call after state
    // 12 would therefore report that it cannot run in state 11.
    EXPECT_EQ(f.rec->state, 11);
  }
}

}  // namespace
