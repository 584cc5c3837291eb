// Second-order cone algebra over the cone blocks of the barrier.
#include "interior/cone_algebra.h"

#include <cmath>

#include <omp.h>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/cone_loop.h"
#include "linalg/blas.h"
#include "runtime/alloc.h"

namespace {

// Applies second-order cone operations block by block to stacked vectors, using the offsets,
// dimensions and scaling data in zq->bar->cone. The four P operators share quadRep and differ in
// the point and determinant they pass. SOConeScalingPoint has to run before them, because it fills
// the scaling point, its determinants and its square root. The thread decision has to come before
// the loops, since coneLoop reads its flag.
constexpr double kTinyNorm = 2.220446049250313e-16;  // 2^-52
constexpr int kParallelConeCount = 10000;

int coneOff(const ZqConeData& c, int i) { return c.offsets[i]; }
int coneDim(const ZqConeData& c, int i) { return c.dims[i]; }

double detOf(ZQ_context* zq, int n, const double* v) {
  const double t = n > 1 ? cdnrm2(zq, n - 1, v + 1, 1) : 0.0;
  return v[0] * v[0] - t * t;
}

// q := P(v) p with delta = det(v) given: q = delta p + 2<v,p> v, q0 -= 2 delta p0.
void quadRep(ZQ_context* zq, int n, const double* v, double delta, const double* p, double* q) {
  cdcopy(zq, n, p, 1, q, 1);
  cdscal(zq, n, delta, q, 1);
  const double a = cddot(zq, n, v, 1, p, 1);
  cdaxpy(zq, n, 2.0 * a, v, 1, q, 1);
  // Turns the head's +delta p0 into -delta p0. For v = (2, 1), delta = 3 and p = (1, 0), q goes
  // (3, 0), (11, 4), (5, 4).
  q[0] -= 2.0 * delta * p[0];
}

// One cone of the square root: the halves h (first) and y (second); the
// caller adds them.
void sqrtHalves(ZQ_context* zq, int n, const double* x, double* h, double* y, int inverse) {
  const double l = n > 1 ? cdnrm2(zq, n - 1, x + 1, 1) : 0.0;
  // Roots of the eigenvalues x0 - l and x0 + l. For x = (5, 4) they are 1 and 3, the halves are
  // (1.5, 1.5) and (0.5, -0.5), and their sum (2, 1) squares back to (5, 4).
  double s1 = std::sqrt(x[0] - l), s2 = std::sqrt(x[0] + l);
  if (inverse) {
    s1 = 1.0 / s1;
    s2 = 1.0 / s2;
  }
  h[0] = s2 / 2.0;
  y[0] = s1 / 2.0;
  if (n < 2) return;
  if (l > kTinyNorm) {
    cdcopy(zq, n - 1, x + 1, 1, h + 1, 1);
    cdscal(zq, n - 1, (s2 / 2.0) / l, h + 1, 1);
    cdcopy(zq, n - 1, x + 1, 1, y + 1, 1);
    cdscal(zq, n - 1, -(s1 / 2.0) / l, y + 1, 1);
  } else {
    for (int k = 1; k < n; ++k) h[k] = y[k] = 0.0;
    // Without a usable tail direction the first tail axis stands in, which avoids dividing by l.
    // The two roots agree to within rounding, so these entries cancel in the sum.
    h[1] = s2 / 2.0;
    y[1] = -s1 / 2.0;
  }
}

}  // namespace

void SOConeDet(ZQ_context* zq, const double* x, double* d) {
  const ZqConeData& c = zq->bar->cone;
  coneLoop(zq, [&](int i) { d[i] = detOf(zq, coneDim(c, i), x + coneOff(c, i)); });
}

void SOConeProduct(ZQ_context* zq, const double* x, const double* y, double* r) {
  const ZqConeData& c = zq->bar->cone;
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    r[o] = cddot(zq, n, x + o, 1, y + o, 1);
    if (n < 2) return;
    cdcopy(zq, n - 1, x + o + 1, 1, r + o + 1, 1);
    cdscal(zq, n - 1, y[o], r + o + 1, 1);
    cdaxpy(zq, n - 1, x[o], y + o + 1, 1, r + o + 1, 1);
  });
}

void SOConeInv(ZQ_context* zq, const double* x, double* y) {
  const ZqConeData& c = zq->bar->cone;
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    const double d = detOf(zq, n, x + o);
    y[o] = x[o] / d;
    for (int k = 1; k < n; ++k) y[o + k] = -x[o + k] / d;
  });
}

void SOConeSqrt(ZQ_context* zq, const double* x, double* y, int inverse) {
  const ZqConeData& c = zq->bar->cone;
  ZqWork<double> h(zq, c.N);
  double* hp = h.get();
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i);
    sqrtHalves(zq, coneDim(c, i), x + o, hp + o, y + o, inverse);
  });
  cdaxpy(zq, c.N, 1.0, hp, 1, y, 1);
}

// The matrix is a coordinate list, so y is cleared first and repeated positions add up. Different
// entries may hit the same row, so splitting this loop over entries would race.
void SOConeMultiplyToM(ZQ_context* zq, const double* x, double* y) {
  const ZqConeData& c = zq->bar->cone;
  for (int k = 0; k < c.N; ++k) y[k] = 0.0;
  for (int64_t e = 0; e < c.matNnz; ++e) y[c.matRows[e]] += c.matVals[e] * x[c.matCols[e]];
}

void SOConeMultiplyToP2Inv(ZQ_context* zq, const double* p, double* q) {
  const ZqConeData& c = zq->bar->cone;
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i);
    quadRep(zq, coneDim(c, i), c.scalingPoint + o, c.scalingDet[i], p + o, q + o);
  });
}

// Passes 1 / det(w) as the determinant of w^-1. The inverses sit in one buffer with a separate
// slice per cone, so parallel cones do not collide.
void SOConeMultiplyToP2(ZQ_context* zq, const double* p, double* q) {
  const ZqConeData& c = zq->bar->cone;
  ZqWork<double> inv(zq, c.N);
  double* v = inv.get();
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    const double* w = c.scalingPoint + o;
    const double d = detOf(zq, n, w);
    v[o] = w[0] / d;
    for (int k = 1; k < n; ++k) v[o + k] = -w[k] / d;
    quadRep(zq, n, v + o, 1.0 / c.scalingDet[i], p + o, q + o);
  });
}

// det(w^1/2) is the square root of det(w): w = (5, 4) has determinant 9 and its root (2, 1) has 3.
void SOConeMultiplyToPInv(ZQ_context* zq, const double* p, double* q) {
  const ZqConeData& c = zq->bar->cone;
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i);
    quadRep(zq, coneDim(c, i), c.sqrtScaling + o, std::sqrt(c.scalingDet[i]), p + o, q + o);
  });
}

void SOConeMultiplyToP(ZQ_context* zq, const double* p, double* q) {
  const ZqConeData& c = zq->bar->cone;
  ZqWork<double> inv(zq, c.N);
  double* v = inv.get();
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    const double* w = c.sqrtScaling + o;
    const double d = detOf(zq, n, w);
    v[o] = w[0] / d;
    for (int k = 1; k < n; ++k) v[o + k] = -w[k] / d;
    quadRep(zq, n, v + o, 1.0 / std::sqrt(c.scalingDet[i]), p + o, q + o);
  });
}

// Computes w = P(x^1/2) (P(x^1/2) z)^(-1/2). In a one-dimensional cone with x = 4 and z = 1, the
// root is 2, q is 4, its inverse root is 1/2 and w is 2, so P(w) z = 4 = x.
void SOConeScalingPoint(ZQ_context* zq) {
  ZqConeData& c = zq->bar->cone;
  if (c.K == 0) return;
  const int N = c.N;
  SOConeSqrt(zq, c.coneVars, c.sqrtVars, 0);
  // q = P(x^1/2) z into the scaling-point array.
  const double* z = c.coneMults;
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    const double* xs = c.sqrtVars + o;
    quadRep(zq, n, xs, detOf(zq, n, xs), z + o, c.scalingPoint + o);
  });
  ZqWork<double> t(zq, N);
  // Needs storage of its own, because the next loop overwrites q with w.
  SOConeSqrt(zq, c.scalingPoint, t.get(), 1);
  const double* tp = t.get();
  coneLoop(zq, [&](int i) {
    const int o = coneOff(c, i), n = coneDim(c, i);
    const double* xs = c.sqrtVars + o;
    quadRep(zq, n, xs, detOf(zq, n, xs), tp + o, c.scalingPoint + o);
    c.scalingDet[i] = detOf(zq, n, c.scalingPoint + o);
  });
  SOConeSqrt(zq, c.scalingPoint, c.sqrtScaling, 0);
}

long long SOConeP2Nnz(ZQ_context* zq) {
  ZqConeData& c = zq->bar->cone;
  int64_t nnz = 0;
  if (c.expanded) {
    // Dimensions 3 and 4 give 6 + 14 = 20 entries here, against 6 + 10 = 16 as packed triangles.
    nnz = 3 * int64_t(c.K) + 2 * int64_t(c.N);
  } else {
    for (int i = 0; i < c.K; ++i) nnz += int64_t(c.dims[i]) * (c.dims[i] + 1) / 2;
  }
  c.kktNnz = nnz;
  return nnz;
}

int SOConeDefaultRegionThreads() {
  int count = 1;
#pragma omp parallel
  {
    if (omp_get_thread_num() == 0) count = omp_get_num_threads();
  }
  return count;
}

void SOConeDecideThreads(ZQ_context* zq) {
  ZqConeData& c = zq->bar->cone;
  c.parallel = 0;
  c.loopThreads = 1;
  c.loopBlasThreads = 1;
  const int want = zq->opt.conic_numthreads;
  // The cone count matters just for the automatic setting 0; an explicit count above 1 skips this
  // threshold.
  if (want == 0 && c.K >= kParallelConeCount) {
    const int t = SOConeDefaultRegionThreads();
    if (t >= 2) {
      c.parallel = 1;
      c.loopThreads = t;
    }
  } else if (want > 1) {
    // A region nested in an active one gets extra threads only if two active levels are allowed;
    // otherwise the serial setting stays.
    if (!omp_in_parallel() || omp_get_max_active_levels() >= 2) {
      c.parallel = 1;
      c.loopThreads = want;
    }
  }
}
