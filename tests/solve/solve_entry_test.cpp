// The continuous solve through ZQ_solve and ZQL_solve: the log of a default
// solve, the end after the presolve, the exits at the start point, the
// derivative check, failed start-point evaluations, the thread message and
// NULL arrays.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>

#include "core/context.h"
#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace {

using driver_test::after;
using driver_test::DriverModel;
using driver_test::kInf;
using driver_test::TempDir;

// Rule of the final report. The tests below search for it both ways: its presence shows that the
// report was printed, its absence that the solve ended without one.
const std::string kRule79(79, '=');

// The position p is handed from one search to the next, so the single check of p at the end covers
// the presence of each text as well as their order.
TEST(ContinuousSolve, DefaultLogListsTheAutomaticOptionsThenTheAlgorithm) {
  DriverModel m;
  m.setInt("outlev", 4);
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  const std::string log = m.take();
  const auto all = driver_test::lines(log);
  std::vector<std::string> autoLines;
  for (const auto& l : all) {
    // rfind with start position 0 can match only at the beginning of the line, which makes this a
    // prefix test.
    if (l.rfind("Zoquel changing ", 0) == 0) autoLines.push_back(l);
  }
  // Has to be an ASSERT: front() and back() below are undefined on an empty vector.
  ASSERT_EQ(autoLines.size(), 11u) << log;
  EXPECT_EQ(autoLines.front(), "Zoquel changing algorithm from AUTO to 1.");
  EXPECT_EQ(autoLines.back(), "Zoquel changing linsolver from AUTO to 2.");
  size_t p = log.find("Zoquel changing algorithm from AUTO to 1.");
  p = after(log, "Zoquel changing linsolver from AUTO to 2.", p);
  p = after(log, "Problem Characteristics", p);
  p = after(log, "\nZoquel using the Interior-Point/Barrier Direct algorithm.\n", p);
  p = after(log, "EXIT: Locally optimal solution found.", p);
  p = after(log, kRule79, p);
  EXPECT_NE(p, std::string::npos) << log;
  // Not sticky: the model solves again.
  EXPECT_EQ(ZQ_solve(m.zq), 0);
}

TEST(ContinuousSolve, NewPointFileHoldsTheStartPoint) {
  TempDir dir;
  DriverModel m;
  m.setInt("newpoint", 2);
  m.setString("outdir", dir.path());
  ZQ_solve(m.zq);
  const auto l = driver_test::lines(driver_test::readFile(dir.file("zoquel_newpoint.log")));
  // Guards the indices up to 6. With n=2 and m=1 the file has a version line, an iteration line,
  // two X lines and n + m = 3 L lines, which makes 7. The L values depend on the solver, so those
  // lines are compared by prefix only.
  ASSERT_GE(l.size(), 7u);
  EXPECT_EQ(l[0], "Zoquel 14.0.0, n=2, m=1");
  EXPECT_EQ(l[1], "Iter=0, obj=  5.00000000000e+00");
  EXPECT_EQ(l[2], "X[0]=  1.00000000000e+00");
  EXPECT_EQ(l[3], "X[1]=  2.00000000000e+00");
  EXPECT_EQ(l[4].rfind("L[0]=", 0), 0u);
  EXPECT_EQ(l[6].rfind("L[2]=", 0), 0u);
}

// Algorithm -1 ends the solve once the presolve is done, yet with return code 0 and a full
// statistics block. The loop covers a low and a high output level, because the final point's
// vectors are printed only at the higher of the two.
TEST(ContinuousSolve, StopAfterThePresolveReportsTheStartPoint) {
  for (int outlev : {2, 6}) {
    DriverModel m;
    m.setInt("algorithm", -1);
    m.setInt("outlev", outlev);
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    const std::string log = m.take();
    size_t p = log.find("=======================================\n");
    p = after(log, "EXIT: Termination after presolve.\n", p);
    p = after(log, "Final Statistics\n", p);
    p = after(log, "Final objective value               =   5.00000000000000e+00\n", p);
    // No algorithm has measured the optimality error, so it is reported as the largest double:
    // 1.797...e+308 rounds to 1.80e+308 at this precision.
    p = after(log, "Final optimality error  (abs / rel) =   1.80e+308 / 1.80e+308\n", p);
    EXPECT_NE(p, std::string::npos) << log;
    EXPECT_EQ(log.find("Zoquel using the"), std::string::npos);
    const bool vectors = log.find("c[       0] =   2.00000000000e+00,   lambda[       0] =   0.00000000000e+00\n") !=
                         std::string::npos;
    // Compares two booleans, so the test fails both when the vectors are missing at level 6 and
    // when they appear at level 2.
    EXPECT_EQ(vectors, outlev == 6) << log;
  }
}

TEST(ContinuousSolve, ExitsAtTheStartPoint) {
  struct Case {
    double x0, x1;
    const char* option;
    double value;
    int rc;
    std::vector<std::string> lines;
  };
  // The constraint is x0 * x1 >= 1. The start (0.1, 0.1) gives 0.01 and is infeasible, while (1,
  // 2) gives 2 and is feasible, so the same limit of one evaluation leads to two return codes. In
  // the last case the objective at (1, 2) is 5, already below the stop value 10, and the solve
  // counts as a success.
  const Case cases[] = {
      {0.1, 0.1, "maxfevals", 1, ZQ_RC_FEVAL_LIMIT_INFEAS,
       {"EXIT: Function evaluation limit reached. Current point is infeasible.\n"}},
      {1, 2, "maxfevals", 1, ZQ_RC_FEVAL_LIMIT_FEAS,
       {"EXIT: Function evaluation limit reached. Current point is feasible.\n"}},
      {1, 2, "fstopval", 10, 0,
       {"EXIT: Satisfactory solution found.\n",
        "      The solution estimate is feasible with objective <= 1.000000e+01\n"}},
  };
  for (const Case& c : cases) {
    DriverModel m;
    m.setStart(c.x0, c.x1);
    // The table holds each value as a double, but maxfevals is an integer option and needs the
    // integer setter.
    if (std::string(c.option) == "maxfevals") {
      m.setInt(c.option, int(c.value));
    } else {
      m.setDouble(c.option, c.value);
    }
    EXPECT_EQ(ZQ_solve(m.zq), c.rc) << c.option;
    const std::string log = m.take();
    for (const auto& l : c.lines) EXPECT_NE(log.find(l), std::string::npos) << log;
    EXPECT_EQ(log.find("Final Statistics"), std::string::npos);
    EXPECT_EQ(log.find(kRule79), std::string::npos) << "no final report";
  }
}

TEST(ContinuousSolve, BoundsBeyondBndrangeRefuseTheProblem) {
  struct Case {
    bool variable;
    bool lower;
    double bound;
    int rc;
    const char* line;
  };
  // The first two bounds lie exactly on the range of 1e10, which shows that the comparison
  // includes equality; the third lies beyond it.
  const Case cases[] = {
      {true, true, 1e10, ZQ_RC_BAD_VAR_BOUND, "       Lower bound on variable x[0]=1.000000e+10, which is >= bndrange.\n"},
      {false, false, -1e10, ZQ_RC_BAD_CON_BOUND,
       "       Upper bound on constraint c[0]=-1.000000e+10, which is <= -bndrange.\n"},
      {true, false, -2e10, ZQ_RC_BAD_VAR_BOUND,
       "       Upper bound on variable x[0]=-2.000000e+10, which is <= -bndrange.\n"},
  };
  for (const Case& c : cases) {
    DriverModel m;
    m.setDouble("bndrange", 1e10);
    if (c.variable) {
      EXPECT_EQ(c.lower ? ZQ_set_var_lobnd(m.zq, 0, c.bound) : ZQ_set_var_upbnd(m.zq, 0, c.bound), 0);
    } else {
      // The lower bound is opened first, so that a lower bound above the new upper bound cannot be
      // the reason for the refusal.
      EXPECT_EQ(ZQ_set_con_lobnd(m.zq, 0, -kInf), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(m.zq, 0, c.bound), 0);
    }
    // Empties the captured messages, so that the log read below comes from the solve alone.
    m.take();
    EXPECT_EQ(ZQ_solve(m.zq), c.rc);
    const std::string log = m.take();
    EXPECT_NE(log.find(std::string("ERROR: Infeasible problem specification.\n") + c.line), std::string::npos)
        << log;
    // A refused specification stays with the context: the next solve is rejected as an illegal
    // call, whereas the evaluation errors tested further down leave sticky_error at 0.
    EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_ILLEGAL_CALL) << "sticky";
  }
}

TEST(ContinuousSolve, ZeroToleranceWarnings) {
  DriverModel m;
  m.setDouble("feastol", 0.0);
  ZQ_solve(m.zq);
  const std::string log = m.take();
  EXPECT_NE(log.find("WARNING: Zoquel termination test changed in version 9.0.\n"
                     "         Setting feastol=0, enforces a zero feasibility error tolerance.\n\n"),
            std::string::npos);
  // Only the option that was set to zero may be named; feastol_abs keeps its nonzero value here
  // and must not draw a warning.
  EXPECT_EQ(log.find("feastol_abs=0"), std::string::npos);

  DriverModel all;
  for (const char* name : {"feastol", "feastol_abs", "opttol", "opttol_abs"}) all.setDouble(name, 0.0);
  ZQ_solve(all.zq);
  const std::string logAll = all.take();
  size_t count = 0;
  // Each search resumes one character after the last hit, so every occurrence is counted once.
  // Four zero tolerances must give four separate warnings.
  for (size_t p = logAll.find("version 9.0."); p != std::string::npos; p = logAll.find("version 9.0.", p + 1)) ++count;
  EXPECT_EQ(count, 4u);
  EXPECT_NE(logAll.find("Setting opttol_abs=0, enforces a zero optimality error tolerance."), std::string::npos);
}

TEST(ContinuousSolve, DerivativeCheckEndsTheSolve) {
  struct Case {
    bool wrong;
    int terminate;
    int rc;
    const char* report;
    const char* exit;
  };
  // With derivcheck_terminate at 2 even a check that passes ends the solve, under a return code of
  // its own. A failed check ends it at 1 as well as at 2, with the same code and exit text.
  const Case cases[] = {
      {false, 2, ZQ_RC_DERIV_CHECK_TERMINATE, "Derivative check passed.", "EXIT: Derivative check finished.\n"},
      {true, 2, ZQ_RC_DERIV_CHECK_FAILED, "Derivative check failed.", "EXIT: Derivative check failed.\n"},
      {true, 1, ZQ_RC_DERIV_CHECK_FAILED, "Derivative check failed.", "EXIT: Derivative check failed.\n"},
  };
  for (const Case& c : cases) {
    DriverModel m;
    m.behaviour.wrongGradient = c.wrong;
    m.setInt("derivcheck", 1);
    m.setInt("derivcheck_terminate", c.terminate);
    EXPECT_EQ(ZQ_solve(m.zq), c.rc);
    const std::string log = m.take();
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    EXPECT_NE(log.find(c.exit), std::string::npos) << log;
  }
}

// A check that is skipped for want of a callback still counts as finished, not as failed, so the
// return code is the one of a passed check.
TEST(ContinuousSolve, DerivativeCheckWithoutCallbacksWarnsAndFinishes) {
  DriverModel m(false);
  m.setInt("derivcheck", 1);
  m.setInt("derivcheck_terminate", 2);
  EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_DERIV_CHECK_TERMINATE);
  const std::string log = m.take();
  EXPECT_NE(log.find("WARNING: Zoquel derivative checker enabled, but no callback routine\n"
                     "         was provided for function evaluations.\n"
                     "         Skipping the derivative check.\n"
                     "EXIT: Derivative check finished.\n"),
            std::string::npos)
      << log;
}

TEST(ContinuousSolve, UndefinedConstraintAtEveryStartPoint) {
  DriverModel m;
  m.behaviour.nanConstraint = true;
  EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_EVAL_ERR);
  const std::string log = m.take();
  size_t p = log.find("WARNING: Could not evaluate objective or constraints at the initial point.\n"
                      "         Trying perturbed initial points.\n");
  p = after(log,
            "ERROR: Could not evaluate objective or constraints at the initial point.\n"
            "       Constraint c[0] is undefined at the initial point.\n"
            "       Please try a different initial point.\n",
            p);
  p = after(log, "EXIT: Evaluation error.\n", p);
  EXPECT_NE(p, std::string::npos) << log;
  EXPECT_EQ(m.behaviour.funcCalls, 12) << "first, second and 10 perturbed evaluations";
  EXPECT_EQ(m.zq->sticky_error, 0);
  // The callback is repaired and the same context used again. The last check only asks that the
  // call is not refused; it leaves the outcome of that solve open.
  m.behaviour.nanConstraint = false;
  EXPECT_NE(ZQ_solve(m.zq), ZQ_RC_ILLEGAL_CALL);
}

TEST(ContinuousSolve, FailingRoutinesAtTheStartPoint) {
  struct Case {
    int funcResult, gradResult;
    int rc;
    std::vector<std::string> lines;
    int presolveAfter;
  };
  // A gradient that fails with an evaluation error makes the presolver give up, and the presolve
  // option then reads 0. A stop requested by the function callback ends the solve without touching
  // that option, which still reads 1.
  const Case cases[] = {
      {0, ZQ_RC_EVAL_ERR, ZQ_RC_EVAL_ERR,
       {"WARNING: Evaluation error in Zoquel presolver.\n         No presolve will be applied.\n",
        "EXIT: Evaluation error.\n"},
       0},
      {ZQ_RC_USER_TERMINATION, 0, ZQ_RC_USER_TERMINATION, {"EXIT: Termination by user.\n"}, 1},
  };
  for (const Case& c : cases) {
    DriverModel m;
    m.behaviour.funcResult = c.funcResult;
    m.behaviour.gradResult = c.gradResult;
    EXPECT_EQ(ZQ_solve(m.zq), c.rc);
    const std::string log = m.take();
    for (const auto& l : c.lines) EXPECT_NE(log.find(l), std::string::npos) << log;
    // Starts at -1, which matches neither expected value, so a getter that wrote nothing would be
    // noticed.
    int presolve = -1;
    EXPECT_EQ(ZQ_get_int_param_by_name(m.zq, "presolve", &presolve), 0);
    EXPECT_EQ(presolve, c.presolveAfter);
    EXPECT_EQ(m.zq->sticky_error, 0) << c.rc;
  }
}

// The one evaluation allowed uses up the limit and also returns the stop, so both reasons to end
// hold at once. The callback's code must win over the limit's.
TEST(ContinuousSolve, EvaluationLimitKeepsAStopOfTheHost) {
  DriverModel m;
  m.behaviour.funcResult = ZQ_RC_USER_TERMINATION;
  m.setInt("maxfevals", 1);
  EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_USER_TERMINATION);
}

TEST(ContinuousSolve, AutomaticThreadsForLargeModels) {
  // Taken from the machine at run time, so the expected text fits any processor count, including
  // the singular wording for one.
  const int P = omp_get_num_procs();
  const std::string expected =
      P < 2 ? std::string("Zoquel using 1 thread.\n") : "Zoquel using up to " + std::to_string(P) + " threads.\n";
  struct Case {
    int n;
    bool message;
  };
  // The two sizes are neighbours and pin the switch exactly: added to the second model argument,
  // 1, they come to 10000, which prints the message, and 9999, which does not.
  for (const Case& c : {Case{9999, true}, Case{9998, false}}) {
    TestModel m(c.n, 1);
    EXPECT_EQ(ZQ_set_int_param_by_name(m.zq, "numthreads", -1), 0);
    // Ending after the presolve keeps these large models cheap. It also keeps out the "Zoquel
    // using the ..." line of an algorithm, which would match the shorter search text after the
    // second solve.
    EXPECT_EQ(ZQ_set_int_param_by_name(m.zq, "algorithm", -1), 0);
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    EXPECT_EQ(m.take().find(expected) != std::string::npos, c.message) << c.n;
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    EXPECT_EQ(m.take().find("Zoquel using"), std::string::npos) << "no second set-up";
  }
  // The OpenMP thread count outlives the models, so it is put back to 1 for the tests that run
  // later in this process.
  omp_set_num_threads(1);
}

class OlderSolve : public OlderContextTest {};

TEST_F(OlderSolve, NullPointArrayIsRefused) {
  const double lo[1] = {-kInf}, up[1] = {kInf}, x0[1] = {1.0};
  ASSERT_EQ(ZQL_init_problem(zq, 1, 0, 1, lo, up, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                             nullptr, x0, nullptr),
            0);
  double lambda[1] = {0}, obj = 0;
  // Drops earlier messages, because the comparison below is with the whole captured text and not a
  // search within it.
  take();
  EXPECT_EQ(ZQL_solve(zq, nullptr, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_NULL_POINTER);
  EXPECT_EQ(take(), "ERROR: ZQL_solve given a null pointer for 'x'.\n");
  // The array is valid this time, but the null pointer error has stuck to the context, so even a
  // correct call is refused.
  double x[1] = {0};
  EXPECT_EQ(ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_ILLEGAL_CALL);
}

}  // namespace
