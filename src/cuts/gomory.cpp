// Gomory mixed-integer cuts from a tableau row and the tests of their use.
#include "cuts/gomory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Turns one equality row read from a simplex tableau or a barrier iterate into a cut g.x <= r,
// then cleans, maps and tests cuts. The row transformation measures variables from a bound, rounds
// the shifted row, then undoes the shifts and substitutes the slacks, so that the result is in the
// presolved variables alone. Tiny coefficients are dropped from that result, which is then spread
// over the application variables; the acceptance test works on a finished cut and a point. No
// state is kept between calls.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr double kIntTol = 1e-9;                 // a bound this close to an integer is that integer
constexpr double kAtBound = 1e-9;                // relative distance of a point at its bound

}  // namespace

int ggmiCandidate(int type, double x) {
  if (type != 1 && type != 2) return 0;
  // Both distances must exceed 0.01: 2.02 is a candidate, while 2.995 and an exact integer are
  // not.
  return std::abs(x - std::floor(x)) > 0.01 && std::abs(x - std::ceil(x)) > 0.01 ? 1 : 0;
}

int generateCutPre_GGMI(const GgmiProblem& p, const double* row, double b, double* g, double* r, int variant) {
  if (variant != kGgmiSimplex && variant != kGgmiInterior) return 1;
  const int n = p.n, N = p.n + (variant == kGgmiSimplex ? p.m : p.slacks);
  std::vector<double> a(row, row + N);
  // 0 untouched, 1 shifted by the lower bound, 2 complemented at the upper.
  std::vector<signed char> kind(size_t(n), 0);
  // Bounds of integer variables rounded inwards: the presolve may leave a
  // fractional bound (a singleton row turned into a bound), and a shift by
  // it would make the shifted variable non-integral.
  std::vector<double> lo(p.lo, p.lo + n), up(p.up, p.up + n);
  for (int j = 0; j < n; ++j) {
    if (p.types[j] != 1 && p.types[j] != 2) continue;
    // The tolerance keeps noise from moving a bound by a whole unit: 2.3 becomes 3, but
    // 2.0000000001 becomes 2, not 3.
    if (lo[size_t(j)] > -p.bndrange) lo[size_t(j)] = std::ceil(lo[size_t(j)] - kIntTol);
    if (up[size_t(j)] < p.bndrange) up[size_t(j)] = std::floor(up[size_t(j)] + kIntTol);
  }
  for (int j = 0; j < n; ++j) {
    const double u = up[size_t(j)];
    const bool atUpper = p.at && u < p.bndrange && lo[size_t(j)] < u &&
                         p.at[j] >= u - kAtBound * std::max(1.0, std::abs(u));
    if (atUpper) {
      // With x = u - z the term a x becomes a u - a z, hence the constant moved into b and the
      // flipped sign.
      kind[size_t(j)] = 2;
      b -= a[size_t(j)] * u;
      a[size_t(j)] = -a[size_t(j)];
      continue;
    }
    if (lo[size_t(j)] == 0.0) continue;
    if (lo[size_t(j)] > -p.bndrange) {
      kind[size_t(j)] = 1;
      b -= a[size_t(j)] * lo[size_t(j)];
    } else if (up[size_t(j)] < p.bndrange) {
      kind[size_t(j)] = 2;
      b -= a[size_t(j)] * up[size_t(j)];
      a[size_t(j)] = -a[size_t(j)];
    } else {
      // With no finite bound to measure from, the variable cannot be written as a nonnegative one,
      // which the rounding below needs.
      return 1;
    }
  }
  const double f0 = b - std::floor(b);
  bool anyInteger = false;
  for (int k = 0; k < N; ++k) {
    if (k < n && (p.types[k] == 1 || p.types[k] == 2)) {
      anyInteger = true;
      const double fl = std::floor(a[size_t(k)]);
      const double fk = a[size_t(k)] - fl;
      // Stored negated to give a <= cut. For a = 1.25 and b = 2.5, f0 is 0.5 and the entry is
      // -(0.25 + 0.5) = -0.75; with the right-hand side -(3 * 0.5) = -1.5 this says z >= 2.
      a[size_t(k)] = -(std::min(fk, f0) + fl * f0);
    } else {
      a[size_t(k)] = -std::max(0.0, a[size_t(k)]);
    }
  }
  if (!anyInteger) return 1;
  double rhs = -(std::ceil(b) * f0);
  // Back to x: a (x - lo) moves a lo to the right, and a (u - x) flips the sign of the coefficient
  // and takes a u from the right.
  for (int j = 0; j < n; ++j) {
    if (kind[size_t(j)] == 1) {
      g[j] = a[size_t(j)];
      rhs += a[size_t(j)] * lo[size_t(j)];
    } else if (kind[size_t(j)] == 2) {
      g[j] = -a[size_t(j)];
      rhs -= a[size_t(j)] * up[size_t(j)];
    } else {
      g[j] = a[size_t(j)];
    }
  }
  if (variant == kGgmiSimplex) {
    // s_i = (A x)_i - L_i.
    for (int j = 0; j < n; ++j) {
      for (int64_t t = p.colStart[j]; t < p.colStart[j + 1]; ++t) {
        const int i = p.rowIndex[t];
        // Equality rows are left out because their slack is zero on the feasible set, so their
        // entry in the row adds nothing.
        if (i >= p.neq) g[j] += p.value[t] * a[size_t(n + i)];
      }
    }
    for (int i = p.neq; i < p.m; ++i) {
      if (p.rowLo[i] > -p.bndrange) {
        rhs += a[size_t(n + i)] * p.rowLo[i];
      } else if (p.rowUp[i] < p.bndrange) {
        std::fputs("<= constraint in active set LP!!", stdout);
      }
    }
  } else {
    // s_i = J_i (x - xbar) + sbar_i + h_i: the slack's linearisation at the
    // iterate.
    for (int64_t t = 0; t < p.ipNnz; ++t) {
      const int i = p.ipRow[t];
      if (i < p.neq) continue;
      const double sigma = a[size_t(n + i - p.neq)];
      const int j = p.ipCol[t];
      if (j < n) {
        g[j] += p.ipVal[t] * sigma;
        rhs += sigma * p.ipVal[t] * p.z[j];
      } else {
        rhs -= sigma * p.z[j];
      }
    }
    for (int i = 0; i < p.slacks; ++i) rhs -= a[size_t(n + i)] * p.h[p.neq + i];
  }
  *r = rhs;
  return 0;
}

int sparsify_GGMI(const GgmiProblem& p, double* g) {
  for (int j = 0; j < p.n; ++j) {
    const double v = std::abs(g[j]);
    if (!(v > kEps && v < 1e-8)) continue;
    if ((g[j] < 0 && p.up[j] < p.bndrange) || (g[j] > 0 && p.lo[j] > -p.bndrange)) {
      g[j] = 0.0;
    } else {
      // g is edited in place, so entries before this one may already be zero when 1 is returned.
      return 1;
    }
  }
  return 0;
}

void preToApp_GGMI(int appN, const int* removed, const double* pre, double* app) {
  int k = 0;
  // k advances only on kept variables, so pre needs exactly one entry for each of them; without a
  // removed array all are kept.
  for (int j = 0; j < appN; ++j) app[j] = removed && removed[j] ? 0.0 : pre[k++];
}

int isCutSafe(int n, const double* q, const double* x, int* nonzeros, int level, double d, double tol) {
  int nz = 0;
  double act = 0.0;
  double M = n > 0 ? std::abs(q[0]) : 0.0;
  for (int j = 0; j < n; ++j) {
    if (std::abs(q[j]) <= kEps) continue;
    ++nz;
    act += q[j] * x[j];
    M = std::max(M, std::abs(q[j]));
  }
  // For an all-zero q both M and mn are 0, and the level 2 test rejects it.
  double mn = M;
  for (int j = 0; j < n; ++j) {
    if (std::abs(q[j]) > kEps) mn = std::min(mn, std::abs(q[j]));
  }
  *nonzeros = nz;
  // The levels add up, each keeping the tests of the lower ones. With d = 10 and tol = 1e-4 the
  // violation must exceed 1e-3; with n = 10, level 3 accepts 3 nonzeros and refuses 4.
  if (level >= 1 && std::max(1.0, std::abs(d)) * tol >= act - d) return 0;
  if (level >= 2 && M >= 1e6 * mn) return 0;
  if (level >= 3 && n >= 10 && nz > 0.35 * n) return 0;
  return 1;
}
