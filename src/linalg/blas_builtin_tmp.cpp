// TEMPORARY: plain reference loops for the few dense kernels the sparse LDL^T
// routines call (cdgemm, cdgemv, cdtpsv, cidamax), so that this branch links
// and tests on its own. The real dispatching BLAS layer replaces this file;
// delete it when that layer lands. Column-major, codes as in linalg/blas.h.
#include <cmath>

#include "linalg/blas.h"

// Builds C one column at a time as beta*C + alpha*op(A)*op(B): each column is scaled first and
// then receives multiples of the columns of op(A). Sizes, strides and codes are used as given, so
// the caller must pass valid ones. Neither input may overlap c, which is written while a and b are
// still being read.
void cdgemm(ZQ_context*, const int* transa, const int* transb, const int* m, const int* n,
            const int* k, const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc) {
  const int M = *m, N = *n, K = *k;
  const long LDA = *lda, LDB = *ldb, LDC = *ldc;
  // With K = 0 and a beta other than 1 the routine has to go on, because C must still be scaled or
  // cleared.
  if (M == 0 || N == 0 || ((*alpha == 0.0 || K == 0) && *beta == 1.0)) return;
  const bool ta = *transa != 1, tb = *transb != 1;
  for (int j = 0; j < N; ++j) {
    double* cj = c + j * LDC;
    if (*beta != 1.0)
      for (int i = 0; i < M; ++i) cj[i] = (*beta == 0.0) ? 0.0 : *beta * cj[i];
    if (*alpha == 0.0) continue;
    for (int l = 0; l < K; ++l) {
      const double blj = tb ? b[j + l * LDB] : b[l + j * LDB];
      const double t = *alpha * blj;
      if (t == 0.0) continue;
      if (!ta) {
        const double* al = a + l * LDA;
        for (int i = 0; i < M; ++i) cj[i] += t * al[i];
      } else {
        for (int i = 0; i < M; ++i) cj[i] += t * a[l + i * LDA];
      }
    }
  }
}

void cdgemv(ZQ_context*, const int* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy) {
  const int M = *m, N = *n;
  const long LDA = *lda;
  if (M == 0 || N == 0 || (*alpha == 0.0 && *beta == 1.0)) return;
  const bool t = *trans != 1;
  const int leny = t ? N : M, lenx = t ? M : N;
  // A negative stride puts logical element 0 at the far end of the vector: four entries with
  // stride -2 start at offset (1 - 4) * -2 = 6 and walk down to 0.
  const int ix0 = *incx > 0 ? 0 : (1 - lenx) * *incx;
  const int iy0 = *incy > 0 ? 0 : (1 - leny) * *incy;
  if (*beta != 1.0)
    for (int i = 0, iy = iy0; i < leny; ++i, iy += *incy)
      y[iy] = (*beta == 0.0) ? 0.0 : *beta * y[iy];
  if (*alpha == 0.0) return;
  if (!t) {
    for (int j = 0, jx = ix0; j < N; ++j, jx += *incx) {
      const double tmp = *alpha * x[jx];
      for (int i = 0, iy = iy0; i < M; ++i, iy += *incy) y[iy] += tmp * a[i + j * LDA];
    }
  } else {
    for (int j = 0, jy = iy0; j < N; ++j, jy += *incy) {
      double s = 0.0;
      for (int i = 0, ix = ix0; i < M; ++i, ix += *incx) s += a[i + j * LDA] * x[ix];
      y[jy] += *alpha * s;
    }
  }
}

// Solves op(A) x = b in place: x enters holding b and leaves holding the solution. The
// untransposed cases subtract a solved entry's column from the entries still open, while the
// transposed cases collect the solved entries in a dot product. The diagonal is not tested for
// zero, so a non-unit triangle must be nonsingular.
void cdtpsv(ZQ_context*, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* ap, double* x, const int* incx) {
  const int N = *n;
  if (N == 0) return;
  const int inc = *incx;
  const long x0 = inc > 0 ? 0 : long(1 - N) * inc;
  auto X = [&](int i) -> double& { return x[x0 + long(i) * inc]; };
  const bool unit = *diag == 1;
  // Packed column by column: lower column j starts at j*N - j*(j-1)/2,
  // upper column j at j*(j+1)/2 (0-based).
  if (*uplo == 2) {
    // With N = 3, L(2, 1) is ap[1*3 - 0 + 1] = ap[4], right after the diagonal entry at ap[3].
    auto L = [&](int i, int j) { return ap[long(j) * N - long(j) * (j - 1) / 2 + (i - j)]; };
    if (*trans == 1) {
      for (int j = 0; j < N; ++j) {
        if (!unit) X(j) /= L(j, j);
        const double t = X(j);
        if (t != 0.0)
          for (int i = j + 1; i < N; ++i) X(i) -= t * L(i, j);
      }
    } else {
      for (int j = N - 1; j >= 0; --j) {
        double t = X(j);
        for (int i = j + 1; i < N; ++i) t -= L(i, j) * X(i);
        if (!unit) t /= L(j, j);
        X(j) = t;
      }
    }
  } else {
    auto U = [&](int i, int j) { return ap[long(j) * (j + 1) / 2 + i]; };
    if (*trans == 1) {
      for (int j = N - 1; j >= 0; --j) {
        if (!unit) X(j) /= U(j, j);
        const double t = X(j);
        if (t != 0.0)
          for (int i = 0; i < j; ++i) X(i) -= t * U(i, j);
      }
    } else {
      for (int j = 0; j < N; ++j) {
        double t = X(j);
        for (int i = 0; i < j; ++i) t -= U(i, j) * X(i);
        if (!unit) t /= U(j, j);
        X(j) = t;
      }
    }
  }
}

int cidamax(ZQ_context*, int n, const double* x, int incx) {
  if (n <= 1 || incx <= 0) return 0;
  int best = 0;
  double bmax = std::fabs(x[0]);
  for (int i = 1; i < n; ++i) {
    const double v = std::fabs(x[long(i) * incx]);
    // The strict comparison keeps the first of equal magnitudes: (-2, 2, 1) gives 0. A NaN never
    // compares greater, so it is not selected unless it is x[0].
    if (v > bmax) {
      bmax = v;
      best = i;
    }
  }
  return best;
}
