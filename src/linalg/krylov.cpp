// SQMR and MINRES.
#include "linalg/krylov.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/context.h"
#include "linalg/blas.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "linalg/vector.h"

namespace {

// Solves symmetric systems by two short-recurrence iterations that use the matrix only in
// products. sqmr_solve clears the counters in the record and runs sqmrPass, which continues from
// the current x and reports a breakdown by its return code; the solver then starts another pass,
// whose residual is rebuilt from that x. minres_ is independent of both: it builds a Lanczos
// basis, reduces the tridiagonal matrix by plane rotations and updates x as it goes, so no basis
// is stored.
constexpr double kEps = 2.22e-16;

// z := b - A x.
void residual(ZQ_context* zq, int n, const double* values, const int* colIdx,
              const int64_t* rowPtr, const double* b, const double* x, double* z) {
  // The product is written to z first, so z must be a different array from x and b.
  multiplyAv_csr(zq, 0, n, n, rowPtr[n], values, rowPtr, colIdx, x, z);
  for (int i = 0; i < n; ++i) z[i] = b[i] - z[i];
}

// One pass of SQMR from the current x; returns its result code.
int sqmrPass(ZQ_context* zq, SqmrRecord* rec, int n, const double* values, const int* colIdx,
             const int64_t* rowPtr, const double* b, double* x) {
  ZqWork<double> r(zq, n), q(zq, n), t(zq, n), d(zq, n), z(zq, n);
  const int pl = rec->print_level;
  residual(zq, n, values, colIdx, rowPtr, b, x, r.get());
  double tau = cdnrm2(zq, n, r.get(), 1);
  rec->quasi_norm = tau;
  if (pl >= 5)
    for (int i = 0; i < n; ++i) zql_printf(zq, "SQMR r[%d] = %23.16e\n", i, r.get()[i]);
  if (pl > 1) zql_printf(zq, "SQMR: rnorm = tnorm = %e\n", tau);
  const bool trueResidual = rec->residual_tol > 0.0;
  // A start point that is already good enough returns before any iteration is counted.
  if ((trueResidual && rec->residual_tol > tau) || (!trueResidual && rec->quasi_tol > tau)) {
    rec->residual_norm = tau;
    return 0;
  }
  cdcopy(zq, n, r.get(), 1, q.get(), 1);
  double rho = cddot(zq, n, r.get(), 1, q.get(), 1);
  cdset(zq, n, d.get(), 1, 0.0);
  double thetaOld = 0.0, beta = 0.0;
  // The count lives in the record and carries over restarts, so the limit covers all passes
  // together. It starts at 0 and the test is inclusive: a limit of 2 admits steps 0, 1 and 2.
  while (rec->iterations <= rec->max_iterations) {
    multiplyAv_csr(zq, 0, n, n, rowPtr[n], values, rowPtr, colIdx, q.get(), t.get());
    const double sigma = cddot(zq, n, q.get(), 1, t.get(), 1);
    // For an indefinite A, q^T A q can vanish although q does not, and alpha would blow up. x
    // still holds the last completed update, from which a restart can go on.
    if (std::fabs(sigma) < rec->sigma_tiny) {
      if (pl > 0) zql_printf(zq, "SQMR: sigma = %e below sigma_tiny = %e\n", sigma, rec->sigma_tiny);
      ++rec->sigma_breakdowns;
      ++rec->iterations;
      return -10;
    }
    const double alpha = rho / sigma;
    cdaxpy(zq, n, -alpha, t.get(), 1, r.get(), 1);
    cdcopy(zq, n, r.get(), 1, t.get(), 1);
    const double tnorm = cdnrm2(zq, n, t.get(), 1);
    // The rotation smooths the residual norm: tau = 4 and tnorm = 3 give theta = 0.75, kappa = 0.8
    // and a new tau of 2.4.
    const double theta = tnorm / tau;
    const double kappa = 1.0 / std::sqrt(1.0 + theta * theta);
    tau = tau * theta * kappa;
    // thetaOld is 0 in the first step of a pass, so the old direction drops out and d becomes a
    // multiple of q.
    const double dscale = kappa * kappa * thetaOld * thetaOld;
    if (dscale != 1.0) cdscal(zq, n, dscale, d.get(), 1);
    cdaxpy(zq, n, kappa * kappa * alpha, q.get(), 1, d.get(), 1);
    cdaxpy(zq, n, 1.0, d.get(), 1, x, 1);
    if (pl > 3)
      for (int i = 0; i < n; ++i) zql_printf(zq, "SQMR x[%d] = %23.16e\n", i, x[i]);
    residual(zq, n, values, colIdx, rowPtr, b, x, z.get());
    rec->residual_norm = trueResidual ? cdnrm2(zq, n, z.get(), 1) : 0.0;
    rec->quasi_norm = tnorm;
    if (pl > 1)
      zql_printf(zq,
                 "SQMR: iter=%4d tau=%9.2e rho=%9.2e sigma=%9.2e alpha=%9.2e beta=%9.2e "
                 "theta=%9.2e rnorm=%9.2e tnorm=%9.2e\n",
                 rec->iterations, tau, rho, sigma, alpha, beta, theta, rec->residual_norm, tnorm);
    // Tested before the rho breakdown: rho is the squared norm of the previous residual, so near
    // the solution it is tiny as well, and that should count as convergence.
    if ((trueResidual && rec->residual_tol > rec->residual_norm) ||
        (!trueResidual && rec->quasi_tol > tnorm)) {
      ++rec->iterations;
      return 0;
    }
    if (std::fabs(rho) < rec->rho_tiny) {
      if (pl > 0) zql_printf(zq, "SQMR: rho = %e below rho_tiny = %e\n", rho, rec->rho_tiny);
      ++rec->rho_breakdowns;
      ++rec->iterations;
      return -11;
    }
    // t still equals r here, so this is the squared norm of the new residual; beta then makes the
    // next q out of t and the old q.
    const double rhoNew = cddot(zq, n, r.get(), 1, t.get(), 1);
    beta = rhoNew / rho;
    if (beta != 1.0) cdscal(zq, n, beta, q.get(), 1);
    cdaxpy(zq, n, 1.0, t.get(), 1, q.get(), 1);
    rho = rhoNew;
    thetaOld = theta;
    ++rec->iterations;
  }
  return -1;
}

}  // namespace

void sqmr_set_defaults(SqmrRecord* rec) {
  *rec = SqmrRecord{};
  rec->print_level = 0;
  rec->max_iterations = 1000;
  // Not positive, so the recurrence residual is tested against quasi_tol instead. Both tolerances
  // are absolute, not relative to b.
  rec->residual_tol = -1e-6;
  rec->quasi_tol = 1e-6;
  rec->sigma_tiny = 1e-20;
  rec->rho_tiny = 1e-20;
  rec->sigma_limit = 3;
  rec->rho_limit = 3;
}

int sqmr_solve(ZQ_context* zq, SqmrRecord* rec, int n, const double* values, const int* colIdx,
               const int64_t* rowPtr, const double* b, double* x) {
  rec->iterations = 0;
  rec->sigma_breakdowns = 0;
  rec->rho_breakdowns = 0;
  rec->residual_norm = 0.0;
  rec->quasi_norm = 0.0;
  int result;
  do {
    // A breakdown in the first step of a pass leaves x unchanged and repeats: A = diag(1, -1), b =
    // (1, 1), x = 0 gives sigma = 0 each time, and with sigma_limit 3 the call returns -10 after
    // three passes.
    result = sqmrPass(zq, rec, n, values, colIdx, rowPtr, b, x);
  } while ((result == -10 || result == -11) && rec->sigma_breakdowns < rec->sigma_limit &&
           rec->rho_breakdowns < rec->rho_limit);
  return result;
}

void minres_(const int* n, const double* b, double* r1, double* r2, double* v, double* w,
             double* w1, double* w2, double* x, double* y, const int64_t* nnz,
             const double* hValues, const int* hRows, const int* hCols, const void*, const void*,
             const void*, const void*, const int* checkA, const int* precon, const double* shift,
             const void*, const int* itnlim, const double* rtol, int* istop, int* itn,
             double* anorm, double* acond, double* rnorm, double* ynorm, ZQ_context* zq) {
  const int N = *n;
  *istop = 0;
  *itn = 0;
  *anorm = *acond = *rnorm = *ynorm = 0.0;
  // Set before the early returns, so that they leave x = 0.
  cdset(zq, N, x, 1, 0.0);
  if (*precon) {
    std::fputs("MINRES Preconditioner not implemented yet!\n", stdout);
    std::fflush(stdout);
    *istop = kMinresNoPreconditioner;
    return;
  }
  auto applyH = [&](const double* in, double* out) {
    multiplyHv(zq, 0, N, *nnz, hValues, hRows, hCols, in, out);
  };
  cdcopy(zq, N, b, 1, y, 1);
  cdcopy(zq, N, b, 1, r1, 1);
  double beta1 = cddot(zq, N, b, 1, y, 1);
  if (beta1 < 0.0) {
    *istop = kMinresIndefiniteM;
    return;
  }
  // x = 0 is already exact, and going on would divide by beta = 0.
  if (beta1 == 0.0) {
    *istop = kMinresZeroRhs;
    return;
  }
  beta1 = std::sqrt(beta1);
  if (*checkA) {
    applyH(y, w);
    applyH(w, r2);
    // With w = H y, s is w^T w and t is y^T H (H y); they agree when H is symmetric. The allowed
    // gap is about 6e-6 relative to s. The shift plays no part, and w and r2 are set anew
    // afterwards.
    const double s = cddot(zq, N, w, 1, w, 1), t = cddot(zq, N, y, 1, r2, 1);
    if (std::fabs(s - t) > (s + kEps) * std::pow(kEps, 0.33333)) {
      *istop = kMinresNotSymmetric;
      return;
    }
  }
  cdset(zq, N, w, 1, 0.0);
  cdset(zq, N, w2, 1, 0.0);
  cdcopy(zq, N, r1, 1, r2, 1);
  // cs = -1 and sn = 0 make the first rotation see delta = 0 and gbar = alfa.
  double beta = beta1, oldb = 0.0, cs = -1.0, sn = 0.0, dbar = 0.0, epsln = 0.0;
  double phibar = beta1, rhs1 = beta1, rhs2 = 0.0, tnorm2 = 0.0, ynorm2 = 0.0;
  double gmax = 0.0, gmin = 0.0;
  while (*istop == 0) {
    ++*itn;
    // Lanczos step.
    const double s = 1.0 / beta;
    for (int i = 0; i < N; ++i) v[i] = s * y[i];
    applyH(v, y);
    cdaxpy(zq, N, -*shift, v, 1, y, 1);
    // r1 and r2 are unnormalised Lanczos vectors, hence the divisions by their norms; oldb is
    // still 0 in the first step, which has no earlier vector to remove.
    if (*itn >= 2) cdaxpy(zq, N, -beta / oldb, r1, 1, y, 1);
    const double alfa = cddot(zq, N, v, 1, y, 1);
    cdaxpy(zq, N, -alfa / beta, r2, 1, y, 1);
    cdcopy(zq, N, r2, 1, r1, 1);
    cdcopy(zq, N, y, 1, r2, 1);
    oldb = beta;
    beta = cddot(zq, N, r2, 1, y, 1);
    // Leaves before x is touched, so x and the estimates are those of the previous step.
    if (beta < 0.0) {
      *istop = kMinresNotSymmetric;
      break;
    }
    beta = std::sqrt(beta);
    tnorm2 += alfa * alfa + oldb * oldb + beta * beta;
    if (*itn == 1) {
      // b is then an eigenvector and one step solves the system, so the body still runs to its
      // end: H = 2I, b = (3, 4), no shift gives alfa = 2, phi = 5 and x = (1.5, 2).
      if (beta / beta1 <= 10.0 * kEps) *istop = kMinresEigenvector;
      gmax = gmin = std::fabs(alfa);
    }
    // Plane rotation.
    const double oldeps = epsln;
    const double delta = cs * dbar + sn * alfa;
    const double gbar = sn * dbar - cs * alfa;
    epsln = sn * beta;
    dbar = -cs * beta;
    double gamma = std::sqrt(gbar * gbar + beta * beta);
    // The floor keeps the divisions by gamma finite when the shifted matrix is singular.
    gamma = std::max(gamma, kEps);
    cs = gbar / gamma;
    sn = beta / gamma;
    const double phi = cs * phibar;
    // phibar is the residual norm, obtained without forming a residual; as sn is at most 1, it
    // cannot grow.
    phibar = sn * phibar;
    // Update x.
    const double denom = 1.0 / gamma;
    for (int i = 0; i < N; ++i) {
      // The two older directions move down before w is overwritten, since the new one needs both.
      w1[i] = w2[i];
      w2[i] = w[i];
      w[i] = (v[i] - oldeps * w1[i] - delta * w2[i]) * denom;
      x[i] += phi * w[i];
    }
    gmax = std::max(gmax, gamma);
    gmin = std::min(gmin, gamma);
    const double z = rhs1 / gamma;
    // Accumulates an estimate of the norm of x from the rotated right-hand side, for use in the
    // stop tests.
    ynorm2 += z * z;
    rhs1 = rhs2 - delta * z;
    rhs2 = -epsln * z;
    *anorm = std::sqrt(tnorm2);
    *ynorm = std::sqrt(ynorm2);
    *rnorm = phibar;
    *acond = gmax / gmin;
    if (*istop == 0) {
      const double scale = *anorm * *ynorm;
      // Later tests override earlier ones, so a run that converges in its last permitted step
      // reports kMinresConverged, not the iteration limit.
      if (*itn >= *itnlim) *istop = kMinresIterationLimit;
      if (*acond >= 0.1 / kEps) *istop = kMinresIllConditioned;
      if (beta1 <= kEps * scale) *istop = kMinresEigenConverged;
      if (phibar <= kEps * scale) *istop = kMinresMachineTol;
      if (phibar <= *rtol * scale) *istop = kMinresConverged;
    }
  }
}
