// Multiplier estimates of the barrier: sign repairs, the blend with the
// primal estimates, the primal replacement, the bound-multiplier reset and
// the map to the presolved problem's multipliers, on blocks laid out by
// hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interior/bar_block_fixture.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_mu_fixture.h"
#include "interior/linsys/aug_system.h"

namespace {

constexpr int kDirect = optWord("algorithm", "direct");
constexpr int kCg = optWord("algorithm", "cg");

// Rows: one equality, two inequalities, one bound row (slack pairs 0, 1, 2).
MuBlock::Dims threePairs() { return {.n = 1, .m = 3, .eq = 1, .ineq = 2, .bnd = 1}; }

TEST(BarrierMultipliers, SignRepairsAndExtremes) {
  MuBlock t(threePairs());
  double* l = t.b->lambdaB;
  const double in[] = {-5, 2, -3, -1};
  std::copy(in, in + 4, l);
  EXPECT_DOUBLE_EQ(barLambdaMaxViol(t.zq, l), 3.0);
  EXPECT_DOUBLE_EQ(getMinIneqLambdaVal(t.zq, l), -3.0);
  replaceNegByZero(t.zq, l, t.b->wC[0]);
  // The equality multiplier keeps its sign.
  EXPECT_EQ(std::vector<double>(l, l + 4), (std::vector<double>{-5, 2, 0, 0}));
  EXPECT_DOUBLE_EQ(barLambdaMaxViol(t.zq, l), 0.0);

  // Start clipping into [b, 1e10]: b as given for the direct algorithm.
  struct Clip {
    int alg;
    double in, out;
  } clips[] = {{kDirect, 1e-9, 0.01}, {kDirect, 1e12, 1e10}, {kCg, 1e-9, 1e-9}, {kCg, -1.0, 1e-15}};
  for (const Clip& c : clips) {
    t.zq->eff.algorithm = c.alg;
    l[1] = c.in;
    initializeLambdaIneq(t.zq, l, 0.01);
    EXPECT_DOUBLE_EQ(l[1], c.out) << c.alg << " " << c.in;
    EXPECT_DOUBLE_EQ(l[0], -5.0);
  }

  // Only equality rows: no inequality multipliers to measure.
  MuBlock e({.m = 1, .eq = 1});
  e.b->lambdaB[0] = -7;
  EXPECT_DOUBLE_EQ(barLambdaMaxViol(e.zq, e.b->lambdaB), 0.0);
  EXPECT_DOUBLE_EQ(getMinIneqLambdaVal(e.zq, e.b->lambdaB), 0.0);
}

// mu 0.1; the pairs' slacks 1, 0.5, 0.25 give primal estimates 0.1, 0.2, 0.4.
struct BlendCase {
  const char* name;
  double ls[3];     // least-squares multipliers of the three pairs
  double out[3];
};

TEST(BarrierMultipliers, BlendWithPrimalEstimates) {
  const BlendCase cases[] = {
      {"estimates above mu/s stay", {0.3, 0.2, 1.0}, {0.3, 0.2, 1.0}},
      {"below mu/s but positive: h stays 1", {0.05, 0.2, 1.0}, {0.05, 0.2, 1.0}},
      // lambda = -pi on the first pair: h = 0.5, that entry becomes 0.
      {"one at -mu/s", {-0.1, 1.0, 0.4}, {0.0, 0.6, 0.4}},
      // h = 0.2/1.2 from the second pair; the first lands at 0.1 + h 0.9.
      {"smallest h wins", {1.0, -1.0, 0.4}, {0.1 + 0.9 / 6, 0.0, 0.4}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t(threePairs());
    t.b->mu = 0.1;
    const double s[] = {1.0, 0.5, 0.25};
    double* ls = t.b->lambdaLS;
    ls[0] = -4.0;  // equality row
    for (int k = 0; k < 3; ++k) {
      t.pair(k, s[k], 0.0);
      ls[t.slackRow(k)] = c.ls[k];
    }
    double* out = t.b->wC[1];
    barLambdaPrimalToLS(t.zq, 0.0, t.b->xB, ls, out, 0);
    EXPECT_DOUBLE_EQ(out[0], -4.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[t.slackRow(k)], c.out[k], 1e-15) << k;
  }
}

// mu 0.1, slack 1: pi = 0.1; the direct algorithm's threshold is 1e-6.
TEST(BarrierMultipliers, PrimalReplacementThreshold) {
  struct Case {
    int alg;
    double in, out;
  } cases[] = {
      {kDirect, 5e-7, 0.1}, {kDirect, 2e-6, 2e-6}, {kCg, 5e-7, 5e-7}, {kCg, -1.0, 0.1}, {kDirect, -1.0, 0.1},
  };
  for (const Case& c : cases) {
    MuBlock t({.m = 1, .eq = 1, .ineq = 1});
    t.zq->eff.algorithm = c.alg;
    t.b->mu = 0.1;
    t.pair(0, 1.0, c.in);
    t.b->lambdaB[0] = -3.0;
    replaceNegByPrimal(t.zq, t.b->xB, t.b->lambdaB, t.b->wC[0]);
    EXPECT_DOUBLE_EQ(t.b->lambdaB[t.slackRow(0)], c.out) << c.alg << " " << c.in;
    EXPECT_DOUBLE_EQ(t.b->lambdaB[0], -3.0);
  }
}

// One cone of dimension 3 with primal block (2, 1, 0): det 3. With mu 0.3 a
// multiplier block of det below mu^2/3 = 0.03 becomes mu (2, -1, 0)/3 and is
// then moved inside by the margin mu; the sign repair moves a block outside
// its cone onto the boundary.
TEST(BarrierMultipliers, ConeBlocks) {
  struct Case {
    const char* name;
    bool primal;  // replaceNegByPrimal, else replaceNegByZero
    double in[3], out[3];
  } cases[] = {
      {"inside, far from the centre: replaced", true, {1, 1, 0}, {std::sqrt(0.1), -0.1, 0}},
      {"well inside: kept", true, {2, 0, 0}, {2, 0, 0}},
      {"outside: onto the boundary", false, {0.5, 1, 0}, {1, 1, 0}},
      {"inside: kept by the sign repair", false, {1.5, 1, 0}, {1.5, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.m = 1, .cone = 3});
    t.b->mu = 0.3;
    const double x[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
      t.b->xB[t.conePos() + i] = x[i];
      t.b->lambdaB[t.coneRow() + i] = c.in[i];
    }
    if (c.primal)
      replaceNegByPrimal(t.zq, t.b->xB, t.b->lambdaB, t.b->wC[0]);
    else
      replaceNegByZero(t.zq, t.b->lambdaB, t.b->wC[0]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.b->lambdaB[t.coneRow() + i], c.out[i], 1e-15) << i;
  }
}

// One variable x0 with one bound row: J = [+-1 | -s], gradient g. The
// multiplier that zeroes the variable's dual residual is g (lower row) or
// -g (upper row).
struct ResetCase {
  const char* name;
  int upper;
  int iterations;
  double g, lambda, mu;
  double out;
};

TEST(BarrierMultipliers, BoundMultiplierReset) {
  const ResetCase cases[] = {
      {"first iteration: up to the residual", 0, 0, 5.0, 0.0, 0.1, 5.0},
      {"first iteration: at most 1e6 mu/s", 0, 0, 5.0, 0.0, 1e-7, 0.1},
      {"later: at most mu/s", 0, 3, 5.0, 0.0, 0.1, 0.1},
      {"upper row", 1, 0, -5.0, 0.0, 0.1, 5.0},
      {"upper row later", 1, 3, -5.0, 0.01, 0.1, 0.1},
      {"never lowered, first iteration", 0, 0, 0.5, 1.0, 0.1, 1.0},
      {"never lowered, later", 0, 3, 0.5, 1.0, 0.1, 1.0},
      {"later, residual asks for a decrease", 1, 3, 5.0, 0.01, 0.1, 0.01},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    MuBlock t({.bnd = 1, .jacNnz = 2});
    t.zq->num_iters = c.iterations;
    t.b->mu = c.mu;
    t.b->bndVar[0] = 0;
    t.b->rowUpperSense[t.slackRow(0)] = c.upper;
    t.jac(0, t.slackRow(0), 0, c.upper ? -1.0 : 1.0);
    t.jac(1, t.slackRow(0), t.slackPos(0), -1.0);
    t.pair(0, 1.0, c.lambda);
    t.b->gradB[0] = c.g;
    resetBndMultipliers(t.zq, t.b->lambdaB);
    EXPECT_DOUBLE_EQ(t.b->lambdaB[t.slackRow(0)], c.out);
  }
  // Without bound rows nothing changes.
  MuBlock t({.m = 1, .ineq = 1});
  t.pair(0, 1.0, 0.0);
  t.b->gradB[0] = 5.0;
  t.b->mu = 0.1;
  resetBndMultipliers(t.zq, t.b->lambdaB);
  EXPECT_EQ(t.b->lambdaB[0], 0.0);
}

// Five presolved variables (lower only, upper only, both, fixed, free) and
// three constraints: c0 an upper-sense inequality on row 1, c1 the equality
// on row 0, c2 a lower-sense inequality on row 2.
TEST(BarrierMultipliers, MapToPresolvedMultipliers) {
  MuBlock t({.n = 5, .m = 3, .eq = 1, .ineq = 2, .fix = 1, .bnd = 4});
  std::vector<double> lo = {0, -1e30, -1, 2, -1e30}, up = {1e30, 4, 1, 2, 1e30};
  std::vector<int> type = {1, 2, 3, 4, 0};
  t.zq->pre_xLoBnds = lo.data();
  t.zq->pre_xUpBnds = up.data();
  t.zq->varBndType = type.data();
  const int conRow[] = {1, 0, 2};
  std::copy(conRow, conRow + 3, t.b->conRow);
  t.b->rowUpperSense[1] = 1;
  // Rows: equality, two inequalities, fixed row, bound rows x0 lo, x1 up,
  // x2 lo, x2 up.
  const double lambda[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(lambda, lambda + 8, t.b->lambdaB);
  std::vector<double> out(8, -99.0);
  barrierLambdaTransformToPre(t.zq, t.b->lambdaB, out.data(), t.b->wC[0]);
  EXPECT_EQ(out, (std::vector<double>{2, -1, -3, -5, 6, 1, -4, 0}));
  t.zq->pre_xLoBnds = t.zq->pre_xUpBnds = nullptr;
  t.zq->varBndType = nullptr;
}

// Least-squares multipliers of the small model at its start: from the
// factorised projection system they satisfy J (g - J^T lambda) = 0, which the
// test solves densely. lambdaWork keeps them with negative inequality
// multipliers at 0; lambdaLS carries the repairs: no inequality multiplier
// below the start push, none lowered by the bound reset.
TEST(BarrierMultipliers, LeastSquaresEstimate) {
  // The factorised projection system, and the dense QR factors of the
  // Jacobian.
  for (const int solver : {optWord("linsolver", "ma57"), optWord("linsolver", "ma27"), optWord("linsolver", "qr")}) {
    SCOPED_TRACE(solver);
    bar_test::BarBlock m({{"linsolver", solver}});
    ASSERT_EQ(m.initResult, 0) << m.out;
    ZQ_context* zq = m.zq;
    ZqBarrier* b = zq->bar;
    ASSERT_EQ(b->useKKTforAUG, 0);
    barrierAUGformAndFactor(zq);
    ASSERT_GE(zq->return_code, 0);
    const int np = b->numPrimal, nc = b->numCons;
    ASSERT_GT(nc, 0);
    std::vector<double> J(size_t(nc) * np, 0.0);
    for (int64_t e = 0; e < b->jacNnz; ++e) J[size_t(b->jacRowB[e]) * np + b->jacColB[e]] += b->jacValB[e];
    // Normal equations (J J^T) lambda = J g, by elimination with pivoting.
    std::vector<double> A(size_t(nc) * nc, 0.0), r(size_t(nc), 0.0);
    for (int i = 0; i < nc; ++i) {
      for (int k = 0; k < np; ++k) r[i] += J[size_t(i) * np + k] * b->gradB[k];
      for (int j = 0; j < nc; ++j)
        for (int k = 0; k < np; ++k) A[size_t(i) * nc + j] += J[size_t(i) * np + k] * J[size_t(j) * np + k];
    }
    for (int c = 0; c < nc; ++c) {
      int p = c;
      for (int i = c + 1; i < nc; ++i)
        if (std::fabs(A[size_t(i) * nc + c]) > std::fabs(A[size_t(p) * nc + c])) p = i;
      for (int j = 0; j < nc; ++j) std::swap(A[size_t(c) * nc + j], A[size_t(p) * nc + j]);
      std::swap(r[c], r[p]);
      for (int i = c + 1; i < nc; ++i) {
        const double f = A[size_t(i) * nc + c] / A[size_t(c) * nc + c];
        for (int j = c; j < nc; ++j) A[size_t(i) * nc + j] -= f * A[size_t(c) * nc + j];
        r[i] -= f * r[c];
      }
    }
    std::vector<double> ls(size_t(nc), 0.0);
    for (int i = nc - 1; i >= 0; --i) {
      double v = r[i];
      for (int j = i + 1; j < nc; ++j) v -= A[size_t(i) * nc + j] * ls[j];
      ls[i] = v / A[size_t(i) * nc + i];
    }

    computeLambdaBar(zq);
    std::vector<bool> pairRow(size_t(nc), false);
    for (int t = 0; t < b->numSlacks; ++t) pairRow[size_t(barrierSlackRow(b, t))] = true;
    const double push = zq->eff.bar_slackboundpush;
    for (int i = 0; i < nc; ++i) {
      SCOPED_TRACE(i);
      const double scale = std::max(1.0, std::fabs(ls[i]));
      if (pairRow[i]) {
        EXPECT_NEAR(b->lambdaWork[i], std::max(0.0, ls[i]), 1e-6 * scale);
        EXPECT_GE(b->lambdaLS[i], push);
      } else {
        EXPECT_NEAR(b->lambdaWork[i], ls[i], 1e-6 * scale);
        EXPECT_NEAR(b->lambdaLS[i], ls[i], 1e-6 * scale);
      }
    }
  }
}

}  // namespace
