// Matrix families and dense references for the sparse LDL^T tests.
#include <lapacke.h>

#include <cmath>
#include <random>

#include "ma57_harness_util.h"

// Builds symmetric test matrices as 1-based coordinate entries of one triangle and computes
// reference eigenvalue counts and ranks for them with dense LAPACK. The builders append through
// Sym::add and may repeat a position, because dense() sums duplicates. Random families draw from a
// generator seeded by the caller, so the order of the draws is part of each matrix's definition.
// The references expand the matrix to n x n first, which limits them to moderate n.
extern "C" void openblas_set_num_threads(int);

namespace ma57test {

namespace {
// The dense references are small: one thread avoids the contention of a
// busy machine.
void singleThreaded() {
  // The initialiser of a function-local static runs on the first call only, so later references
  // skip the library call.
  static const bool once = [] {
    openblas_set_num_threads(1);
    return true;
  }();
  (void)once;
}
}  // namespace

Spectrum spectrum(const Sym& s, double zeroTol) {
  singleThreaded();
  Spectrum sp;
  std::vector<double> d = dense(s);
  sp.values.assign(size_t(s.n), 0.0);
  LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'L', lapack_int(s.n), d.data(), lapack_int(s.n),
                sp.values.data());
  for (double v : sp.values) sp.maxAbs = std::max(sp.maxAbs, std::fabs(v));
  // A second pass is needed because the zero threshold is relative to the largest modulus: zeroTol
  // 1e-13 with maxAbs 8 counts values up to 8e-13 as zero.
  for (double v : sp.values) {
    if (std::fabs(v) <= zeroTol * std::max(sp.maxAbs, 1e-300))
      ++sp.zero;
    else if (v < 0)
      ++sp.neg;
    else
      ++sp.pos;
  }
  return sp;
}

int64_t svdRank(const Sym& s, double relTol) {
  singleThreaded();
  std::vector<double> d = dense(s), sv(size_t(s.n)), superb(size_t(s.n));
  LAPACKE_dgesvd(LAPACK_COL_MAJOR, 'N', 'N', lapack_int(s.n), lapack_int(s.n), d.data(),
                 lapack_int(s.n), sv.data(), nullptr, 1, nullptr, 1, superb.data());
  int64_t r = 0;
  // LAPACK returns singular values in descending order, so sv[0] is the largest. The strict
  // comparison gives a zero matrix rank 0.
  for (double v : sv)
    if (v > relTol * sv[0]) ++r;
  return r;
}

Sym laplacian2d(int nx, int ny, double shift) {
  Sym s;
  s.n = int64_t(nx) * ny;
  // x runs fastest: with nx = 14, point (0, 1) gets index 15.
  auto id = [&](int i, int j) { return j * nx + i + 1; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      s.add(id(i, j), id(i, j), 4.0 - shift);
      // Linking only to the higher-numbered neighbour stores each edge once, in the lower
      // triangle; adding the mirror entry too would double the coupling.
      if (i + 1 < nx) s.add(id(i + 1, j), id(i, j), -1.0);
      if (j + 1 < ny) s.add(id(i, j + 1), id(i, j), -1.0);
    }
  return s;
}

Sym laplacian3d(int nx, int ny, int nz, double shift) {
  Sym s;
  s.n = int64_t(nx) * ny * nz;
  auto id = [&](int i, int j, int k) { return (k * ny + j) * nx + i + 1; };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        s.add(id(i, j, k), id(i, j, k), 6.0 - shift);
        if (i + 1 < nx) s.add(id(i + 1, j, k), id(i, j, k), -1.0);
        if (j + 1 < ny) s.add(id(i, j + 1, k), id(i, j, k), -1.0);
        if (k + 1 < nz) s.add(id(i, j, k + 1), id(i, j, k), -1.0);
      }
  return s;
}

Sym saddlePoint(int n, int m, double delta, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> col(1, n);
  Sym s;
  s.n = n + m;
  // H: sparse positive semidefinite (a sum of rank-one terms on pairs).
  std::vector<double> diag(size_t(n), 0.0);
  // Each pass adds the outer product of a vector with a at i and b at j: a = 0.5, b = -0.4 gives
  // -0.2 off the diagonal and 0.25 and 0.16 on it.
  for (int k = 0; k < 2 * n; ++k) {
    const int i = col(rng), j = col(rng);
    if (i == j) continue;
    const double a = u(rng), b = u(rng);
    s.add(std::max(i, j), std::min(i, j), a * b);
    diag[size_t(i - 1)] += a * a;
    diag[size_t(j - 1)] += b * b;
  }
  // A positive delta makes H definite even where a variable was never drawn.
  for (int i = 1; i <= n; ++i) s.add(i, i, diag[size_t(i - 1)] + delta);
  // J: m x n of full row rank (a nonzero diagonal plus random entries).
  for (int r = 1; r <= m; ++r) {
    // Needs m <= n, since a column r above n would fall in the block that must stay zero.
    s.add(n + r, r, 1.0 + 0.5 * u(rng));
    for (int k = 0; k < 3; ++k) s.add(n + r, col(rng), u(rng));
  }
  return s;
}

Sym zeroDiagonal(int n, unsigned seed) {
  // [0 B; B^T 0] with B square, unit diagonal and a few random entries.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> col(1, n);
  Sym s;
  s.n = 2 * n;
  for (int i = 1; i <= n; ++i) {
    // The diagonal of B is at least 1, while the two other entries of a row total at most 0.6 in
    // modulus. B is therefore nonsingular, and the matrix has n negative and n positive
    // eigenvalues.
    s.add(n + i, i, 2.0 + u(rng));
    for (int k = 0; k < 2; ++k) {
      const int j = col(rng);
      if (j != i) s.add(n + i, j, 0.3 * u(rng));
    }
  }
  return s;
}

Sym arrow(int n, double dense, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sym s;
  s.n = n;
  for (int i = 1; i <= n; ++i) {
    const double sign = (i % 3 == 0) ? -1.0 : 1.0;
    s.add(i, i, sign * (2.0 + u(rng)));
    if (i > 1) s.add(i, 1, dense * u(rng));
    // Starting above 2 avoids adding to (2, 1), which the dense first column already supplies.
    if (i > 2 && i % 2 == 0) s.add(i, i - 1, 0.5 * u(rng));
  }
  return s;
}

Sym badlyScaled(int n, unsigned seed, bool scaled) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0), e(-5.0, 5.0);
  std::uniform_int_distribution<int> col(1, n);
  Sym s;
  s.n = n;
  std::vector<double> d(static_cast<size_t>(n)), rowsum(static_cast<size_t>(n), 0.0);
  // The unscaled branch still draws and discards the exponent, so both variants reach the
  // off-diagonal draws in the same generator state and share the same A.
  for (int i = 0; i < n; ++i) d[size_t(i)] = scaled ? std::pow(10.0, e(rng)) : (e(rng), 1.0);
  std::vector<std::pair<int, int>> off;
  std::vector<double> val;
  for (int i = 1; i <= n; ++i)
    for (int k = 0; k < 3; ++k) {
      const int j = col(rng);
      if (j == i) continue;
      const double v = u(rng);
      off.push_back({std::max(i, j), std::min(i, j)});
      val.push_back(v);
      rowsum[size_t(i - 1)] += std::fabs(v);
      rowsum[size_t(j - 1)] += std::fabs(v);
    }
  for (int i = 1; i <= n; ++i) {
    const double sign = (i % 4 == 0) ? -1.0 : 1.0;
    // Exceeding the absolute row sum by 1 makes A strictly diagonally dominant, so its inertia
    // follows the diagonal signs: n = 100 gives 25 negative eigenvalues.
    const double v = sign * (rowsum[size_t(i - 1)] + 1.0);
    s.add(i, i, d[size_t(i - 1)] * v * d[size_t(i - 1)]);
  }
  for (size_t k = 0; k < off.size(); ++k) {
    const int i = off[k].first, j = off[k].second;
    s.add(i, j, d[size_t(i - 1)] * val[k] * d[size_t(j - 1)]);
  }
  return s;
}

Sym randomSparse(int n, int perRow, double diagShift, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> col(1, n);
  Sym s;
  s.n = n;
  for (int i = 1; i <= n; ++i) {
    s.add(i, i, u(rng) + diagShift);
    for (int k = 0; k < perRow; ++k) {
      const int j = col(rng);
      // Draws on or above the diagonal are dropped, so perRow is an upper bound and row 1 has only
      // its diagonal.
      if (j < i) s.add(i, j, u(rng));
    }
  }
  return s;
}

void normaliseMax(Sym& s) {
  double m = 0.0;
  for (double v : s.a) m = std::max(m, std::fabs(v));
  // The guard leaves an empty or all-zero matrix unchanged instead of dividing by zero.
  if (m > 0.0)
    for (double& v : s.a) v /= m;
}

}  // namespace ma57test
