// The final report: exit texts by return code, the statistics block and the
// solution vectors, the hints.
#include "solve/final_report.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

// The first take() empties the collected messages, so the result holds only what printExitMessage
// wrote in this call.
std::string exitText(TestModel& m, int rc) {
  m.take();
  printExitMessage(m.zq, rc);
  return m.take();
}

// Passes made-up return codes straight to printExitMessage; no solve runs. Flags set on the model
// stay set for the later checks, so their order matters.
TEST(FinalReport, ExitTextsByReturnCode) {
  TestModel m(1);
  struct Case {
    int rc;
    const char* text;
  };
  // -522 and -403 have no text of their own: they end in the unknown-code message, which repeats
  // the number.
  const Case cases[] = {
      {0, "EXIT: Locally optimal solution found.\n"},
      {-101, "EXIT: Primal feasible solution; terminate because the relative change in\n"
             "      solution estimate < xtol.\n"},
      {-202, "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n"
             "      be locally infeasible. If problem is believed to be feasible, try\n"
             "      multistart to search for feasible points.\n"},
      {-200, "EXIT: The problem is determined to be infeasible.\n"},
      {-412, "EXIT: Function evaluation limit reached. Current point is infeasible.\n"},
      {-515, "EXIT: Fatal Error, ZQL_RC = -515.  Please check the User Manual.\n"},
      {-600, "EXIT: Internal Error.  Please notify support@zoquel.example.\n"},
      {-522, "EXIT: Unknown termination code -522.\n      Please notify support@zoquel.example.\n"},
      {-403, "EXIT: Unknown termination code -403.\n      Please notify support@zoquel.example.\n"},
  };
  // With xtol_iters 1 the text for -101 ends at "< xtol."; with 3, below, the same code also names
  // the count.
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "xtol_iters", 1), 0);
  for (const Case& c : cases) EXPECT_EQ(exitText(m, c.rc), c.text) << c.rc;

  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "xtol_iters", 3), 0);
  EXPECT_NE(exitText(m, -101).find("      solution estimate < xtol for 3 consecutive iterations.\n"),
            std::string::npos);
  // With the analysis marked done, -200 no longer gives the plain text of the table. rfind(..., 0)
  // == 0 compares only the start of the message.
  m.zq->pclass.analysis_done = 1;
  EXPECT_EQ(exitText(m, -200).rfind("EXIT: Convergence to an infeasible point. Problem appears to be locally\n", 0), 0u);
  m.zq->pclass.isConvex = 1;
  EXPECT_EQ(exitText(m, 0), "EXIT: Optimal solution found.\n");
  // isConvex is still 1 here, so a reached objective goal must win over the "Optimal solution
  // found" text. The bound printed is DBL_MAX with six decimals.
  m.zq->drv.fstop_reached = 1;
  m.zq->obj_goal = 1;
  EXPECT_EQ(exitText(m, 0),
            "EXIT: Satisfactory solution found.\n"
            "      The solution estimate is feasible with objective >= 1.797693e+308\n");
}

TEST(FinalReport, SolutionVectorsByOutputLevel) {
  TestModel m(2, 1);
  // lambda holds the constraint multipliers first, then one per variable: with m = 1, x[1] = -2
  // goes with lambda[1 + 1] = 1.
  const double x[2] = {1.5, -2}, c[1] = {3}, lambda[3] = {0.25, 0, 1};
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outlev", 5), 0);
  printFinal(m.zq, 0, 0, 2, 1, x, 7.0, 0.0, 1.0, 1e-7, 1.0, c, lambda, 1);
  std::string log = m.take();
  EXPECT_NE(log.find("Final Statistics\n----------------\n"
                     "Final objective value               =   7.00000000000000e+00\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("# of iterations                     =          0 \n"), std::string::npos);
  EXPECT_NE(log.find("x[       0] =   1.50000000000e+00\nx[       1] =  -2.00000000000e+00\n"), std::string::npos);
  // Level 5 ends each x line after the value; level 6 puts the multiplier on the same line.
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outlev", 6), 0);
  printFinal(m.zq, 0, 0, 2, 1, x, 7.0, 0.0, 1.0, 1e-7, 1.0, c, lambda, 1);
  log = m.take();
  EXPECT_NE(log.find("c[       0] =   3.00000000000e+00,   lambda[       0] =   2.50000000000e-01\n"),
            std::string::npos);
  EXPECT_NE(log.find("x[       1] =  -2.00000000000e+00,   lambda[       2] =   1.00000000000e+00\n"),
            std::string::npos);
  // Without statistics only the exit text and the closing rule.
  printFinal(m.zq, 0, 0, 2, 1, x, 7.0, 0.0, 1.0, 1e-7, 1.0, c, lambda, 0);
  EXPECT_EQ(m.take(), "\nEXIT: Locally optimal solution found.\n\n" + std::string(79, '=') + "\n\n");
}

TEST(FinalReport, HintsFollowTheProblem) {
  TestModel m(2, 1);
  // The fields are set by hand in place of a solve. Code -400 brings out the hint; 0 with the same
  // fields prints nothing.
  m.zq->pclass.is_qp = 1;
  m.zq->eff.ncvx_qcqp_init = 0;
  m.zq->eff.linsolver = 2;
  m.zq->return_code = -400;
  printHints(m.zq);
  EXPECT_EQ(m.take(),
            "\nHINT: The problem appears to be a non-convex QP or QCQP.  It is advised to\n"
            "      experiment with different initialization strategies via the user option\n"
            "      ncvx_qcqp_init to try to improve performance or the solution quality.\n");
  m.zq->return_code = 0;
  printHints(m.zq);
  EXPECT_EQ(m.take(), "");

  // The final report prints them only with out_hints on.
  const double x[2] = {0, 0}, c[1] = {0}, lambda[3] = {0, 0, 0};
  // return_code was last set to 0, so the hint has to come from the -400 passed to printFinal. It
  // prints even though the last argument turns the statistics off.
  for (int hints : {1, 0}) {
    ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "out_hints", hints), 0);
    printFinal(m.zq, 0, -400, 2, 1, x, 0.0, 0.0, 1.0, 0.0, 1.0, c, lambda, 0);
    EXPECT_EQ(m.take().find("HINT:") != std::string::npos, hints == 1);
  }
}

}  // namespace
