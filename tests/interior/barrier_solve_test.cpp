// End-to-end solves by the interior-point method with direct steps.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"

using namespace ip_test;

TEST(BarrierHs071, ExactHessianFindsTheOptimumAndMultipliers) {
  Hs071 m;
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  const double xs[4] = {1.0, 4.743000, 3.821150, 1.379408};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.x[j], xs[j], 1e-5) << j;
  EXPECT_NEAR(m.lambda[0], -0.552294, 1e-5);
  EXPECT_NEAR(m.lambda[1], 0.161469, 1e-5);
  EXPECT_NEAR(m.lambda[2], -1.087871, 1e-5);
  EXPECT_NE(m.out.find("EXIT: Locally optimal solution found."), std::string::npos);

}

TEST(BarrierHs071, HessianApproximationsReachTheSameOptimum) {
  for (const char* h : {"bfgs", "sr1", "lbfgs"}) {
    SCOPED_TRACE(h);
    Hs071 m;
    m.setString("hessopt", h);
    m.setInt("maxit", 500);
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  }
}

TEST(BarrierHs071, CoreRunOptions) {
  Hs071 m;
  const std::pair<const char*, int> opts[] = {
      {"bar_murule", 1},      {"bar_initpt", 2},      {"linesearch", 1},  {"bar_globalize", 0},
      {"soc", 0},             {"restarts", 0},        {"scale", 0},       {"presolve", 0},
      {"bar_penaltyrule", 1}, {"bar_penaltycons", 0}, {"bar_relaxcons", 0}, {"bar_feasible", 0},
      {"bar_watchdog", 0},    {"bar_linsys", 1},      {"bar_conic_enable", 0}};
  for (const auto& o : opts) m.setInt(o.first, o.second);
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  // A moderate switching rule gives the same result while the feasibility
  // phase is not part of the method.
  Hs071 sw;
  sw.setInt("bar_switchrule", 2);
  ASSERT_EQ(sw.solve(), 0) << sw.out;
  EXPECT_NEAR(sw.obj, 17.014017, 17.014017 * 1e-6);
}

TEST(BarrierHs071, ConstraintUndefinedOnlyAtTheStartPoint) {
  Hs071 m({2, 4, 4, 2});
  m.answers.nanAtStart = true;
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  EXPECT_NE(m.out.find("WARNING: Could not evaluate objective or constraints at the initial point.\n"
                       "         Trying perturbed initial points."),
            std::string::npos)
      << m.out;
}

// The shift of the start by the first direct step moves slacks and
// multipliers only, so its evaluation repeats the point of the one before.
// When that evaluation fails the shift is not taken: the pass goes on from
// the unshifted point and still finds the optimum.
TEST(BarrierHs071, ShiftedStartWhoseEvaluationFailsIsNotTaken) {
  Hs071 m;
  m.setInt("bar_initpt", 1);
  m.answers.failOnRepeat = true;
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_EQ(m.answers.repeatFailures, 1);
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
}

// The host's new-point routine runs once per accepted iteration, with the
// point in the host's terms; a stop it asks for ends the solve there.
TEST(BarrierHs071, NewPointRoutineOncePerIteration) {
  struct Seen {
    int calls = 0;
    int stopAt = 0;
    double x0 = 0.0;
  };
  const auto routine = [](ZQ_context*, const double* x, const double*, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->x0 = x[0];
    return ++s->calls == s->stopAt ? ZQ_RC_USER_TERMINATION : 0;
  };
  for (const int stopAt : {0, 2}) {
    SCOPED_TRACE(stopAt);
    Hs071 m;
    Seen seen;
    seen.stopAt = stopAt;
    ASSERT_EQ(ZQ_set_newpt_callback(m.zq, routine, &seen), 0);
    const int rc = m.solve();
    if (stopAt == 0) {
      ASSERT_EQ(rc, 0) << m.out;
      EXPECT_EQ(seen.calls, m.iterations());
      EXPECT_NEAR(seen.x0, 1.0, 1e-5);
    } else {
      EXPECT_EQ(rc, ZQ_RC_USER_TERMINATION) << m.out;
      EXPECT_EQ(seen.calls, 2);
      EXPECT_EQ(m.iterations(), 2);
    }
  }
}

TEST(BarrierLog, IterationLinesFollowOutlev) {
  struct Case {
    int outlev;
    bool fCount;
  };
  for (const Case c : {Case{3, false}, Case{4, true}}) {
    Hs071 m;
    m.setInt("outlev", c.outlev);
    ASSERT_EQ(m.solve(), 0);
    const int n = m.iterations();
    ASSERT_GT(n, 0);
    const size_t head = m.out.find("  Iter ");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(m.out.find("fCount", head) != std::string::npos, c.fCount);
    if (!c.fCount) {
      EXPECT_NE(m.out.find("  Iter      Objective      FeasError   OptError    ||Step||    CGits "), std::string::npos);
    }
    // Lines numbered 0 ... n, then no further one.
    for (int k = 0; k <= n; ++k) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\n%8d  ", k);
      EXPECT_NE(m.out.find(buf, head), std::string::npos) << k;
    }
    char beyond[16];
    std::snprintf(beyond, sizeof beyond, "\n%8d  ", n + 1);
    EXPECT_EQ(m.out.find(beyond, head), std::string::npos);
  }
}

TEST(BarrierLog, OutlevTwoPrintsStartTenthsAndTheLast) {
  Rosenbrock m;
  m.setInt("outlev", 2);
  ASSERT_EQ(m.solve(), 0) << m.out;
  const int n = m.iterations();
  ASSERT_GT(n, 10);
  const size_t head = m.out.find("  Iter ");
  ASSERT_NE(head, std::string::npos);
  for (int k = 0; k <= n; ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\n%8d  ", k);
    const bool due = k % 10 == 0 || k == n;
    EXPECT_EQ(m.out.find(buf, head) != std::string::npos, due) << k;
  }
}

TEST(BarrierRosenbrock, OptimumLimitAndHostStop) {
  {
    Rosenbrock m;
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.x[0], 1.0, 1e-4);
    EXPECT_NEAR(m.x[1], 1.0, 1e-4);
  }
  {
    Rosenbrock m;
    m.setInt("maxit", 3);
    EXPECT_EQ(m.solve(), ZQ_RC_ITER_LIMIT_FEAS);
    EXPECT_EQ(m.iterations(), 3);
    EXPECT_NE(m.out.find("EXIT: Iteration limit reached. Current point is feasible."), std::string::npos);
  }
  {
    Rosenbrock m;
    m.r.answers.failAtCall = 6;
    m.r.answers.failCode = ZQ_RC_USER_TERMINATION;
    EXPECT_EQ(m.solve(), ZQ_RC_USER_TERMINATION);
    EXPECT_NE(m.out.find("EXIT: Termination by user."), std::string::npos);
    // The best point stored before the stop is handed back.
    EXPECT_TRUE(std::isfinite(m.obj));
    EXPECT_LT(m.obj, 24.2 + 1e-9);  // not worse than the start point
  }
}

// A rejected or refused direct step hands over to a conjugate-gradient step
// from the same iterate; where no step can make progress the pass ends with
// -102 at a feasible point. (How infeasible models end: the table of
// InfeasibleModels in the solve tests.)
TEST(BarrierCgFallback, RejectedAndRefusedDirectSteps) {
  {
    // Rejected: the gradient is turned around, every trial of the line
    // search raises the objective it promised to lower.
    Rosenbrock m;
    m.r.gradientScale = -1.0;
    EXPECT_EQ(m.solve(), ZQ_RC_FEAS_NO_IMPROVE) << m.out;
    EXPECT_NE(m.out.find("EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n"
                         "      in dual feasibility could not be achieved."),
              std::string::npos);
    int cg = 0;
    ASSERT_EQ(ZQ_get_number_cg_iters(m.zq, &cg), 0);
    EXPECT_GT(cg, 0) << "the conjugate-gradient step stood in";
  }
  {
    // Refused: no perturbation makes a NaN Hessian factorisable.
    // Each direct step is refused and a conjugate-gradient step taken in
    // its place; the pass goes on until a limit or a stall ends it.
    Rosenbrock m;
    m.r.nanHessian = true;
    m.setInt("maxit", 50);
    const int rc = m.solve();
    EXPECT_TRUE(rc == ZQ_RC_FEAS_NO_IMPROVE || rc == ZQ_RC_ITER_LIMIT_FEAS) << m.out;
    int cg = 0;
    ASSERT_EQ(ZQ_get_number_cg_iters(m.zq, &cg), 0);
    EXPECT_GT(cg, 0);
  }
}

// An infeasible end on a model with a non-convex constraint restarts the
// pass as often as restarts allows. A loose stall test ends each pass as
// soon as the infeasibility stops falling by half.
TEST(BarrierRestarts, InfeasibleNonconvexModelRestarts) {
  char tmpl[] = "/tmp/zq_iprst_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  for (const int restarts : {0, 2}) {
    SCOPED_TRACE(restarts);
    // min x0 + x1, x0 x1 >= 1, x0 + x1 = 0: no point satisfies both.
    SolveModel s(-1, -1);
    const double c[2] = {1, 1}, cLo[2] = {1, 0}, cUp[2] = {kInf, 0}, jcoef[2] = {1, 1}, x0[2] = {2, -1};
    const int jc[2] = {1, 1}, jv[2] = {0, 1}, qc[1] = {0}, q1[1] = {0}, q2[1] = {1};
    const double qcoef[1] = {1};
    ASSERT_EQ(ZQ_load_qcqp(s.zq, 2, c, nullptr, nullptr, 2, cLo, cUp, 2, jc, jv, jcoef, 0, nullptr, nullptr, nullptr,
                           1, qc, q1, q2, qcoef),
              0);
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, x0), 0);
    s.common();
    s.setInt("restarts", restarts);
    s.setDouble("infeastol", 0.5);
    s.setInt("infeastol_iters", 1);
    s.setInt("debug", 1);
    s.setString("outdir", dir);
    EXPECT_EQ(s.solve(), ZQ_RC_INFEAS_NO_IMPROVE) << s.out;
    for (int k = 1; k <= 2; ++k) {
      const std::string line = "Performing restart " + std::to_string(k) + " of 2...";
      EXPECT_EQ(s.out.find(line) != std::string::npos, restarts == 2) << line;
    }
    EXPECT_EQ(s.out.find("Performing restart 3"), std::string::npos);
  }
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(BarrierDebugFiles, SevenFilesWithTheirHeadsAndTheProfile) {
  char tmpl[] = "/tmp/zq_ipdbg_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  {
    Hs071 m;
    m.setInt("debug", 1);
    m.setString("outdir", dir);
    ASSERT_EQ(m.solve(), 0) << m.out;
  }
  const std::string base = std::string(dir) + "/";
  for (const char* name : {"zdbg_summIP.log", "zdbg_stepIP.log", "zdbg_barrierIP.log", "zdbg_normalIP.log",
                           "zdbg_tangIP.log", "zdbg_directIP.log", "zdbg_profileIP.log"}) {
    FILE* f = std::fopen((base + name).c_str(), "r");
    EXPECT_NE(f, nullptr) << name;
    if (f) std::fclose(f);
  }
  auto read = [&](const char* name) {
    std::string text;
    if (FILE* f = std::fopen((base + name).c_str(), "r")) {
      char buf[4096];
      size_t k;
      while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
      std::fclose(f);
    }
    return text;
  };
  EXPECT_EQ(read("zdbg_directIP.log").rfind("Zoquel 14.0.0 (Barrier Algorithm)\nDirect Step information\n", 0), 0u)
      << read("zdbg_directIP.log");
  const std::string profile = read("zdbg_profileIP.log");
  EXPECT_NE(profile.find("# Hessian Perturbations (barrier) ......"), std::string::npos) << profile;
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// min 2 (x0^2 + x1^2 - 1) - x0 on the circle x0^2 + x1^2 = 1, from a point
// of the circle away from the optimum (1, 0): the full step moves off the
// circle and the merit function rejects it, although it heads for the
// optimum. The second-order correction pulls the trial point back to the
// circle and the full step is taken; without it the steps stay short. Both
// reach the optimum; the corrected run takes far fewer iterations, and the
// step table shows the corrections (its ||SOC|| column has values only
// where one was taken).
TEST(BarrierSecondOrderCorrection, RejectedFullStepIsCorrected) {
  char tmpl[] = "/tmp/zq_ipsoc_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  // Rows of the step table with a value in the ||SOC|| column.
  auto correctedRows = [&]() {
    int rows = 0;
    FILE* f = std::fopen((std::string(dir) + "/zdbg_stepIP.log").c_str(), "r");
    EXPECT_NE(f, nullptr);
    if (!f) return -1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      std::vector<std::string> words;
      for (char* w = std::strtok(line, " \n"); w; w = std::strtok(nullptr, " \n")) words.push_back(w);
      // iteration, result, objective, 3 errors, radius, step, ||v||, ||Zu||, ||SOC||, ...
      if (words.size() > 10 && std::isdigit(static_cast<unsigned char>(words[0][0])) && words[10] != "--------")
        ++rows;
    }
    std::fclose(f);
    return rows;
  };
  for (const int alg : {1, 2}) {
    SCOPED_TRACE(alg);
    int iterations[2] = {0, 0}, corrected[2] = {0, 0};
    for (const int soc : {0, 1}) {
      SolveModel s(-1, -1);
      const double c[2] = {-1, 0}, cLo[1] = {1}, cUp[1] = {1}, hc[2] = {2, 2}, qcoef[2] = {1, 1};
      const double x0[2] = {std::cos(0.8), std::sin(0.8)};
      const int h[2] = {0, 1}, qc[2] = {0, 0};
      ASSERT_EQ(ZQ_load_qcqp(s.zq, 2, c, nullptr, nullptr, 1, cLo, cUp, 0, nullptr, nullptr, nullptr, 2, h, h, hc, 2,
                             qc, h, h, qcoef),
                0);
      ASSERT_EQ(ZQ_add_obj_constant(s.zq, -2.0), 0);
      ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, x0), 0);
      s.common();
      s.setInt("algorithm", alg);
      s.setString("soc", soc ? "yes" : "no");
      s.setInt("debug", 1);
      s.setString("outdir", dir);
      ASSERT_EQ(s.solve(), 0) << s.out;
      EXPECT_NEAR(s.obj, -1.0, 1e-6);
      EXPECT_NEAR(s.x[0], 1.0, 1e-4);
      EXPECT_NEAR(s.x[1], 0.0, 1e-4);
      iterations[soc] = s.iterations();
      corrected[soc] = correctedRows();
    }
    EXPECT_EQ(corrected[0], 0);
    EXPECT_GT(corrected[1], 0);
    EXPECT_LT(2 * iterations[1], iterations[0]) << iterations[1] << " iterations with, " << iterations[0]
                                                << " without the correction";
  }
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}
