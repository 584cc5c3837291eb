// Normal, Cauchy, total and correction steps of the active-set method.
#include "active/steps.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/eqp.h"
#include "active/merit.h"
#include "active/presolved_view.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "linalg/blas.h"
#include "core/output.h"
#include "linalg/jacobian_qr.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Builds the step vectors of an active-set iteration from the state in the ZqActiveSet block. The
// normal and correction steps share one right-hand side, a->ws_rhs: it is zeroed, its constraint
// part filled in, then solved in place so that the first n entries become the step; a dense QR
// path takes the constraint part alone. The Cauchy step searches a piecewise model along the LP
// step and keeps dC, its norm and its model values in the block for later LPs of the same
// iteration. The total step then combines such pieces and clips them to the variable bounds.
constexpr double kEps = 2.220446049250313e-16;

bool denseQr(const ZqActiveSet* a) { return a->aug_solver == 3; }

// Minimum-norm x with A_W x = t from the QR factors (x = 0 without a
// working set).
void qrMinNorm(ZQ_context* zq, const double* t, double* x) {
  // t is only the constraint part of a right-hand side, so callers pass rhs + n.
  ZqActiveSet* a = zq->act;
  ZqWsQr* q = slqpQrFactors(zq);
  std::fill(x, x + a->n, 0.0);
  if (a->nwork == 0 || q->nw == 0) return;
  QRminNormSolve(zq, a->n, q->nw, q->rank, q->a, q->q, a->n, q->invperm, q->tau, q->work, q->lwork, t, x);
}

}  // namespace

// Writes nothing into rhs[0..n), so callers zero or fill that part themselves.
void slqpWorkingRhs(ZQ_context* zq, const double* x, const double* c, double* rhs) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  // wmark holds 1-based positions, and 0 or less means not working: with n = 4, wmark[r] = 2
  // writes rhs[5].
  for (int r = 0; r < a->rows; ++r)
    if (a->wmark[r] > 0) rhs[n + a->wmark[r] - 1] = -c[r];
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  // Bounds follow all working rows, in ascending variable order; this must match the row order of
  // the factorised working set. With n = 4, neqw = 1 and nineqw = 1, the first working bound lands
  // in rhs[6].
  int k = a->neqw + a->nineqw;
  for (int i = 0; i < n; ++i) {
    const int b = a->bnd_mark[i];
    if (!b) continue;
    // The upper-bound entry has the opposite sign, so it yields d_i = xU_i - x_i only against a
    // row of -e_i.
    rhs[n + k++] = b < 0 ? xL[i] - x[i] : x[i] - xU[i];
  }
}

void slqpNormalStep(ZQ_context* zq, double zeta, double delta, int cutToBounds) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, order = n + a->nwork;
  double* rhs = a->ws_rhs;
  std::fill(rhs, rhs + order, 0.0);
  slqpWorkingRhs(zq, a->x, a->c, rhs);
  if (denseQr(a)) {
    qrMinNorm(zq, rhs + n, a->dN);
  } else {
    slqpAUGsolve(zq, rhs, 0, 0);
    std::copy(rhs, rhs + n, a->dN);
  }
  a->dN_norm = cdnrm2(zq, n, a->dN, 1);
  // Shrinks the step to length zeta * delta, never lengthens it: zeta = 0.8, delta = 1 and norm 2
  // give f = 0.4. The norm test also prevents a division by zero for an empty step.
  if (a->dN_norm > 0 && zeta * delta / a->dN_norm < 1.0) {
    const double f = zeta * delta / a->dN_norm;
    for (int j = 0; j < n; ++j) a->dN[j] *= f;
    a->dN_norm = cdnrm2(zq, n, a->dN, 1);
  }
  if (!cutToBounds) return;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  double alpha = 1.0;
  // One ratio for the whole vector keeps the direction of dN: x = 1, xU = 1.5 and dN = 2 allow
  // alpha = 0.25.
  for (int i = 0; i < n; ++i) {
    if (a->dN[i] > 0) alpha = std::min(alpha, (xU[i] - a->x[i]) / a->dN[i]);
    if (a->dN[i] < 0) alpha = std::min(alpha, (xL[i] - a->x[i]) / a->dN[i]);
  }
  if (alpha >= 0 && alpha < 1) {
    for (int j = 0; j < n; ++j) a->dN[j] *= alpha;
    a->dN_norm = cdnrm2(zq, n, a->dN, 1);
  }
}

int slqpCauchyStep(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const double theta0 = slqpGetFeasErr1(zq, a->c);
  if (zq->pclass.is_unconstrained && !a->sqp_step) {
    a->alpha_c = 0.0;
    a->q0 = a->qC = a->qC_lin = 0.0;
  } else if (a->fixed_ws) {
    // With a fixed working set the Cauchy step is zero, so the model value is just the penalised
    // infeasibility at the current point.
    a->q0 = a->nu * theta0;
    a->alpha_c = 0.0;
    a->qC = a->qC_lin = a->q0;
  } else {
    a->q0 = a->nu * theta0;
    a->ls_factor = 0.1;
    if (a->radius_flag && a->rs_continue && a->rs_count == 1) {
      // First LP of a radius search: the model at the whole LP step.
      std::copy(a->dLP, a->dLP + n, a->trial);
      double th = 0.0;
      if (quadl1(zq, a->trial, a->nu, &a->qL, &a->qQ, &th) != 0) return 1;
      a->qC = a->qQ;
      a->qC_lin = a->qL;
    } else if (zq->eff.algorithm == optWord("algorithm", "sqp") && a->direct_eqp) {
      a->alpha_c = 1.0;
    } else if (a->mult_lp < 2) {
      if (slqpLSmodelBacktrack(zq, a->nu, a->q0, 0.1, a->alpha_cauchy, a->dLP, nullptr, &a->alpha_c, &a->qC) != 0)
        return 1;
      a->qC_lin = a->q_lin;
    } else {
      // A further LP of the iteration: the better of the segment from the
      // kept Cauchy point towards the new LP step and the new LP step itself.
      const double dLP2 = cddot(zq, n, a->dLP, 1, a->dLP, 1);
      const double dCdLP = cddot(zq, n, a->dC, 1, a->dLP, 1);
      const double dC2 = cddot(zq, n, a->dC, 1, a->dC, 1);
      // tmax is the positive root of ||dC + t (dLP - dC)|| = delta. With both steps along one
      // axis, dC = 0.5, dLP = 2 and delta = 1: sq = 2.25, b = 0.75, t = 0.75, so tmax = 1/3 and
      // 0.5 + 1.5/3 = 1. A coincident pair (sq = 0) or a dC already on the radius gives 0.
      const double sq = dLP2 - 2 * dCdLP + dC2, b = a->delta * a->delta - dC2;
      double tmax = 1.0;
      if (a->delta * a->delta < dLP2) {
        const double t = dCdLP - dC2;
        tmax = sq <= 0 || b <= 0 ? 0.0 : (-t + std::sqrt(b * sq + t * t)) / sq;
      }
      for (int j = 0; j < n; ++j) a->seg[j] = a->dLP[j] - a->dC[j];
      // These starting values stand when the segment is too short to search; tau = 0 then rules
      // out the first candidate below.
      double tau = 0.0, qs = a->qC;
      if (tmax > kEps && slqpLSmodelBacktrack(zq, a->nu, a->qC, 0.1, tmax, a->seg, a->dC, &tau, &qs) != 0) return 1;
      double alphaNew = 0.0, qNew = 0.0;
      // The second candidate starts again from the zero step, hence q0 rather than qC as the
      // reference value.
      if (slqpLSmodelBacktrack(zq, a->nu, a->q0, 0.1, a->alpha_cauchy, a->dLP, nullptr, &alphaNew, &qNew) != 0)
        return 1;
      if (qs < qNew && tau > 0) {
        a->qC = qs;
        for (int j = 0; j < n; ++j) a->dC[j] += tau * a->seg[j];
        a->dC_norm = cdnrm2(zq, n, a->dC, 1);
        zql_printf(zq, "MultipleLPcnt=%d (ndeg=%d), qCauchy=%e, maxalpha=%e, alpha=%e\n", a->mult_lp, a->deg, a->qC,
                     tmax, tau);
        if (tau < kEps) a->another_lp = 0;
      } else if (qNew < a->qC - 1e-4) {
        a->qC = qNew;
        for (int j = 0; j < n; ++j) a->dC[j] = alphaNew * a->dLP[j];
        a->dC_norm = cdnrm2(zq, n, a->dC, 1);
        zql_printf(zq, "MultipleLPcnt=%d (ndeg=%d), qCauchy=%e, maxalpha=%e, alpha=%e (qd=%e/alphaCE=%e) ***\n",
                     a->mult_lp, a->deg, a->qC, a->alpha_cauchy, alphaNew, qs, tau);
      } else {
        a->another_lp = 0;
      }
    }
  }
  // Later LPs have already updated dC in place, and rebuilding it from alpha_c would discard the
  // kept point.
  if (a->mult_lp < 2) {
    for (int j = 0; j < n; ++j) a->dC[j] = a->alpha_c * a->dLP[j];
    a->dC_norm = a->alpha_c * cdnrm2(zq, n, a->dLP, 1);
  }
  return 0;
}

void slqpTotalStep(ZQ_context* zq, const double* x, const double* dEQP, double* d, const double* dN, double alphaEqp,
                   const double* dC, const double* s, int fixedWs) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  // This branch ignores dC and s and applies no bound clipping.
  if (fixedWs) {
    for (int i = 0; i < n; ++i) d[i] = alphaEqp * (dEQP[i] + dN[i]);
    return;
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  // Clips each component separately, so the direction may bend, unlike the single ratio in
  // slqpNormalStep. With x = 1, dC = 0.5, xU = 2 and alphaEqp * s = 0.8, the last term is cut to
  // 0.5 and x + d ends at 2.
  for (int i = 0; i < n; ++i)
    d[i] = dC[i] + std::max(xL[i] - x[i] - dC[i], std::min(alphaEqp * s[i], xU[i] - x[i] - dC[i]));
}

int slqpSOCstep(ZQ_context* zq, const double* xt, const double* ct, double* dSOC) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, order = n + a->nwork;
  double* rhs = a->ws_rhs;
  std::fill(rhs, rhs + order, 0.0);
  slqpWorkingRhs(zq, xt, ct, rhs);
  if (denseQr(a)) {
    qrMinNorm(zq, rhs + n, dSOC);
  } else if (zq->eff.algorithm == optWord("algorithm", "sqp") && a->direct_eqp && a->eqp_computed) {
    // The first n entries become minus the EQP gradient after moving by dEQP, while the constraint
    // part keeps the values at xt. This needs a computed dEQP and overwrites a->hv.
    if (slqpComputeHv(zq, ZQ_EVALHV, a->x, a->dEQP, a->hv) != 0) return 1;
    for (int j = 0; j < n; ++j) rhs[j] = -(a->geqp[j] + a->hv[j]);
    slqpKKTsolve(zq, rhs, 0, 0);
    std::copy(rhs, rhs + n, dSOC);
  } else {
    slqpAUGsolve(zq, rhs, 0, 0);
    std::copy(rhs, rhs + n, dSOC);
  }
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  double alpha = 1.0;
  // Ratios are clamped at zero, so a trial point already beyond a bound the correction moves
  // towards gives a zero correction rather than a reversed one.
  for (int i = 0; i < n; ++i) {
    if (dSOC[i] > 0) alpha = std::min(alpha, std::max(0.0, (xU[i] - xt[i]) / dSOC[i]));
    if (dSOC[i] < 0) alpha = std::min(alpha, std::max(0.0, (xL[i] - xt[i]) / dSOC[i]));
  }
  for (int i = 0; i < n; ++i) dSOC[i] *= alpha;
  return 0;
}

void slqpTangentialStep(ZQ_context* zq, double* out) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  std::fill(out, out + n, 0.0);
  if (denseQr(a)) {
    zql_printf(zq, "ERROR: QR option not yet implemented for this feature.\n");
    return;
  }
  ZqWork<double> v(zq, int64_t(n) + a->nwork);
  double gInf = 0.0;
  for (int j = 0; j < n; ++j) gInf = std::max(gInf, std::fabs(a->g[j]));
  // Every nonzero component gets the same magnitude: g = (3, -1, 0) gives (-3, 3, 0).
  for (int j = 0; j < n; ++j) v[j] = a->g[j] > 0 ? -gInf : (a->g[j] < 0 ? gInf : 0.0);
  slqpAUGsolve(zq, v.get(), 0, 0);
  std::copy(v.get(), v.get() + n, out);
}
