// Slack resets, the trial-point reset and the strict-feasibility tests on
// the block fixture's model (slacks 5-8 of rows 1-4, bound slacks 9-12 of
// bound rows 6-9).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_slacks.h"
#include "interior/iterate_extremes.h"
#include "runtime/alloc.h"

using namespace bar_test;
using std::vector;

namespace {

// Makes every slack of x agree with its row (allowed value = slack, row
// value 0) so that a reset leaves them alone; ratios 1, mu 0.1.
void settle(ZqBarrier& B, double* x, double* cBar) {
  for (int t = 0; t < B.numSlacks; ++t) {
    const bool ineq = t < B.numIneqRows;
    // Slack t maps to entry numBarVars + t of x, but its row skips the equality rows, or for a
    // bound slack all general and fixed-variable rows. With four inequality slacks, t = 4 is the
    // first bound slack: entry 9, row 6.
    const int r = ineq ? B.numEqRows + t : B.numRows + B.numFixRows + (t - B.numIneqRows);
    const int p = B.numBarVars + t;
    const bool upper = B.rowUpperSense[r] != 0;
    // Rows of upper sense hold the negated distance, so a slack of 3 below an upper bound is
    // stored as -3.
    B.cViolB[r] = upper ? -x[p] : x[p];
    // The variable has to move too, since the bound distance follows from x. A variable with two
    // bounds is written twice and the later row wins, so its slacks must agree: with bounds [0,
    // 4], slacks 1 and 3 both give 1.
    if (!ineq) x[B.bndVar[t - B.numIneqRows]] = B.bndVal[t - B.numIneqRows] + B.cViolB[r];
  }
  // Only x and cBar belong to the point passed in; cViolB, cSq, the ratios, mu and the mode flags
  // are shared by B, whichever point is settled.
  std::fill(cBar, cBar + B.numCons, 0.0);
  std::fill(B.cSq, B.cSq + B.numCons, 0.0);
  B.cSqSum = 0.0;
  std::fill(B.slackMultRatio, B.slackMultRatio + B.numSlacks, 1.0);
  B.mu = 0.1;
  B.stayFeasible = B.inFeasibleMode = 0;
}

// Row 1 (c1 >= 1, slack at 5) gets slack s and allowed value `allowed`.
void setRow1(ZqBarrier& B, double* x, double* cBar, double s, double allowed) {
  x[5] = s;
  B.cViolB[1] = allowed;
  cBar[1] = allowed - s;
  B.cSq[1] = cBar[1] * cBar[1];
  // The sum can be this one square only because settle has zeroed the others, so settle must run
  // first.
  B.cSqSum = B.cSq[1];
}

}  // namespace

// Each case disturbs row 1 alone and checks which rule moves its slack. Lowering 2 to 1 raises phi
// by 0.1 ln 2, about 0.07, but removes a row residual of 1: nu = 10 makes that worthwhile, nu = 0
// does not. Pulling 1 up to 1000 = 1 / 0.001 lowers phi by about 0.69 while the residual grows
// from 0.5 to 999.5, so there the outcome is reversed.
TEST(BarSlacks, ResetRulesOfAnInequalitySlack) {
  struct Case {
    const char* name;
    double s, allowed;
    int tryFlag;
    double ratio, nu;
    int stayFeasible;
    double sAfter;
  };
  const Case cases[] = {
      {"raised to the allowed value", 0.2, 0.5, 0, 1.0, 10.0, 0, 0.5},
      {"lowered in the second pass", 2.0, 1.0, 1, 1.0, 10.0, 0, 1.0},
      {"not lowered in the first pass", 2.0, 1.0, 0, 1.0, 10.0, 0, 2.0},
      {"not lowered below 0.005 of its value", 2.0, 0.005, 1, 1.0, 10.0, 0, 2.0},
      {"not lowered with a small multiplier ratio", 2.0, 1.0, 1, 0.5, 10.0, 0, 2.0},
      {"not lowered when the merit grows", 2.0, 1.0, 1, 1.0, 0.0, 0, 2.0},
      {"pulled up when the merit falls", 1.0, 0.5, 0, 0.001, 0.0, 0, 1000.0},
      {"not pulled up when the merit grows", 1.0, 0.5, 0, 0.001, 10.0, 0, 1.0},
      {"exact in stay mode", 2.0, 1.0, 0, 1.0, 10.0, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh block per case keeps one reset's changes to B out of the next.
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    settle(B, B.xB, B.cB);
    setRow1(B, B.xB, B.cB, c.s, c.allowed);
    B.slackMultRatio[0] = c.ratio;
    B.penaltyNuTrial = c.nu;
    // Both flags are set together; with them on, the slack drops to its allowed value even in the
    // first pass.
    B.stayFeasible = B.inFeasibleMode = c.stayFeasible;
    // The 13 entries are 5 variables and 8 slacks, copied after the setup so that the final loop
    // sees only what the reset changed.
    const vector<double> before(m.vec(B.xB, 13));
    B.phiB = 7.0;
    resetSlacks(m.zq, B.xB, &B.phiB, B.cB, c.tryFlag);
    EXPECT_DOUBLE_EQ(B.xB[5], c.sAfter);
    // The row value, its square and the phi bookkeeping follow the slack.
    const double row = c.allowed - c.sAfter;
    EXPECT_NEAR(B.cB[1], row, 1e-12);
    EXPECT_NEAR(B.cSqSum, row * row, 1e-9);
    // phi contains -mu ln(s) for the slack, so the old term is taken out and the new one put in,
    // with mu = 0.1 from settle.
    EXPECT_NEAR(B.phiB, 7.0 + 0.1 * std::log(c.s) - 0.1 * std::log(c.sAfter), 1e-12);
    for (int p = 0; p < 13; ++p)
      if (p != 5) {
        EXPECT_EQ(B.xB[p], before[p]) << p;
      }
  }
}

TEST(BarSlacks, BoundSlacksOfHonouredVariablesAreExact) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  settle(B, B.xB, B.cB);
  // x0 = 1 with bounds [0, 4]: its bound slacks become 1 and 3 whatever
  // they held; x1's lower slack, too small, is only raised by the rules.
  m.zq->drv.pre_honorbnds[0] = 1;
  B.xB[0] = 1.0;
  B.xB[9] = 0.3;
  // Falling from 9 to 3 with tryFlag 0 shows the exact rule at work, because an ordinary slack is
  // not lowered in the first pass.
  B.xB[10] = 9.0;
  B.xB[11] = 0.25;  // x1 = 2 has 1 above its bound (cViolB of row 8 is 1)
  B.cViolB[8] = 1.0;
  resetSlacks(m.zq, B.xB, &B.phiB, B.cB, 0);
  EXPECT_EQ(m.vec(B.xB + 9, 3), (vector<double>{1.0, 3.0, 1.0}));
  EXPECT_EQ(B.cViolB[6], 1.0);
  // Upper row: x0 - 4 = -3, the same sign convention as in settle.
  EXPECT_EQ(B.cViolB[7], -3.0);
}

TEST(BarSlacks, ModelWithoutSlacksIsLeftAlone) {
  BarBlock m({}, Model::kBare);
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  B.phiB = 3.0;
  resetSlacks(m.zq, B.xB, &B.phiB, B.cB, 1);
  EXPECT_EQ(B.phiB, 3.0);
  EXPECT_EQ(m.vec(B.xB, 2), (vector<double>{3, 1}));
  // The pointer is just past the two variables, where slacks would begin; an empty segment gives 0
  // for both extremes.
  EXPECT_EQ(getMaxSlackVal(m.zq, B.xB + 2), 0.0);
  EXPECT_EQ(getMinSlackVal(m.zq, B.xB + 2), 0.0);
}

// Slack 2 with allowed value 1 can only be lowered with the try flag set, so the final slack
// reveals whether a second pass ran.
TEST(BarSlacks, TrialResetTakesASecondPassOnlyForNonQuadraticModels) {
  struct Case {
    const char* name;
    int quadratic;
    double sAfter;
  };
  const Case cases[] = {{"nonlinear model: second pass lowers", 0, 1.0}, {"quadratic programme: one pass", 1, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    std::copy(B.xB, B.xB + B.numPrimal, B.xTrial);
    settle(B, B.xTrial, B.cTrial);
    setRow1(B, B.xTrial, B.cTrial, 2.0, 1.0);
    // The saved row values must match the trial point's before the reset starts.
    std::copy(B.cTrial, B.cTrial + B.numCons, B.cTrialSaved);
    B.xB[5] = 2.0;
    B.directStep = 1;
    B.penaltyNuTrial = 10.0;
    B.pRed = -1.0;  // no predicted decrease: the first pass is never enough
    m.zq->pclass.is_qp = c.quadratic;
    trialStepSlackResetAndAred(m.zq);
    EXPECT_DOUBLE_EQ(B.xTrial[5], c.sAfter);
    EXPECT_DOUBLE_EQ(B.cTrial[1], 1.0 - c.sAfter);
  }
}

// Being strictly inside means more than tol from the bound: x0 = 1e-4 above a bound of 0 with tol
// 1e-4 fails. varHonourOK drops only if the failing variable is honoured or a penalty variable.
TEST(BarSlacks, StrictBoundTest) {
  struct Case {
    const char* name;
    int var;        // variable moved to value, -1 none
    double value;
    int honourVar;  // variable with honour flag 1, -1 none
    int n;          // user variables; the rest up to 5 are penalty variables
    double tol;
    int strict, varOK;
  };
  const Case cases[] = {
      {"strictly inside", -1, 0.0, -1, 5, 0.0, 1, 1},
      {"exactly the tolerance inside", 0, 1e-4, -1, 5, 1e-4, 0, 1},
      {"honoured variable at the tolerance", 0, 1e-4, 0, 5, 1e-4, 0, 0},
      {"fixed variable is not tested", 3, 2.0, -1, 5, 0.0, 1, 1},
      {"infinite bound never counts", 2, -1e30, -1, 5, 0.0, 1, 1},
      {"non-positive penalty variable", 4, 0.0, -1, 4, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZQ_context* zq = m.zq;
    vector<double> x(m.vec(m.b().xB, 13));
    if (c.var >= 0) x[c.var] = c.value;
    if (c.honourVar >= 0) zq->drv.pre_honorbnds[c.honourVar] = 1;
    // Starting from -1, which no case expects, exposes an output that is not written.
    int strict = -1, second = -1;
    checkBounds(zq, c.n, 5, x.data(), zq->pre_xLoBnds, zq->pre_xUpBnds, c.tol, zq->varBndType, &strict, &second);
    EXPECT_EQ(strict, c.strict);
    EXPECT_EQ(second, c.strict);
    EXPECT_EQ(m.b().varHonourOK, c.varOK);
  }
}

// The tolerances passed are 0 for variables and 1e-4 for constraints. In the honoured case
// constraint 1 already fails, yet constraint 2 must still be examined for conHonourOK to become 0.
// Variables are skipped only when stayFeasible and the mode argument are both 1.
TEST(BarSlacks, StrictFeasibilityOfAPoint) {
  struct Case {
    const char* name;
    int con;  // constraint moved to value, -1 none
    double value;
    int honourCon;  // constraint with honour flag 1, set exactly at its bound
    double x0;
    int stay, mode;
    int feasible, varsFeasible, conOK;
  };
  const Case cases[] = {
      {"strictly inside", -1, 0.0, -1, 1.0, 0, 0, 1, 1, 1},
      {"constraint exactly the tolerance inside", 1, 1.0 + 1e-4, -1, 1.0, 0, 0, 0, 1, 1},
      {"honoured constraint after a violation", 1, 1.0, 2, 1.0, 0, 0, 0, 1, 0},
      {"stay mode skips the variables", -1, 0.0, -1, 0.0, 1, 1, 1, 1, 1},
      {"stay mode without the mode flag", -1, 0.0, -1, 0.0, 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZQ_context* zq = m.zq;
    vector<double> x(m.vec(m.b().xB, 13));
    vector<double> con(m.vec(zq->pre_c, 5));
    x[0] = c.x0;
    if (c.con >= 0) con[c.con] = c.value;
    if (c.honourCon >= 0) {
      // The test allocates the constraint honour flags itself before setting one.
      zql_malloc_int(zq, &zq->drv.pre_con_honorbnds, zq->pre_m);
      zq->drv.pre_con_honorbnds[c.honourCon] = 1;
      con[c.honourCon] = zq->pre_con_up_bnds[c.honourCon];
    }
    m.b().stayFeasible = c.stay;
    int feasible = -1, varsFeasible = -1;
    checkFeasibility(zq, x.data(), zq->pre_xLoBnds, zq->pre_xUpBnds, con.data(), zq->pre_con_lo_bnds,
                     zq->pre_con_up_bnds, 0.0, 1e-4, 0, c.mode, &feasible, &varsFeasible);
    EXPECT_EQ(feasible, c.feasible);
    EXPECT_EQ(varsFeasible, c.varsFeasible);
    EXPECT_EQ(m.b().conHonourOK, c.conOK);
  }
}

TEST(BarSlacks, SlackExtremes) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  // Segment: 0.5, 3, 4, 6 | 1, 3, 1, 2.
  EXPECT_EQ(getMaxSlackVal(m.zq, B.xB + 5), 6.0);
  EXPECT_EQ(getMinSlackVal(m.zq, B.xB + 5), 0.5);
  // The maximum starts from 0, so an all-negative segment gives 0 and not -1, whereas the minimum
  // returns the true -2.
  vector<double> neg(8, -2.0);
  neg[6] = -1.0;
  EXPECT_EQ(getMaxSlackVal(m.zq, neg.data()), 0.0);
  EXPECT_EQ(getMinSlackVal(m.zq, neg.data()), -2.0);
}
