// Test harness for the sparse LDL^T routines: a symmetric matrix in
// coordinate form, the calling protocol of the library's callers (defaults,
// analysis, factorisation with enlargement and restarts, solves), dense
// references and residuals.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "core/context.h"
#include "linalg/ma57.h"
#include "zoquel.h"

namespace ma57test {

inline size_t sz(int64_t n) { return static_cast<size_t>(n); }

// One triangle (either may be given) of a symmetric matrix, 1-based.
struct Sym {
  int64_t n = 0;
  std::vector<int> irn, jcn;
  std::vector<double> a;
  void add(int i, int j, double v) {
    irn.push_back(i);
    jcn.push_back(j);
    a.push_back(v);
  }
  int64_t ne() const { return int64_t(a.size()); }
};

// Dense column-major copy (n x n) with every in-range entry summed.
inline std::vector<double> dense(const Sym& s) {
  std::vector<double> d(size_t(s.n * s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const int64_t i = s.irn[k], j = s.jcn[k];
    if (i < 1 || i > s.n || j < 1 || j > s.n) continue;
    d[size_t((j - 1) * s.n + (i - 1))] += s.a[k];
    if (i != j) d[size_t((i - 1) * s.n + (j - 1))] += s.a[k];
  }
  return d;
}

// y = A x.
inline std::vector<double> multiply(const Sym& s, const std::vector<double>& x) {
  std::vector<double> y(size_t(s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const int64_t i = s.irn[k], j = s.jcn[k];
    if (i < 1 || i > s.n || j < 1 || j > s.n) continue;
    y[size_t(i - 1)] += s.a[k] * x[size_t(j - 1)];
    if (i != j) y[size_t(j - 1)] += s.a[k] * x[size_t(i - 1)];
  }
  return y;
}

inline double normInf(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Infinity norm of the symmetric matrix (largest absolute row sum).
inline double matNormInf(const Sym& s) {
  std::vector<double> r(size_t(s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const int64_t i = s.irn[k], j = s.jcn[k];
    if (i < 1 || i > s.n || j < 1 || j > s.n) continue;
    r[size_t(i - 1)] += std::fabs(s.a[k]);
    if (i != j) r[size_t(j - 1)] += std::fabs(s.a[k]);
  }
  return normInf(r);
}

// ||b - A x||inf / (||A||inf ||x||inf + ||b||inf).
inline double scaledResidual(const Sym& s, const std::vector<double>& x,
                             const std::vector<double>& b) {
  const std::vector<double> ax = multiply(s, x);
  std::vector<double> r(b.size());
  for (size_t i = 0; i < b.size(); ++i) r[i] = b[i] - ax[i];
  const double den = matNormInf(s) * normInf(x) + normInf(b);
  return den == 0.0 ? normInf(r) : normInf(r) / den;
}

// The calling protocol of the library's callers.
struct Ma57Run {
  ZQ_context* zq = nullptr;
  double cntl[kMa57Cntl];
  int64_t icntl[kMa57Icntl];
  int64_t info[kMa57Info];
  double rinfo[kMa57Rinfo];
  std::vector<int64_t> keep, iwork, ifact, perm;
  std::vector<double> fact;
  int64_t n = 0, lkeep = 0, lfact = 0, lifact = 0;
  int restarts = 0, enlargements = 0;
  std::set<int64_t> stages;  // restart stages seen (KEEP(N+3) after 10, 11)
  int64_t firstFactorCode = 0;  // INFO(1) of the first factorisation call

  Ma57Run() {
    zq = ZQL_new();
    zql_ma57id_(cntl, icntl);
    // The settings every caller of the library makes.
    icntl[0] = icntl[1] = -1;
    icntl[5] = 2;
    icntl[7] = 1;
    icntl[15] = 0;
    icntl[14] = 0;
  }
  ~Ma57Run() { ZQL_free(&zq); }
  Ma57Run(const Ma57Run&) = delete;
  Ma57Run& operator=(const Ma57Run&) = delete;

  int64_t& I(int k) { return icntl[k - 1]; }
  double& C(int k) { return cntl[k - 1]; }
  int64_t inf(int k) const { return info[k - 1]; }
  double rinf(int k) const { return rinfo[k - 1]; }

  // Analysis; the factor arrays get the callers' first lengths and then the
  // forecasts. ICNTL(6) = 1 takes the order in `order`.
  int64_t analyse(Sym& s, const std::vector<int64_t>* order = nullptr) {
    n = s.n;
    const int64_t ne = s.ne();
    lkeep = 6 * std::max<int64_t>(n, 0) + 2 * ne + 42;
    keep.assign(size_t(std::max<int64_t>(lkeep, 1)), 0);
    iwork.assign(size_t(std::max<int64_t>(5 * n, 1)), 0);
    if (order)
      for (int64_t i = 0; i < n; ++i) keep[size_t(i)] = (*order)[size_t(i)];
    zql_ma57ad_(&n, &ne, s.irn.data(), s.jcn.data(), &lkeep, keep.data(), iwork.data(), icntl,
                info, rinfo);
    if (info[0] < 0) return info[0];
    const int64_t k = 3 * n + 2 * ne + 1;
    lfact = std::max<int64_t>(k, 100000);
    lifact = std::max<int64_t>(k + k / 2, 100000);
    if (lfact < info[8]) lfact = info[8] + info[8] / 4;
    if (lifact < info[9]) lifact = info[9] + info[9] / 4;
    fact.assign(size_t(lfact), 0.0);
    ifact.assign(size_t(lifact), 0);
    return info[0];
  }

  // Sets the array lengths directly (restart and space tests).
  void setLengths(int64_t lf, int64_t lif) {
    lfact = lf;
    lifact = lif;
    fact.assign(size_t(lf), 0.0);
    ifact.assign(size_t(lif), 0);
  }

  // Factorisation with the enlargement loop (growth by a quarter).
  int64_t factorise(const Sym& s, int64_t negLimit, int maxTries = 60) {
    zq->neg_pivot_limit = int(std::min<int64_t>(negLimit, INT32_MAX));
    const int64_t ne = s.ne();
    perm.resize(sz(std::max<int64_t>(5 * n, 1)));  // kept across a restart
    for (int attempt = 0; attempt < maxTries; ++attempt) {
      zql_ma57bd_(&n, &ne, s.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                  keep.data(), perm.data(), icntl, cntl, info, rinfo, zq);
      if (attempt == 0) firstFactorCode = info[0];
      const int64_t code = info[0];
      if (code == 10 || code == 11) stages.insert(keep[size_t(n + 2)]);
      if (code == -3 || code == 10) {
        const int64_t m = code == -3 ? std::max(lfact, info[16]) : lfact;
        const int64_t lnew = m + m / 4;
        if (lnew <= lfact) return code;
        fact.resize(size_t(lnew));
        int64_t ic = 0, inf2[2];
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lnew, ifact.data(),
                    &lifact, ifact.data(), &lifact, inf2);
        lfact = lnew;
        ++enlargements;
        if (code == 10) ++restarts;
        continue;
      }
      if (code == -4 || code == 11) {
        const int64_t m = code == -4 ? std::max(lifact, info[17]) : lifact;
        const int64_t lnew = m + m / 4;
        ifact.resize(size_t(lnew));
        int64_t ic = 1, inf2[2];
        zql_ma57ed_(&n, &ic, keep.data(), fact.data(), &lfact, fact.data(), &lfact, ifact.data(),
                    &lifact, ifact.data(), &lnew, inf2);
        lifact = lnew;
        ++enlargements;
        if (code == 11) ++restarts;
        continue;
      }
      return code;
    }
    return info[0];
  }

  // One factorisation call, no enlargement.
  int64_t factoriseOnce(const Sym& s, int64_t negLimit) {
    zq->neg_pivot_limit = int(std::min<int64_t>(negLimit, INT32_MAX));
    const int64_t ne = s.ne();
    perm.resize(sz(std::max<int64_t>(5 * n, 1)));
    zql_ma57bd_(&n, &ne, s.a.data(), fact.data(), &lfact, ifact.data(), &lifact, &lkeep,
                keep.data(), perm.data(), icntl, cntl, info, rinfo, zq);
    return info[0];
  }

  // Refines A x = b from scratch (JOB = 0) with ICNTL(9) iterations.
  std::vector<double> refine(Sym& s, const std::vector<double>& b, int64_t* code = nullptr,
                             double* rinf = nullptr, int64_t* iter = nullptr) {
    const int64_t ne = s.ne(), job = 0;
    std::vector<double> x(sz(n)), resid(sz(n)), w(sz(4 * n));
    std::vector<int64_t> iw(sz(n));
    int64_t dinfo[kMa57Info] = {};
    double drinfo[kMa57Rinfo] = {};
    zql_ma57dd_(&job, &n, &ne, s.a.data(), s.irn.data(), s.jcn.data(), fact.data(), &lfact,
                ifact.data(), &lifact, b.data(), x.data(), resid.data(), w.data(), iw.data(),
                icntl, cntl, dinfo, drinfo, zq);
    if (code) *code = dinfo[0];
    if (iter) *iter = dinfo[29];
    if (rinf) std::copy(drinfo, drinfo + kMa57Rinfo, rinf);
    return x;
  }

  // Solves with nrhs right-hand sides stored column after column.
  int64_t solve(std::vector<double>& rhs, int64_t nrhs = 1, int64_t job = 1) {
    int64_t lrhs = n, lw = n * nrhs;
    std::vector<double> w(static_cast<size_t>(lw));
    std::vector<int64_t> iw1(static_cast<size_t>(n));
    int64_t sinfo[kMa57Info] = {};
    zql_ma57cd_(&job, &n, fact.data(), &lfact, ifact.data(), &lifact, &nrhs, rhs.data(), &lrhs,
                w.data(), &lw, iw1.data(), icntl, sinfo, zq);
    return sinfo[0];
  }
};

// Eigenvalue counts of the dense copy (LAPACK symmetric eigensolver).
struct Spectrum {
  int64_t neg = 0, pos = 0, zero = 0;
  double maxAbs = 0.0;
  std::vector<double> values;
};
Spectrum spectrum(const Sym& s, double zeroTol);
// Numerical rank by the singular values above tol * largest.
int64_t svdRank(const Sym& s, double relTol);

// Matrix families.
Sym laplacian2d(int nx, int ny, double shift);
Sym laplacian3d(int nx, int ny, int nz, double shift);
Sym saddlePoint(int n, int m, double delta, unsigned seed);
Sym zeroDiagonal(int n, unsigned seed);
Sym arrow(int n, double dense, unsigned seed);
// D A D with D_i = 10^U(-5,5) (entries from about 1e-10 to 1e10); with
// scaled = false the same A unscaled (same inertia by Sylvester's law).
Sym badlyScaled(int n, unsigned seed, bool scaled = true);
Sym randomSparse(int n, int perRow, double diagShift, unsigned seed);
// Scales a matrix so that its largest entry has modulus 1.
void normaliseMax(Sym& s);

}  // namespace ma57test
