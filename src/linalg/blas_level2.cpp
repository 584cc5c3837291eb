// Level-2 members of the BLAS layer: dispatch, argument checks of the
// built-in path and the reference loops.
#include <cblas.h>

#include <algorithm>
#include <cstdint>

#include "linalg/blas.h"
#include "linalg/blas_dispatch.h"
#include "linalg/kernel_timer.h"
#include "core/output.h"

namespace {

// Offset of logical element 0. With n = 3 and inc = -2 it is (1 - 3) * -2 = 4, so elements 0, 1, 2
// sit at offsets 4, 2, 0. The 64-bit n keeps the product out of int arithmetic.
inline int64_t startOf(int64_t n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// The number is the position of the argument in the reference BLAS parameter list, without the
// context. Callers return straight after it, before any output has been written.
void badParameter(ZQ_context* zq, const char* name, int which) {
  zql_printf(zq, "WARNING:  Bad parameter for %s: %d\n", name, which);
}

// y := beta*y over len entries (beta = 0 clears, beta = 1 leaves y alone).
void scaleY(int64_t len, double beta, double* y, int incy) {
  // Storing 0.0 for beta = 0, instead of multiplying, keeps a NaN or an unset value in y from
  // surviving into the result.
  if (beta == 1.0) return;
  int64_t iy = startOf(len, incy);
  for (int64_t i = 0; i < len; ++i, iy += incy) y[iy] = beta == 0.0 ? 0.0 : beta * y[iy];
}

// These wrappers give the linked CBLAS its enum types; calls through the loaded table pass the
// same codes as plain ints.
inline CBLAS_ORDER colMajor() { return CblasColMajor; }
inline CBLAS_TRANSPOSE cTrans(int t) { return static_cast<CBLAS_TRANSPOSE>(zqCblasTrans(t)); }
inline CBLAS_UPLO cUplo(int u) { return static_cast<CBLAS_UPLO>(zqCblasUplo(u)); }
inline CBLAS_DIAG cDiag(int d) { return static_cast<CBLAS_DIAG>(zqCblasDiag(d)); }

// Packed triangle, column-major: element (i, j) of the stored triangle.
struct Packed {
  const double* ap;
  int64_t n;
  bool upper;
  // Only the stored triangle may be asked for: i <= j for upper, i >= j for lower. With n = 3,
  // upper (1, 2) is ap[1 + 2*3/2] = ap[4], and lower (2, 1) is ap[1 + 1*6/2] = ap[4]. The halved
  // products are always even, so the division is exact.
  double operator()(int64_t i, int64_t j) const {
    return upper ? ap[i + j * (j + 1) / 2] : ap[i - j + j * (2 * n - j + 1) / 2];
  }
};

}  // namespace

// The built-in path scales y first and then adds alpha*op(A)*x, by column updates for the plain
// product and by one dot product per column for the transposed one. Both walk a down its columns,
// in storage order. y must not overlap x or a, since it is overwritten while they are still being
// read.
void cdgemv(ZQ_context* zq, const int* trans, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy) {
  if (*m == 0 || *n == 0 || (*alpha == 0.0 && *beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dgemv(colMajor(), cTrans(*trans), *m, *n, *alpha, a, *lda, x, *incx, *beta, y, *incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dgemv))
        return f(kCblasColMajor, zqCblasTrans(*trans), *m, *n, *alpha, a, *lda, x, *incx, *beta, y,
                 *incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  // The first failing test wins, and the gaps in the numbering are arguments with nothing to
  // check. A zero size never gets here, so a bad lda passed together with m = 0 is not reported.
  int info = 0;
  if (*trans != 1 && *trans != 2 && *trans != 3) info = 1;
  else if (*m < 0) info = 2;
  else if (*n < 0) info = 3;
  else if (*lda < std::max(1, *m)) info = 6;
  else if (*incx == 0) info = 8;
  else if (*incy == 0) info = 11;
  if (info) return badParameter(zq, "dgemv", info);

  const bool nota = *trans == 1;
  const int64_t M = *m, N = *n, LDA = *lda;
  const int64_t lenx = nota ? N : M, leny = nota ? M : N;
  const int ix_ = *incx, iy_ = *incy;
  const int64_t kx = startOf(lenx, ix_), ky = startOf(leny, iy_);
  // Scaling has to come before the alpha test: with alpha = 0 the result is beta*y, not an
  // unchanged y.
  scaleY(leny, *beta, y, iy_);
  if (*alpha == 0.0) return;
  if (nota) {
    int64_t jx = kx;
    for (int64_t j = 0; j < N; ++j, jx += ix_) {
      // Skipping a zero multiplier also keeps a NaN or infinity in that column of A out of y. The
      // transposed branch has no such skip, so there it does reach y.
      if (x[jx] == 0.0) continue;
      const double temp = *alpha * x[jx];
      const double* col = a + j * LDA;
      int64_t iy = ky;
      for (int64_t i = 0; i < M; ++i, iy += iy_) y[iy] += temp * col[i];
    }
  } else {
    int64_t jy = ky;
    for (int64_t j = 0; j < N; ++j, jy += iy_) {
      const double* col = a + j * LDA;
      double temp = 0.0;
      int64_t ix = kx;
      for (int64_t i = 0; i < M; ++i, ix += ix_) temp += col[i] * x[ix];
      y[jy] += *alpha * temp;
    }
  }
}

// Library routes get the row-major order code and the same m, n and trans, so no caller has to
// swap sizes or flip the transposition. The built-in path instead indexes a[i * LDA + j] directly,
// so lda is the distance between rows.
void cdgemv_rowwise(ZQ_context* zq, int trans, int m, int n, double alpha, const double* a,
                    int rowBound, int lda, const double* x, int incx, double beta, double* y,
                    int incy) {
  if (m == 0 || n == 0 || (alpha == 0.0 && beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dgemv(CblasRowMajor, cTrans(trans), m, n, alpha, a, lda, x, incx, beta, y, incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dgemv))
        return f(kCblasRowMajor, zqCblasTrans(trans), m, n, alpha, a, lda, x, incx, beta, y, incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  // Transposition code 3 is refused here, although the column-major kernel accepts it. A refusal
  // is printed under the name dgemv, so the message alone does not tell the two kernels apart.
  if (trans != 1 && trans != 2) info = 1;
  else if (m < 0) info = 2;
  else if (n < 0) info = 3;
  else if (rowBound < std::max(1, m)) info = 6;
  else if (incx == 0) info = 8;
  else if (incy == 0) info = 11;
  if (info) return badParameter(zq, "dgemv", info);

  const int64_t M = m, N = n, LDA = lda;
  if (trans == 1) {
    // y (m entries) := beta*y + alpha*A*x, one column of A at a time.
    const int64_t kx = startOf(N, incx), ky = startOf(M, incy);
    scaleY(M, beta, y, incy);
    if (alpha == 0.0) return;
    int64_t jx = kx;
    for (int64_t j = 0; j < N; ++j, jx += incx) {
      if (x[jx] == 0.0) continue;
      const double temp = alpha * x[jx];
      int64_t iy = ky;
      for (int64_t i = 0; i < M; ++i, iy += incy) y[iy] += temp * a[i * LDA + j];
    }
  } else {
    // y (n entries) := beta*y + alpha*A^T*x, as dot products down the columns.
    const int64_t kx = startOf(M, incx), ky = startOf(N, incy);
    scaleY(N, beta, y, incy);
    if (alpha == 0.0) return;
    int64_t jy = ky;
    for (int64_t j = 0; j < N; ++j, jy += incy) {
      double temp = 0.0;
      int64_t ix = kx;
      for (int64_t i = 0; i < M; ++i, ix += incx) temp += a[i * LDA + j] * x[ix];
      y[jy] += alpha * temp;
    }
  }
}

// Solves op(A) x = b in place, with x holding b on entry. The sweep direction follows from which
// unknown stands alone: upper plain and lower transposed systems start at the last entry, the
// other two at the first. There is no test for a zero diagonal, so a non-unit triangle must be
// nonsingular.
void cdtpsv(ZQ_context* zq, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* ap, double* x, const int* incx) {
  if (*n == 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dtpsv(colMajor(), cUplo(*uplo), cTrans(*trans), cDiag(*diag), *n, ap, x, *incx);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dtpsv))
        return f(kCblasColMajor, zqCblasUplo(*uplo), zqCblasTrans(*trans), zqCblasDiag(*diag), *n,
                 ap, x, *incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  if (*uplo != 1 && *uplo != 2) info = 1;
  else if (*trans < 1 || *trans > 3) info = 2;
  else if (*diag != 1 && *diag != 2) info = 3;
  else if (*n < 0) info = 4;
  else if (*incx == 0) info = 7;
  if (info) return badParameter(zq, "dtpsv", info);

  const int64_t N = *n;
  const int inc = *incx;
  const bool nounit = *diag == 2, upper = *uplo == 1;
  const Packed A{ap, N, upper};
  int64_t kx = startOf(N, inc);
  if (*trans == 1) {
    if (upper) {
      // Last logical element, whatever the sign of the stride: with N = 3 and inc = -1, kx is 2
      // and jx becomes 0.
      int64_t jx = kx + (N - 1) * inc;
      for (int64_t j = N - 1; j >= 0; --j, jx -= inc) {
        // A solved entry of zero changes nothing in the others, so its column and its division are
        // both skipped. Leading zeros in the right-hand side therefore cost almost nothing.
        if (x[jx] == 0.0) continue;
        if (nounit) x[jx] /= A(j, j);
        const double temp = x[jx];
        int64_t ix = jx;
        for (int64_t i = j - 1; i >= 0; --i) {
          ix -= inc;
          x[ix] -= temp * A(i, j);
        }
      }
    } else {
      int64_t jx = kx;
      for (int64_t j = 0; j < N; ++j, jx += inc) {
        if (x[jx] == 0.0) continue;
        if (nounit) x[jx] /= A(j, j);
        const double temp = x[jx];
        int64_t ix = jx;
        for (int64_t i = j + 1; i < N; ++i) {
          ix += inc;
          x[ix] -= temp * A(i, j);
        }
      }
    }
  } else {
    if (upper) {
      int64_t jx = kx;
      for (int64_t j = 0; j < N; ++j, jx += inc) {
        double temp = x[jx];
        int64_t ix = kx;
        for (int64_t i = 0; i < j; ++i, ix += inc) temp -= A(i, j) * x[ix];
        if (nounit) temp /= A(j, j);
        x[jx] = temp;
      }
    } else {
      // kx moves to the last logical element because each dot product runs from there back to row
      // j + 1. With N = 3 and inc = 1 it becomes 2, and at j = 0 the loop reads x[2] and then
      // x[1], both already solved.
      kx += (N - 1) * inc;
      int64_t jx = kx;
      for (int64_t j = N - 1; j >= 0; --j, jx -= inc) {
        double temp = x[jx];
        int64_t ix = kx;
        for (int64_t i = N - 1; i > j; --i, ix -= inc) temp -= A(i, j) * x[ix];
        if (nounit) temp /= A(j, j);
        x[jx] = temp;
      }
    }
  }
}

// Computes x := op(A) x in place. Each case visits the entries in the order that leaves the x
// values it still needs unmodified, so reversing a loop would mix new values into the product. For
// the upper triangle with rows (2, 3) and (0, 4) and x = (1, 1), j = 0 makes x[0] = 2, then j = 1
// adds 3 to it and makes x[1] = 4, giving (5, 4).
void cdtrmv(ZQ_context* zq, const int* uplo, const int* trans, const int* diag, const int* n,
            const double* a, const int* lda, double* x, const int* incx) {
  if (*n == 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dtrmv(colMajor(), cUplo(*uplo), cTrans(*trans), cDiag(*diag), *n, a, *lda, x, *incx);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dtrmv))
        return f(kCblasColMajor, zqCblasUplo(*uplo), zqCblasTrans(*trans), zqCblasDiag(*diag), *n,
                 a, *lda, x, *incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  if (*uplo != 1 && *uplo != 2) info = 1;
  else if (*trans < 1 || *trans > 3) info = 2;
  else if (*diag != 1 && *diag != 2) info = 3;
  else if (*n < 0) info = 4;
  else if (*lda < std::max(1, *n)) info = 6;
  else if (*incx == 0) info = 8;
  if (info) return badParameter(zq, "dtrmv", info);

  const int64_t N = *n, LDA = *lda;
  const int inc = *incx;
  const bool nounit = *diag == 2, upper = *uplo == 1;
  auto A = [&](int64_t i, int64_t j) { return a[i + j * LDA]; };
  int64_t kx = startOf(N, inc);
  if (*trans == 1) {
    if (upper) {
      int64_t jx = kx;
      for (int64_t j = 0; j < N; ++j, jx += inc) {
        if (x[jx] == 0.0) continue;
        const double temp = x[jx];
        int64_t ix = kx;
        for (int64_t i = 0; i < j; ++i, ix += inc) x[ix] += temp * A(i, j);
        // The diagonal factor comes last and the updates use temp, so the rows above receive the
        // old x[j] and not the scaled one.
        if (nounit) x[jx] *= A(j, j);
      }
    } else {
      kx += (N - 1) * inc;
      int64_t jx = kx;
      for (int64_t j = N - 1; j >= 0; --j, jx -= inc) {
        if (x[jx] == 0.0) continue;
        const double temp = x[jx];
        int64_t ix = kx;
        for (int64_t i = N - 1; i > j; --i, ix -= inc) x[ix] += temp * A(i, j);
        if (nounit) x[jx] *= A(j, j);
      }
    }
  } else {
    if (upper) {
      int64_t jx = kx + (N - 1) * inc;
      for (int64_t j = N - 1; j >= 0; --j, jx -= inc) {
        double temp = x[jx];
        int64_t ix = jx;
        // The diagonal applies to x[j] alone, so it must be multiplied in before the other terms
        // are added to temp.
        if (nounit) temp *= A(j, j);
        for (int64_t i = j - 1; i >= 0; --i) {
          ix -= inc;
          temp += A(i, j) * x[ix];
        }
        x[jx] = temp;
      }
    } else {
      int64_t jx = kx;
      for (int64_t j = 0; j < N; ++j, jx += inc) {
        double temp = x[jx];
        int64_t ix = jx;
        if (nounit) temp *= A(j, j);
        for (int64_t i = j + 1; i < N; ++i) {
          ix += inc;
          temp += A(i, j) * x[ix];
        }
        x[jx] = temp;
      }
    }
  }
}

// Adds alpha*x*y^T to a, one column per entry of y. A zero in y leaves its column untouched, even
// where x holds a NaN.
void cdger(ZQ_context* zq, const int* m, const int* n, const double* alpha, const double* x,
           const int* incx, const double* y, const int* incy, double* a, const int* lda) {
  if (*m == 0 || *n == 0 || *alpha == 0.0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dger(colMajor(), *m, *n, *alpha, x, *incx, y, *incy, a, *lda);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dger))
        return f(kCblasColMajor, *m, *n, *alpha, x, *incx, y, *incy, a, *lda);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  if (*m < 0) info = 1;
  else if (*n < 0) info = 2;
  else if (*incx == 0) info = 5;
  else if (*incy == 0) info = 7;
  else if (*lda < std::max(1, *m)) info = 9;
  if (info) return badParameter(zq, "dger", info);

  const int64_t M = *m, N = *n, LDA = *lda;
  const int64_t kx = startOf(M, *incx);
  int64_t jy = startOf(N, *incy);
  for (int64_t j = 0; j < N; ++j, jy += *incy) {
    if (y[jy] == 0.0) continue;
    const double temp = *alpha * y[jy];
    double* col = a + j * LDA;
    int64_t ix = kx;
    for (int64_t i = 0; i < M; ++i, ix += *incx) col[i] += x[ix] * temp;
  }
}

// One pass over the stored triangle serves both halves of the symmetric matrix: each off-diagonal
// entry updates y[i] directly and is gathered in temp2 for y[j]. For packed upper (1, 2, 3), x =
// (1, 1), alpha = 1 and beta = 0, j = 0 gives y[0] = 1; j = 1 adds 2 to y[0] and 3 + 2 to y[1], so
// y = (3, 5).
void cdspmv(ZQ_context* zq, const int* uplo, const int* n, const double* alpha, const double* ap,
            const double* x, const int* incx, const double* beta, double* y, const int* incy) {
  if (*n == 0 || (*alpha == 0.0 && *beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dspmv(colMajor(), cUplo(*uplo), *n, *alpha, ap, x, *incx, *beta, y, *incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dspmv))
        return f(kCblasColMajor, zqCblasUplo(*uplo), *n, *alpha, ap, x, *incx, *beta, y, *incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  if (*uplo != 1 && *uplo != 2) info = 1;
  else if (*n < 0) info = 2;
  else if (*incx == 0) info = 6;
  else if (*incy == 0) info = 9;
  if (info) return badParameter(zq, "dspmv", info);

  const int64_t N = *n;
  const int incX = *incx, incY = *incy;
  const int64_t kx = startOf(N, incX), ky = startOf(N, incY);
  scaleY(N, *beta, y, incY);
  if (*alpha == 0.0) return;
  const bool upper = *uplo == 1;
  const Packed A{ap, N, upper};
  int64_t jx = kx, jy = ky;
  for (int64_t j = 0; j < N; ++j, jx += incX, jy += incY) {
    const double temp1 = *alpha * x[jx];
    double temp2 = 0.0;
    if (upper) {
      int64_t ix = kx, iy = ky;
      for (int64_t i = 0; i < j; ++i, ix += incX, iy += incY) {
        const double aij = A(i, j);
        y[iy] += temp1 * aij;
        temp2 += aij * x[ix];
      }
      y[jy] += temp1 * A(j, j) + *alpha * temp2;
    } else {
      // The diagonal is added once and kept out of temp2, otherwise it would count for both
      // halves.
      y[jy] += temp1 * A(j, j);
      int64_t ix = jx, iy = jy;
      for (int64_t i = j + 1; i < N; ++i) {
        ix += incX;
        iy += incY;
        const double aij = A(i, j);
        y[iy] += temp1 * aij;
        temp2 += aij * x[ix];
      }
      y[jy] += *alpha * temp2;
    }
  }
}

// Same two-way use of each stored entry as in cdspmv, limited to k diagonals beside the main one.
// Each column of a holds one matrix column of the band, which is why lda must be at least k + 1.
void cdsbmv(ZQ_context* zq, const int* uplo, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* x, const int* incx, const double* beta,
            double* y, const int* incy) {
  if (*n == 0 || (*alpha == 0.0 && *beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dsbmv(colMajor(), cUplo(*uplo), *n, *k, *alpha, a, *lda, x, *incx, *beta, y, *incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dsbmv))
        return f(kCblasColMajor, zqCblasUplo(*uplo), *n, *k, *alpha, a, *lda, x, *incx, *beta, y,
                 *incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int info = 0;
  if (*uplo != 1 && *uplo != 2) info = 1;
  else if (*n < 0) info = 2;
  else if (*k < 0) info = 3;
  else if (*lda < *k + 1) info = 6;
  else if (*incx == 0) info = 8;
  else if (*incy == 0) info = 11;
  if (info) return badParameter(zq, "dsbmv", info);

  const int64_t N = *n, K = *k, LDA = *lda;
  const int incX = *incx, incY = *incy;
  int64_t kx = startOf(N, incX), ky = startOf(N, incY);
  scaleY(N, *beta, y, incY);
  if (*alpha == 0.0) return;
  int64_t jx = kx, jy = ky;
  if (*uplo == 1) {
    for (int64_t j = 0; j < N; ++j, jx += incX, jy += incY) {
      const double temp1 = *alpha * x[jx];
      double temp2 = 0.0;
      int64_t ix = kx, iy = ky;
      // The diagonal sits in row K of the band array. With K = 1 and LDA = 2, column 1 has base 2,
      // so A(0, 1) is a[2] and A(1, 1) is a[3].
      const int64_t base = j * LDA + K - j;  // A(i, j) at a[base + i]
      for (int64_t i = std::max<int64_t>(0, j - K); i < j; ++i, ix += incX, iy += incY) {
        y[iy] += temp1 * a[base + i];
        temp2 += a[base + i] * x[ix];
      }
      y[jy] += temp1 * a[base + j] + *alpha * temp2;
      // From column K on, the first row inside the band moves down by one per column, so the
      // starting offsets must move with it. With K = 1, column 1 still starts at row 0 and column
      // 2 starts at row 1.
      if (j >= K) {
        kx += incX;
        ky += incY;
      }
    }
  } else {
    for (int64_t j = 0; j < N; ++j, jx += incX, jy += incY) {
      const double temp1 = *alpha * x[jx];
      double temp2 = 0.0;
      // Lower storage keeps the diagonal in row 0 of the band array, at a[j * LDA], with the
      // subdiagonals following it.
      const int64_t base = j * LDA - j;  // A(i, j) at a[base + i]
      y[jy] += temp1 * a[base + j];
      int64_t ix = jx, iy = jy;
      // The band is cut off at the last row, so the unused tail of the final columns is never
      // read.
      const int64_t last = std::min(N - 1, j + K);
      for (int64_t i = j + 1; i <= last; ++i) {
        ix += incX;
        iy += incY;
        y[iy] += temp1 * a[base + i];
        temp2 += a[base + i] * x[ix];
      }
      y[jy] += *alpha * temp2;
    }
  }
}
