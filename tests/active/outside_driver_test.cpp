// The drivers of the outside LP libraries, run end to end on the stand-in
// library (each of its problems a real simplex model): whole solves against
// Clp, the parameters and controls the drivers set, the maps of status and
// basis, the diagnostics, the multiplier LP and the column deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/cplex_driver.h"
#include "active/dravix_driver.h"
#include "active/lp_library.h"
#include "active/lp_model_util.h"
#include "active/lp_setup.h"
#include "active/outside_lp.h"
#include "common/test_data_util.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"

namespace {

using lp_test::CallLog;
using lp_test::Solver;
constexpr double kInf = lp_test::kInf;
// These are the values of the act_lpsolver option. The value 1 selects Clp, which the tests use as
// the reference.
constexpr int kCplex = 2, kDravix = 3;

// Option that names the library to load for the solver; any value other than kCplex gets the
// second library's option.
const char* libOption(int solver) { return solver == kCplex ? "cplexlibname" : "dravixlibname"; }

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The search restarts one character after each hit, so overlapping hits count too ("aa" occurs
// twice in "aaa"). A pattern also matches as a prefix, which is why callers end a problem's name
// with a space: "cplexlp " does not match "cplexlp2".
int count(const std::string& text, const std::string& what) {
  int k = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

// min -x0 - x1, x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x >= 0.
lp_test::Lp smallLp() {
  // Both rows are tight at the optimum: x0 + 2 x1 = 4 and 3 x0 + x1 = 6 give x = (1.6, 1.2) and
  // the objective -2.8.
  lp_test::Lp lp = lp_test::twoByTwo();
  lp.obj = {-1, -1};
  lp.goal = 0;
  return lp;
}

// Clp's solve supplies the reference multipliers, and each outside library must then give the same
// point and the same signed multipliers, with exactly one load of its first problem.
TEST(OutsideDriver, SmallLpSolvesAsWithClp) {
  Solver ref(smallLp());
  ASSERT_EQ(ref.solve(), 0);
  const std::vector<double> refLambda = ref.lambda();
  // Stationarity gives y0 + 3 y1 = 1 and 2 y0 + y1 = 1, so y = (0.4, 0.2). Only the magnitude is
  // checked here; the signs are compared between the solvers below.
  ASSERT_NEAR(std::fabs(refLambda[0]), 0.4, 1e-9);
  ASSERT_NEAR(std::fabs(refLambda[1]), 0.2, 1e-9);
  struct Case {
    int solver;
    const char* load;
    // A call that may not show up in the log: a load of the first library's second problem, or a
    // quadratic load in the second library.
    const char* never;
  } cases[] = {
      {kCplex, "CPXLcopylp cplexlp 2 2", "CPXLcopylp cplexlp2"},
      {kDravix, "DRVXloadlp64 #1 lp 2 2", "DRVXloadqp64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.solver);
    CallLog calls;
    Solver s(smallLp());
    s.setInt("act_lpsolver", c.solver);
    s.setChar(libOption(c.solver), ZQ_LP_FIXTURE_FULL);
    ASSERT_EQ(s.solve(), 0) << s.log();
    EXPECT_NEAR(s.obj(), -2.8, 1e-12);
    const std::vector<double> x = s.x(), lambda = s.lambda();
    EXPECT_NEAR(x[0], 1.6, 1e-12);
    EXPECT_NEAR(x[1], 1.2, 1e-12);
    for (size_t k = 0; k < lambda.size(); ++k) EXPECT_NEAR(lambda[k], refLambda[k], 1e-12) << k;
    const std::string log = calls.text();
    // A count of exactly one also rules out a reload later in the same solve.
    EXPECT_EQ(count(log, c.load), 1) << log;
    EXPECT_FALSE(has(log, c.never)) << log;
  }
}

TEST(OutsideDriver, NetlibLpsReachClpsObjective) {
  const char* names[] = {"afiro", "sc50a", "sc105", "kb2", "adlittle", "blend", "share2b"};
  for (const char* name : names) {
    const std::string file = test_data::file(std::string("lp/") + name + ".mps");
    // Indexed by the solver number, so slot 0 stays unused. Solver 1 must come first in the loop
    // below, because its objective is what the other two are compared with.
    double objective[4] = {};
    for (int solver : {1, kCplex, kDravix}) {
      SCOPED_TRACE(std::string(name) + " solver " + std::to_string(solver));
      ZQ_context* zq = nullptr;
      ASSERT_EQ(ZQ_new(&zq), 0);
      ASSERT_EQ(ZQ_load_mps_file(zq, file.c_str()), 0);
      ZQ_set_int_param_by_name(zq, "algorithm", 3);
      ZQ_set_int_param_by_name(zq, "outlev", 0);
      ZQ_set_int_param_by_name(zq, "act_lpsolver", solver);
      if (solver != 1) ZQ_set_char_param_by_name(zq, libOption(solver), ZQ_LP_FIXTURE_FULL);
      EXPECT_EQ(ZQ_solve(zq), 0);
      int status = 0;
      ZQ_get_solution(zq, &status, &objective[solver], nullptr, nullptr);
      ZQ_free(&zq);
      // The tolerance is relative with a floor: an objective of 500 may differ by 5e-5, one of 0.2
      // by 1e-7.
      EXPECT_NEAR(objective[solver], objective[1], 1e-7 * std::max(1.0, std::fabs(objective[1])));
    }
  }
}

// A context with a small active-set block and both problems of one outside
// library created on the stand-in, for direct driver calls.
class OutsideBench {
 public:
  // The library's name, the solver choice and the block must all be in place before the models are
  // created at the end, and that call runs under the context's lock.
  explicit OutsideBench(int solver, int n = 3, int rows = 2) : solver_(solver) {
    ZQ_new(&zq);
    ZQ_set_puts_callback(zq, lp_test::collect, &log_);
    ZQ_set_char_param_by_name(zq, libOption(solver), ZQ_LP_FIXTURE_FULL);
    ZQ_set_int_param_by_name(zq, "act_lpsolver", solver);
    // The context points at a member of this bench and does not own it, so the destructor has to
    // detach it again.
    zq->act = &block;
    block.n = n;
    block.mI = block.rows = rows;
    // No ZQ_solve runs here, so the bench starts the solve's wall clock itself before it calls a
    // driver.
    startTimer(zq->profile, kZqWallSolve);
    ZqLock lock(zq);
    EXPECT_EQ(solver == kCplex ? cplexCreateModels(zq) : dravixCreateModels(zq), 1);
  }
  // The handles go first, under the lock. The inner scope ends the lock before ZQ_free destroys
  // the context it refers to, and act is cleared so that the context does not keep a pointer to
  // the bench's own block.
  ~OutsideBench() {
    {
      ZqLock lock(zq);
      zqLpHandlesRelease(zq);
    }
    zqFree(&block.drv_index);
    zqFree(&block.drv_rowtype);
    zqFree(&block.drv_bndtype);
    zqFree(&block.drv_slack);
    zq->act = nullptr;
    ZQ_free(&zq);
  }
  // min c.x, x >= lo (x0 <= 1), -x0 - 2 x1 >= -4, -3 x0 - x1 >= -10 (two
  // 'G' rows) in the given mode; the LP status.
  int solve(int mode, std::vector<double> obj = {-1, -1, 1}) {
    // The column count follows the objective's length. A two-entry objective therefore solves
    // without x2, and the third entries of the arrays below go unread by column.
    const int nc = int(obj.size());
    std::vector<double> lo(size_t(nc), 0.0), up(size_t(nc), 1e20), rlo = {-4, -10}, ranges(2, 0.0);
    up[0] = 1;
    // The matrix is stored by columns: column 0 holds (-1, -3), column 1 holds (-2, -1), and
    // column 2 is empty, with start 4 and count 0. The array cols repeats the column of each
    // entry, so that rows, cols and vals also form triplets.
    const std::vector<int64_t> starts = {0, 2, 4, 4};
    const std::vector<int> counts = {2, 2, 0}, rows = {0, 1, 0, 1}, cols = {0, 0, 1, 1};
    const std::vector<double> vals = {-1, -3, -2, -1};
    sol.assign(size_t(nc + 3), 0.0);
    mult.assign(3, 0.0);
    red.assign(size_t(nc), 0.0);
    // The columns come first, then the two rows. The fill of -1 is none of the codes the tests
    // expect, so an entry left unset shows up.
    basis.assign(size_t(nc + 2), -1);
    slack.assign(2, 0.0);
    int status = -1, iters = -1;
    objective = 0;
    ZqLock lock(zq);
    // The two drivers take the same data in the same order, except that only the first takes the
    // ranges. The literal 4 is the number of matrix entries.
    if (solver_ == kCplex) {
      cplexdriver(zq, nc, 2, 0, &status, &objective, sol.data(), mult.data(), red.data(), mode, rlo.data(), obj.data(),
                  starts.data(), counts.data(), rows.data(), vals.data(), lo.data(), up.data(), ranges.data(), 4,
                  basis.data(), &iters, cols.data(), block.n, slack.data());
    } else {
      dravixdriver(zq, nc, 2, 0, &status, &objective, sol.data(), mult.data(), red.data(), mode, rlo.data(),
                   obj.data(), starts.data(), counts.data(), rows.data(), vals.data(), lo.data(), up.data(), 4,
                   basis.data(), &iters, cols.data(), block.n, slack.data());
    }
    return status;
  }
  // Lets a table of cases mix real and integer options: the integer setter is tried when the real
  // one refuses the name. The value is then truncated, so integer options need whole numbers.
  void set(const char* name, double v) {
    if (ZQ_set_double_param_by_name(zq, name, v) != 0) ZQ_set_int_param_by_name(zq, name, int(v));
  }
  const std::string& log() const { return log_.text; }

  ZQ_context* zq = nullptr;
  ZqActiveSet block{};
  std::vector<double> sol, mult, red, slack;
  std::vector<int> basis;
  double objective = 0;

 private:
  int solver_;
  lp_test::Log log_;
};

// Three solves on one bench: a load, a change of the objective alone, and a change of everything.
// The log must show that the last two work on the loaded problem.
TEST(OutsideDriver, SolvesChangesAndMapsTheBasis) {
  // With SQP allowed the second library still loads and changes an LP.
  for (int sqpAllowed : {0, 1}) {
    for (int solver : {kCplex, kDravix}) {
      SCOPED_TRACE(testing::Message() << solver << ", SQP allowed " << sqpAllowed);
      CallLog calls;
      OutsideBench b(solver);
      b.block.sqp_allowed = sqpAllowed;
      ASSERT_EQ(b.solve(0), 0);
      // x0 at its upper bound 1, x1 = 1.5 basic, x2 at its lower bound; the
      // first row tight, the second slack.
      EXPECT_NEAR(b.sol[0], 1.0, 1e-12);
      // With x0 = 1 the first row leaves 2 x1 <= 3, so x1 = 1.5, and the second row's 3 + 1.5
      // stays below 10. The positive cost keeps x2 at 0, which makes the objective -1 - 1.5 =
      // -2.5.
      EXPECT_NEAR(b.sol[1], 1.5, 1e-12);
      EXPECT_NEAR(b.objective, -2.5, 1e-12);
      // Order x0, x1, x2, row 0, row 1. Code 0 is nonbasic at the lower bound, 1 nonbasic at the
      // upper bound and 3 basic. There are two basic entries, as many as rows.
      EXPECT_EQ(b.basis, (std::vector<int>{1, 3, 0, 0, 3}));
      // A changed objective in place (mode 2): now x1 alone, at 2.
      ASSERT_EQ(b.solve(2, {0, -1, 1}), 0);
      // Without a cost on x0, leaving it at 0 frees the whole first row for x1: 2 x1 <= 4.
      EXPECT_NEAR(b.sol[1], 2.0, 1e-12);
      EXPECT_NEAR(b.objective, -2.0, 1e-12);
      // Mode 3 changes objective, matrix, right-hand sides and the bounds of
      // the n step columns, 'L' then 'U'.
      ASSERT_EQ(b.solve(3), 0);
      const std::string log = calls.text();
      if (solver == kCplex) {
        // One load over all three solves: modes 2 and 3 may not copy the problem again.
        EXPECT_EQ(count(log, "CPXLcopylp cplexlp "), 1);
        // The five calls must follow each other directly in this order. Their counts are the 3
        // columns, 4 matrix entries, 2 rows and the 3 step columns for each kind of bound.
        EXPECT_TRUE(has(log, "CPXLchgobj cplexlp 3\nCPXLchgcoeflist cplexlp 4\nCPXLchgrhs cplexlp 2\n"
                             "CPXLchgbds cplexlp 3 L\nCPXLchgbds cplexlp 3 U\n"))
            << log;
      } else {
        EXPECT_EQ(count(log, "DRVXloadlp64 #1 "), 1);
        EXPECT_FALSE(has(log, "DRVXloadqp64")) << log;
        EXPECT_TRUE(has(log, "DRVXchgobj #1 3\nDRVXchgmcoef64 #1 4\nDRVXchgrhs #1 2\n"
                             "DRVXchgbounds #1 3 L\nDRVXchgbounds #1 3 U\n"))
            << log;
      }
    }
  }
}

TEST(OutsideDriver, ParametersAndControlsFromTheOptions) {
  // Each case sets one option and names the line each library must then log. The first library's
  // feasibility tolerance is held between 1e-9 and 1e-4, while the second takes 1e-12 and 1e-3 as
  // given. In a MIP node, 1e-8 is tightened to 1e-9 and 1e-10. With act_lpalg 0 the mode picks the
  // algorithm: primal after a changed objective (mode 2), which leaves the old basis primal
  // feasible, and dual in modes 1 and 3.
  struct Case {
    const char* option;
    double value;
    bool mipNode;
    int mode;
    const char* cplex;   // expected line of the first library
    const char* dravix;  // and of the second
  } cases[] = {
      {"act_lpfeastol", 1e-12, false, 0, "CPXLsetdblparam 1016 1e-09", "DRVXsetdblcontrol #1 7003 1e-12"},
      {"act_lpfeastol", 1e-3, false, 0, "CPXLsetdblparam 1016 0.0001", "DRVXsetdblcontrol #1 7003 0.001"},
      {"act_lpfeastol", 1e-8, false, 0, "CPXLsetdblparam 1016 1e-08", "DRVXsetdblcontrol #1 7003 1e-08"},
      {"act_lpfeastol", 1e-8, true, 0, "CPXLsetdblparam 1016 1e-09", "DRVXsetdblcontrol #1 7003 1e-10"},
      {"act_lpalg", 0, false, 2, "CPXLsetintparam 1062 1", "DRVXlpoptimize #1 \"p\""},
      {"act_lpalg", 0, false, 1, "CPXLsetintparam 1062 2", "DRVXlpoptimize #1 \"d\""},
      {"act_lpalg", 0, false, 3, "CPXLsetintparam 1062 2", "DRVXlpoptimize #1 \"d\""},
      {"act_lpalg", 1, false, 3, "CPXLsetintparam 1062 1", "DRVXlpoptimize #1 \"p\""},
      {"act_lpalg", 2, false, 2, "CPXLsetintparam 1062 2", "DRVXlpoptimize #1 \"d\""},
      {"act_lpalg", 3, false, 0, "CPXLsetintparam 1062 4", "DRVXlpoptimize #1 \"b\""},
      {"act_lppresolve", 1, false, 0, "CPXLsetintparam 1030 1", "DRVXsetintcontrol64 #1 8011 1"},
      {"act_lppresolve", 0, false, 0, "CPXLsetintparam 1030 0", "DRVXsetintcontrol64 #1 8011 0"},
      {"simplex_maxit", 0, false, 0, "CPXLsetintparam 1020 1000", "DRVXsetintcontrol64 #1 8007 1000"},
      {"simplex_maxit", 77, false, 0, "CPXLsetintparam 1020 77", "DRVXsetintcontrol64 #1 8007 77"},
  };
  for (const Case& c : cases) {
    for (int solver : {kCplex, kDravix}) {
      SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.value) + " mode " + std::to_string(c.mode) +
                   " solver " + std::to_string(solver));
      CallLog calls;
      OutsideBench b(solver);
      b.set(c.option, c.value);
      b.zq->role[kZqRoleMipSub] = c.mipNode;
      // The other modes change a problem that is already loaded, so a load has to come first.
      if (c.mode != 0) b.solve(0);
      b.solve(c.mode);
      const std::string log = calls.text();
      const std::string want = solver == kCplex ? c.cplex : c.dravix;
      // The line of the last solve (settings of mode 0 come only with a load).
      const size_t last = c.mode == 0 ? 0 : log.rfind(solver == kCplex ? "CPXLchgobj" : "DRVXchgobj");
      // The newline makes the match exact at its end: a wanted value of 1 is not found in a logged
      // 10.
      EXPECT_NE(log.find(want + "\n", last), std::string::npos) << log;
    }
  }
  // The fixed settings of a load.
  for (int solver : {kCplex, kDravix}) {
    CallLog calls;
    OutsideBench b(solver);
    b.solve(0);
    const std::string log = calls.text();
    const char* const* lines =
        solver == kCplex
            ? (const char* const[]){"CPXLsetintparam 1056 0", "CPXLsetdblparam 1014 1e-08", nullptr}
            : (const char* const[]){"DRVXsetcheckedmode 0", "DRVXsetintcontrol64 #1 8035 0",
                                    "DRVXsetintcontrol64 #1 8023 2", "DRVXsetdblcontrol #1 7006 1e-08", nullptr};
    for (int k = 0; lines[k]; ++k) EXPECT_TRUE(has(log, std::string(lines[k]) + "\n")) << lines[k] << "\n" << log;
  }
}

TEST(OutsideDriver, IterationAndTimeLimits) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  // The limit is ten per unit of size but at least 1000: 50 would give 500 and is raised, 250
  // gives 2500.
  EXPECT_EQ(outsideIterLimit(zq, 50), 1000);
  EXPECT_EQ(outsideIterLimit(zq, 250), 2500);
  ZQ_free(&zq);
  struct Case {
    double maxtime, elapsed;
    // The negated time left in whole seconds: 10 - 3.7 leaves 6.3 and gives -6, 10 - 9.4 leaves
    // 0.6 and gives -1. A budget already spent, as with 20 of 10 seconds, still gives -1, not 0 or
    // a positive value.
    long long control;
  } cases[] = {{10, 3.7, -6}, {10, 20, -1}, {10, 9.4, -1}, {10, 0, -10}, {1e8, 0, -100000000}};
  for (const Case& c : cases) EXPECT_EQ(dravixTimeControl(c.maxtime, c.elapsed), c.control) << c.elapsed;
  // Every solve of the second library carries the time limit.
  CallLog calls;
  OutsideBench b(kDravix);
  b.set("maxtime_real", 10);
  b.solve(0);
  b.solve(2);
  // The bench has used far less than a second, so both the load and the changed solve carry the
  // full 10.
  EXPECT_EQ(int(calls.lines("DRVXsetintcontrol64 #1 8020 -10").size()), 2) << calls.text();
}

TEST(OutsideDriver, StatusMapsByForcedStatus) {
  // The forced value is in the library's own numbering, lpStatus in the drivers' common one. The
  // same number can differ between libraries: 2 maps to 5 for the first and to 4 for the second.
  // Status 5 raises the block's unbounded_lp only when the model itself is an LP.
  struct Case {
    int solver;
    int forced;
    bool lpModel;
    int lpStatus;
    bool unboundedFlag;
  } cases[] = {
      {kCplex, 1, false, 0, false},  {kCplex, 3, false, 4, false}, {kCplex, 2, true, 5, true},
      {kCplex, 2, false, 5, false},  {kCplex, 5, false, 1, false}, {kCplex, 10, false, 2, false},
      {kCplex, 11, false, 2, false}, {kCplex, 12, false, 3, false}, {kCplex, 4, false, 1, false},
      {kDravix, 1, false, 0, false}, {kDravix, 2, false, 4, false}, {kDravix, 5, true, 5, true},
      {kDravix, 4, false, 2, false}, {kDravix, 3, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + " status " + std::to_string(c.forced));
    CallLog calls;
    OutsideBench b(c.solver);
    b.zq->pclass.is_lp = c.lpModel;
    setenv("ZQ_LPFIX_STATUS", std::to_string(c.forced).c_str(), 1);
    EXPECT_EQ(b.solve(0), c.lpStatus);
    EXPECT_EQ(b.block.unbounded_lp != 0, c.unboundedFlag);
  }
  // Infeasible-or-unbounded on an LP model: one more solve by the primal
  // simplex, then the map.
  for (bool lpModel : {true, false}) {
    CallLog calls;
    OutsideBench b(kCplex);
    b.zq->pclass.is_lp = lpModel;
    setenv("ZQ_LPFIX_STATUS", "4", 1);
    // The forced status also holds for the repeated solve, so the result is 1 with or without it.
    EXPECT_EQ(b.solve(0), 1);
    const std::string log = calls.text();
    // Two solves and not more: a second answer of the same kind is mapped, not retried again.
    EXPECT_EQ(count(log, "CPXLlpopt cplexlp method="), lpModel ? 2 : 1) << log;
    // The switch to the primal simplex must come directly before the repeated solve, and must be
    // absent when the model is no LP.
    EXPECT_EQ(has(log, "CPXLsetintparam 1062 1\nCPXLlpopt cplexlp method=1\n"), lpModel) << log;
  }
}

TEST(OutsideDriver, DiagnosticsOnlyUnderDebug) {
  struct Case {
    int solver;
    // The form is call=code, or call/control=code to fail just the setting of one control.
    const char* knob;    // ZQ_LPFIX_RETURN, or "" for a forced status 3
    const char* stderrText;
    const char* logText;  // through the log as well, or nullptr
  } cases[] = {
      {kCplex, "CPXLcopylp=7", "Failed to copy problem. 7\n", nullptr},
      {kDravix, "DRVXsetintcontrol64/8020=5", "Failure to set max time limit, error 5.\n", nullptr},
      {kDravix, "DRVXgetlpsol=9", "Failed to obtain solution. (status=9)\n", "Failed to obtain solution. (status=9)\n"},
      {kDravix, "", nullptr, "DRVX LP/QP solution status = 3\n"},
  };
  for (const Case& c : cases) {
    for (int debug : {1, 0}) {
      SCOPED_TRACE(std::string(c.knob) + " debug " + std::to_string(debug));
      CallLog calls;
      OutsideBench b(c.solver);
      b.set("debug", debug);
      b.set("outlev", 1);
      if (*c.knob) {
        setenv("ZQ_LPFIX_RETURN", c.knob, 1);
      } else {
        setenv("ZQ_LPFIX_STATUS", "3", 1);
      }
      // Capturing starts after the bench is built, so only the solve's own messages are compared.
      testing::internal::CaptureStderr();
      b.solve(0);
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.stderrText) {
        // One check covers both directions: the text must appear with debug on and must be missing
        // with it off.
        EXPECT_EQ(has(err, c.stderrText), debug == 1) << err;
      }
      if (c.logText) {
        EXPECT_EQ(has(b.log(), c.logText), debug == 1) << b.log();
      }
      // Without debug nothing at all may reach stderr, not just the text of this case.
      if (!debug) {
        EXPECT_EQ(err, "");
      }
    }
  }
}

// x0 can supply only 1 of the 2 the row asks for, so e+ = 1 at cost 1, and raising e- would only
// enlarge the gap. The calls in the log must name the second problem, cplexlp2 or #2.
TEST(OutsideDriver, MultiplierLpOnTheSecondProblem) {
  // min e+ + e- over x0 + e+ - e- = 2 (one equality row), x0 in [0, 1]:
  // the residual 1 goes to e+.
  const std::vector<double> obj = {0, 1, 1}, lo = {0, 0, 0}, up = {1, 1e20, 1e20}, rhs = {2}, vals = {1, 1, -1},
                            ranges = {0};
  const std::vector<int64_t> starts = {0, 1, 2, 3};
  const std::vector<int> counts = {1, 1, 1}, rows = {0, 0, 0};
  struct Case {
    int solver;
    // Matched as one block, so the settings must come in this order and directly before the load
    // and the solve. The 40 is the iteration limit passed in the call below.
    const char* settings;
  } cases[] = {
      {kCplex,
       "CPXLsetintparam 1056 1\nCPXLsetintparam 1062 2\nCPXLsetintparam 1020 40\nCPXLsetdblparam 1016 1e-09\n"
       "CPXLsetdblparam 1014 1e-09\nCPXLcopylp cplexlp2 3 1 sense=1 ranges=0\nCPXLlpopt cplexlp2 method=2\n"},
      {kDravix,
       "DRVXsetcheckedmode 0\nDRVXsetintcontrol64 #2 8035 0\nDRVXsetintcontrol64 #2 8023 2\n"
       "DRVXsetintcontrol64 #2 8007 40\nDRVXsetdblcontrol #2 7003 1e-10\nDRVXsetdblcontrol #2 7006 1e-10\n"
       "DRVXloadlp64 #2 lp2 3 1 ranges=0\nDRVXlpoptimize #2 \"\"\n"},
  };
  for (const Case& c : cases) {
    for (const char* forced : {"", "3"}) {
      SCOPED_TRACE(std::to_string(c.solver) + " forced " + forced);
      lp_test::TempDir dir;
      CallLog calls;
      OutsideBench b(c.solver);
      b.set("debug", 1);
      b.set("outlev", 1);
      ZQ_set_char_param_by_name(b.zq, "outdir", dir.path().c_str());
      setenv("ZQ_LPFIX_STATUS", forced, 1);
      // The fill of -7 lies outside every column's bounds, so a value that was not written cannot
      // pass.
      std::vector<double> sol(3, -7.0);
      {
        ZqLock lock(b.zq);
        ASSERT_EQ(openDebugFiles(b.zq, &b.zq->drv.dbg_act, kDebugActiveSet), 1);
        if (c.solver == kCplex) {
          cplexMultiplierLP(b.zq, 3, 1, obj.data(), rhs.data(), starts.data(), counts.data(), rows.data(),
                            vals.data(), lo.data(), up.data(), ranges.data(), 40, sol.data());
        } else {
          dravixMultiplierLP(b.zq, 3, 1, obj.data(), rhs.data(), starts.data(), counts.data(), rows.data(),
                             vals.data(), lo.data(), up.data(), 40, sol.data());
        }
        // Closed before the log is read back below, so that its buffered lines have reached the
        // file.
        closeDebugFiles(b.zq, &b.zq->drv.dbg_act, kDebugActiveSet);
      }
      EXPECT_TRUE(has(calls.text(), c.settings)) << calls.text();
      // The same point is expected in both rounds: a status of 3 adds a line to the log but does
      // not keep the solution from being copied out.
      EXPECT_NEAR(sol[0], 1.0, 1e-12);
      EXPECT_NEAR(sol[1], 1.0, 1e-12);
      EXPECT_NEAR(sol[2], 0.0, 1e-12);
      const std::string lpLog = lp_test::readFile(dir.file("zdbg_lpAS.log"));
      EXPECT_EQ(has(lpLog, "Error in LP2 solve: status=3\n"), *forced != '\0') << lpLog;
    }
  }
}

TEST(OutsideDriver, PenaltyColumnsOfLinearRowsDeleted) {
  // Rows: equality 0 linear, equality 1 nonlinear, inequality 2 linear,
  // inequality 3 of a complementarity pair; n = 2.
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  ZqActiveSet a{};
  // The pair's row has no constraint behind it, hence the -1. It must be left unmarked and may not
  // be used as an index into conLinear.
  int row2con[] = {0, 1, 2, -1}, conLinear[] = {1, 0, 1};
  a.n = 2;
  a.mE = 2;
  a.mI = 2;
  a.rows = 4;
  a.row2con = row2con;
  a.conLinear = conLinear;
  zq->act = &a;
  // Eight columns: n = 2 steps, two for each of the 2 equalities and one for each of the 2
  // inequalities. Linear row 0 marks columns 2 and 4, and linear row 2 marks column 6.
  int marks[8] = {};
  LPlinearSlackColumns(zq, marks);
  // Columns: x0 x1 | e+ of rows 0, 1 | e- of rows 0, 1 | s of rows 2, 3.
  EXPECT_EQ(std::vector<int>(marks, marks + 8), (std::vector<int>{0, 0, 1, 0, 1, 0, 1, 0}));
  zq->act = nullptr;
  ZQ_free(&zq);
  // Deleted from the library's problem, which then solves with the rest.
  for (int solver : {kCplex, kDravix}) {
    SCOPED_TRACE(solver);
    CallLog calls;
    // Two step columns here, so the LP's third column, x2, plays the part of a penalty column that
    // can be deleted.
    OutsideBench b(solver, 2);
    ASSERT_EQ(b.solve(0), 0);
    // The two libraries take the deletion differently: the first a flag per column, the second a
    // count and a list of indices. Both select column 2.
    int del[] = {0, 0, 1};
    const int list[] = {2};
    {
      ZqLock lock(b.zq);
      EXPECT_EQ(solver == kCplex ? cplexDeleteColumns(b.zq, del) : dravixDeleteColumns(b.zq, 1, list), 0);
    }
    // Two costs now, to match the two columns left. The optimum stays at -2.5 because x2 was 0
    // before it was deleted.
    ASSERT_EQ(b.solve(2, {-1, -1}), 0);
    EXPECT_NEAR(b.objective, -2.5, 1e-12);
    EXPECT_TRUE(has(calls.text(), solver == kCplex ? "CPXLdelsetcols cplexlp 1\n" : "DRVXdelcols #1 1\n"));
    // A nonzero return from the library's delete call must come back from the driver as -1.
    setenv("ZQ_LPFIX_RETURN", solver == kCplex ? "CPXLdelsetcols=3" : "DRVXdelcols=3", 1);
    // Declared after the bench, so it is released first at the end of the loop body, before the
    // bench's destructor takes the lock itself.
    ZqLock lock(b.zq);
    EXPECT_EQ(solver == kCplex ? cplexDeleteColumns(b.zq, del) : dravixDeleteColumns(b.zq, 1, list), -1);
  }
}

}  // namespace
