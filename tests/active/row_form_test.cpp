// Internal routines of the active-set method on small hand-built blocks:
// the one-sided row form, the LP row bounds, the multiplier transforms,
// the predicted reduction and the radius update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/lambda_transform.h"
#include "active/lp_setup.h"
#include "active/merit.h"
#include "active/terminate.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

// Constraints (in order): c0 two-sided [1, 3], c1 equality = 2, c2 upper-only
// <= 5, c3 lower-only >= -1; variables x0, x1, x2 with the pair (x0, x2).
struct Block {
  ZQ_context* zq = nullptr;
  ZqActiveSet a{};
  std::vector<int> conType{3, 4, 2, 1}, conLinear{1, 1, 1, 1}, varType{0, 0, 0};
  std::vector<int> con2row = std::vector<int>(4), row2con = std::vector<int>(6), marks = std::vector<int>(6);
  std::vector<int> cc1{0}, cc2{2};
  std::vector<double> lam = std::vector<double>(9), plam = std::vector<double>(7), lamNP = std::vector<double>(7),
                      lamLP = std::vector<double>(7), dual = std::vector<double>(7), red = std::vector<double>(3);
  std::vector<int> bnd = std::vector<int>(3);
  Block() {
    ZQ_new(&zq);
    zq->act = &a;
    a.n = 3;
    a.m = 4;
    a.mE = 1;
    a.mI = 5;  // c0 (two rows), c2, c3 and the pair
    a.rows = a.mE + a.mI;
    a.num_cc = 1;
    a.conType = conType.data();
    a.conLinear = conLinear.data();
    a.varType = varType.data();
    a.con2row = con2row.data();
    a.row2con = row2con.data();
    a.vmark = marks.data();
    a.lam = lam.data();
    a.plambda = plam.data();
    a.lamNoPen = lamNP.data();
    a.lamLP = lamLP.data();
    a.lp_rowmult = dual.data();
    a.lp_redcost = red.data();
    a.bnd_mark = bnd.data();
    zq->pre_cc_list1 = cc1.data();
    zq->pre_cc_list2 = cc2.data();
  }
  ~Block() {
    zq->act = nullptr;
    zq->pre_cc_list1 = zq->pre_cc_list2 = nullptr;
    ZQ_free(&zq);
  }
};

TEST(RowForm, MapsAndValuesOfEveryBoundType) {
  Block b;
  ASSERT_EQ(b.a.rows, 6);
  slqpPermuteC(b.zq, 4, 1, b.conType.data(), b.con2row.data(), b.row2con.data());
  // The equality comes first although it is the second constraint.
  EXPECT_EQ(b.con2row, (std::vector<int>{2, 1, 4, 5}));
  EXPECT_EQ(b.row2con, (std::vector<int>{1, 0, 0, 2, 3, -1}));
  const double cval[4] = {2.5, 2.0, 4.0, 0.0};
  const double lo[4] = {1, 2, -kInf, -1};
  const double up[4] = {3, 2, 5, kInf};
  const double x[3] = {2, 7, 3};
  std::vector<double> rows(6);
  EXPECT_EQ(slqpFormC(b.zq, 4, 1, cval, lo, up, b.conType.data(), x, rows.data()), -1);
  EXPECT_EQ(rows, (std::vector<double>{0.0, 1.5, 0.5, 1.0, 1.0, -6.0}));
  const double bad[4] = {2.5, NAN, 4.0, 0.0};
  EXPECT_EQ(slqpFormC(b.zq, 4, 1, bad, lo, up, b.conType.data(), x, rows.data()), 1);
}

TEST(RowForm, LpRowBoundsClipOnlyForClp) {
  Block b;
  std::vector<double> c{0.0, 1e16, 0.0, 0.0, 0.0, 0.0}, lo(6), up(6);
  b.a.c = c.data();
  struct Case {
    int solver;
    double lower;
  } cases[] = {{1, -9.99e14}, {2, -1e16}, {3, -1e16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.solver);
    b.zq->opt.act_lpsolver = k.solver;
    LPsetRowBounds(b.zq, c.data(), lo.data(), up.data());
    EXPECT_EQ(lo[1], k.lower);
    EXPECT_EQ(up[0], lo[0]);  // equality rows: upper = lower
    EXPECT_EQ(up[1], k.solver == 1 ? kInf : 1e20);
  }
}

TEST(RowForm, MultiplierTransforms) {
  Block b;
  slqpPermuteC(b.zq, 4, 1, b.conType.data(), b.con2row.data(), b.row2con.data());
  b.a.nu = 10.0;
  // Range rows 1 and 2 carry 0.3 and 0.5; upper-only row 3 carries 2.
  b.lam = {4, 0.3, 0.5, 2, 1, 0, 0, 0, 0};
  const double x[3] = {0, 0, 0};
  slqpLambdaTransformToPre(b.zq, x, 1);
  EXPECT_DOUBLE_EQ(b.plam[0], 0.5 - 0.3);
  EXPECT_DOUBLE_EQ(b.plam[1], -4.0);
  EXPECT_DOUBLE_EQ(b.plam[2], 2.0);
  EXPECT_DOUBLE_EQ(b.plam[3], -1.0);
  // A violated equality reports +-nu whatever its least-squares multiplier.
  for (int sign : {1, -1}) {
    b.marks[0] = sign;
    slqpLambdaTransformToPre(b.zq, x, 1);
    EXPECT_DOUBLE_EQ(b.plam[1], sign * 10.0);
    EXPECT_DOUBLE_EQ(b.lamNP[1], -4.0);
  }
  // Back: the range multiplier is split equally with opposite signs.
  std::vector<double> back(9, 0.0);
  const double pre[4] = {0.8, -4, 2, -1};
  slqpLambdaTransformFromPre(b.zq, pre, back.data());
  EXPECT_EQ(back[0], 4.0);
  EXPECT_EQ(back[1], -0.4);
  EXPECT_EQ(back[2], 0.4);
  EXPECT_EQ(back[3], 2.0);
  EXPECT_EQ(back[4], 1.0);
}

TEST(RowForm, PredictedReductionFloorAndRadiusUpdate) {
  Block b;
  b.zq->eff.hessopt = optWord("hessopt", "exact");
  std::vector<double> c(6, 1.0), cl(6), g{0, 0, 0}, d{0, 0, 0}, x{0, 0, 0}, wn(6);
  b.a.c = c.data();
  b.a.cl = cl.data();
  b.a.g = g.data();
  b.a.x = x.data();
  b.a.wn2 = wn.data();
  b.a.lp_nnzJ = 0;
  double pred = 0;
  ASSERT_EQ(slqpMeritPred(b.zq, d.data(), 10.0, &pred), 0);
  EXPECT_EQ(pred, 2.220446049250313e-16);
  b.a.fixed_ws = 1;
  g = {1, 0, 0};
  d = {1, 0, 0};
  ASSERT_EQ(slqpMeritPred(b.zq, d.data(), 10.0, &pred), 0);
  EXPECT_EQ(pred, -1.0);  // no floor with a fixed working set
  // The LP radius never falls below a tenth of its value in one iteration.
  b.a.fixed_ws = 0;
  struct Case {
    int accepted;
    double dInf, alphaC, expectLP;
  } cases[] = {{1, 1e-12, 1.0, 0.1}, {0, 1e-12, 1.0, 0.1}, {1, 0.5, 1.0, 0.6}, {1, 10.0, 1.0, 7.0},
               {1, 10.0, 0.5, 1.0}};
  for (const Case& k : cases) {
    double dlp = 1.0, delta = 5.0;
    updatedelta(b.zq, k.accepted, 1.0, k.dInf, k.dInf, 0.0, k.alphaC, &dlp, &delta);
    EXPECT_DOUBLE_EQ(dlp, k.expectLP) << k.accepted << " " << k.dInf << " " << k.alphaC;
  }
}

}  // namespace
