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
#include "cuts/miplc.h"
#include "mip/bnb/bnb_search.h"
#include "mip/methods/hqg.h"
#include "mip/mip_models.h"
#include "mip/record/minlp.h"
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
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.\n")) << out;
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

// P maximised with its objective negated: -0.65 at (1, 2); the objective
// rows then bound eta from above.
void buildPMax(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 5);
  }
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 2.8), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 5.4), 0);
  EXPECT_EQ(ZQ_add_obj_constant(t.zq, -(1.96 + 7.29)), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, -mip_test::kInf, 3.5);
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
      {"P maximised", buildPMax, {0, 0}, {1, 2}, -0.65},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MipModel t;
    k.build(t);
    t.intParam("mip_method", 2);
    t.start(k.start);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(t.has(out, "Zoquel using Hybrid QG method.\n")) << out;
    EXPECT_NEAR(objective(t), k.obj, 1e-6) << out;
    expectPoint(solution(t, 2), k.point);
  }
}

}  // namespace

namespace {

// The master routines on a loaded model: rows and their bounds.
struct MasterRow {
  double lo, up;
  std::vector<std::pair<int, double>> entries;
};

std::vector<MasterRow> rowsOf(const MipLc* lc) {
  std::vector<MasterRow> rows(size_t(MIPLCgetM(lc)));
  for (int i = 0; i < MIPLCgetM(lc); ++i) {
    rows[size_t(i)].lo = lc->lbs[i];
    rows[size_t(i)].up = lc->ubs[i];
  }
  for (int64_t k = 0; k < MIPLCgetNNZ(lc); ++k) rows[size_t(lc->rows[k])].entries.push_back({lc->vars[k], lc->vals[k]});
  return rows;
}

struct MasterFixture {
  SeqSearch s;
  ZqHqg* h = nullptr;
  explicit MasterFixture(ZQ_context* zq) {
    s.zq = zq;
    s.n = zq->app_n;
    s.m = zq->app_m;
    h = HQGconstruct(s);
  }
  ~MasterFixture() { HQGdestruct(h); }
};

TEST(HqgMaster, MilpStartsWithObjectiveAndLinearRowsAndAddsEmptyBatches) {
  MipModel t;
  buildK(t);
  ASSERT_EQ(ZQ_update(t.zq), 0);
  MasterFixture fx(t.zq);
  const double x[] = {1, 1, 0.25, 0}, g[] = {8, 11, 6, 4}, jac[] = {5, 7, 4, 3};
  MipLc* lc = initializeHQGM(20.5, t.zq, fx.h, x, g, jac);
  auto rows = rowsOf(lc);
  ASSERT_EQ(rows.size(), 2u);
  // Maximising: eta <= f + g (x' - x), as g x' - eta >= g x - f = 0.
  EXPECT_NEAR(rows[0].lo, 0.0, 1e-12);
  EXPECT_EQ(rows[0].up, DBL_MAX);
  ASSERT_EQ(rows[0].entries.size(), 5u);
  EXPECT_EQ(rows[0].entries[4], (std::pair<int, double>{4, -1.0}));
  EXPECT_EQ(rows[1].lo, -DBL_MAX);
  EXPECT_EQ(rows[1].up, 14.0);
  EXPECT_EQ(rows[1].entries.size(), 4u);
  const double lambda[] = {1, 0, 0, 0, 0}, c[] = {14};
  addValidIneqs(21.0, t.zq, fx.h, 0, x, lambda, c, g, jac, lc);
  addValidIneqs(21.0, t.zq, fx.h, 1, x, lambda, c, g, jac, lc);
  EXPECT_EQ(MIPLCgetM(lc), 2);
}

TEST(HqgMaster, NonlinearObjectiveWithoutLinearRowsStartsEmpty) {
  MipModel t;
  t.addVars(2);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  ASSERT_EQ(ZQ_update(t.zq), 0);
  MasterFixture fx(t.zq);
  const double x[] = {2, 1}, g[] = {4, 1};
  MipLc* lc = initializeHQGM(5.0, t.zq, fx.h, x, g, nullptr);
  EXPECT_EQ(MIPLCgetM(lc), 0);
  addValidIneqs(5.0, t.zq, fx.h, 0, x, nullptr, nullptr, g, nullptr, lc);
  auto rows = rowsOf(lc);
  ASSERT_EQ(rows.size(), 1u);
  // eta >= 5 + 4 (x - 2) + (y - 1): 4x + y - eta <= 4.
  EXPECT_EQ(rows[0].lo, -DBL_MAX);
  EXPECT_NEAR(rows[0].up, 4.0, 1e-12);
  EXPECT_EQ(rows[0].entries, (std::vector<std::pair<int, double>>{{0, 4.0}, {1, 1.0}, {2, -1.0}}));
}

TEST(HqgMaster, RowsOfNonlinearConstraintsByMode) {
  // N's constraint y - (x - 1.3)^2 = 0 is an equality: a two-sided row.
  mip_test::NRoutine mode;
  MipModel t;
  buildN(t, &mode);
  ASSERT_EQ(ZQ_update(t.zq), 0);
  MasterFixture fx(t.zq);
  const double x[] = {1, 0.5}, g[] = {0, 1}, jac[] = {0.6, 1};
  MipLc* lc = initializeHQGM(0.5, t.zq, fx.h, x, g, jac);
  ASSERT_EQ(MIPLCgetM(lc), 1);  // the objective row of the linear objective
  struct Case {
    const char* name;
    int mode;
    double lambda, c;
    bool row;
  };
  const Case cases[] = {
      {"zero multiplier", 0, 0.0, 0.41, false},
      {"NaN multiplier", 0, std::nan(""), 0.41, true},
      {"non-zero multiplier", 0, -2.0, 0.41, true},
      {"satisfied", 1, 0.0, 0.0, false},
      {"violated above", 1, 0.0, 0.41, true},
      {"violated below", 1, 0.0, -0.2, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int before = MIPLCgetM(lc);
    const double lambda[] = {k.lambda, 0, 0}, c[] = {k.c};
    addValidIneqs(0.5, t.zq, fx.h, k.mode, x, lambda, c, g, jac, lc);
    auto rows = rowsOf(lc);
    ASSERT_EQ(int(rows.size()), before + (k.row ? 1 : 0));
    if (!k.row) continue;
    // 0 <= c + J (x' - x) <= 0 with J x = 0.6 + 0.5 = 1.1.
    const MasterRow& r = rows.back();
    EXPECT_NEAR(r.lo, -k.c + 1.1, 1e-12);
    EXPECT_NEAR(r.up, -k.c + 1.1, 1e-12);
    EXPECT_EQ(r.entries, (std::vector<std::pair<int, double>>{{0, 0.6}, {1, 1.0}}));
  }
}

// min -0.5 - 1.8x, 2x <= 1, x integer in [0, 1]: root relaxation -1.4 at
// x = 0.5, the only integer point x = 0 with -0.5. With the start heuristics
// off, the first incumbent comes from the child x <= 0 while x >= 1 is still
// open: gap 0.9, relative 0.9 / max(1, 0.5) = 0.9.
TEST(Hqg, RelativeGapTestAtTheFirstIncumbent) {
  // 1.0 stops there with the gap open; 0.89 goes on to the infeasible child,
  // whose end closes the gap.
  struct Case {
    double gapRel;
    int nodes;
    bool stopsOpen;
  };
  const Case cases[] = {{1.0, 3, true}, {0.89, 4, false}};
  const std::string openGap = "Final optimality gap (abs / rel)   =  9.00e-01 /   9.00e-01 (90.00%)\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gapRel);
    MipModel t;
    t.addVars(1);
    t.addCons(1);
    EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
    t.bounds(0, 0, 1);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -1.8), 0);
    EXPECT_EQ(ZQ_add_obj_constant(t.zq, -0.5), 0);
    t.row(0, {{0, 2.0}}, -mip_test::kInf, 1.0);
    t.intParam("mip_method", 2);
    t.intParam("mip_rounding", 0);
    t.intParam("mip_heuristic_feaspump", 0);
    t.intParam("mip_heuristic_mpec", 0);
    t.dblParam("mip_opt_gap_rel", k.gapRel);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "EXIT: Optimal solution found.\n")) << out;
    EXPECT_EQ(t.has(out, openGap), k.stopsOpen) << out;
    int nodes = 0;
    EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
    EXPECT_EQ(nodes, k.nodes) << out;
    EXPECT_NEAR(objective(t), -0.5, 1e-9);
  }
}

// min (x - 1.2)^2 + (z - 2.5)^2, x integer in [0, 3], z in [0, 5], with
// fstopval 0.5: the fixed-integer solves stop at their first satisfactory
// point, which is not stationary, so a later master can return to the same
// x below the incumbent. Its fixed-integer solution does not beat the
// incumbent and the node is fathomed there (an integral line " f") rather
// than re-queued again.
TEST(Hqg, RepeatedAssignmentThatDoesNotBeatTheIncumbentIsFathomed) {
  const std::string dir = mip_test::outDir("hqg_repeat");
  std::remove((dir + "zdbg_mip.log").c_str());
  std::string out;
  {
    MipModel t;
    t.addVars(2);
    EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
    t.bounds(0, 0, 3);
    t.bounds(1, 0, 5);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.4), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -5.0), 0);
    EXPECT_EQ(ZQ_add_obj_constant(t.zq, 1.44 + 6.25), 0);
    t.intParam("mip_method", 2);
    t.intParam("mip_outlevel", 1);
    t.intParam("mip_outinterval", 1);
    t.intParam("mip_debug", 1);
    t.dblParam("fstopval", 0.5);
    t.intParam("mip_maxnodes", 50);  // a node re-queued for ever stops here
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    const int rc = ZQ_solve(t.zq);
    out = t.take();
    // The fathomed repeat empties the tree (the root bound stays below the
    // incumbent by more than the gap tolerances).
    EXPECT_EQ(rc, ZQ_RC_MIP_EXPLORED_FEAS) << out;
  }
  EXPECT_NE(readFile(dir + "zdbg_mip.log").find("Integers fixed does not beat incumbent, fathoming the node.\n"),
            std::string::npos);
  // Integral lines start with "*": some re-queued ("re"), one fathomed.
  int requeued = 0, fathomed = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("*", 0) != 0) continue;
    if (line.find(" re ") != std::string::npos) ++requeued;
    if (line.find("  f ") != std::string::npos) ++fathomed;
  }
  EXPECT_GE(requeued, 1) << out;
  EXPECT_EQ(fathomed, 1) << out;
}

TEST(Hqg, StopsByRelativeGapAndNodeLimit) {
  // K from the start: with mip_opt_gap_rel 1.0 the first incumbent closes
  // any gap below its magnitude; with mip_maxnodes 5 the processed count,
  // root included, stops at five.
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 2);
    t.dblParam("mip_opt_gap_rel", 1.0);
    EXPECT_EQ(ZQ_solve(t.zq), 0);
    int nodes = 0;
    EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
    EXPECT_LE(nodes, 2);
  }
  {
    MipModel t;
    buildK(t);
    t.intParam("mip_method", 2);
    t.intParam("mip_maxnodes", 5);
    t.intParam("mip_rounding", 0);
    t.intParam("mip_heuristic_feaspump", 0);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    // The master's integral points found the incumbent by the fifth node.
    EXPECT_EQ(rc, ZQ_RC_MIP_NODE_LIMIT_FEAS) << out;
    int nodes = 0;
    EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &nodes), 0);
    EXPECT_EQ(nodes, 5);
  }
}

}  // namespace

namespace {

TEST(HqgLog, LineFormsByCase) {
  MipModel t;
  buildK(t);
  ZqMinlp rec{};
  rec.zq = t.zq;
  rec.root_set = 1;
  rec.root_bound = 22.0;
  rec.nodes_processed = 7;
  SeqSearch s;
  s.zq = t.zq;
  s.rec = &rec;
  s.outlevel = 1;
  ZqHqg* h = HQGconstruct(s);
  t.take();
  struct Case {
    const char* name;
    int have, processed, a, rc, code;
    double v;
    const char* line;
  };
  const Case cases[] = {
      {"pruned infeasible", 0, 7, -1, -200, 1, 0.0,
       "       7       0             INFEASIBLE  pr    2.200000e+01                 \n"},
      {"fathomed bound", 1, 7, -1, 0, 2, 20.5,
       "       7       0            2.050000e+01  f    2.200000e+01    2.100000e+01\n"},
      {"re-queued", 1, 7, 0, 0, 3, 21.0,
       "*      7       0       0    2.100000e+01 re    2.200000e+01    2.100000e+01\n"},
      {"fixed infeasible", 0, 7, 2, -200, 4, 0.0,
       "       7       0       2     INFEASIBLE  ri    2.200000e+01                 \n"},
      {"fractional", 0, 10, 2, 0, 0, 21.5, "      10       0       2                       2.200000e+01                \n"},
      {"unbounded", 0, 7, -1, -300, 0, 0.0,
       "       7       0              UNBOUNDED        2.200000e+01                 \n"},
      {"failed", 0, 7, -1, -501, 0, 0.0, "       7       0             FAILED -501       2.200000e+01                 \n"},
      {"failed with count", 0, 7, 3, -501, 0, 0.0,
       "       7       0       3      FAILED -501       2.200000e+01                 \n"},
      {"unknown code", 0, 7, -1, 0, 9, 1.0, "       7       0            1.000000e+00 ??    2.200000e+01                \n"},
      {"skipped by the interval", 0, 7, 2, 0, 0, 21.5, ""},
      {"closing line", 1, 7, 2, 0, 5, 21.0, "       7       0       2                       2.200000e+01    2.100000e+01\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    rec.have_inc = k.have;
    rec.inc_obj = 21.0;
    rec.nodes_processed = k.processed;
    t.intParam("mip_outinterval", k.processed == 7 && std::string(k.name) == "skipped by the interval" ? 10 : 1);
    HQGprintNodeIter(k.v, h, k.a, k.rc, k.code);
    EXPECT_EQ(t.take(), k.line);
  }
  HQGdestruct(h);
}

}  // namespace

namespace {

TEST(Hqg, NonConvexModelNBothMethods) {
  // The feasibility pump finds 0.09 at x = 1 before the search. The
  // sequential branch-and-bound closes its bound on it; the hybrid method's
  // masters all carry the linearisation y = 0 of the equality at the root
  // relaxation, so its bound stays 0 and it ends with the gap open.
  struct Case {
    int method, rc;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {4, 0, {"EXIT: Optimal solution found (assuming convexity).\n"}},
      {2,
       ZQ_RC_MIP_EXPLORED_FEAS,
       {"WARNING: Problem appears to have nonlinear equalities and be non-convex.\n",
        "WARNING: Option mip_method=2 not intended for nonconvex problem.\n", "Zoquel using Hybrid QG method.\n",
        "EXIT: All nodes have been explored. Integer feasible point found.\n",
        "Final optimality gap (abs / rel)   =  9.00e-02 /   9.00e-02 ( 9.00%)\n"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    mip_test::NRoutine mode;
    MipModel t;
    buildN(t, &mode);
    t.intParam("mip_method", k.method);
    EXPECT_EQ(ZQ_solve(t.zq), k.rc);
    const std::string out = t.take();
    EXPECT_TRUE(t.has(out, "Zoquel found integer feasible point in 1 heuristic iteration\n")) << out;
    for (const std::string& line : k.lines) EXPECT_TRUE(t.has(out, line)) << line << "\n" << out;
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, 0.09, 1e-6);
    expectPoint(solution(t, 2), {1, 0.09});
  }
}

}  // namespace

namespace {

// min -x - y, x^2 + y^2 <= 2.5 by quadratic terms, x, y integer in [0, 3]:
// optimum -2 at (1, 1). The linearisation at the root relaxation,
// x + y <= 2.24, leaves (2, 0) to the master, which the disk excludes.
void buildDisk(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 3);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -1.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, -mip_test::kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 2.5), 0);
}

// The hybrid method with a node line per node and the start heuristics off,
// so that the master and its sub-solves decide alone.
void hybridWithNodeLines(MipModel& t) {
  t.intParam("mip_method", 2);
  t.intParam("mip_outlevel", 1);
  t.intParam("mip_outinterval", 1);
  t.intParam("mip_rounding", 0);
  t.intParam("mip_heuristic_feaspump", 0);
  t.intParam("mip_heuristic_mpec", 0);
}

TEST(Hqg, InfeasibleAssignmentGoesThroughTheFeasibilityProblem) {
  const std::string dir = mip_test::outDir("hqg_feasibility");
  std::remove((dir + "zdbg_mip.log").c_str());
  std::string out;
  {
    MipModel t;
    buildDisk(t);
    hybridWithNodeLines(t);
    t.intParam("mip_debug", 1);
    EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "outdir", dir.c_str()), 0);
    const int rc = ZQ_solve(t.zq);
    out = t.take();
    EXPECT_EQ(rc, 0) << out;
    double f = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(t.zq, &f), 0);
    EXPECT_NEAR(f, -2.0, 1e-6);
    expectPoint(solution(t, 2), {1, 1});
  }
  EXPECT_NE(out.find(" ri  "), std::string::npos) << out;
  EXPECT_NE(readFile(dir + "zdbg_mip.log").find("TBD updated HQG master with MINLP-FR"), std::string::npos);
}

// A sub-solve that ends with a positive code (a request: every evaluation of
// the search goes through the host's routines, so nobody could answer it)
// fails that node: it is branched, the method goes on to its own end and
// never hands the code to the host. The first sub-solve of each kind answers
// 1 here; K reaches its master and fixed-integer solves, the disk model its
// feasibility problem.
struct PositiveCodeSeam {
  static int kind, calls;
  static int answer(int k, int, int rc) {
    if (k != kind) return rc;
    return ++calls == 1 ? 1 : rc;
  }
};
int PositiveCodeSeam::kind = -1;
int PositiveCodeSeam::calls = 0;

TEST(Hqg, PositiveSubSolveCodeFailsTheNodeAndTheMethodGoesOn) {
  struct Case {
    const char* name;
    int kind;
    void (*build)(MipModel&);
    int n;
    double obj;
    std::vector<double> point;
  };
  const Case cases[] = {
      {"master relaxation", kZqSubRelaxation, mip_test::buildK, 4, 21.0, {0, 1, 1, 1}},
      {"integers fixed", kZqSubFixedInt, mip_test::buildK, 4, 21.0, {0, 1, 1, 1}},
      {"feasibility problem", kZqSubFeasibility, buildDisk, 2, -2.0, {1, 1}},
  };
  SEQBNBsubSolveSeam() = PositiveCodeSeam::answer;
  struct Reset {
    ~Reset() { SEQBNBsubSolveSeam() = nullptr; }
  } reset;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PositiveCodeSeam::kind = k.kind;
    PositiveCodeSeam::calls = 0;
    MipModel t;
    k.build(t);
    hybridWithNodeLines(t);
    const int rc = ZQ_solve(t.zq);
    const std::string out = t.take();
    EXPECT_GE(PositiveCodeSeam::calls, 1) << out;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("FAILED   1"), std::string::npos) << out;
    EXPECT_NEAR(objective(t), k.obj, 1e-6) << out;
    expectPoint(solution(t, k.n), k.point);
  }
}

}  // namespace

namespace {

// K, P and Q through the older interface: one evaluation routine answers
// every request by its request code (values, first derivatives, Hessian of
// the Lagrangian with or without the objective part, and its product).
char gOlderModel = 'K';

int olderRoutine(ZQ_context*, int request, int, int, int, int, const double* x, const double* lambda, double* obj,
                 double* c, double* g, double* jac, double* hess, double* hv, void*) {
  const double sigma = request == ZQ_EVALH_NO_F || request == ZQ_EVALHV_NO_F ? 0.0 : 1.0;
  switch (gOlderModel) {
    case 'K': {
      const double p[] = {8, 11, 6, 4}, w[] = {5, 7, 4, 3};
      if (request == ZQ_EVALFC) {
        *obj = 0.0;
        c[0] = 0.0;
        for (int j = 0; j < 4; ++j) {
          *obj += p[j] * x[j];
          c[0] += w[j] * x[j];
        }
      } else if (request == ZQ_EVALGA) {
        for (int j = 0; j < 4; ++j) {
          g[j] = p[j];
          jac[j] = w[j];
        }
      } else if (request == ZQ_EVALHV || request == ZQ_EVALHV_NO_F) {
        for (int j = 0; j < 4; ++j) hv[j] = 0.0;
      }
      return 0;
    }
    case 'P': {
      const double a = x[0] - 1.4, b = x[1] - 2.7;
      if (request == ZQ_EVALFC) {
        *obj = a * a + b * b;
        c[0] = x[0] + x[1];
      } else if (request == ZQ_EVALGA) {
        g[0] = 2 * a;
        g[1] = 2 * b;
        jac[0] = jac[1] = 1.0;
      } else if (request == ZQ_EVALH || request == ZQ_EVALH_NO_F) {
        hess[0] = hess[1] = 2 * sigma;
      } else if (request == ZQ_EVALHV || request == ZQ_EVALHV_NO_F) {
        hv[0] *= 2 * sigma;
        hv[1] *= 2 * sigma;
      }
      return 0;
    }
    default: {  // Q
      if (request == ZQ_EVALFC) {
        *obj = -2 * x[0] - 3 * x[1];
        c[0] = x[0] * x[0] + x[1] * x[1];
      } else if (request == ZQ_EVALGA) {
        g[0] = -2.0;
        g[1] = -3.0;
        jac[0] = 2 * x[0];
        jac[1] = 2 * x[1];
      } else if (request == ZQ_EVALH || request == ZQ_EVALH_NO_F) {
        hess[0] = hess[1] = 2 * lambda[0];
      } else if (request == ZQ_EVALHV || request == ZQ_EVALHV_NO_F) {
        hv[0] *= 2 * lambda[0];
        hv[1] *= 2 * lambda[0];
      }
      return 0;
    }
  }
}

struct Answer {
  int rc = 0, nodes = 0;
  double obj = 0.0;
  std::vector<double> x;
  std::string log;
};

Answer solveOlder(char model, int method) {
  gOlderModel = model;
  Answer a;
  ZQ_context* zq = zq_test::newOlderContext(&a.log);
  EXPECT_NE(zq, nullptr);
  EXPECT_EQ(ZQL_set_int_param_by_name(zq, "mip_method", method), 0);
  const double inf = mip_test::kInf;
  const int ctype[] = {ZQL_CONTYPE_LINEAR};
  const int cfn[] = {1};
  const int hr[] = {0, 1}, hc[] = {0, 1};
  int rc = 0, n = 0;
  if (model == 'K') {
    n = 4;
    const int types[] = {2, 2, 2, 2}, jv[] = {0, 1, 2, 3}, jc[] = {0, 0, 0, 0};
    const double lo[] = {0, 0, 0, 0}, up[] = {1, 1, 1, 1}, cLo[] = {-inf}, cUp[] = {14}, x0[] = {0, 0, 0, 0};
    rc = ZQL_mip_init_problem(zq, n, ZQL_OBJGOAL_MAXIMIZE, ZQL_OBJTYPE_LINEAR, 0, types, lo, up, 1, ctype, cfn, cLo,
                              cUp, 4, jv, jc, 0, nullptr, nullptr, x0, nullptr);
  } else {
    n = 2;
    const bool p = model == 'P';
    const int types[] = {1, 1}, jv[] = {0, 1}, jc[] = {0, 0};
    const int qtype[] = {ZQL_CONTYPE_QUADRATIC};
    const double lo[] = {0, 0}, up[] = {p ? 5.0 : 3.0, p ? 5.0 : 3.0}, cLo[] = {-inf}, cUp[] = {p ? 3.5 : 5.5};
    const double x0[] = {0, 0};
    rc = ZQL_mip_init_problem(zq, n, ZQL_OBJGOAL_MINIMIZE, p ? ZQL_OBJTYPE_QUADRATIC : ZQL_OBJTYPE_LINEAR, 1, types,
                              lo, up, 1, p ? ctype : qtype, cfn, cLo, cUp, 2, jv, jc, 2, hr, hc, x0, nullptr);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ZQL_set_func_callback(zq, olderRoutine), 0);
  EXPECT_EQ(ZQL_set_grad_callback(zq, olderRoutine), 0);
  EXPECT_EQ(ZQL_set_hess_callback(zq, olderRoutine), 0);
  a.x.assign(size_t(n), 0.0);
  std::vector<double> lambda(size_t(n + 1), 0.0);
  a.rc = ZQL_mip_solve(zq, a.x.data(), lambda.data(), 0, &a.obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  a.nodes = zq->mip.num_nodes;
  ZQL_free(&zq);
  return a;
}

Answer solveCurrent(char model, int method) {
  Answer a;
  MipModel t;
  if (model == 'K') mip_test::buildK(t);
  else if (model == 'P') mip_test::buildP(t);
  else mip_test::buildQ(t);
  const int n = model == 'K' ? 4 : 2;
  t.start(std::vector<double>(size_t(n), 0.0));
  t.intParam("mip_method", method);
  a.rc = ZQ_solve(t.zq);
  a.log = t.take();
  a.obj = objective(t);
  a.x = solution(t, n);
  EXPECT_EQ(ZQ_get_mip_number_nodes(t.zq, &a.nodes), 0);
  return a;
}

TEST(Hqg, OlderInterfaceRoutineGivesTheAnswerOfTheCallbacks) {
  struct Case {
    char model;
    double obj;
    std::vector<double> point;
  };
  const Case cases[] = {{'K', 21.0, {0, 1, 1, 1}}, {'P', 0.65, {1, 2}}, {'Q', -8.0, {1, 2}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, k.model));
    const Answer older = solveOlder(k.model, 2);
    const Answer current = solveCurrent(k.model, 2);
    EXPECT_EQ(older.rc, 0) << older.log;
    EXPECT_NE(older.log.find("Zoquel using Hybrid QG method.\n"), std::string::npos) << older.log;
    EXPECT_EQ(older.rc, current.rc) << older.log << "\n----\n" << current.log;
    EXPECT_NEAR(older.obj, k.obj, 1e-6);
    EXPECT_NEAR(current.obj, k.obj, 1e-6);
    expectPoint(older.x, k.point);
    expectPoint(current.x, k.point);
    EXPECT_EQ(older.nodes, current.nodes);
  }
}

// The node problems of an older-interface host are copies that its routines
// evaluate; a constraint it declares quadratic has no quadratic terms of the
// model record there (the presolve and the convexity check read them).
TEST(Hqg, OlderInterfaceQuadraticConstraintInNodeProblemsOfEveryMethod) {
  for (const int method : {1, 2, 4}) {
    SCOPED_TRACE(method);
    const Answer older = solveOlder('Q', method);
    EXPECT_EQ(older.rc, 0) << older.log;
    EXPECT_NEAR(older.obj, -8.0, 1e-6) << older.log;
    expectPoint(older.x, {1, 2});
  }
}

}  // namespace
