// LINPACK-style LU and Cholesky factorisations and triangular solves on
// matrices stored by rows: a column of the classical column-major routine is
// a column of the row-major array, strided by the row length lda.
#include <cmath>
#include <cstdint>

#include "linalg/blas.h"
#include "linalg/kernel_timer.h"
#include "linalg/lapack.h"

namespace {

// Row-major element (i, j), 0-based.
struct RowMat {
  double* p;
  int64_t ld;
  double& operator()(int64_t i, int64_t j) const { return p[i * ld + j]; }
  double* at(int64_t i, int64_t j) const { return p + i * ld + j; }
};

}  // namespace

void cdgefa(ZQ_context* zq, double* a, int lda, int n, int* ipvt, int* info) {
  ZqKernelTimer timer(zq, kSlotLapack);
  *info = 0;
  if (n <= 0) return;  // nothing to factorise (no pivot to record)
  const RowMat A{a, lda};
  for (int k = 0; k < n - 1; ++k) {
    // Pivot: largest magnitude in column k from row k down.
    const int l = k + cidamax(zq, n - k, A.at(k, k), lda);
    ipvt[k] = l + 1;
    if (A(l, k) == 0.0) {
      *info = k + 1;
      continue;
    }
    if (l != k) std::swap(A(l, k), A(k, k));
    const double t = -1.0 / A(k, k);
    cdscal(zq, n - k - 1, t, A.at(k + 1, k), lda);
    for (int j = k + 1; j < n; ++j) {
      double tj = A(l, j);
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = tj;
      }
      cdaxpy(zq, n - k - 1, tj, A.at(k + 1, k), lda, A.at(k + 1, j), lda);
    }
  }
  ipvt[n - 1] = n;
  if (A(n - 1, n - 1) == 0.0) *info = n;
}

void cdgesl(ZQ_context* zq, const double* a, int lda, int n, const int* ipvt, double* b, int job) {
  ZqKernelTimer timer(zq, kSlotLapack);
  if (n <= 0) return;
  const RowMat A{const_cast<double*>(a), lda};
  if (job == 0) {
    // L y = b with the stored interchanges, then U x = y.
    for (int k = 0; k < n - 1; ++k) {
      const int l = ipvt[k] - 1;
      const double t = b[l];
      if (l != k) {
        b[l] = b[k];
        b[k] = t;
      }
      cdaxpy(zq, n - k - 1, t, A.at(k + 1, k), lda, &b[k + 1], 1);
    }
    for (int k = n - 1; k >= 0; --k) {
      b[k] /= A(k, k);
      cdaxpy(zq, k, -b[k], A.at(0, k), lda, b, 1);
    }
  } else {
    // U^T y = b, then L^T x = y undoing the interchanges in reverse order.
    for (int k = 0; k < n; ++k) {
      const double t = cddot(zq, k, A.at(0, k), lda, b, 1);
      b[k] = (b[k] - t) / A(k, k);
    }
    for (int k = n - 2; k >= 0; --k) {
      b[k] += cddot(zq, n - k - 1, A.at(k + 1, k), lda, &b[k + 1], 1);
      const int l = ipvt[k] - 1;
      if (l != k) std::swap(b[l], b[k]);
    }
  }
}

void cdpofa(ZQ_context* zq, double* a, int lda, int n, int* info) {
  ZqKernelTimer timer(zq, kSlotLapack);
  const RowMat A{a, lda};
  for (int j = 0; j < n; ++j) {
    *info = j + 1;
    double s = 0.0;
    for (int k = 0; k < j; ++k) {
      double t = A(k, j) - cddot(zq, k, A.at(0, k), lda, A.at(0, j), lda);
      t /= A(k, k);
      A(k, j) = t;
      s += t * t;
    }
    s = A(j, j) - s;
    if (s <= 0.0) return;
    A(j, j) = std::sqrt(s);
  }
  *info = 0;
}

void cdtrsl(ZQ_context* zq, const double* t, int ldt, int n, double* b, int job, int* info) {
  ZqKernelTimer timer(zq, kSlotLapack);
  const RowMat T{const_cast<double*>(t), ldt};
  for (int i = 0; i < n; ++i)
    if (T(i, i) == 0.0) {
      *info = i + 1;
      return;
    }
  *info = 0;
  if (n <= 0) return;  // nothing to solve
  const bool upper = job % 10 != 0;
  const bool transposed = (job % 100) / 10 != 0;
  if (!transposed && !upper) {  // T x = b, T lower
    b[0] /= T(0, 0);
    for (int j = 1; j < n; ++j) {
      cdaxpy(zq, n - j, -b[j - 1], T.at(j, j - 1), ldt, &b[j], 1);
      b[j] /= T(j, j);
    }
  } else if (!transposed) {  // T x = b, T upper
    b[n - 1] /= T(n - 1, n - 1);
    for (int j = n - 2; j >= 0; --j) {
      cdaxpy(zq, j + 1, -b[j + 1], T.at(0, j + 1), ldt, b, 1);
      b[j] /= T(j, j);
    }
  } else if (!upper) {  // T^T x = b, T lower
    b[n - 1] /= T(n - 1, n - 1);
    for (int j = n - 2; j >= 0; --j) {
      b[j] -= cddot(zq, n - j - 1, T.at(j + 1, j), ldt, &b[j + 1], 1);
      b[j] /= T(j, j);
    }
  } else {  // T^T x = b, T upper
    b[0] /= T(0, 0);
    for (int j = 1; j < n; ++j) {
      b[j] -= cddot(zq, j, T.at(0, j), ldt, b, 1);
      b[j] /= T(j, j);
    }
  }
}
