// What a solve reports to its host: the final statistics and the final
// errors the getters return after every kind of end, the objective of a
// maximisation in the host's sign in every log, row and file, the end of a
// derivative check that cannot evaluate, and the times of an early end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"
#include "solve/driver_fixture.h"
#include "bench/meta_table_util.h"
#include "zoquel.h"

namespace {

using driver_test::DriverModel;
using driver_test::TempDir;

const std::string kRule79(79, '=');

std::string format(const char* fmt, double a, double b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

std::string formatCount(const char* fmt, int k) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, k);
  return buf;
}

// The four final errors through both interfaces (which must agree).
struct Errors {
  double absFeas = 0, relFeas = 0, absOpt = 0, relOpt = 0;
};

Errors readErrors(ZQ_context* zq) {
  Errors e;
  EXPECT_EQ(ZQ_get_abs_feas_error(zq, &e.absFeas), 0);
  EXPECT_EQ(ZQ_get_rel_feas_error(zq, &e.relFeas), 0);
  EXPECT_EQ(ZQ_get_abs_opt_error(zq, &e.absOpt), 0);
  EXPECT_EQ(ZQ_get_rel_opt_error(zq, &e.relOpt), 0);
  EXPECT_EQ(ZQL_get_abs_feas_error(zq), e.absFeas);
  EXPECT_EQ(ZQL_get_rel_feas_error(zq), e.relFeas);
  EXPECT_EQ(ZQL_get_abs_opt_error(zq), e.absOpt);
  EXPECT_EQ(ZQL_get_rel_opt_error(zq), e.relOpt);
  return e;
}

// The final report holds the statistics block, after the exit text and
// before the closing rule, and the getters return the errors it prints.
Errors expectStatisticsMatchGetters(ZQ_context* zq, const std::string& log) {
  const Errors e = readErrors(zq);
  int iters = -1, fc = -1;
  EXPECT_EQ(ZQ_get_number_iters(zq, &iters), 0);
  EXPECT_EQ(ZQ_get_number_FC_evals(zq, &fc), 0);
  size_t p = log.find("\nEXIT: ");
  p = driver_test::after(log, "\n\nFinal Statistics\n----------------\nFinal objective value               = ", p);
  const std::vector<std::string> block = {
      format("Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", e.absFeas, e.relFeas),
      format("Final optimality error  (abs / rel) =   %8.2e / %8.2e\n", e.absOpt, e.relOpt),
      formatCount("# of iterations                     = %10d \n", iters),
      formatCount("# of function evaluations           = %10d\n", fc),
      "Total program time (secs)           =  ",
      "\n" + kRule79 + "\n",
  };
  for (const std::string& line : block) {
    p = driver_test::after(log, line, p);
    EXPECT_NE(p, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
  }
  return e;
}

// ---- Final statistics and final errors, per algorithm ------------------------

TEST(SolveReport, FinalStatisticsAndErrorsAfterEachKindOfEnd) {
  enum End { kOptimal, kIterationLimit, kInfeasible };
  for (int alg : {1, 2, 3, 4}) {
    for (End end : {kOptimal, kIterationLimit, kInfeasible}) {
      SCOPED_TRACE("algorithm " + std::to_string(alg) + ", end " + std::to_string(end));
      ip_test::Hs071 hs;
      hs.setInt("algorithm", alg);
      if (end == kIterationLimit) hs.setInt("maxit", 2);
      // The sum of squares of four variables in [1, 5] cannot reach 1000.
      if (end == kInfeasible) {
        EXPECT_EQ(ZQ_set_con_eqbnd(hs.zq, 1, 1000.0), 0);
      }
      hs.solve();
      const std::string log = hs.take();
      const Errors e = expectStatisticsMatchGetters(hs.zq, log);
      switch (end) {
        case kOptimal:
          EXPECT_EQ(hs.rc, 0);
          EXPECT_NE(log.find("EXIT: Locally optimal solution found.\n"), std::string::npos) << log;
          EXPECT_LE(e.absFeas, 1e-6);
          EXPECT_LE(e.absOpt, 1e-6);
          break;
        case kIterationLimit:
          EXPECT_TRUE(hs.rc == ZQ_RC_ITER_LIMIT_FEAS || hs.rc == ZQ_RC_ITER_LIMIT_INFEAS) << hs.rc;
          EXPECT_LT(e.absOpt, DBL_MAX) << "measured by the algorithm";
          break;
        case kInfeasible:
          // Infeasibility detected, or the limit reached at an infeasible point.
          EXPECT_TRUE((hs.rc <= -200 && hs.rc >= -299) || hs.rc == ZQ_RC_ITER_LIMIT_INFEAS) << hs.rc;
          EXPECT_GT(e.absFeas, 1.0);
          break;
      }
      // The relative errors divide by scales of at least 1.
      EXPECT_LE(e.relFeas, e.absFeas);
      EXPECT_LE(e.relOpt, e.absOpt);
    }
  }
}

TEST(SolveReport, EndsBeforeTheAlgorithmsReportUnknownErrorsAsTheLargestDouble) {
  struct Case {
    const char* name;
    int rc;
    bool report;      // the final report is printed
    bool statistics;  // with its statistics block
    double absFeas;   // the start point's feasibility error when known
  };
  const Case cases[] = {
      {"derivative check cannot evaluate", ZQ_RC_DERIV_CHECK_FAILED, false, false, DBL_MAX},
      {"objective stop at the start point", 0, false, false, 0.0},
      {"undefined constraint everywhere", ZQ_RC_EVAL_ERR, true, false, DBL_MAX},
      {"stop after the presolve", 0, true, true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverModel m;
    const std::string name = c.name;
    if (name == "derivative check cannot evaluate") {
      m.behaviour.gradResult = ZQ_RC_EVAL_ERR;
      m.setInt("derivcheck", 1);
    } else if (name == "objective stop at the start point") {
      m.setDouble("fstopval", 10.0);
    } else if (name == "undefined constraint everywhere") {
      m.behaviour.nanConstraint = true;
    } else {
      m.setInt("algorithm", -1);
    }
    // A solve that ended at once leaves nothing of the previous one.
    ZQ_context* zq = m.zq;
    zq->tail.abs_feas_error = zq->tail.abs_opt_error = 7.0;
    EXPECT_EQ(ZQ_solve(zq), c.rc);
    const std::string log = m.take();
    EXPECT_EQ(log.find(kRule79) != std::string::npos, c.report) << log;
    const Errors e = c.statistics ? expectStatisticsMatchGetters(zq, log) : readErrors(zq);
    EXPECT_EQ(log.find("Final Statistics") != std::string::npos, c.statistics) << log;
    EXPECT_EQ(e.absFeas, c.absFeas);
    EXPECT_EQ(e.absOpt, DBL_MAX);
    EXPECT_EQ(e.relOpt, DBL_MAX);
  }
}

TEST(SolveReport, ViolationsAfterASolveUseItsFeasibilityScale) {
  // c0 = x0 x1 >= 1 misses by 1e-7 at the start point; the scale of the
  // solve is max(1, 1e-7) = 1, so the tolerance is min(1e-6 * 1, 1e-3).
  DriverModel m;
  m.setStart(1.0, 1.0 - 1e-7);
  m.setDouble("feastol", 1e-6);
  m.setDouble("feastol_abs", 1e-3);
  m.setInt("algorithm", -1);
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  int side = 7;
  double viol = -1.0;
  EXPECT_EQ(ZQ_get_con_viol(m.zq, 0, &side, &viol), 0);
  EXPECT_NEAR(viol, 1e-7, 1e-12);
  EXPECT_EQ(side, 0) << "within the tolerance";
  double relFeas = 0.0;
  EXPECT_EQ(ZQ_get_rel_feas_error(m.zq, &relFeas), 0);
  EXPECT_NEAR(relFeas, 1e-7, 1e-12);
}

// ---- Derivative check --------------------------------------------------------

TEST(SolveReport, DerivativeCheckThatCannotEvaluateFails) {
  for (int terminate : {1, 2}) {
    SCOPED_TRACE(terminate);
    DriverModel m;
    m.behaviour.gradResult = ZQ_RC_EVAL_ERR;
    m.setInt("derivcheck", 1);
    m.setInt("derivcheck_terminate", terminate);
    EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_DERIV_CHECK_FAILED);
    const std::string log = m.take();
    size_t p = log.find("WARNING: Evaluation error in derivative check.\n         Terminating derivative check.\n");
    p = driver_test::after(log, "EXIT: Derivative check failed.\n", p);
    EXPECT_NE(p, std::string::npos) << log;
    EXPECT_EQ(log.find("EXIT: Derivative check finished."), std::string::npos) << log;
    EXPECT_EQ(log.find("Zoquel using the"), std::string::npos) << "no algorithm runs";
  }
}

// ---- The host's sign of a maximisation ---------------------------------------

// max 5 + 2 x0 + 4 x1 - x0^2 - x1^2  s.t.  x0 + x1 <= 2: optimum 9.5 at
// (0.5, 1.5); no value anywhere exceeds 10. No start point is given.
struct MaxModel : ip_test::SolveModel {
  MaxModel() : SolveModel(2, 1) {
    const int v[2] = {0, 1};
    const double linear[2] = {2.0, 4.0}, square[2] = {-1.0, -1.0}, ones[2] = {1.0, 1.0};
    EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 2, v, linear), 0);
    EXPECT_EQ(ZQ_add_obj_quadratic_struct(zq, 2, v, v, square), 0);
    EXPECT_EQ(ZQ_add_obj_constant(zq, 5.0), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq, ZQL_OBJGOAL_MAXIMIZE), 0);
    EXPECT_EQ(ZQ_add_con_linear_struct_one(zq, 2, 0, v, ones), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 2.0), 0);
    setInt("outlev", 3);
    setInt("numthreads", 1);
  }
};

std::vector<double> objectiveColumn(const std::vector<std::string>& rows, int column) {
  std::vector<double> out;
  for (const std::string& row : rows) {
    std::istringstream cols(row);
    std::string token;
    for (int k = 0; k <= column; ++k) cols >> token;
    out.push_back(std::stod(token));
  }
  return out;
}

TEST(SolveReport, MaximisationLogShowsTheHostsObjectiveFromTheStartLine) {
  for (int alg : {1, 2, 3, 4}) {
    SCOPED_TRACE(alg);
    MaxModel m;
    m.setInt("algorithm", alg);
    EXPECT_EQ(m.solve(), 0);
    EXPECT_NEAR(m.obj, 9.5, 1e-6);
    const std::string log = m.take();
    const auto rows = meta_test::tableRows(log, "--------  --------------");
    ASSERT_GE(rows.size(), 2u) << log;
    EXPECT_EQ(rows[0], "       0    6.157938e+00   0.000e+00") << log;
    const auto obj = objectiveColumn(rows, 1);
    for (size_t k = 0; k < obj.size(); ++k) {
      EXPECT_GT(obj[k], 0.0) << rows[k];
      EXPECT_LE(obj[k], 10.0) << rows[k];
    }
    EXPECT_NEAR(obj.back(), 9.5, 1e-5) << rows.back();
  }
}

TEST(SolveReport, MaximisationRowsOfTheMetaSolversInTheHostsSign) {
  struct Case {
    const char* option;
    int value;
    const char* rule;
    int column;  // of the objective in a row
  };
  const Case cases[] = {
      {"ms_enable", 1, "--------  --------  ------", 3},
      {"tuner", 1, "--------  ------ ------", 2},
      {"algorithm", 5, "--------  ---------", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    MaxModel m;
    m.setInt(c.option, c.value);
    m.setInt("ms_maxsolves", 3);
    EXPECT_EQ(m.solve(), 0);
    const std::string log = m.take();
    const auto rows = meta_test::tableRows(log, c.rule);
    ASSERT_FALSE(rows.empty()) << log;
    for (double v : objectiveColumn(rows, c.column)) EXPECT_NEAR(v, 9.5, 1e-5);
  }
}

TEST(SolveReport, MaximisationFilesInTheHostsSign) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the JSON document is written here
  {
    MaxModel m;
    m.setInt("out_csvinfo", 1);
    m.setInt("out_jsoninfo", 1);
    m.setString("outdir", dir.path());
    EXPECT_EQ(m.solve(), 0);
  }
  ASSERT_EQ(chdir(old), 0);
  const auto csv = driver_test::lines(driver_test::readFile(dir.file("zoquel_solve.csv")));
  ASSERT_EQ(csv.size(), 2u);
  auto field = [](const std::string& line, int k) {
    size_t start = 0;
    for (int i = 0; i < k; ++i) start = line.find(';', start) + 1;
    return line.substr(start, line.find(';', start) - start);
  };
  ASSERT_EQ(field(csv[0], 30), "slv_obj");
  EXPECT_NEAR(std::stod(field(csv[1], 30)), 9.5, 1e-6) << csv[1];
  const std::string doc = driver_test::readFile(dir.file("zoquel_solve.json"));
  EXPECT_NE(doc.find("\"Value\":\t\"9.500000e+00\""), std::string::npos) << doc;
}

// ---- Times of an early end ---------------------------------------------------

// An older-interface model: min (x0 - 1)^2 + (x1 - 2)^2, x0 + x1 <= 1,
// -10 <= x <= 10, from (0, 0).
int olderRoutine(ZQ_context*, int request, int, int, int, int, const double* x, const double*, double* obj,
                 double* c, double* objGrad, double* jac, double*, double*, void*) {
  if (request == ZQ_EVALFC) {
    *obj = (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2);
    c[0] = x[0] + x[1];
  } else if (request == ZQ_EVALGA) {
    objGrad[0] = 2 * (x[0] - 1);
    objGrad[1] = 2 * (x[1] - 2);
    jac[0] = jac[1] = 1.0;
  }
  return 0;
}

// The older-interface context of that model; messages go to *out.
ZQ_context* newOlderModel(std::string* out) {
  ZQ_context* zq = zq_test::newOlderContext(out);
  if (!zq) return nullptr;
  const double lo[2] = {-10, -10}, up[2] = {10, 10}, x0[2] = {0, 0};
  const int types[1] = {ZQL_CONTYPE_LINEAR}, jacVars[2] = {0, 1}, jacCons[2] = {0, 0};
  const double cLo[1] = {-1e30}, cUp[1] = {1.0};
  EXPECT_EQ(ZQL_init_problem(zq, 2, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, lo, up, 1, types, cLo, cUp, 2,
                             jacVars, jacCons, 0, nullptr, nullptr, x0, nullptr),
            0);
  EXPECT_EQ(ZQL_set_func_callback(zq, olderRoutine), 0);
  EXPECT_EQ(ZQL_set_grad_callback(zq, olderRoutine), 0);
  return zq;
}

// The wall and CPU seconds of the "Total program time" line.
bool programTimes(const std::string& log, double* wall, double* cpu) {
  const std::string label = "Total program time (secs)           =  ";
  const size_t p = log.find(label);
  return p != std::string::npos && std::sscanf(log.c_str() + p + label.size(), "%lf (%lf", wall, cpu) == 2;
}

TEST(SolveReport, EarlyEndOfTheOlderInterfaceReportsTheTimesOfItsOwnSolve) {
  // A solve that ends after the presolve, or when multistart cannot set up
  // its sub-solves, prints its statistics at once.
  for (const char* option : {"algorithm", "ms_enable"}) {
    SCOPED_TRACE(option);
    std::string out;
    ZQ_context* zq = newOlderModel(&out);
    ASSERT_NE(zq, nullptr);
    if (std::string(option) == "algorithm") {
      ASSERT_EQ(ZQ_set_int_param_by_name(zq, "algorithm", -1), 0);
    } else {
      ASSERT_EQ(ZQ_set_int_param_by_name(zq, "ms_enable", 1), 0);
      ASSERT_EQ(ZQ_set_int_param_by_name(zq, "ms_maxsolves", 2), 0);
      ASSERT_EQ(ZQ_set_int_param_by_name(zq, "ms_numthreads", 1), 0);
    }
    double x[2] = {0, 0}, lambda[3] = {0, 0, 0}, obj = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double cpuSpent = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const double wallSpent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ZQL_free(&zq);
    double wall = -1, cpu = -1;
    ASSERT_TRUE(programTimes(out, &wall, &cpu)) << out;
    // Printed to 5 and 3 decimals.
    EXPECT_LE(wall, wallSpent + 1e-5) << out;
    EXPECT_LE(cpu, cpuSpent + 1e-3) << out;
    EXPECT_GE(wall, 0.0);
  }
}

TEST(SolveReport, EarlyEndOfTheCurrentInterfaceReportsTheTimesOfItsOwnSolve) {
  DriverModel m;
  m.setInt("algorithm", -1);
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  m.take();
  // The second solve's time does not include the first.
  const auto wall0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  const double wallSpent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double wall = -1, cpu = -1;
  const std::string log = m.take();
  ASSERT_TRUE(programTimes(log, &wall, &cpu)) << log;
  EXPECT_LE(wall, wallSpent + 1e-5) << log;
}

}  // namespace
