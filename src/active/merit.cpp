// Merit function, penalty and step acceptance of the active-set method.
#include "active/merit.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "core/output.h"
#include "linalg/jacobian_qr.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The double machine epsilon, used as the floor of the predicted reduction.
constexpr double kEps = 2.220446049250313e-16;

// Rows are ordered with the mE equalities first, then inequalities read as c >= 0. With mE 1 and c
// = (-2, 3, -1) the result is 2 + 0 + 1 = 3.
double theta(const ZqActiveSet* a, const double* c) {
  double t = 0.0;
  for (int k = 0; k < a->mE; ++k) t += std::fabs(c[k]);
  for (int k = a->mE; k < a->rows; ++k) t += std::max(0.0, -c[k]);
  return t;
}

// out := c + J d over the rows.
void linearised(const ZqActiveSet* a, const double* d, double* out) {
  std::copy(a->c, a->c + a->rows, out);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) out[a->jrow[e] - 1] += a->jval[e] * d[a->jcol[e] - 1];
}

double norm2(const double* v, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += v[j] * v[j];
  return std::sqrt(s);
}

}  // namespace

double slqpGetFeasErr1(const ZQ_context* zq, const double* c) { return theta(zq->act, c); }

// Overwrites wn2 with H d and cl with the linearised rows, so d must not be either of them;
// radiusSearch passes its scaled step in wn3 for this reason.
int quadl1(ZQ_context* zq, const double* d, double nu, double* qLin, double* qQuad, double* thetaLin) {
  ZqActiveSet* a = zq->act;
  if (slqpComputeHv(zq, 7, a->x, d, a->wn2) != 0) return 1;
  linearised(a, d, a->cl);
  *thetaLin = theta(a, a->cl);
  double gd = 0.0, dHd = 0.0;
  for (int j = 0; j < a->n; ++j) {
    gd += a->g[j] * d[j];
    dHd += d[j] * a->wn2[j];
  }
  *qLin = gd + nu * *thetaLin;
  *qQuad = *qLin + 0.5 * dHd;
  return 0;
}

// Uses wn2 and cl as scratch, like quadl1. With fixed_ws the raw value is returned and may be
// negative. Otherwise a growing violation counts as zero and the result is at least kEps, so it is
// positive and can serve as a divisor.
int slqpMeritPred(ZQ_context* zq, const double* d, double nu, double* pred) {
  ZqActiveSet* a = zq->act;
  if (slqpComputeHv(zq, 7, a->x, d, a->wn2) != 0) return 1;
  double w = 0.0;
  for (int j = 0; j < a->n; ++j) w -= a->g[j] * d[j] + 0.5 * d[j] * a->wn2[j];
  linearised(a, d, a->cl);
  const double lin = theta(a, a->cl);
  const double r = theta(a, a->c) - lin;
  *pred = a->fixed_ws ? w + nu * r : std::max(kEps, w + nu * std::max(0.0, r));
  // An absolute limit, not scaled by the number of rows as in lpLinearInfeasibility.
  a->lin_satisfied = lin <= 1e-6 ? 1 : 0;
  return 0;
}

// Positive when the trial point is better. The violation change is summed row by row, so rows that
// do not change add exactly zero.
double slqpMeritAred(const ZQ_context* zq, double nu, double f, double ft, const double* c, const double* ct) {
  const ZqActiveSet* a = zq->act;
  double r = 0.0;
  for (int k = 0; k < a->mE; ++k) r += std::fabs(c[k]) - std::fabs(ct[k]);
  for (int k = a->mE; k < a->rows; ++k) r += std::max(0.0, -c[k]) - std::max(0.0, -ct[k]);
  return nu * r + (f - ft);
}

// The l1 terms have kinks at c = 0, where the one-sided derivative is used: an equality at zero
// with J d = -3 and nu 2 adds 6, whichever way it moves. Inequalities with c > 0 add nothing. work
// needs room for all rows and ends up holding J d.
double meritDirectDeriv(ZQ_context* zq, const double* d, double* work, double nu) {
  ZqActiveSet* a = zq->act;
  std::fill(work, work + a->rows, 0.0);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) work[a->jrow[e] - 1] += a->jval[e] * d[a->jcol[e] - 1];
  double D = 0.0;
  for (int j = 0; j < a->n; ++j) D += a->g[j] * d[j];
  for (int k = 0; k < a->mE; ++k) {
    const double ak = work[k];
    if (a->c[k] > 0) {
      D += nu * ak;
    } else if (a->c[k] < 0) {
      D -= nu * ak;
    } else {
      D += nu * std::fabs(ak);
    }
  }
  for (int k = a->mE; k < a->rows; ++k) {
    if (a->c[k] < 0) {
      D -= nu * work[k];
    } else if (a->c[k] == 0) {
      D += nu * std::max(0.0, -work[k]);
    }
  }
  return D;
}

void slqpStepAccept(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  std::copy(a->xt, a->xt + a->n, a->x);
  std::copy(a->ct, a->ct + a->rows, a->c);
  a->fcur = a->ftrial;
  a->viol = a->viol_trial;
  a->xnorm = norm2(a->x, a->n);
  // nu grew beyond nu_iter, so a pending request for an increase is met and the count towards a
  // reduction starts again.
  if (a->nu > a->nu_iter) {
    a->inc_penalty = 0;
    a->large_pen_count = 0;
  }
  // Counts accepted steps in a row with nu far above the multipliers: with lambda_inf 1, nu must
  // exceed about 100. Once mult_pen_count reaches its limit the count stays at 0, which ends
  // further reductions through penaltyUpdate.
  if (a->nu <= 100.0 * (a->lambda_inf + 1e-8) || a->mult_pen_count >= a->mult_pen_limit) {
    a->large_pen_count = 0;
  } else {
    a->large_pen_count += 1;
  }
  // The correction is added to d so that the step and both of its norms describe the whole move.
  if (a->step_type == 3) {
    for (int j = 0; j < a->n; ++j) a->d[j] += a->dSOC[j];
    a->dnorm = norm2(a->d, a->n);
    double m = 0.0;
    for (int j = 0; j < a->n; ++j) m = std::max(m, std::fabs(a->d[j]));
    a->dnorm_inf = m;
  }
  a->last_kind = a->sqp_step ? 2 : 1;
  a->step_accepted = 1;
  a->trial_pending = 0;
}

// A requested increase goes before a reduction. The reduction needs a count of 5 from
// slqpStepAccept and brings nu down near the multipliers: with lambda_inf 2, nu becomes about 2.4.
// inc_penalty is not cleared here.
int penaltyUpdate(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (a->step_accepted && !zq->feasible) a->large_pen_count = 0;
  if (a->inc_penalty) {
    a->nu *= 10.0;
  } else if (a->large_pen_count >= 5) {
    a->nu = 1.2 * (a->lambda_inf + 1e-8);
    a->mult_pen_count += 1;
  } else {
    return 0;
  }
  a->nu = std::min(a->nu, 1e20);
  a->large_pen_count = 0;
  return 1;
}

double slqpMeritCompute(ZQ_context*, double merit) { return merit; }

void l1proj(ZQ_context* zq, int n, int order, const double* v, double* out) {
  ZqActiveSet* a = zq->act;
  if (a->aug_solver == 3) {
    ZqWsQr* q = slqpQrFactors(zq);
    QRprojection(zq, n, a->nwork, q->rank, q->a, q->q, n, q->jpvt, q->tau, q->work, q->lwork, v, out);
    return;
  }
  // Zero-filled beyond the n entries of v, which supplies the zero lower part of the right-hand
  // side. The solve overwrites rhs with the solution.
  ZqWork<double> rhs(zq, std::max(order, n), 0.0);
  std::copy(v, v + n, rhs.get());
  slqpAUGsolve(zq, rhs.get(), 0, 0);
  std::copy(rhs.get(), rhs.get() + n, out);
}

void gradientProjCauchy() {}

ZqPla* PLAconstruct(ZQ_context* zq) {
  ZqPla* pla = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&pla), sizeof(ZqPla));
  pla->zq = zq;
  // Held before the array is made: a failure there leaves the record to
  // the context's release of its allocations.
  zqAlloc(zq, &pla->values, std::max(zq->app_n, 1));
  return pla;
}

// The array goes first because its pointer lives in the record.
void PLAdestruct(ZqPla* pla) {
  if (!pla) return;
  zqFree(&pla->values);
  zql_free(reinterpret_cast<void**>(&pla));
}

// With k 3 and x 8 the result is 6; k must not be -1.
void PLAupdateInterval(ZQ_context* /*zq*/, int k, double* out, double x) { *out = x * double(k) / double(k + 1); }

int PLAupdateHessApprox(ZQ_context* zq, int64_t nnzH, const int* rows, const int* cols, const double* values,
                        double* diag) {
  // Tested before hessopt, so an unsupported option is not reported at the first minor iteration.
  if (zq->num_minor_iters == 0) {
    std::fill(diag, diag + zq->pre_n, 1.0);
    return 0;
  }
  const int h = zq->eff.hessopt;
  if (h != optWord("hessopt", "exact") && h != optWord("hessopt", "bfgs") && h != optWord("hessopt", "sr1") &&
      h != optWord("hessopt", "gauss_newton")) {
    zql_printf(zq, "ERROR: PLA not implemented for this Hessian option.\n");
    return ZQ_RC_INTERNAL_ERROR;
  }
  for (int64_t k = 0; k < nnzH; ++k) {
    // The indices are 0-based here, unlike jrow and jcol. If a diagonal entry occurs twice, the
    // last one wins.
    if (rows[k] == cols[k]) diag[rows[k]] = std::min(std::max(std::fabs(values[k]), 1e-5), 1e5);
  }
  return 0;
}
