// Cholesky factorisation and solve, triangular solve with singularity check,
// and the (inactive) Cholesky record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "linalg/blas.h"
#include "linalg/kernel_timer.h"
#include "linalg/lapack.h"
#include "runtime/alloc.h"

namespace {

// Factors symmetric positive definite matrices and solves systems with the factors, next to a
// triangular solve that checks for singularity. cdpotrf walks down the diagonal in blocks: it
// subtracts what the finished part contributes, lets cdpotf2 factor the diagonal block, then
// solves for the panel beside it. cdpotrs expects the factor of a run that ended with info 0.
// Storage is column-major, uplo is 1 for the upper and 2 for the lower triangle, and a negative
// info numbers the bad argument, counted from the one after zq.
constexpr int kPotrfBlock = 64;

// Indices start at 1, so A(2, 3) with ld 10 is p[21]. The 64-bit ld keeps the offset product from
// overflowing int on large matrices.
struct Mat1 {
  double* p;
  int64_t ld;
  double& operator()(int64_t i, int64_t j) const { return p[(i - 1) + (j - 1) * ld]; }
  double* at(int64_t i, int64_t j) const { return p + (i - 1) + (j - 1) * ld; }
};

}  // namespace

void cdpotf2(ZQ_context* zq, int uplo, const int* n, double* a, const int* lda, int* info) {
  const int N = *n;
  *info = 0;
  if (uplo != 1 && uplo != 2) *info = -1;
  else if (N < 0) *info = -2;
  else if (*lda < std::max(1, N)) *info = -4;
  if (*info != 0 || N == 0) return;
  const Mat1 A{a, *lda};
  const int one = 1, nt = 1, tr = 2;
  const double done = 1.0, mone = -1.0;
  for (int j = 1; j <= N; ++j) {
    double ajj;
    // The pivot is the diagonal entry less the squares of the finished entries above it (upper) or
    // left of it (lower). For the matrix with rows 4 2 and 2 5, column 1 gives the root 2 and the
    // neighbour 2 / 2 = 1, so the second pivot is 5 - 1 = 4 with root 2.
    if (uplo == 1) ajj = A(j, j) - cddot(zq, j - 1, A.at(1, j), 1, A.at(1, j), 1);
    else ajj = A(j, j) - cddot(zq, j - 1, A.at(j, 1), *lda, A.at(j, 1), *lda);
    // A pivot that is not positive, or not finite, ends the factorisation.
    if (ajj <= 0.0 || !std::isfinite(ajj)) {
      // The reduced pivot is stored without taking its root, so a caller can inspect it. Columns
      // before j already hold their part of the factor.
      A(j, j) = ajj;
      *info = j;
      return;
    }
    ajj = std::sqrt(ajj);
    A(j, j) = ajj;
    if (j < N) {
      const int rest = N - j, done_cols = j - 1;
      if (uplo == 1) {
        cdgemv(zq, &tr, &done_cols, &rest, &mone, A.at(1, j + 1), lda, A.at(1, j), &one, &done,
               A.at(j, j + 1), lda);
        cdscal(zq, rest, 1.0 / ajj, A.at(j, j + 1), *lda);
      } else {
        cdgemv(zq, &nt, &rest, &done_cols, &mone, A.at(j + 1, 1), lda, A.at(j, 1), lda, &done,
               A.at(j + 1, j), &one);
        cdscal(zq, rest, 1.0 / ajj, A.at(j + 1, j), 1);
      }
    }
  }
}

void cdpotrf(ZQ_context* zq, int uplo, const int* n, double* a, const int* lda, int* info) {
  const int N = *n;
  *info = 0;
  if (uplo != 1 && uplo != 2) *info = -1;
  else if (N < 0) *info = -2;
  else if (*lda < std::max(1, N)) *info = -4;
  if (*info != 0 || N == 0) return;
  ZqKernelTimer timer(zq, kSlotLapack);
  const int nb = kPotrfBlock;
  // An order of 64 or less is a single block, so the update steps below would have nothing to do.
  if (nb >= N) {
    cdpotf2(zq, uplo, n, a, lda, info);
    return;
  }
  const Mat1 A{a, *lda};
  const int up = 1, low = 2, nt = 1, tr = 2, left = 1, right = 2, nonunit = 2;
  const double done = 1.0, mone = -1.0;
  for (int j = 1; j <= N; j += nb) {
    const int jb = std::min(nb, N - j + 1);
    const int prev = j - 1;
    if (uplo == 1) {
      // Only the chosen triangle of the block is updated. For the first block prev is 0 and the
      // factor done leaves it as it was.
      cdsyrk(zq, &up, &tr, &jb, &prev, &mone, A.at(1, j), lda, &done, A.at(j, j), lda);
    } else {
      cdsyrk(zq, &low, &nt, &jb, &prev, &mone, A.at(j, 1), lda, &done, A.at(j, j), lda);
    }
    // This must precede cdtrsm, which divides by the factor made here. The info it sets counts
    // from the block's own start: a failure at its column 3 in the block starting at 65 is
    // reported as 67.
    cdpotf2(zq, uplo, &jb, A.at(j, j), lda, info);
    if (*info != 0) {
      *info += j - 1;
      return;
    }
    if (j + jb <= N) {
      const int rest = N - j - jb + 1;
      if (uplo == 1) {
        cdgemm(zq, &tr, &nt, &jb, &rest, &prev, &mone, A.at(1, j), lda, A.at(1, j + jb), lda,
               &done, A.at(j, j + jb), lda);
        cdtrsm(zq, &left, &up, &tr, &nonunit, &jb, &rest, &done, A.at(j, j), lda,
               A.at(j, j + jb), lda);
      } else {
        cdgemm(zq, &nt, &tr, &rest, &jb, &prev, &mone, A.at(j + jb, 1), lda, A.at(j, 1), lda,
               &done, A.at(j + jb, j), lda);
        cdtrsm(zq, &right, &low, &tr, &nonunit, &rest, &jb, &done, A.at(j, j), lda,
               A.at(j + jb, j), lda);
      }
    }
  }
}

void cdpotrs(ZQ_context* zq, int uplo, const int* n, const int* nrhs, const double* a,
             const int* lda, double* b, const int* ldb, int* info) {
  *info = 0;
  if (uplo != 1 && uplo != 2) *info = -1;
  else if (*n < 0) *info = -2;
  else if (*nrhs < 0) *info = -3;
  else if (*lda < std::max(1, *n)) *info = -5;
  else if (*ldb < std::max(1, *n)) *info = -7;
  if (*info != 0 || *n == 0 || *nrhs == 0) return;
  const int left = 1, nt = 1, tr = 2, nonunit = 2;
  const double done = 1.0;
  if (uplo == 1) {
    // With A = U^T U, the first solve finds y in U^T y = b and the second x in U x = y, both in
    // place in b. The lower case, L L^T, swaps the transposes for the same reason.
    cdtrsm(zq, &left, &uplo, &tr, &nonunit, n, nrhs, &done, a, lda, b, ldb);
    cdtrsm(zq, &left, &uplo, &nt, &nonunit, n, nrhs, &done, a, lda, b, ldb);
  } else {
    cdtrsm(zq, &left, &uplo, &nt, &nonunit, n, nrhs, &done, a, lda, b, ldb);
    cdtrsm(zq, &left, &uplo, &tr, &nonunit, n, nrhs, &done, a, lda, b, ldb);
  }
}

void cdtrtrs(ZQ_context* zq, int uplo, int trans, int diag, const int* n, const int* nrhs,
             const double* a, const int* lda, double* b, const int* ldb, int* info) {
  *info = 0;
  if (uplo != 1 && uplo != 2) *info = -1;
  else if (trans < 1 || trans > 3) *info = -2;
  else if (diag != 1 && diag != 2) *info = -3;
  else if (*n < 0) *info = -4;
  else if (*nrhs < 0) *info = -5;
  else if (*lda < std::max(1, *n)) *info = -7;
  else if (*ldb < std::max(1, *n)) *info = -9;
  if (*info != 0 || *n == 0) return;
  // With a unit diagonal (diag 1) the stored diagonal does not count and is not tested. Otherwise
  // the first exact zero gives info = i and b stays unchanged; tiny non-zero pivots pass.
  if (diag == 2) {
    for (int i = 1; i <= *n; ++i)
      if (a[(i - 1) + int64_t(i - 1) * *lda] == 0.0) {
        *info = i;
        return;
      }
  }
  const int left = 1;
  const double done = 1.0;
  cdtrsm(zq, &left, &uplo, &trans, &diag, n, nrhs, &done, a, lda, b, ldb);
}

ZqChol* CHOLconstruct(ZQ_context* zq) {
  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZqChol));
  auto* chol = static_cast<ZqChol*>(p);
  chol->zq = zq;
  chol->state = 0;
  return chol;
}

void CHOLdestruct(ZqChol* chol) {
  // Frees the record alone, not the context it points to. Only the local copy of the pointer is
  // handed over, so the caller's own pointer must not be used again.
  void* p = chol;
  zql_free(&p);
}

int CHOLfactor(ZqChol*) { return 0; }
int CHOLsolve(ZqChol*) { return 0; }
