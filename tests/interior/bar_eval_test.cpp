// Barrier-form evaluations on the block fixture's model: row residuals and
// the barrier objective against hand values, the Jacobian and the gradient
// against central differences of the residuals and of the barrier
// objective (slacks moved relatively), the update for a new mu against a
// fresh formation, Hessian-vector products against differences of the
// gradient of the barrier Lagrangian, and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/solve_models_fixture.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_ga.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_update_fg.h"

using namespace bar_test;

namespace {

using Options = std::vector<std::pair<const char*, double>>;

// Slacks of the iterate (inequality rows, then bound rows) set to chosen
// values away from their consistent ones.
void setSlacks(ZqBarrier& B, const std::vector<double>& ineq, const std::vector<double>& bnd) {
  for (int t = 0; t < B.numIneqRows; ++t) B.xB[B.numBarVars + t] = ineq[size_t(t)];
  for (int t = 0; t < B.numBndRows; ++t) B.xB[B.numBarVars + B.numIneqRows + B.coneDim + t] = bnd[size_t(t)];
}

bool isSlack(const ZqBarrier& B, int j) { return j >= B.numBarVars; }

// The point moved along column j by h: additively for barrier variables,
// relatively (s (1 + h)) for slacks, as the scaled derivatives are taken.
std::vector<double> moved(const ZqBarrier& B, const std::vector<double>& x, int j, double h) {
  std::vector<double> y = x;
  y[size_t(j)] = isSlack(B, j) ? x[size_t(j)] * (1.0 + h) : x[size_t(j)] + h;
  return y;
}

struct Values {
  double phi = 0.0;
  std::vector<double> resid;
};

Values evaluate(ZQ_context* zq, const std::vector<double>& x) {
  Values v;
  v.resid.assign(size_t(zq->bar->numCons), 0.0);
  EXPECT_EQ(barrierComputeFC(zq, x.data(), &v.phi, v.resid.data()), 0);
  return v;
}

// Lagrangian gradient of the barrier problem, gradB - J^T lambda, at x.
std::vector<double> lagGradient(ZQ_context* zq, const std::vector<double>& x, const std::vector<double>& lambda) {
  const ZqBarrier& B = *zq->bar;
  std::vector<double> g(size_t(B.numPrimal)), jac(size_t(B.jacNnz)), norms(size_t(B.numCons));
  double gmax = 0.0;
  EXPECT_EQ(barrierComputeGA(zq, x.data(), g.data(), &gmax, jac.data(), norms.data()), 0);
  for (int64_t e = 0; e < B.jacNnz; ++e) g[size_t(B.jacColB[e])] -= jac[size_t(e)] * lambda[size_t(B.jacRowB[e])];
  return g;
}

void passOptions(ZQ_context* zq, int hessopt) {
  for (const char* name : {"outlev", "presolve", "scale"}) EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, 0), 0);
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "algorithm", 1), 0);
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "hessopt", hessopt), 0);
}

// HS071 by callbacks (exact first and second derivatives).
struct Hs071Pass : ip_test::Hs071 {
  int initResult = 0;
  explicit Hs071Pass(int hessopt = 1) {
    passOptions(zq, hessopt);
    initResult = startBarrierPass(zq, out);
  }
  ZqBarrier& b() const { return *zq->bar; }
};

// A complementarity pair: min (x0 - 1)^2 + (x1 - 1)^2 + x2^2 with x0, x1 >= 0,
// x0 x1 = 0 (paired), x0 + x1 + x2 >= 0.5, from (0.5, 0.7, 0.2).
struct MpecPass : TestModel {
  int initResult = 0;
  explicit MpecPass(int hessopt = 1) : TestModel(3, 1) {
    const double inf = ip_test::kInf;
    const double lo[3] = {0.0, 0.0, -inf}, up[3] = {inf, inf, inf}, x0[3] = {0.5, 0.7, 0.2};
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up), 0);
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    const int qi[3] = {0, 1, 2};
    const double qc[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(ZQ_add_obj_quadratic_struct(zq, 3, qi, qi, qc), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, -2.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, -2.0), 0);
    const int ci[3] = {0, 0, 0}, vi[3] = {0, 1, 2};
    const double cc[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(ZQ_add_con_linear_struct(zq, 3, ci, vi, cc), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 0, 0.5), 0);
    const int type = ZQ_CCTYPE_VAR, a = 0, b = 1;
    EXPECT_EQ(ZQ_set_compcons(zq, 1, &type, &a, &b), 0);
    passOptions(zq, hessopt);
    initResult = startBarrierPass(zq, out);
  }
};

}  // namespace

// Residuals against hand values at the start point with slacks that do not
// match their rows: lower-sense rows give c - lo - s, upper-sense rows
// -(c - up) - s, fixed rows x - value; phi = f - mu sum ln s.
TEST(BarEval, ResidualsAndBarrierObjectiveAtAChosenPoint) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  ASSERT_EQ(B.numIneqRows, 4);
  ASSERT_EQ(B.numBndRows, 4);
  // x = (1, 2, 3, 2, 0.5): c = (6, 1.5, -1, 4, 4) for c0, c1, c2, c3 >= 0 and its twin c3 <= 10.
  setSlacks(B, {1.0, 2.0, 4.0, 8.0}, {1.0, 1.0, 2.0, 2.0});
  B.mu = 0.1;
  std::vector<double> x(B.xB, B.xB + B.numPrimal);
  const Values v = evaluate(m.zq, x);
  EXPECT_EQ(m.zq->eval_valid, 1);
  struct Row {
    int row;
    double resid, cViol;
  };
  const int fix0 = B.numRows, bnd0 = B.numRows + B.numFixRows;
  const Row rows[] = {
      {B.conRow[0], 0.0, 0.0},        // equality: untouched cViol
      {B.conRow[1], 0.5 - 1.0, 0.5},  // 1.5 - 1 against slack 1
      {B.conRow[2], 3.0 - 2.0, -3.0}, // upper sense: -(-1 - 2) - 2
      {B.conRow[3], 4.0 - 4.0, 4.0},
      {B.conRow[4], 6.0 - 8.0, -6.0}, // twin row of the range, upper sense
      {fix0, 0.0, 0.0},               // x3 = 2
      {bnd0 + 0, 1.0 - 1.0, 1.0},     // x0 >= 0
      {bnd0 + 1, 3.0 - 1.0, -3.0},    // x0 <= 4
      {bnd0 + 2, 1.0 - 2.0, 1.0},     // x1 >= 1
      {bnd0 + 3, 2.0 - 2.0, -2.0},    // x2 <= 5
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(v.resid[size_t(r.row)], r.resid, 1e-14) << "row " << r.row;
    if (r.row != B.conRow[0] && r.row != fix0) {
      EXPECT_NEAR(B.cViolB[r.row], r.cViol, 1e-14) << "row " << r.row;
    }
  }
  const double f = 1.0 + 4.0 + 0.25 + 3.0;
  EXPECT_NEAR(B.objPenTrial, f, 1e-14);
  EXPECT_NEAR(v.phi, f - 0.1 * std::log(1.0 * 2 * 4 * 8 * 1 * 1 * 2 * 2), 1e-13);
  // The same values from the given objective and constraint values.
  std::vector<double> resid(size_t(B.numCons)), cViol(size_t(B.numCons));
  double objPen = 0.0, phi = 0.0;
  barrierFormFC(m.zq, 0.1, m.zq->pre_obj, x.data(), m.zq->pre_c, &objPen, &phi, resid.data(), cViol.data());
  EXPECT_EQ(resid, v.resid);
  EXPECT_DOUBLE_EQ(phi, v.phi);
}

// Penalty variables enter their rows in the order of the penalised
// constraints: an equality by -p + q, every other row by +p once the sign
// of an upper-sense row is turned; the objective is weighted and the
// penalty term added.
TEST(BarEval, PenaltyVariablesInTheirRows) {
  BarBlock plain, pen({{"bar_penaltycons", 2}});
  ASSERT_EQ(plain.initResult, 0) << plain.out;
  ASSERT_EQ(pen.initResult, 0) << pen.out;
  ZqBarrier& A = plain.b();
  ZqBarrier& B = pen.b();
  ASSERT_EQ(B.penaltyOn, 1);
  ASSERT_EQ(B.numPenEq, 1);
  ASSERT_EQ(B.numPenIneq, 4);
  ASSERT_EQ(B.numBarVars, 5 + 6);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(B.penCon[i], i);
  B.penaltyPiRatio = 0.5;
  B.penaltyPi = 2.0;
  // The same point in both: problem variables and slacks, and p = 0.1 ... 0.6.
  std::vector<double> xa(A.xB, A.xB + A.numPrimal), xb(size_t(B.numPrimal));
  std::copy(xa.begin(), xa.begin() + 5, xb.begin());
  const double p[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  std::copy(p, p + 6, xb.begin() + 5);
  std::copy(xa.begin() + 5, xa.end(), xb.begin() + B.numBarVars);
  std::vector<double> ra(size_t(A.numCons)), rb(size_t(B.numCons)), va(size_t(A.numCons)), vb(size_t(B.numCons));
  double objA = 0.0, phiA = 0.0, objB = 0.0, phiB = 0.0;
  barrierFormFC(plain.zq, 0.1, plain.zq->pre_obj, xa.data(), plain.zq->pre_c, &objA, &phiA, ra.data(), va.data());
  barrierFormFC(pen.zq, 0.1, pen.zq->pre_obj, xb.data(), pen.zq->pre_c, &objB, &phiB, rb.data(), vb.data());
  const double change[5] = {-p[0] + p[1], p[2], p[3], p[4], p[5]};  // c0 (equality), c1, c2, c3, twin of c3
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(rb[size_t(B.conRow[i])], ra[size_t(A.conRow[i])] + change[i], 1e-14) << "constraint " << i;
  }
  const double sumP = 0.1 + 0.2 + 0.3 + 0.4 + 0.5 + 0.6;
  EXPECT_NEAR(objB, 0.5 * objA + 2.0 * sumP, 1e-13);
  EXPECT_NEAR(phiB - objB, phiA - objA, 1e-13);  // the same barrier terms
}

// The Jacobian values and the barrier gradient are the derivatives of the
// residuals and of phi: with and without penalised constraints (penalty
// variables, their columns and the weighted objective) and with a
// complementarity pair (its term in phi and in the gradient).
namespace {

void checkDerivatives(ZQ_context* zq) {
  ZqBarrier& B = *zq->bar;
  if (B.penaltyOn) {
    B.penaltyPiRatio = 0.75;
    B.penaltyPi = 3.0;
  }
  B.mpecPiInit = 2.5;
  B.mu = 0.3;
  // An interior point away from the start, every residual non-zero.
  std::vector<double> x(B.xB, B.xB + B.numPrimal);
  for (int j = 0; j < B.numPrimal; ++j) x[size_t(j)] += 0.1 * double(j % 3 + 1);
  std::vector<double> grad(size_t(B.numPrimal)), jac(size_t(B.jacNnz)), norms(size_t(B.numCons));
  double gmax = 0.0;
  ASSERT_EQ(barrierComputeGA(zq, x.data(), grad.data(), &gmax, jac.data(), norms.data()), 0);
  std::vector<double> dense(size_t(B.numCons) * size_t(B.numPrimal), 0.0);
  for (int64_t e = 0; e < B.jacNnz; ++e) {
    dense[size_t(B.jacRowB[e]) * size_t(B.numPrimal) + size_t(B.jacColB[e])] += jac[size_t(e)];
  }
  for (int i = 0; i < B.numCons; ++i) {
    double sq = 0.0;
    for (int j = 0; j < B.numPrimal; ++j) sq += std::pow(dense[size_t(i) * size_t(B.numPrimal) + size_t(j)], 2);
    EXPECT_NEAR(norms[size_t(i)], sq, 1e-12) << "row " << i;
  }
  const double h = 1e-6;
  for (int j = 0; j < B.numPrimal; ++j) {
    const Values up = evaluate(zq, moved(B, x, j, h));
    const Values down = evaluate(zq, moved(B, x, j, -h));
    EXPECT_NEAR(grad[size_t(j)], (up.phi - down.phi) / (2 * h), 1e-6) << "gradient " << j;
    for (int i = 0; i < B.numCons; ++i) {
      const double fd = (up.resid[size_t(i)] - down.resid[size_t(i)]) / (2 * h);
      EXPECT_NEAR(dense[size_t(i) * size_t(B.numPrimal) + size_t(j)], fd, 1e-6) << "row " << i << " column " << j;
    }
  }
  // Column index of the structure.
  for (int j = 0; j < B.numPrimal; ++j) {
    int count = 0;
    for (int64_t e = 0; e < B.jacNnz; ++e) count += B.jacColB[e] == j;
    EXPECT_EQ(B.jacColList[j], count);
    EXPECT_EQ(B.jacColStart[j + 1] - B.jacColStart[j], count);
  }
}

}  // namespace

TEST(BarEval, JacobianAndGradientMatchDifferencesOfTheValues) {
  const Options cases[] = {
      {},
      {{"bar_penaltycons", 2}},  // every constraint penalised
      {{"bar_penaltycons", 3}},  // equalities only
  };
  for (const Options& opts : cases) {
    SCOPED_TRACE(opts.empty() ? "plain" : "penalty " + std::to_string(int(opts[0].second)));
    BarBlock m(opts);
    ASSERT_EQ(m.initResult, 0) << m.out;
    EXPECT_EQ(m.b().penaltyOn, !opts.empty());
    checkDerivatives(m.zq);
  }
  SCOPED_TRACE("complementarity pair");
  MpecPass m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ASSERT_EQ(m.zq->pclass.is_mpec, 1);
  checkDerivatives(m.zq);
}

// A new mu (and new penalty weights) at the same point: the update gives
// what a fresh formation gives.
TEST(BarEval, UpdateForNewWeightsEqualsAFreshFormation) {
  struct Case {
    const char* name;
    Options opts;
    double mu, ratio, pi;
  };
  const Case cases[] = {
      {"small mu", {}, 1e-3, 1.0, 0.0},
      {"large mu", {}, 2.5, 1.0, 0.0},
      {"penalised", {{"bar_penaltycons", 2}}, 0.05, 0.4, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m(c.opts);
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    for (int j = B.numBarVars; j < B.numPrimal; ++j) B.xB[j] *= 1.5;
    B.mu = c.mu;
    if (B.penaltyOn) {
      B.penaltyPiRatio = c.ratio;
      B.penaltyPi = c.pi;
    }
    barrierUpdateFG(m.zq);
    std::vector<double> resid(size_t(B.numCons)), cViol(size_t(B.numCons)), grad(size_t(B.numPrimal));
    std::vector<double> jac(size_t(B.jacNnz));
    double objPen = 0.0, phi = 0.0, gmax = 0.0;
    barrierFormFC(m.zq, c.mu, m.zq->pre_obj, B.xB, m.zq->pre_c, &objPen, &phi, resid.data(), cViol.data());
    ASSERT_EQ(barrierFormGA(m.zq, c.mu, B.xB, m.zq->pre_obj_grad, m.zq->pre_jac, grad.data(), jac.data(), &gmax), 0);
    EXPECT_NEAR(B.phiB, phi, 1e-13);
    EXPECT_NEAR(B.objPenB, objPen, 1e-13);
    for (int j = 0; j < B.numPrimal; ++j) EXPECT_NEAR(B.gradB[j], grad[size_t(j)], 1e-14) << j;
  }
}

// Hessian-vector products over the problem variables are the directional
// derivatives of the gradient of the barrier Lagrangian (the multipliers'
// map onto the host's routine included); over the slacks they are
// lambda s v. Exact Hessians (structure and host routine) and the
// finite-difference product.
namespace {

void checkHessianProduct(ZQ_context* zq, double tol) {
  ZqBarrier& B = *zq->bar;
  const int n = zq->pre_n;
  if (B.penaltyOn) B.penaltyPiRatio = 0.75;
  // The pair weight of the values and gradients, and the one the evaluation
  // layer adds to the products, are the same number during a pass.
  B.mpecPiInit = 2.5;
  zq->bev.pi = B.mpecPiInit;
  std::vector<double> lambda(size_t(B.numCons));
  for (int i = 0; i < B.numCons; ++i) lambda[size_t(i)] = 0.2 + 0.3 * double(i % 4);
  std::copy(lambda.begin(), lambda.end(), B.lambdaB);
  std::vector<double> x(B.xB, B.xB + B.numPrimal);
  for (int j = 0; j < n; ++j) x[size_t(j)] += 0.05 * double(j + 1);
  ASSERT_EQ(barrierComputeH(zq, ZQ_EVALH, x.data(), lambda.data()), 0);
  // The gradient at x is what the finite-difference product differences from.
  double gmax = 0.0;
  ASSERT_EQ(barrierComputeGA(zq, x.data(), B.gradB, &gmax, B.jacValB, B.jacRowNorm2), 0);
  std::vector<double> v(size_t(B.numPrimal)), hv(size_t(B.numPrimal));
  for (int j = 0; j < B.numPrimal; ++j) v[size_t(j)] = 1.0 - 0.25 * double(j % 5);
  ASSERT_EQ(barrierComputeHv(zq, x.data(), lambda.data(), v.data(), hv.data()), 0);
  const double h = 1e-5;
  std::vector<double> xp = x, xm = x;
  for (int j = 0; j < n; ++j) {
    xp[size_t(j)] += h * v[size_t(j)];
    xm[size_t(j)] -= h * v[size_t(j)];
  }
  const std::vector<double> gp = lagGradient(zq, xp, lambda), gm = lagGradient(zq, xm, lambda);
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(hv[size_t(j)], (gp[size_t(j)] - gm[size_t(j)]) / (2 * h), tol * std::max(1.0, std::fabs(hv[size_t(j)])))
        << "variable " << j;
  }
  for (int t = 0; t < B.numSlacks; ++t) {
    const int pos = t < B.numIneqRows ? B.numBarVars + t : B.numBarVars + B.coneDim + t;
    const int row = t < B.numIneqRows ? B.numEqRows + t : B.numCons - B.numBndRows + (t - B.numIneqRows);
    EXPECT_NEAR(hv[size_t(pos)], lambda[size_t(row)] * x[size_t(pos)] * v[size_t(pos)], 1e-14) << "slack " << t;
  }
}

}  // namespace

TEST(BarEval, HessianProductsMatchDifferencesOfTheLagrangianGradient) {
  enum Model { kStructure, kHs071, kMpec };
  struct Case {
    const char* name;
    Model model;
    int hessopt;
    double tol;
    int penaltycons = 0;
  };
  const Case cases[] = {{"structure, exact", kStructure, 1, 1e-6},
                        {"structure, penalised, exact", kStructure, 1, 1e-6, 2},
                        {"structure, product_findiff", kStructure, 4, 1e-5},
                        {"structure, penalised, product_findiff", kStructure, 4, 1e-5, 2},
                        {"HS071, exact", kHs071, 1, 1e-6},
                        {"HS071, product_findiff", kHs071, 4, 1e-5},
                        {"complementarity pair, exact", kMpec, 1, 1e-6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.model == kHs071) {
      Hs071Pass m(c.hessopt);
      ASSERT_EQ(m.initResult, 0) << m.out;
      checkHessianProduct(m.zq, c.tol);
    } else if (c.model == kMpec) {
      MpecPass m(c.hessopt);
      ASSERT_EQ(m.initResult, 0) << m.out;
      checkHessianProduct(m.zq, c.tol);
    } else {
      BarBlock m({{"hessopt", double(c.hessopt)}, {"bar_penaltycons", double(c.penaltycons)}});
      ASSERT_EQ(m.initResult, 0) << m.out;
      EXPECT_EQ(m.b().penaltyOn, c.penaltycons != 0);
      checkHessianProduct(m.zq, c.tol);
    }
  }
}

// The slack diagonal: lambda s, or 2^-52 when that is not positive; the
// condensed term s / lambda, or s 2^52 without a positive multiplier.
TEST(BarEval, SlackDiagonalWithoutAPositiveMultiplier) {
  BarBlock m;
  ASSERT_EQ(m.initResult, 0) << m.out;
  ZqBarrier& B = m.b();
  std::vector<double> lambda(size_t(B.numCons), 1.0);
  ASSERT_EQ(B.xB[B.numBarVars], 0.5);  // slack of c1 at the start: 1.5 - 1
  struct Case {
    double lambda, sigma, condensed;
  };
  const Case cases[] = {{2.0, 1.0, 0.25},
                        {0.0, 2.220446049250313e-16, 0.5 * 4503599627370496.0},
                        {-3.0, 2.220446049250313e-16, 0.5 * 4503599627370496.0}};
  for (const Case& c : cases) {
    lambda[size_t(B.numEqRows)] = c.lambda;  // the first inequality row
    ASSERT_EQ(barrierComputeH(m.zq, ZQ_EVALH, B.xB, lambda.data()), 0) << m.out;
    EXPECT_DOUBLE_EQ(B.slackSigma[0], c.sigma) << c.lambda;
    EXPECT_DOUBLE_EQ(B.slackScratch[0], c.condensed) << c.lambda;
    EXPECT_DOUBLE_EQ(B.slackSigmaInv[0], c.condensed) << c.lambda;
  }
}

// Structure of the barrier Hessian: the problem's entries by the column of
// their smaller index, one diagonal for a barrier variable without one
// (exact Hessian), the full upper triangle for the dense quasi-Newton forms,
// and one diagonal per slack.
TEST(BarEval, HessianColumnStructure) {
  struct Case {
    const char* name;
    int hessopt;
    std::vector<int> varColumns;  // columns 0..4; every slack column holds 1
  };
  // Hessian of the model: (0,0), (1,1), (4,4); x2 and x3 have no diagonal.
  const Case cases[] = {{"exact", 1, {1, 1, 1, 1, 1}}, {"bfgs", 2, {5, 4, 3, 2, 1}}, {"sr1", 3, {5, 4, 3, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarBlock m({{"hessopt", double(c.hessopt)}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    for (int j = 0; j < B.numBarVars; ++j) EXPECT_EQ(B.hessColList[j], c.varColumns[size_t(j)]) << j;
    for (int j = B.numBarVars; j < B.numPrimal; ++j) EXPECT_EQ(B.hessColList[j], 1) << j;
    for (int j = 0; j < B.numPrimal; ++j) EXPECT_EQ(B.hessColStart[j + 1] - B.hessColStart[j], B.hessColList[j]);
    if (c.hessopt != 1) {
      int64_t at = 0;
      for (int i = 0; i < 5; ++i) {
        for (int j = i; j < 5; ++j, ++at) {
          EXPECT_EQ(m.zq->pre_hess_index_rows[at], i);
          EXPECT_EQ(m.zq->pre_hess_index_cols[at], j);
        }
      }
      EXPECT_EQ(at, m.zq->pre_nnzH);
    }
  }
}

// Failures: an evaluation error at a trial point honours every variable
// strictly inside its bounds; a non-finite gradient at the perturbed point
// of the finite-difference product ends the pass with -502 and a non-zero
// result, so that no caller goes on with the unformed product.
TEST(BarEval, EvaluationErrorsAndUndefinedDerivatives) {
  {
    Hs071Pass m;
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    std::vector<double> x(B.xB, B.xB + B.numPrimal);
    const double point[4] = {2.0, 1.0 + 5e-5, 3.0, 5.0 - 2e-4};  // bounds 1 <= x <= 5
    std::copy(point, point + 4, x.begin());
    m.answers.failAtCall = m.answers.funcCalls + 1;
    m.answers.failCode = ZQ_RC_EVAL_ERR;
    std::vector<double> resid(size_t(B.numCons));
    double phi = 0.0;
    EXPECT_EQ(barrierComputeFC(m.zq, x.data(), &phi, resid.data()), 0) << m.out;
    EXPECT_EQ(m.zq->eval_valid, 0);
    EXPECT_EQ(m.zq->eff.honorbnds, 1);
    const double honoured[4] = {1.0, 0.0, 1.0, 1.0};  // x1 lies within 1e-4 of its bound
    for (int j = 0; j < 4; ++j) EXPECT_EQ(B.varHonour[j], honoured[j]) << j;
    // Any other failure of the routine ends the pass.
    m.answers.failAtCall = m.answers.funcCalls + 1;
    m.answers.failCode = ZQ_RC_USER_TERMINATION;
    EXPECT_EQ(barrierComputeFC(m.zq, x.data(), &phi, resid.data()), 1);
    EXPECT_EQ(m.zq->return_code, ZQ_RC_USER_TERMINATION);
  }
  {
    BarBlock m({{"hessopt", 4.0}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZqBarrier& B = m.b();
    std::vector<double> v(size_t(B.numPrimal), 1.0), hv(size_t(B.numPrimal));
    v[0] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(barrierComputeHv(m.zq, B.xB, B.lambdaB, v.data(), hv.data()), 1);
    EXPECT_EQ(m.zq->return_code, ZQ_RC_EVAL_ERR);
    EXPECT_EQ(m.zq->request_code, 5);
    // The gradient at the iterate is restored.
    EXPECT_DOUBLE_EQ(m.zq->pre_obj_grad[0], 2.0 * B.xB[0]);
  }
}
