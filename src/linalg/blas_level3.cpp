// Level-3 members of the BLAS layer: dispatch, argument checks of the
// built-in path and the reference loops.
#include <cblas.h>

#include <algorithm>
#include <cstdint>

#include "linalg/blas.h"
#include "linalg/blas_dispatch.h"
#include "linalg/kernel_timer.h"
#include "core/output.h"

namespace {

// The number is the argument's position in the standard Fortran BLAS list, which has no layout
// argument; lda of dgemm is therefore 8. The routine prints and returns, so the caller's output
// matrix is left as it was.
void badParameter(ZQ_context* zq, const char* name, int which) {
  zql_printf(zq, "WARNING:  Bad parameter for %s: %d\n", name, which);
}

// The table route passes the mapped codes as plain ints; the linked CBLAS wants its enum types,
// hence these casts.
inline CBLAS_TRANSPOSE cTrans(int t) { return static_cast<CBLAS_TRANSPOSE>(zqCblasTrans(t)); }
inline CBLAS_UPLO cUplo(int u) { return static_cast<CBLAS_UPLO>(zqCblasUplo(u)); }
inline CBLAS_DIAG cDiag(int d) { return static_cast<CBLAS_DIAG>(zqCblasDiag(d)); }
inline CBLAS_SIDE cSide(int s) { return static_cast<CBLAS_SIDE>(zqCblasSide(s)); }

// Column-major view of a matrix with a leading dimension.
template <class T>
struct Mat {
  T* p;
  // 64-bit, so that i + j * ld is computed in 64 bits: ld = 50000 and j = 50000 give 2.5e9, too
  // large for a 32-bit int.
  int64_t ld;
  T& operator()(int64_t i, int64_t j) const { return p[i + j * ld]; }
  T* col(int64_t j) const { return p + j * ld; }
};

void scaleColumn(double* c, int64_t len, double beta) {
  // Zero is stored rather than multiplied in, so NaN or unset values in the column do not survive
  // a beta of 0.
  if (beta == 0.0) {
    for (int64_t i = 0; i < len; ++i) c[i] = 0.0;
  } else if (beta != 1.0) {
    for (int64_t i = 0; i < len; ++i) c[i] *= beta;
  }
}

// Shared checks of cdtrmm and cdtrsm; 0 when every argument is legal.
int checkTriangular3(int side, int uplo, int transa, int diag, int m, int n, int lda, int ldb) {
  // A is square, of order m on the left (side 1) and n on the right: with side 2, m = 100 and n =
  // 5, an lda of 5 is enough.
  const int nrowa = side == 1 ? m : n;
  if (side != 1 && side != 2) return 1;
  if (uplo != 1 && uplo != 2) return 2;
  if (transa < 1 || transa > 3) return 3;
  if (diag != 1 && diag != 2) return 4;
  if (m < 0) return 5;
  if (n < 0) return 6;
  if (lda < std::max(1, nrowa)) return 9;
  if (ldb < std::max(1, m)) return 11;
  return 0;
}

}  // namespace

// Computes C := alpha * op(A) * op(B) + beta * C. The linked library or a table entry takes the
// whole call when the route selects it; otherwise control drops out of the switch to the checks
// and loops below, which therefore guard the built-in path alone.
void cdgemm(ZQ_context* zq, const int* transa, const int* transb, const int* m, const int* n,
            const int* k, const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc) {
  // Nothing would change in C. The test on k needs beta as well: k = 0 with beta = 0.5 must still
  // go on to halve C.
  if (*m == 0 || *n == 0 || ((*alpha == 0.0 || *k == 0) && *beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dgemm(CblasColMajor, cTrans(*transa), cTrans(*transb), *m, *n, *k, *alpha, a, *lda, b,
                  *ldb, *beta, c, *ldc);
      return;
    case ZqBlasRoute::Table:
      // A null entry leaves the switch by the break, and the reference loops do the work.
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dgemm))
        return f(kCblasColMajor, zqCblasTrans(*transa), zqCblasTrans(*transb), *m, *n, *k, *alpha,
                 a, *lda, b, *ldb, *beta, c, *ldc);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  const bool nota = *transa == 1, notb = *transb == 1;
  // Stored rows of A and B, which bound lda and ldb. With m = 3 and k = 5, a transposed A is
  // stored 5 by 3 and needs lda of at least 5.
  const int nrowa = nota ? *m : *k, nrowb = notb ? *k : *n;
  int info = 0;
  if (*transa != 1 && *transa != 2) info = 1;
  else if (*transb != 1 && *transb != 2) info = 2;
  else if (*m < 0) info = 3;
  else if (*n < 0) info = 4;
  else if (*k < 0) info = 5;
  else if (*lda < std::max(1, nrowa)) info = 8;
  else if (*ldb < std::max(1, nrowb)) info = 10;
  else if (*ldc < std::max(1, *m)) info = 13;
  if (info) return badParameter(zq, "dgemm", info);

  const int64_t M = *m, N = *n, K = *k;
  const double al = *alpha, be = *beta;
  const Mat<const double> A{a, *lda}, B{b, *ldb};
  const Mat<double> C{c, *ldc};
  // A and B are not read here, so their contents do not matter when alpha is 0.
  if (al == 0.0) {
    for (int64_t j = 0; j < N; ++j) scaleColumn(C.col(j), M, be);
    return;
  }
  if (notb) {
    for (int64_t j = 0; j < N; ++j) {
      if (nota) {
        // Beta must be applied before the first update, because the loop over l adds into the
        // column.
        scaleColumn(C.col(j), M, be);
        for (int64_t l = 0; l < K; ++l) {
          // A zero factor skips the whole column update, so a NaN in column l of A does not reach
          // C through it.
          if (B(l, j) == 0.0) continue;
          const double temp = al * B(l, j);
          const double* acol = A.col(l);
          double* ccol = C.col(j);
          for (int64_t i = 0; i < M; ++i) ccol[i] += temp * acol[i];
        }
      } else {
        // With A transposed, each entry is a dot product of column i of A and column j of B, both
        // contiguous in memory.
        for (int64_t i = 0; i < M; ++i) {
          double temp = 0.0;
          for (int64_t l = 0; l < K; ++l) temp += A(l, i) * B(l, j);
          // With beta 0 the old C(i, j) is not read, so C may come in unset.
          C(i, j) = be == 0.0 ? al * temp : al * temp + be * C(i, j);
        }
      }
    }
  } else {
    for (int64_t j = 0; j < N; ++j) {
      if (nota) {
        scaleColumn(C.col(j), M, be);
        for (int64_t l = 0; l < K; ++l) {
          // op(B)(l, j) is B(j, l): the factors come from row j of B, while the updates still run
          // down whole columns of A and C.
          if (B(j, l) == 0.0) continue;
          const double temp = al * B(j, l);
          const double* acol = A.col(l);
          double* ccol = C.col(j);
          for (int64_t i = 0; i < M; ++i) ccol[i] += temp * acol[i];
        }
      } else {
        for (int64_t i = 0; i < M; ++i) {
          double temp = 0.0;
          for (int64_t l = 0; l < K; ++l) temp += A(l, i) * B(j, l);
          C(i, j) = be == 0.0 ? al * temp : al * temp + be * C(i, j);
        }
      }
    }
  }
}

// Computes B := alpha * op(A) * B, or B * op(A) for side 2, in place. Each of the eight loop nests
// visits rows or columns in the order that uses an old value of B before overwriting it; reversing
// a loop would mix new values into the product.
void cdtrmm(ZQ_context* zq, const int* side, const int* uplo, const int* transa, const int* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb) {
  if (*m == 0 || *n == 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dtrmm(CblasColMajor, cSide(*side), cUplo(*uplo), cTrans(*transa), cDiag(*diag), *m, *n,
                  *alpha, a, *lda, b, *ldb);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dtrmm))
        return f(kCblasColMajor, zqCblasSide(*side), zqCblasUplo(*uplo), zqCblasTrans(*transa),
                 zqCblasDiag(*diag), *m, *n, *alpha, a, *lda, b, *ldb);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  if (int info = checkTriangular3(*side, *uplo, *transa, *diag, *m, *n, *lda, *ldb))
    return badParameter(zq, "dtrmm", info);

  const int64_t M = *m, N = *n;
  const double al = *alpha;
  // Codes 2 and 3 for transa share a branch, since conjugation changes nothing for real data. With
  // diag 1 the diagonal of A is not read and counts as ones.
  const bool lside = *side == 1, upper = *uplo == 1, nota = *transa == 1, nounit = *diag == 2;
  const Mat<const double> A{a, *lda};
  const Mat<double> B{b, *ldb};
  if (al == 0.0) {
    for (int64_t j = 0; j < N; ++j) scaleColumn(B.col(j), M, 0.0);
    return;
  }
  if (lside) {
    if (nota) {
      if (upper) {
        // Row k feeds the rows above it, so k ascends and B(k, j) is still old when used. For A =
        // [2 3; 0 4], column (5, 6) and alpha 1: k = 0 gives 10, then k = 1 adds 18 and stores 24,
        // leaving (28, 24).
        for (int64_t j = 0; j < N; ++j)
          for (int64_t k = 0; k < M; ++k) {
            if (B(k, j) == 0.0) continue;
            double temp = al * B(k, j);
            for (int64_t i = 0; i < k; ++i) B(i, j) += temp * A(i, k);
            if (nounit) temp *= A(k, k);
            B(k, j) = temp;
          }
      } else {
        // Mirror case: row k feeds the rows below it, so k descends.
        for (int64_t j = 0; j < N; ++j)
          for (int64_t k = M - 1; k >= 0; --k) {
            if (B(k, j) == 0.0) continue;
            const double temp = al * B(k, j);
            // temp stays free of the diagonal factor, because the rows below need alpha times the
            // old value only.
            B(k, j) = temp;
            if (nounit) B(k, j) *= A(k, k);
            for (int64_t i = k + 1; i < M; ++i) B(i, j) += temp * A(i, k);
          }
      }
    } else {
      if (upper) {
        // Row i of the result needs old rows 0 to i, so the rows are finished from the bottom up.
        for (int64_t j = 0; j < N; ++j)
          for (int64_t i = M - 1; i >= 0; --i) {
            double temp = B(i, j);
            if (nounit) temp *= A(i, i);
            for (int64_t k = 0; k < i; ++k) temp += A(k, i) * B(k, j);
            B(i, j) = al * temp;
          }
      } else {
        // Here row i needs old rows i to M - 1, so the rows are finished from the top down.
        for (int64_t j = 0; j < N; ++j)
          for (int64_t i = 0; i < M; ++i) {
            double temp = B(i, j);
            if (nounit) temp *= A(i, i);
            for (int64_t k = i + 1; k < M; ++k) temp += A(k, i) * B(k, j);
            B(i, j) = al * temp;
          }
      }
    }
  } else {
    // The callers' loops leave out the diagonal, so dst and src are different columns.
    auto addColumn = [&](int64_t dst, int64_t src, double temp) {
      for (int64_t i = 0; i < M; ++i) B(i, dst) += temp * B(i, src);
    };
    if (nota) {
      if (upper) {
        // Column j of B * A combines old columns 0 to j. Going from the last column down keeps
        // those to the left unchanged until they are used.
        for (int64_t j = N - 1; j >= 0; --j) {
          double temp = al;
          if (nounit) temp *= A(j, j);
          for (int64_t i = 0; i < M; ++i) B(i, j) = temp * B(i, j);
          for (int64_t k = 0; k < j; ++k)
            if (A(k, j) != 0.0) addColumn(j, k, al * A(k, j));
        }
      } else {
        // Column j now draws on columns to its right, so j ascends.
        for (int64_t j = 0; j < N; ++j) {
          double temp = al;
          if (nounit) temp *= A(j, j);
          for (int64_t i = 0; i < M; ++i) B(i, j) = temp * B(i, j);
          for (int64_t k = j + 1; k < N; ++k)
            if (A(k, j) != 0.0) addColumn(j, k, al * A(k, j));
        }
      }
    } else {
      if (upper) {
        // With A transposed, column k is handed out to columns j < k, which already carry their
        // own diagonal factor. It is scaled itself only afterwards, since the others need its old
        // value.
        for (int64_t k = 0; k < N; ++k) {
          for (int64_t j = 0; j < k; ++j)
            if (A(j, k) != 0.0) addColumn(j, k, al * A(j, k));
          double temp = al;
          if (nounit) temp *= A(k, k);
          if (temp != 1.0)
            for (int64_t i = 0; i < M; ++i) B(i, k) = temp * B(i, k);
        }
      } else {
        // Same scheme for the lower triangle: column k goes to the columns on its right, so k
        // descends.
        for (int64_t k = N - 1; k >= 0; --k) {
          for (int64_t j = k + 1; j < N; ++j)
            if (A(j, k) != 0.0) addColumn(j, k, al * A(j, k));
          double temp = al;
          if (nounit) temp *= A(k, k);
          if (temp != 1.0)
            for (int64_t i = 0; i < M; ++i) B(i, k) = temp * B(i, k);
        }
      }
    }
  }
}

// Solves op(A) * X = alpha * B, or X * op(A) = alpha * B for side 2, and overwrites B with X. The
// loop orders are those of substitution: an unknown is finished before others use it. The diagonal
// is not tested for zero, so a singular A is the caller's concern.
void cdtrsm(ZQ_context* zq, const int* side, const int* uplo, const int* transa, const int* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb) {
  if (*m == 0 || *n == 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dtrsm(CblasColMajor, cSide(*side), cUplo(*uplo), cTrans(*transa), cDiag(*diag), *m, *n,
                  *alpha, a, *lda, b, *ldb);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dtrsm))
        return f(kCblasColMajor, zqCblasSide(*side), zqCblasUplo(*uplo), zqCblasTrans(*transa),
                 zqCblasDiag(*diag), *m, *n, *alpha, a, *lda, b, *ldb);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  if (int info = checkTriangular3(*side, *uplo, *transa, *diag, *m, *n, *lda, *ldb))
    return badParameter(zq, "dtrsm", info);

  const int64_t M = *m, N = *n;
  const double al = *alpha;
  const bool lside = *side == 1, upper = *uplo == 1, nota = *transa == 1, nounit = *diag == 2;
  const Mat<const double> A{a, *lda};
  const Mat<double> B{b, *ldb};
  if (al == 0.0) {
    for (int64_t j = 0; j < N; ++j) scaleColumn(B.col(j), M, 0.0);
    return;
  }
  auto scaleB = [&](int64_t j, double s) {
    for (int64_t i = 0; i < M; ++i) B(i, j) = s * B(i, j);
  };
  if (lside) {
    if (nota) {
      if (upper) {
        for (int64_t j = 0; j < N; ++j) {
          if (al != 1.0) scaleB(j, al);
          // Back substitution by columns. For A = [2 3; 0 4] and column (28, 24): k = 1 gives 24 /
          // 4 = 6 and reduces 28 to 10, then k = 0 gives 5.
          for (int64_t k = M - 1; k >= 0; --k) {
            // A zero unknown changes no other row, and its division is skipped too.
            if (B(k, j) == 0.0) continue;
            if (nounit) B(k, j) /= A(k, k);
            for (int64_t i = 0; i < k; ++i) B(i, j) -= B(k, j) * A(i, k);
          }
        }
      } else {
        for (int64_t j = 0; j < N; ++j) {
          if (al != 1.0) scaleB(j, al);
          // Forward substitution: unknown k is final once rows 0 to k - 1 have been eliminated
          // from it.
          for (int64_t k = 0; k < M; ++k) {
            if (B(k, j) == 0.0) continue;
            if (nounit) B(k, j) /= A(k, k);
            for (int64_t i = k + 1; i < M; ++i) B(i, j) -= B(k, j) * A(i, k);
          }
        }
      }
    } else {
      if (upper) {
        // The transpose of an upper triangle is lower, so rows are solved from the top. Alpha is
        // applied per entry because B(k, j) for k < i already holds the solution.
        for (int64_t j = 0; j < N; ++j)
          for (int64_t i = 0; i < M; ++i) {
            double temp = al * B(i, j);
            for (int64_t k = 0; k < i; ++k) temp -= A(k, i) * B(k, j);
            if (nounit) temp /= A(i, i);
            B(i, j) = temp;
          }
      } else {
        // The transpose of a lower triangle is upper, so rows are solved from the bottom.
        for (int64_t j = 0; j < N; ++j)
          for (int64_t i = M - 1; i >= 0; --i) {
            double temp = al * B(i, j);
            for (int64_t k = i + 1; k < M; ++k) temp -= A(k, i) * B(k, j);
            if (nounit) temp /= A(i, i);
            B(i, j) = temp;
          }
      }
    }
  } else {
    auto subColumn = [&](int64_t dst, int64_t src, double temp) {
      for (int64_t i = 0; i < M; ++i) B(i, dst) -= temp * B(i, src);
    };
    if (nota) {
      if (upper) {
        // Column j of X * A involves columns 0 to j of X. The earlier ones are solved already and
        // are subtracted before the division by the diagonal.
        for (int64_t j = 0; j < N; ++j) {
          if (al != 1.0) scaleB(j, al);
          for (int64_t k = 0; k < j; ++k)
            if (A(k, j) != 0.0) subColumn(j, k, A(k, j));
          // One reciprocal serves the whole column; the result can differ from entry-by-entry
          // division in the last bits.
          if (nounit) scaleB(j, 1.0 / A(j, j));
        }
      } else {
        // For the lower triangle the known columns lie to the right, so j descends.
        for (int64_t j = N - 1; j >= 0; --j) {
          if (al != 1.0) scaleB(j, al);
          for (int64_t k = j + 1; k < N; ++k)
            if (A(k, j) != 0.0) subColumn(j, k, A(k, j));
          if (nounit) scaleB(j, 1.0 / A(j, j));
        }
      }
    } else {
      if (upper) {
        // Column k is solved first and then eliminated from the columns on its left, which still
        // await their own turn.
        for (int64_t k = N - 1; k >= 0; --k) {
          if (nounit) scaleB(k, 1.0 / A(k, k));
          for (int64_t j = 0; j < k; ++j)
            if (A(j, k) != 0.0) subColumn(j, k, A(j, k));
          // Alpha comes last: the columns just updated get alpha at their own turn, so scaling
          // column k earlier would apply it to them twice.
          if (al != 1.0) scaleB(k, al);
        }
      } else {
        // The lower triangle eliminates column k from the columns on its right, so k ascends;
        // alpha again comes last.
        for (int64_t k = 0; k < N; ++k) {
          if (nounit) scaleB(k, 1.0 / A(k, k));
          for (int64_t j = k + 1; j < N; ++j)
            if (A(j, k) != 0.0) subColumn(j, k, A(j, k));
          if (al != 1.0) scaleB(k, al);
        }
      }
    }
  }
}

// Computes C := alpha * A * A^T + beta * C, or with A^T * A for trans 2 and 3. The built-in loops
// read and write only the triangle of C that uplo names, and the opposite one keeps its contents.
void cdsyrk(ZQ_context* zq, const int* uplo, const int* trans, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* beta, double* c,
            const int* ldc) {
  if (*n == 0 || ((*alpha == 0.0 || *k == 0) && *beta == 1.0)) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dsyrk(CblasColMajor, cUplo(*uplo), cTrans(*trans), *n, *k, *alpha, a, *lda, *beta, c,
                  *ldc);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dsyrk))
        return f(kCblasColMajor, zqCblasUplo(*uplo), zqCblasTrans(*trans), *n, *k, *alpha, a, *lda,
                 *beta, c, *ldc);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  // A is n by k when not transposed and k by n otherwise; its stored row count bounds lda.
  const int nrowa = *trans == 1 ? *n : *k;
  int info = 0;
  if (*uplo != 1 && *uplo != 2) info = 1;
  else if (*trans < 1 || *trans > 3) info = 2;
  else if (*n < 0) info = 3;
  else if (*k < 0) info = 4;
  else if (*lda < std::max(1, nrowa)) info = 7;
  else if (*ldc < std::max(1, *n)) info = 10;
  if (info) return badParameter(zq, "dsyrk", info);

  const int64_t N = *n, K = *k;
  const double al = *alpha, be = *beta;
  const bool upper = *uplo == 1;
  const Mat<const double> A{a, *lda};
  const Mat<double> C{c, *ldc};
  // Rows of column j inside the referenced triangle.
  auto first = [&](int64_t j) { return upper ? int64_t{0} : j; };
  // Both bounds are inclusive: for N = 5 and j = 2 the upper triangle has rows 0 to 2 and the
  // lower one rows 2 to 4.
  auto last = [&](int64_t j) { return upper ? j : N - 1; };
  if (al == 0.0) {
    for (int64_t j = 0; j < N; ++j) scaleColumn(C.col(j) + first(j), last(j) - first(j) + 1, be);
    return;
  }
  if (*trans == 1) {
    for (int64_t j = 0; j < N; ++j) {
      const int64_t i0 = first(j), i1 = last(j);
      // Inclusive bounds make the length i1 - i0 + 1; beta must be in place before the updates are
      // added.
      scaleColumn(C.col(j) + i0, i1 - i0 + 1, be);
      for (int64_t l = 0; l < K; ++l) {
        // Column l of A contributes to column j of C only through A(j, l), so a zero there skips
        // the update.
        if (A(j, l) == 0.0) continue;
        const double temp = al * A(j, l);
        for (int64_t i = i0; i <= i1; ++i) C(i, j) += temp * A(i, l);
      }
    }
  } else {
    for (int64_t j = 0; j < N; ++j)
      for (int64_t i = first(j); i <= last(j); ++i) {
        double temp = 0.0;
        // Entry (i, j) is the dot product of columns i and j of A, and l runs down contiguous
        // memory.
        for (int64_t l = 0; l < K; ++l) temp += A(l, i) * A(l, j);
        C(i, j) = be == 0.0 ? al * temp : al * temp + be * C(i, j);
      }
  }
}
