// The multi-algorithm mode on the small LP: its table, stop rules, time
// limit and per-solve logs, and its classification on hand-filled results.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "solve/meta_modes_fixture.h"
#include "solve/multi_alg.h"

using meta_test::countOf;
using meta_test::LpModel;

namespace {

// Runs the small LP with algorithm 5, which tries algorithms 1 to 4 in sub-solves, and reads the
// outcome from the captured log, the per-solve files and the returned solution. The first test
// checks the table and that the counters add up over the four solves, the second the ways a run
// can end. The third makes no solve: it feeds results straight into storeLocalOptimum and looks at
// the best one kept, which needs zqMetaBestInit before and zqMetaBestFree after.
TEST(MultiAlgorithm, AllFourAlgorithmsRaceAndCountsAddUp) {
  LpModel lp;
  lp.setInt("algorithm", 5);
  lp.setInt("ma_terminate", 0);
  const auto r = lp.solve();
  const std::string out = lp.take();
  EXPECT_NE(out.find("Zoquel running multiple algorithms with 1 thread."), std::string::npos);
  EXPECT_NE(out.find("   Alg      Status    Objective      FeasError   OptError   Real Time"), std::string::npos);
  const size_t first = out.find("       1         0    2.800000e+00");
  ASSERT_NE(first, std::string::npos) << out;
  size_t at = first;
  for (const char* row : {"       2  ", "       3         0    2.800000e+00", "       4         0    2.800000e+00"}) {
    // Each search starts at the row found before, so the rows must appear in the order 1 to 4, as
    // one thread produces them. For algorithm 2 just the number is looked for, not its status or
    // objective.
    at = out.find(row, at);
    ASSERT_NE(at, std::string::npos) << row << "\n" << out;
  }
  EXPECT_NE(out.find("Multiple algorithms stopping, all solves have completed."), std::string::npos);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.x[0], 1.6, 1e-6);
  EXPECT_NEAR(r.x[1], 1.2, 1e-6);

  // The counters of the whole run must equal the sum over four separate solves, not those of the
  // winner alone. This needs ma_terminate 0, under which all four algorithms run to their end.
  int iters = 0, fc = 0;
  for (int alg = 1; alg <= 4; ++alg) {
    LpModel single;
    single.setInt("algorithm", alg);
    single.solve();
    iters += ZQL_get_number_iters(single.zq);
    fc += ZQL_get_number_FC_evals(single.zq);
  }
  EXPECT_EQ(ZQL_get_number_iters(lp.zq), iters);
  EXPECT_EQ(ZQL_get_number_FC_evals(lp.zq), fc);
}

TEST(MultiAlgorithm, StopRulesTimeLimitAndLogs) {
  struct Case {
    int terminate, threads, outsub;
    double maxReal;
    int rc;
    const char* line;
    int rows;  // -1: not checked
  };
  const Case cases[] = {
      {1, 1, 0, 1e8, 0, "Multiple algorithms stopping, found local optimal solution.", 1},
      {3, 2, 1, 1e8, 0, "Multiple algorithms stopping after first completed solve.", -1},
      {0, 1, 0, 0.0, ZQ_RC_TIME_LIMIT_INFEAS, "Multiple algorithms stopping, reached time limit.", 0},
      {0, 1, 1, 1e8, 0, "Multiple algorithms stopping, all solves have completed.", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LpModel lp;
    lp.setInt("algorithm", 5);
    lp.setInt("ma_terminate", c.terminate);
    lp.setInt("numthreads", c.threads);
    lp.setInt("ma_outsub", c.outsub);
    lp.setDouble("ma_maxtime_real", c.maxReal);
    const auto r = lp.solve();
    const std::string out = lp.take();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(r.rc, c.rc);
    // On two threads the number of rows depends on which solves finish before the stop takes hold,
    // so that case leaves it unchecked. A time limit of 0 ends the run before a row is printed.
    if (c.rows >= 0) {
      EXPECT_EQ(meta_test::tableRows(out, "--------  ---------").size(), size_t(c.rows)) << out;
    }
    if (c.terminate == 0 && c.outsub == 1) {
      for (int k = 1; k <= 4; ++k) {
        const std::string log = lp.file("zoquel_ma_" + std::to_string(k) + ".log");
        EXPECT_EQ(log.rfind("\nSolving with algorithm " + std::to_string(k) + " <multi algorithms>.\n", 0), 0u)
            << log.substr(0, 80);
      }
    }
    // The missing files prove that the solves never started only because ma_outsub is 1 in this
    // case.
    if (c.terminate == 3) {
      // The two threads take algorithms 1 and 2; 3 and 4 never start.
      EXPECT_FALSE(lp.exists("zoquel_ma_3.log"));
      EXPECT_FALSE(lp.exists("zoquel_ma_4.log"));
    }
  }
}

// Classification on hand-filled results: (rc, objective, feasibility error).
TEST(MultiAlgorithm, ClassificationKeepsTheBestResult) {
  struct Res {
    int rc;
    double obj, feas;
  };
  struct Case {
    const char* what;
    std::vector<Res> results;
    int goal;  // 0 minimise, 1 maximise
    double bestObj;
    int bestStatus;
  };
  // In the first case status -400 with objective 1 is kept until the optimal 5 replaces it, and
  // the later 0.5 with status -401 cannot win it back. In the last, the errors 1, 0.5 and 2 leave
  // the second result, objective 7, although the third has the lower objective 1.
  const Case cases[] = {
      {"optimal beats feasible whatever the objective", {{-400, 1.0, 0}, {0, 5.0, 0}, {-401, 0.5, 0}}, 0, 5.0, 0},
      {"equal objectives keep the first", {{0, 2.0, 0}, {0, 2.0, 0}}, 0, 2.0, 0},
      {"better objective among optimal", {{0, 2.0, 0}, {0, 3.0, 0}}, 1, 3.0, 0},
      {"least infeasible while nothing is feasible", {{-200, 9.0, 1.0}, {-200, 7.0, 0.5}, {-200, 1.0, 2.0}}, 0, 7.0,
       -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LpModel lp;
    ZQ_set_obj_goal(lp.zq, c.goal);
    lp.zq->obj_goal = c.goal;
    ZqMultiAlg ma;
    zqMetaBestInit(lp.zq, &ma.best);
    const double x[2] = {0, 0}, lambda[4] = {}, cv[2] = {};
    int k = 0;
    for (const Res& r : c.results) {
      ZqMetaErrors e;
      // Both errors get the same value, so the expected winner does not depend on which of them
      // the comparison reads.
      e.abs_feas = r.feas;
      e.rel_feas = r.feas;
      storeLocalOptimum(lp.zq, nullptr, r.rc, x, lambda, cv, &ma, r.obj, e);
      ++k;
    }
    EXPECT_EQ(ma.completed, k);
    EXPECT_EQ(ma.best.obj, c.bestObj);
    EXPECT_EQ(ma.best.status, c.bestStatus);
    zqMetaBestFree(&ma.best);
  }
}

}  // namespace
