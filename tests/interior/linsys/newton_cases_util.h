// Small problems and a host linear solver over LAPACK for the Newton-system
// tests.
#pragma once

#include <lapacke.h>

#include <cmath>
#include <vector>

#include "interior/linsys/kkt_newton.h"
#include "bench/newton_builder_util.h"
#include "zoquel.h"

namespace newton {

// Six variables, two equality rows, three inequality rows (one bounded
// above only, one ranged), bounds of every kind, a convex Q with couplings.
inline Qp smallQp(bool linear = false) {
  Qp p;
  p.n = 6;
  p.m = 5;
  p.xlo = {0.0, -1.0, -kInf, 0.0, -2.0, 0.0};
  p.xup = {4.0, kInf, 3.0, kInf, 2.0, 5.0};
  p.rlo = {1.0, 2.0, 0.5, -kInf, -1.0};
  p.rup = {1.0, 2.0, kInf, 4.0, 3.0};
  const int rows[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
  const int cols[] = {0, 1, 2, 2, 3, 4, 0, 5, 1, 3, 5, 2, 4};
  const double vals[] = {1.0, 2.0, -1.0, 1.0, 1.0, 3.0, 2.0, -1.0, 1.0, 1.0, 1.0, 0.5, -2.0};
  for (int k = 0; k < 13; ++k) {
    p.ar.push_back(rows[k]);
    p.ac.push_back(cols[k]);
    p.av.push_back(vals[k]);
  }
  if (!linear) {
    const int qr[] = {0, 1, 1, 2, 3, 4, 5, 5};
    const int qc[] = {0, 0, 1, 2, 3, 4, 5, 3};
    const double qv[] = {2.0, 0.5, 1.5, 1.0, 3.0, 0.7, 2.0, -0.4};
    for (int k = 0; k < 8; ++k) {
      p.qr.push_back(qr[k]);
      p.qc.push_back(qc[k]);
      p.qv.push_back(qv[k]);
    }
  }
  return p;
}

// Solution of the dense system (column-major) by LU.
inline std::vector<double> denseSolve(std::vector<double> K, std::vector<double> b) {
  const int n = int(b.size());
  std::vector<lapack_int> piv(static_cast<size_t>(n));
  LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, K.data(), n, piv.data(), b.data(), n);
  return b;
}

// Negative eigenvalues of a dense symmetric matrix.
inline int denseNegatives(std::vector<double> K, int n) {
  std::vector<double> w(static_cast<size_t>(n));
  LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'L', n, K.data(), n, w.data());
  int neg = 0;
  for (double x : w) neg += x < 0.0 ? 1 : 0;
  return neg;
}

inline double relDiff(const std::vector<double>& a, const double* b) {
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    num = std::max(num, std::fabs(a[i] - b[i]));
    den = std::max(den, std::fabs(a[i]));
  }
  return num / std::max(den, 1.0);
}

// The host's linear solver over LAPACK's symmetric indefinite factorisation:
// counts negative eigenvalues in phase 2, solves in phase 3. Options: answer
// phase 1 with "use the library's solver", or poison one solution entry.
struct LapackHost {
  int n = 0;
  std::vector<double> A;
  std::vector<lapack_int> piv;
  bool decline = false;
  int nanAt = -1;
  int phases[5] = {};

  static int call(ZQ_context*, const ZQ_linsolver_request* rq, ZQ_linsolver_result* rs, void* user) {
    LapackHost& h = *static_cast<LapackHost*>(user);
    ++h.phases[rq->phase];
    if (rq->phase == ZQ_LINSOLVER_PHASE_ANALYZE && h.decline) return ZQ_RC_LINEAR_SOLVER_ERR;
    if (rq->phase == ZQ_LINSOLVER_PHASE_FACTOR) {
      h.n = rq->n;
      h.A.assign(size_t(h.n) * size_t(h.n), 0.0);
      for (int j = 0; j < h.n; ++j)
        for (int64_t p = rq->ptrCols[j]; p < rq->ptrCols[j + 1]; ++p) {
          const int i = rq->indexRows[p];
          h.A[size_t(i) + size_t(j) * size_t(h.n)] += rq->values[p];
          if (i != j) h.A[size_t(j) + size_t(i) * size_t(h.n)] += rq->values[p];
        }
      rs->negeig = denseNegatives(h.A, h.n);
      h.piv.assign(size_t(h.n), 0);
      LAPACKE_dsytrf(LAPACK_COL_MAJOR, 'L', h.n, h.A.data(), h.n, h.piv.data());
    }
    if (rq->phase == ZQ_LINSOLVER_PHASE_SOLVE) {
      std::vector<double> x(rq->rhs, rq->rhs + rq->n);
      LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', h.n, 1, h.A.data(), h.n, h.piv.data(), x.data(), h.n);
      if (h.nanAt >= 0 && h.nanAt < h.n) x[size_t(h.nanAt)] = std::nan("");
      for (int i = 0; i < rq->n; ++i) rs->solution[i] = x[size_t(i)];
    }
    return 0;
  }
  void install(ZQ_context* zq) {
    zq->zq_linsolver_fn = &LapackHost::call;
    zq->zq_linsolver_user = this;
  }
};

// A KKT solve with the factors in place: the full solution, its primal part
// and the multipliers.
struct KktSolution {
  std::vector<double> v, x, lam;
};

inline KktSolution solveKkt(ZQ_context* zq, const std::vector<double>& rhs) {
  ZqBarrier& B = *zq->bar;
  const size_t N = static_cast<size_t>(std::max(B.kkt.n, 1));
  KktSolution s;
  s.v = rhs;
  s.x.assign(static_cast<size_t>(B.numPrimal), 0.0);
  s.lam.assign(static_cast<size_t>(B.numCons), 0.0);
  std::vector<double> q(N), b(N), w(N);
  barrierKKTsolve(zq, nullptr, s.x.data(), s.lam.data(), s.v.data(), q.data(), b.data(), w.data(), 0, 0);
  return s;
}

}  // namespace newton
