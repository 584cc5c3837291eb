// Gomory mixed-integer cuts from tableau rows: candidates, the row
// transformation on a hand-made row, free variables, the removal of tiny
// coefficients, the mapping to application variables, the acceptance test,
// and the validity of cuts from random combinations of the rows of random
// pure integer models by enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cuts/gomory.h"

namespace {

constexpr double kInf = 1e20;

TEST(Gomory, Candidates) {
  struct Case {
    int type;
    double x;
    int cand;
  };
  const std::vector<Case> cases = {{1, 2.98, 1}, {1, 2.995, 0}, {2, 0.5, 1}, {0, 2.5, 0}, {1, -1.5, 1}, {1, 3.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ggmiCandidate(c.type, c.x), c.cand) << c.type << " " << c.x;
}

TEST(Gomory, RowTransformation) {
  // x_B + 0.5 x1 = 2.5, x_B integer, x1 continuous, both in [0, inf): the
  // cut -0.5 x_B - 0.5 x1 <= -1.5.
  const std::vector<double> lo = {0, 0}, up = {kInf, kInf};
  const std::vector<int> types = {1, 0};
  const std::vector<int64_t> starts = {0, 0, 0};
  GgmiProblem p;
  p.n = 2;
  p.lo = lo.data();
  p.up = up.data();
  p.types = types.data();
  p.colStart = starts.data();
  const double row[] = {1.0, 0.5};
  double g[2], r = 0;
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.5, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[0], -0.5);
  EXPECT_DOUBLE_EQ(g[1], -0.5);
  EXPECT_DOUBLE_EQ(r, -1.5);
  // A fractional bound of an integer variable (a presolve may leave one)
  // counts as its rounding: x_B >= -0.625 is x_B >= 0 and gives the same
  // cut (a shift by -0.625 would leave the shifted x_B non-integral; the
  // node models of GomoryValidity meet this through a singleton row).
  const std::vector<double> fracLo = {-0.625, 0};
  p.lo = fracLo.data();
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.5, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[0], -0.5);
  EXPECT_DOUBLE_EQ(g[1], -0.5);
  EXPECT_DOUBLE_EQ(r, -1.5);
  p.lo = lo.data();
  // No integer entry: no cut.
  const std::vector<int> cont = {0, 0};
  p.types = cont.data();
  EXPECT_EQ(generateCutPre_GGMI(p, row, 2.5, g, &r, 1), 1);
  p.types = types.data();
  // A doubly free variable voids every row, even one where it is absent; a
  // lower bound of exactly -bndrange counts as none.
  const std::vector<double> lo2 = {0, -kInf}, up2 = {kInf, kInf};
  p.lo = lo2.data();
  p.up = up2.data();
  const double row0[] = {1.0, 0.0};
  EXPECT_EQ(generateCutPre_GGMI(p, row0, 2.5, g, &r, 1), 1);
}

TEST(Gomory, VariableAtItsUpperBoundIsComplemented) {
  // x_B + 0.5 x1 - 0.5 y = 2 read at the LP point (2.5, 0, 1): x_B integer
  // and x1 continuous in [0, inf), y binary at its upper bound.
  const std::vector<double> lo = {0, 0, 0}, up = {kInf, kInf, 1};
  const std::vector<int> types = {1, 0, 2};
  const std::vector<int64_t> starts = {0, 0, 0, 0};
  const double point[] = {2.5, 0.0, 1.0};
  GgmiProblem p;
  p.n = 3;
  p.lo = lo.data();
  p.up = up.data();
  p.types = types.data();
  p.colStart = starts.data();
  const double row[] = {1.0, 0.5, -0.5};
  double g[3], r = 0;
  // Without the point y stays at its lower bound 0: the row's value 2 has
  // no fraction and the cut -0.5 x1 <= 0 holds at the point.
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.0, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[0] * point[0] + g[1] * point[1] + g[2] * point[2] - r, 0.0);
  // With it, y is complemented (1 - y >= 0): x_B + x1 - y >= 2, violated
  // by 0.25 at the point ...
  p.at = point;
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.0, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[0], -0.5);
  EXPECT_DOUBLE_EQ(g[1], -0.5);
  EXPECT_DOUBLE_EQ(g[2], 0.5);
  EXPECT_DOUBLE_EQ(r, -1.0);
  EXPECT_DOUBLE_EQ(g[0] * point[0] + g[1] * point[1] + g[2] * point[2] - r, 0.25);
  // ... and holding on the row's mixed-integer points: x1 = 4 - 2 x_B + y.
  for (int y = 0; y <= 1; ++y)
    for (int xb = 0; 2 * xb <= 4 + y; ++xb) {
      const double x1 = 4.0 - 2.0 * xb + y;
      EXPECT_LE(g[0] * xb + g[1] * x1 + g[2] * y, r + 1e-12) << xb << " " << y;
    }
  // A variable at its upper bound with a finite lower bound other than 0
  // is complemented too, and a fixed one is shifted.
  const std::vector<double> lo3 = {0, 0, -2}, up3 = {kInf, kInf, 1};
  p.lo = lo3.data();
  p.up = up3.data();
  const std::vector<int> types3 = {1, 0, 1};
  p.types = types3.data();
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.0, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[2], 0.5);
  EXPECT_DOUBLE_EQ(r, -1.0);
  const std::vector<double> fixedLo = {0, 0, 1};
  p.lo = fixedLo.data();
  ASSERT_EQ(generateCutPre_GGMI(p, row, 2.0, g, &r, 1), 0);
  EXPECT_DOUBLE_EQ(g[0] * point[0] + g[1] * point[1] + g[2] * point[2] - r, 0.25);
}

TEST(Gomory, SparsifyAndMap) {
  const std::vector<double> lo = {0, -kInf, 0}, up = {10, kInf, kInf};
  GgmiProblem p;
  p.n = 3;
  p.lo = lo.data();
  p.up = up.data();
  std::vector<double> g = {-5e-9, 1.0, 2e-9};
  EXPECT_EQ(sparsify_GGMI(p, g.data()), 0);
  EXPECT_EQ(g, (std::vector<double>{0.0, 1.0, 0.0}));
  g = {1.0, -5e-9, 0.0};
  EXPECT_EQ(sparsify_GGMI(p, g.data()), 1);
  const int removed[] = {0, 1, 0, 0, 1};
  const double pre[] = {1.0, 2.0, 3.0};
  double app[5];
  preToApp_GGMI(5, removed, pre, app);
  EXPECT_EQ(std::vector<double>(app, app + 5), (std::vector<double>{1.0, 0.0, 2.0, 3.0, 0.0}));
}

TEST(Gomory, AcceptanceTest) {
  int nz = -1;
  std::vector<double> x(12, 1.0);
  std::vector<double> q(12, 0.0);
  for (int j = 0; j < 5; ++j) q[size_t(j)] = 1.0;
  EXPECT_EQ(isCutSafe(12, q.data(), x.data(), &nz, 3, 0.5, 1e-6), 0);  // 5 > 4.2
  EXPECT_EQ(nz, 5);
  q[4] = 0.0;
  EXPECT_EQ(isCutSafe(12, q.data(), x.data(), &nz, 3, 0.5, 1e-6), 1);
  EXPECT_EQ(nz, 4);
  std::vector<double> q9(9, 1.0), x9(9, 1.0);
  EXPECT_EQ(isCutSafe(9, q9.data(), x9.data(), &nz, 3, 0.5, 1e-6), 1);  // no density test
  // A violation of exactly max(1, |d|) * tol is not enough.
  const double qq[] = {1.0}, xx[] = {2.5};
  EXPECT_EQ(isCutSafe(1, qq, xx, &nz, 1, 2.0, 0.25), 0);
  EXPECT_EQ(isCutSafe(1, qq, xx, &nz, 1, 2.0, 0.2), 1);
  // Dynamism at level 2, not at level 1.
  const double qd[] = {1e6, 1.0}, xd[] = {1.0, 1.0};
  EXPECT_EQ(isCutSafe(2, qd, xd, &nz, 2, 0.0, 1e-6), 0);
  EXPECT_EQ(isCutSafe(2, qd, xd, &nz, 1, 0.0, 1e-6), 1);
}

// Every cut from a random combination of the rows of a random pure integer
// model (rows A x >= L, the first ones equalities) holds at every feasible
// integer point, whether its variables are shifted or complemented.
TEST(Gomory, CutsAreValidOnRandomModels) {
  std::mt19937 gen(99);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  int cuts = 0, tight = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + int(gen() % 3), m = 1 + int(gen() % 3), neq = int(gen() % 2) * int(gen() % m);
    std::vector<double> lo(static_cast<size_t>(n)), up(static_cast<size_t>(n));
    std::vector<int> types(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      types[size_t(j)] = gen() % 3 == 0 ? 2 : 1;
      lo[size_t(j)] = types[size_t(j)] == 2 ? 0.0 : double(int(gen() % 5) - 2);
      up[size_t(j)] = types[size_t(j)] == 2 ? 1.0 : lo[size_t(j)] + double(1 + gen() % 3);
      if (types[size_t(j)] == 1 && gen() % 4 == 0) lo[size_t(j)] = -kInf;  // complemented at the upper bound
    }
    std::vector<std::vector<double>> A(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n)));
    std::vector<double> L(static_cast<size_t>(m)), U(static_cast<size_t>(m), kInf);
    for (int i = 0; i < m; ++i) {
      for (double& v : A[size_t(i)]) v = double(int(gen() % 7) - 3);
      L[size_t(i)] = double(int(gen() % 7) - 4);
      if (i < neq) U[size_t(i)] = L[size_t(i)];
    }
    std::vector<int64_t> cs(size_t(n) + 1, 0);
    std::vector<int> ri;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) {
        if (A[size_t(i)][size_t(j)] != 0.0) {
          ri.push_back(i);
          vals.push_back(A[size_t(i)][size_t(j)]);
        }
      }
      cs[size_t(j) + 1] = int64_t(ri.size());
    }
    GgmiProblem p{n, lo.data(), up.data(), types.data(), kInf, m, neq, cs.data(), ri.data(), vals.data(),
                  L.data(), U.data()};
    // Feasible points, with the lower bound of a complemented variable
    // taken 3 below its upper bound for the enumeration.
    std::vector<double> elo(lo);
    for (int j = 0; j < n; ++j) {
      if (elo[size_t(j)] <= -kInf) elo[size_t(j)] = up[size_t(j)] - 3;
    }
    std::vector<std::vector<double>> feas;
    std::vector<double> z(elo);
    while (true) {
      bool ok = true;
      for (int i = 0; i < m && ok; ++i) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += A[size_t(i)][size_t(j)] * z[size_t(j)];
        ok = act >= L[size_t(i)] && act <= U[size_t(i)];
      }
      if (ok) feas.push_back(z);
      int j = 0;
      while (j < n && z[size_t(j)] == up[size_t(j)]) z[size_t(j)] = elo[size_t(j)], ++j;
      if (j == n) break;
      z[size_t(j)] += 1.0;
    }
    for (int k = 0; k < 4; ++k) {
      // row: lambda^T A over x, -lambda over the slacks; b = lambda^T L.
      std::vector<double> lam(static_cast<size_t>(m)), row(static_cast<size_t>(n + m), 0.0);
      double b = 0.0;
      for (int i = 0; i < m; ++i) {
        lam[size_t(i)] = std::round(u(gen) * 4.0) / 4.0 + (gen() % 2 ? 0.1 : 0.0);
        b += lam[size_t(i)] * L[size_t(i)];
        row[size_t(n + i)] = -lam[size_t(i)];
        for (int j = 0; j < n; ++j) row[size_t(j)] += lam[size_t(i)] * A[size_t(i)][size_t(j)];
      }
      std::vector<double> g(static_cast<size_t>(n));
      double r = 0.0;
      // Every other row is read at a point where some variables sit at
      // their upper bounds (complemented there).
      std::vector<double> at(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) at[size_t(j)] = gen() % 2 ? up[size_t(j)] : elo[size_t(j)] + 0.5;
      p.at = k % 2 ? at.data() : nullptr;
      if (generateCutPre_GGMI(p, row.data(), b, g.data(), &r, 1) != 0) continue;
      ++cuts;
      for (const auto& f : feas) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += g[size_t(j)] * f[size_t(j)];
        EXPECT_LE(act, r + 1e-6 * std::max(1.0, std::abs(r))) << "trial " << trial;
        tight += std::abs(act - r) < 1e-9;
      }
    }
  }
  EXPECT_GT(cuts, 200);
  EXPECT_GT(tight, 50);
}

}  // namespace
