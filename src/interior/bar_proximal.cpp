/*
 * Adds the Hessian of a proximal term to a Hessian-vector product, either as one scalar for all
 * variables or through a diagonal vector. The first function picks weight and form and leaves Hv
 * untouched when neither applies; the second hands the diagonal form to a band-matrix kernel.
 */
#include "interior/bar_proximal.h"

#include "core/context.h"
#include "interior/barrier.h"
#include "linalg/blas.h"
#include "options/option_rows.h"

void proximalityUpdateWv(ZQ_context* zq, const double* v, double* Hv) {
  const ZqBarrier* b = zq->bar;
  const int h = zq->eff.hessopt;
  if (h != optWord("hessopt", "exact") && h != optWord("hessopt", "product") &&
      h != optWord("hessopt", "gauss_newton"))
    return;
  // The proximal term exists only while the feasibility phase runs.
  const double rho = b->barrierMode == 3 ? b->proximalWeight : 0.0;
  if (rho == 0.0) return;
  const int n = zq->pre_n;
  const int mode = zq->opt.bar_switchobj;
  if (mode == optWord("bar_switchobj", "scalarprox")) {
    const double w2 = rho * b->proximalScale * b->proximalScale;
    for (int j = 0; j < n; ++j) Hv[j] += w2 * v[j];
  } else if (mode == optWord("bar_switchobj", "diagprox") && b->proximalDiag) {
    proximalityDiagScale(zq, n, b->proximalDiag, v, Hv, rho, 1.0);
  }
}

void proximalityDiagScale(ZQ_context* zq, int n, const double* D, const double* x, double* y,
                          double alpha, double beta) {
  // With no off-diagonals and a leading dimension of 1, the band storage is the diagonal itself,
  // so D needs no copy.
  const int uplo = 1, band = 0, lda = 1, inc = 1;
  cdsbmv(zq, &uplo, &n, &band, &alpha, D, &lda, x, &inc, &beta, y, &inc);
}
