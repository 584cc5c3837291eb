// Dense QR of the constraint Jacobian: factorisation with rank decision and
// the least-squares, minimum-norm, projection and normal-equation solves.
#include "linalg/jacobian_qr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/context.h"
#include "linalg/blas.h"
#include "linalg/lapack.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "linalg/vector.h"
#include "options/option_rows.h"

namespace {

// Turns one pivoted QR factorisation into the solves that share its arrays. QRfactor has to run
// first: it leaves R and the reflectors in a, the explicit Q in q, the column order in jpvt and
// invperm, and the rank that the solves take as an argument. Triangular solves touch just the
// leading rank x rank block R11, and components beyond it become zero, so no negligible pivot is
// divided by.
constexpr int kLeft = 1, kUpper = 1, kNoTrans = 1, kTrans = 2, kNonUnit = 2;

// Solves R11 y = w (trans 1) or R11^T y = w (trans 2) in place, r x r.
void solveR11(ZQ_context* zq, int trans, int r, const double* a, int lda, double* w) {
  const int one = 1, ldb = std::max(1, r);
  const double done = 1.0;
  cdtrsm(zq, &kLeft, &kUpper, &trans, &kNonUnit, &r, &one, &done, a, &lda, w, &ldb);
}

}  // namespace

int QRfactor(ZQ_context* zq, int m, int n, double* a, double* q, int lda, double rankTol,
             int* jpvt, int* invperm, double* tau, int* rank, double* work, int lwork) {
  // A zero marks a column as free to be pivoted; a non-zero entry would pin it to the front.
  ciset(zq, n, 0, jpvt, 1);
  int info = 0;
  cdgeqp3(zq, &m, &n, a, &lda, jpvt, tau, work, &lwork, &info);
  if (info < 0) {
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "*** QR Jacobian factor failed with status %d\n", info);
    // The factorisation stopped before recording its order: keep the
    // identity so that the inverse order stays inside its array.
    for (int k = 0; k < n; ++k) jpvt[k] = k + 1;
  }
  const int mn = std::min(m, n);
  int r = 0;
  for (int i = 0; i < mn; ++i) {
    // Pivoting leaves the diagonal in roughly falling order, so the first small entry ends the
    // count: magnitudes 5, 2, 1e-12 with rankTol 1e-8 give rank 2. Equality stops too, so a zero
    // tolerance still rejects an exact zero.
    if (rankTol >= std::fabs(a[i + int64_t(i) * lda])) break;
    r = i + 1;
  }
  *rank = r;
  if (zq->opt.debug == optWord("debug", "problem") && r < mn)
    zql_printf(zq,
               "Jacobian matrix is rank deficient: numRows=%d, numCols=%d rank=%d, rankTol=%e\n",
               m, n, r, rankTol);
  // Forming Q overwrites the reflectors, so it works on a copy; the least-squares solve still
  // needs those in a. Copying m*mn entries as one run relies on lda = m.
  cdcopy_nnzint(zq, int64_t(m) * mn, a, 1, q, 1);
  cdorgqr(zq, &m, &m, &mn, q, &lda, tau, work, &lwork, &info);
  // For example, jpvt = {3, 1, 2} gives invperm = {1, 2, 0}.
  for (int k = 0; k < n; ++k) invperm[jpvt[k] - 1] = k;
  return info;
}

int QRleastSquaresSolve(ZQ_context* zq, int m, int n, int rank, double* a, int lda,
                        const int* jpvt, const double* tau, double* work, int lwork,
                        const double* b, double* x) {
  ZqWork<double> w(zq, std::max(m, n));
  cdcopy(zq, m, b, 1, w.get(), 1);
  const int one = 1, k = std::min(m, n), ldw = std::max(1, m);
  int info = 0;
  cdormqr(zq, kLeft, kTrans, &m, &one, &k, a, &lda, tau, w.get(), &ldw, work, &lwork, &info);
  if (info < 0) {
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "QR LS solve failed with status %d\n", info);
    return info;
  }
  solveR11(zq, kNoTrans, rank, a, lda, w.get());
  // Drops what Q^T b left beyond the rank and fixes the free unknowns at zero.
  for (int i = rank; i < n; ++i) w.get()[i] = 0.0;
  for (int i = 0; i < n; ++i) x[jpvt[i] - 1] = w.get()[i];
  return 0;
}

int QRminNormSolve(ZQ_context* zq, int m, int n, int rank, const double* a, const double* q,
                   int lda, const int* invperm, const double*, double*, int, const double* d,
                   double* x) {
  if (n == 0) {
    cdset(zq, m, x, 1, 0.0);
    return 0;
  }
  ZqWork<double> w(zq, std::max(m, n));
  // Brings d into pivot order, because A^T x = d becomes R^T (Q^T x) = P^T d.
  for (int k = 0; k < n; ++k) w.get()[invperm[k]] = d[k];
  solveR11(zq, kTrans, rank, a, lda, w.get());
  for (int i = rank; i < n; ++i) w.get()[i] = 0.0;
  // x := Q(:, 1:rank) y; the columns of Q beyond the rank would only meet zeros.
  cdset(zq, m, x, 1, 0.0);
  const int one = 1;
  const double done = 1.0, zero = 0.0;
  cdgemv(zq, &kNoTrans, &m, &rank, &done, q, &lda, w.get(), &one, &zero, x, &one);
  return 0;
}

void QRprojection(ZQ_context* zq, int m, int, int rank, const double*, const double* q, int lda,
                  const int*, const double*, double*, int, const double* v, double* out) {
  // At rank m nothing is orthogonal to the range; at rank 0 all of Q is used and out reproduces v.
  const int k = std::max(m - rank, 0);
  if (k == 0) {
    cdset(zq, m, out, 1, 0.0);
    return;
  }
  ZqWork<double> w(zq, m);
  const double* q2 = q + int64_t(rank) * m;
  const int one = 1;
  const double done = 1.0, zero = 0.0;
  cdgemv(zq, &kTrans, &m, &k, &done, q2, &lda, v, &one, &zero, w.get(), &one);
  cdgemv(zq, &kNoTrans, &m, &k, &done, q2, &lda, w.get(), &one, &zero, out, &one);
}

void QRATASolve(ZQ_context* zq, int m, int n, int rank, const double* a, int lda,
                const double* rhs, double* out) {
  ZqWork<double> w(zq, std::max(m, n));
  cdcopy(zq, n, rhs, 1, w.get(), 1);
  // The transposed factor goes first, since (R11^T R11)^{-1} = R11^{-1} R11^{-T}.
  solveR11(zq, kTrans, rank, a, lda, w.get());
  for (int i = rank; i < n; ++i) w.get()[i] = 0.0;
  solveR11(zq, kNoTrans, rank, a, lda, w.get());
  cdcopy(zq, rank, w.get(), 1, out, 1);
  for (int i = rank; i < n; ++i) out[i] = 0.0;
}

ZqQr* QRconstruct(ZQ_context* zq) {
  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZqQr));
  auto* qr = static_cast<ZqQr*>(p);
  qr->zq = zq;
  qr->state = 0;
  return qr;
}

// Frees the record alone, not the context it points to; the caller's pointer keeps its old value.
void QRdestruct(ZqQr* qr) {
  void* p = qr;
  zql_free(&p);
}
