// Least-squares multipliers of the working set, by the augmented system
// with refinement or by the dense QR factors.
#include "active/lambda_ls.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "linalg/jacobian_qr.h"
#include "runtime/alloc.h"

// An empty working set gives all-zero multipliers and norm 0 without touching either solver.
double computeLambdaAS(ZQ_context* zq, const double* gf, double* lam) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, R = a->rows, nw = a->nwork;
  std::fill(lam, lam + R + n, 0.0);
  if (nw == 0) return 0.0;
  ZqWork<double> y(zq, nw);
  if (a->aug_solver == 3) {
    ZqWsQr* q = slqpQrFactors(zq);
    ZqWork<double> b(zq, n);
    std::copy(gf, gf + n, b.get());
    QRleastSquaresSolve(zq, n, nw, q->rank, q->a, n, q->jpvt, q->tau, q->work, q->lwork, b.get(), y.get());
  } else {
    double* rhs = a->ws_rhs;
    std::copy(gf, gf + n, rhs);
    std::fill(rhs + n, rhs + n + nw, 0.0);
    slqpAUGsolve(zq, rhs, 5, 0);
    std::copy(rhs + n, rhs + n + nw, y.get());
  }
  // wmark is a 1-based position in y, so mark 1 reads y[0]; other rows keep the zero of the fill.
  for (int r = 0; r < R; ++r)
    if (a->wmark[r] > 0) lam[r] = y[a->wmark[r] - 1];
  // Bound multipliers follow the neqw + nineqw row entries of y, one per marked variable in index
  // order.
  int k = a->neqw + a->nineqw;
  for (int i = 0; i < n; ++i)
    if (a->bnd_mark[i]) lam[R + i] = y[k++];
  const double tol = zq->opt.opttol;
  double norm = 0.0;
  for (int r = 0; r < R + n; ++r) {
    // Equality rows and bounds marked other than +-1 keep either sign. With opttol 1e-6, -1e-3 is
    // cleared while -1e-8 stays.
    const bool signed1 = r < R ? r >= a->mE : std::abs(a->bnd_mark[r - R]) == 1;
    if (signed1 && lam[r] < -tol) lam[r] = 0.0;
    norm = std::max(norm, std::fabs(lam[r]));
  }
  return norm;
}
