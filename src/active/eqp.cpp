// The EQP of the working set, its truncation and the model line searches.
#include "active/eqp.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/lp_multipliers.h"
#include "active/merit.h"
#include "active/presolved_view.h"
#include "active/steps.h"
#include "active/working_set.h"
#include "options/option_rows.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "linalg/blas.h"
#include "core/output.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "interior/projected_cg.h"
#include "linalg/jacobian_qr.h"
#include "options/option_rows.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// Halving from 1 reaches 2^-53, about 1.1e-16, as the first value below this limit. That value is
// still tried, so a failing backtrack costs 54 trials.
constexpr double kTinyAlpha = 2e-16;
constexpr double kHitRatio = 2.220446049250313e-14;
// The first try has no shift, which leaves five shifted ones.
constexpr int kShiftTries = 6;
// EQPs of one iteration up to which the working set may still be extended.
constexpr int kExtensionEqps = 10;

// out := A v over the rows (LP Jacobian of the one-sided rows).
void jacTimes(const ZqActiveSet* a, const double* v, double* out) {
  // jrow and jcol count from 1. The output is cleared first and entries are added, so repeated
  // positions sum up.
  std::fill(out, out + a->rows, 0.0);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) out[a->jrow[e] - 1] += a->jval[e] * v[a->jcol[e] - 1];
}

// The l1 violation at base + alpha * dir. The first mE rows are equalities and count in full; the
// others must be nonnegative and count only when negative. Equality value 0.5 with inequality
// values 2 and -0.3 gives 0.8.
double violation(const ZqActiveSet* a, const double* base, const double* dir, double alpha) {
  double v = 0.0;
  for (int r = 0; r < a->mE; ++r) v += std::fabs(base[r] + alpha * dir[r]);
  for (int r = a->mE; r < a->rows; ++r) v += std::max(0.0, -(base[r] + alpha * dir[r]));
  return v;
}

// Multiplier estimates from the working-set multipliers y.
void eqpMultipliers(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const double tol = zq->opt.opttol;
  for (int r = 0; r < a->rows; ++r) {
    // wmark is the row's position in the working set counted from 1, or 0 when it is outside; an
    // outside row gets multiplier 0.
    double v = a->wmark[r] > 0 ? -a->y_ws[a->wmark[r] - 1] : 0.0;
    // Equalities may have either sign. For an inequality a value below -tol is zeroed, but a
    // slightly negative one stays: with tol = 1e-6, -0.2 becomes 0 and -1e-9 is kept.
    if (r >= a->mE && v < -tol) v = 0.0;
    a->lamE[r] = v;
  }
  // In y_ws the bounds follow the working rows in order of variable. k must therefore advance once
  // for every marked variable, even when its multiplier is then zeroed.
  int k = a->neqw + a->nineqw;
  for (int i = 0; i < a->n; ++i) {
    const int b = a->bnd_mark[i];
    double v = 0.0;
    if (b) {
      v = -a->y_ws[k++];
      if ((b == 1 || b == -1) && v < -tol) v = 0.0;
    }
    a->lamE[a->rows + i] = v;
  }
}

// Returns 0 on every path; failure is told through kkt_failed alone, so that flag has to be read
// before dEQP or y_ws is used.
int directEqp(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n, nw = a->nwork;
  a->kkt_failed = 0;
  if (a->aug_solver == 3) {
    // The dense QR path keeps no KKT factors: the step comes from elsewhere.
    a->kkt_failed = 1;
    return 0;
  }
  const ZqWsMatrix* kkt = nullptr;
  // Read before the loop because the new shift overwrites it afterwards.
  const double last = a->kkt_shift_last;
  double dH = 0.0;
  bool ok = false;
  for (int k = 0; k < kShiftTries; ++k) {
    // The shift grows until the factorisation has the right inertia. With last = 0 the tries are
    // 0, 1e-4, 1e-2, 1, 100, 1e4; with last = 0.01 they are 0, 0.004, 0.032, 0.256, 2.048, 16.384.
    // A remembered shift thus gives a nearer start and finer steps.
    if (k == 1) dH = last <= 1e-15 ? 1e-4 : std::max(1e-15, 0.4 * last);
    if (k >= 2) dH = last <= 1e-15 ? 100 * dH : 8 * dH;
    slqpKKTform(zq, 0, 0, dH);
    slqpKKTfactor(zq);
    kkt = slqpKktSystem(zq);
    // A KKT matrix with nw independent constraints has exactly nw negative eigenvalues when the
    // Hessian is positive definite on their null space. More than nw means negative curvature
    // there, and the solution would not be a minimiser.
    if (kkt->negEig <= nw) {
      ok = true;
      break;
    }
  }
  // Stored on success and on failure. An unshifted success stores 0, so the next call that needs a
  // shift begins again at 1e-4.
  a->kkt_shift_last = dH;
  if (!ok) {
    a->kkt_failed = 1;
    return 0;
  }
  double* rhs = a->ws_rhs;
  std::fill(rhs, rhs + n + nw, 0.0);
  // The lower nw entries stay zero, which keeps the step in the null space of the working set,
  // unless fixed_ws asks slqpWorkingRhs to fill in the right-hand side.
  for (int j = 0; j < n; ++j) rhs[j] = -a->geqp[j];
  if (a->fixed_ws) slqpWorkingRhs(zq, a->x, a->c, rhs);
  // The solution replaces rhs: the step in the first n entries, the working-set multipliers in the
  // next nw.
  slqpKKTsolve(zq, rhs, 0, 0);
  std::copy(rhs, rhs + n, a->dEQP);
  std::copy(rhs + n, rhs + n + nw, a->y_ws);
  return 0;
}

// ---- Services the projected CG asks of the active set ----------------------

int pcgHv(ZQ_context* zq, int evalType, int, int64_t*, void*, void*, void*, void*, const double* p, double* h) {
  return slqpComputeHv(zq, evalType, zq->act->x, p, h);
}

void pcgQrProject(ZQ_context* zq, const double* rhs, double* z, double* y) {
  ZqActiveSet* a = zq->act;
  // One set of QR factors serves both results, the projection z and the least-squares multipliers
  // y, so it must belong to the current working set.
  ZqWsQr* q = slqpQrFactors(zq);
  const int n = a->n, nw = a->nwork;
  QRprojection(zq, n, nw, q->rank, q->a, q->q, n, q->jpvt, q->tau, q->work, q->lwork, rhs, z);
  QRleastSquaresSolve(zq, n, nw, q->rank, q->a, n, q->jpvt, q->tau, q->work, q->lwork, rhs, y);
}

// CNTL(1) of the MA27 and MA57 codes; the other codes have no pivot
// threshold to raise, so their trouble is reported as it comes.
double pcgPivotTol(ZQ_context* zq) {
  const int code = zq->act->aug_solver;
  if (code == 1 || code == 4 || code == 5) return barrierLinsysWorkspace(zq, kLinsysAugActive)->cntl[0];
  return 0.0;
}

ZqPcgState* pcgState(ZQ_context* zq) { return &zq->act->pcg; }

void registerPcgCalls() {
  // A static local is initialised once, so the table is filled on the first call only. It is
  // shared by all contexts, which works because each entry receives its context as an argument.
  static const bool done = [] {
    zqPcgActiveSetCalls = {pcgHv, slqpAUGsolve, pcgQrProject, pcgPivotTol, pcgState};
    return true;
  }();
  (void)done;
}

// The EQP by projected conjugate gradients on the null space of A_W within
// the tangential radius.
int cgEqp(ZQ_context* zq) {
  registerPcgCalls();
  ZqActiveSet* a = zq->act;
  const int n = a->n, nw = a->nwork;
  // Upper bound on the working-set size: every row and every variable's bound can be in it at
  // once.
  const int W = a->rows + n;
  double* w = a->cg_work;
  // Hands out consecutive pieces of cg_work without a bounds check. Any piece added or resized
  // here must be matched in eqpCgWorkLength.
  auto take = [&w](int64_t k) {
    double* p = w;
    w += k;
    return p;
  };
  double* h = take(n), *xHat = take(n), *f = take(n), *rhs = take(n), *r = take(n), *z = take(n), *p = take(n);
  double* first = take(n), *stacked = take(int64_t(n) + W);
  double* dy = take(W), *e = take(W), *y = take(W), *zero = take(W), *rowNorm = take(W);
  std::fill(rowNorm, rowNorm + nw, 0.0);
  // Euclidean norms of the working-set rows; aw_pos counts from 1, and the squares are summed
  // before the root is taken.
  for (int64_t k = 0; k < a->aw_cnt; ++k) rowNorm[a->aw_pos[k] - 1] += a->aw_val[k] * a->aw_val[k];
  for (int k = 0; k < nw; ++k) rowNorm[k] = std::sqrt(rowNorm[k]);
  std::fill(y, y + nw, 0.0);
  int64_t nnzH = zq->pre_nnzH;
  double tol = 0.0;
  int pivotRequest = 0, iters = 0;
  a->cg_status = 0;
  // The radius is passed squared. A negative rc is treated as the time limit and a positive one as
  // another stop; both make EQPsolve return before it counts the solve or updates the multipliers.
  const int rc = projectedCG(zq, n, n, nw, a->aw_cnt, a->aw_val, a->rho * a->rho, a->aw_pos, a->aw_col, rowNorm,
                             h, nullptr, a->dEQP, a->geqp, &a->cg_status, a->y_ws, &nnzH, nullptr, nullptr,
                             nullptr, nullptr, &tol, first, xHat, f, rhs, r, z, p, dy, e, y, zero, stacked,
                             nullptr, nullptr, nullptr, &pivotRequest, &iters);
  a->eqp_cg = iters;
  a->ill_flag = pivotRequest;
  std::copy(y, y + nw, a->y_ws);
  if (rc < 0) {
    zq->return_code = zq->feasible ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    return 1;
  }
  return rc > 0 ? 1 : 0;
}

}  // namespace

// Matches the pieces cut in cgEqp: eight of length n, one of n + W and five of W, where W = rows +
// n. For n = 10 and rows = 4 that is 90 + 84 = 174. The casts keep the sum out of int range
// trouble.
int64_t eqpCgWorkLength(int n, int rows) { return 9 * int64_t(n) + 6 * (int64_t(rows) + n); }

int EQPsolve(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!a->direct_eqp) {
    if (cgEqp(zq) != 0) return 1;
  } else {
    const int rc = directEqp(zq);
    // This returns 0 although no step was found, so callers of the direct path must also test
    // kkt_failed. The solve count, dEQP_norm and lamE keep their former values.
    if (a->kkt_failed) return rc;
  }
  a->eqp_solves += 1;
  a->dEQP_norm = cdnrm2(zq, a->n, a->dEQP, 1);
  eqpMultipliers(zq);
  return 0;
}

// Finds the largest fraction tau_eqp, at most 1, of s that keeps x + dC + tau * s within the
// bounds. With x = 0.5, dC = 0.2, s = 0.6 and upper bound 1, the room is 0.3 and the ratio 0.5.
// Variables whose bound is in the working set are passed over, and their new_hit is left as it
// was.
void EQPtruncateStep(ZQ_context* zq, const double* dC, const double* s, const double* x) {
  ZqActiveSet* a = zq->act;
  a->tau_eqp = 1.0;
  if (!a->eqp_computed) return;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  const double tol = a->ws_tol;
  for (int i = 0; i < a->n; ++i) {
    if (a->bnd_mark[i]) continue;
    a->new_hit[i] = 0;
    if (s[i] > 0 && xU[i] - x[i] - dC[i] - s[i] < -tol) {
      // The point x + dC may already lie slightly beyond the bound; the max stops that from giving
      // a negative fraction.
      const double r = std::max(0.0, (xU[i] - x[i] - dC[i]) / s[i]);
      a->tau_eqp = std::min(a->tau_eqp, r);
      // A ratio of practically zero means the bound already blocks at x + dC. It is marked 1 for
      // upper and -1 for lower.
      if (r < kHitRatio) a->new_hit[i] = 1;
    } else if (s[i] < 0 && x[i] + dC[i] + s[i] - xL[i] < -tol) {
      const double r = std::max(0.0, (xL[i] - x[i] - dC[i]) / s[i]);
      a->tau_eqp = std::min(a->tau_eqp, r);
      if (r < kHitRatio) a->new_hit[i] = -1;
    }
  }
}

// Minimises along u + alpha * p, or alpha * p when u is null. The smooth part is reduced to k0 +
// k1 * alpha + k2 * alpha^2, so Hessian products are needed only before the loop and each trial
// costs one pass over the rows.
int slqpLSmodelBacktrack(ZQ_context* zq, double nu, double qRef, double sigma, double alpha0, const double* p,
                         const double* u, double* alpha, double* q) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const double* g = a->g;
  if (slqpComputeHv(zq, ZQ_EVALHV, a->x, p, a->hv) != 0) return 1;
  const double k2 = 0.5 * cddot(zq, n, p, 1, a->hv, 1);
  double k0 = 0.0, k1 = cddot(zq, n, g, 1, p, 1), gu = 0.0;
  std::copy(a->c, a->c + a->rows, a->cu);
  if (u) {
    if (slqpComputeHv(zq, ZQ_EVALHV, a->x, u, a->trial) != 0) return 1;
    gu = cddot(zq, n, g, 1, u, 1);
    k0 = 0.5 * cddot(zq, n, u, 1, a->trial, 1) + gu;
    // The cross term p'Hu; the Hessian's symmetry lets the product already formed for u serve
    // here.
    k1 += cddot(zq, n, p, 1, a->trial, 1);
    jacTimes(a, u, a->ap);
    // cu becomes the linearised constraints at u, the base from which each trial moves along ap.
    for (int r = 0; r < a->rows; ++r) a->cu[r] += a->ap[r];
  }
  jacTimes(a, p, a->ap);
  const double gp = cddot(zq, n, g, 1, p, 1);
  double al = alpha0;
  for (bool first = true;; first = false) {
    const double V = violation(a, a->cu, a->ap, al);
    const double qa = k0 + k1 * al + k2 * al * al + nu * V;
    const double gd = gu + al * gp;
    // q_lin is the model without its curvature term and follows the latest trial; q_lin_start
    // keeps the first one, and only when u is given.
    a->q_lin = gd + nu * V;
    if (first && u) a->q_lin_start = a->q_lin;
    // The demanded decrease grows with the linear gain: qRef = -1, sigma = 0.1 and gd = -2 need qa
    // <= -1.2. With sigma = 0 any value not above qRef passes.
    if (qa <= qRef - sigma * std::max(0.0, -gd)) {
      *alpha = al;
      *q = qa;
      return 0;
    }
    // Running out of step is no error: the result is alpha = 0 with q = qRef and return code 0.
    // Only a failed Hessian product returns 1.
    if (al < kTinyAlpha) break;
    al *= 0.5;
  }
  *alpha = 0.0;
  *q = qRef;
  return 0;
}

// Searches along the path bent by the bounds. The clipping makes the model no single quadratic in
// alpha, so every trial evaluates it anew through quadl1.
int slqpLSmodelProjected(ZQ_context* zq, const double* s, double nu, double qRef, double sigma, double alpha0,
                         const double* dC, double* alpha, double* q) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const double* xL = asXLo(zq);
  const double* xU = asXUp(zq);
  double qa = 0.0, V = 0.0, h = 0.0;
  // Model at the projection of dC + al s; h its acceptance threshold.
  auto eval = [&](double al) {
    // The trial step is held in a->trial and overwritten by each evaluation. With x = 0, dC = 0.2,
    // upper bound 1, s = 2 and al = 0.5, the move of 1 is clipped to 0.8 and the step becomes 1.
    double* L = a->trial;
    for (int i = 0; i < n; ++i)
      L[i] = dC[i] + std::max(xL[i] - a->x[i] - dC[i], std::min(al * s[i], xU[i] - a->x[i] - dC[i]));
    double lin = 0.0;
    if (quadl1(zq, L, nu, &lin, &qa, &V) != 0) return false;
    a->q_lin = lin;
    h = qRef - sigma * std::max(0.0, -cddot(zq, n, a->g, 1, L, 1));
    return true;
  };
  double al = alpha0;
  if (!eval(al)) return 1;
  int trials = 1;
  a->q_lin_start = a->q_lin;
  // Lengthening is tried only if the first trial already passes strictly and the bounds had cut
  // the step; otherwise the search halves as usual.
  if (!(qa < h && a->tau_eqp < 1.0)) {
    for (;;) {
      if (qa <= h) {
        *alpha = al;
        *q = qa;
        return 0;
      }
      if (al < kTinyAlpha) break;
      al *= 0.5;
      if (!eval(al)) return 1;
    }
    *alpha = 0.0;
    *q = qRef;
    return 0;
  }
  // Increase mode: lengthen the step while the model keeps falling and the
  // linearised violation does not grow.
  double bestA = al, bestQ = qa, bestV = V;
  // The first test holds trivially because the best values were just copied. A violation up to
  // 1e-8 is tolerated even when the best one is smaller.
  while (qa <= bestQ && al < 1.0 && V <= std::max(1e-8, bestV) && trials < 30) {
    bestA = al;
    bestQ = qa;
    bestV = V;
    // The floor lets a minute start jump to 1e-8 at once; from there 27 doublings reach 1, which
    // fits in the 30 trials.
    al = std::max(1e-8, std::min(2 * al, 1.0));
    if (!eval(al)) return 1;
    ++trials;
  }
  // The last trial was worse in model value or violation, so the step before it is returned.
  if (bestQ < qa || V > std::max(1e-8, bestV)) {
    *alpha = bestA;
    *q = bestQ;
    return 0;
  }
  *alpha = al;
  *q = qa;
  return 0;
}

int EQPlineSearch(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  int rc = 0;
  // A step cut by the bounds is searched along its projection, an uncut one straight from dC. Both
  // use sigma = 0, so any point no worse than the Cauchy value qC is accepted.
  if (a->tau_eqp < 1.0) {
    rc = slqpLSmodelProjected(zq, a->seg, a->nu, a->qC, 0.0, a->alpha_eqp_max, a->dC, &a->alpha_eqp, &a->qd);
  } else {
    rc = slqpLSmodelBacktrack(zq, a->nu, a->qC, 0.0, a->alpha_eqp_max, a->seg, a->dC, &a->alpha_eqp, &a->qd);
  }
  if (rc != 0) return 1;
  // Both searches return a value not above qC, or qC itself with alpha 0, so this message would
  // show that this rule no longer holds.
  if (zq->opt.debug != 0 && a->qC < a->qd) zql_printf(zq, "Bad EQP line search. qCauchy=%g, qd=%g\n", a->qC, a->qd);
  return 0;
}

namespace {

// Where an EQP state is kept: the projection and the working-set
// extension each have their own.
struct EqpSlots {
  // These point into the active set's own arrays, so a save overwrites whatever the same slots
  // held before.
  ZqActiveSet::EqpScalars* k;
  double* dN, *dEQP, *seg;
  int* wmark, *bmark;
};

EqpSlots projectionSlots(ZqActiveSet* a) {
  return {&a->eqp_saved, a->sv_dN, a->sv_dEQP, a->sv_seg, a->sv_wmark, a->sv_bmark};
}

EqpSlots extensionSlots(ZqActiveSet* a) {
  return {&a->ext_saved, a->ext_dN, a->ext_dEQP, a->ext_seg, a->ext_wmark, a->ext_bmark};
}

// Keeps the steps, the marks and the scalars. Multipliers and the assembled working-set matrix are
// not included, and wmirror is rebuilt on restoring.
void saveEqp(ZqActiveSet* a, const EqpSlots& to) {
  const int n = a->n;
  std::copy(a->dN, a->dN + n, to.dN);
  std::copy(a->dEQP, a->dEQP + n, to.dEQP);
  std::copy(a->seg, a->seg + n, to.seg);
  std::copy(a->wmark, a->wmark + a->rows, to.wmark);
  std::copy(a->bnd_mark, a->bnd_mark + n, to.bmark);
  *to.k = {a->qd, a->alpha_eqp_max, a->tau_eqp, a->alpha_eqp, a->q_lin, a->nwork, a->neqw, a->nineqw, a->nbnds};
}

void restoreEqp(ZqActiveSet* a, const EqpSlots& from) {
  const int n = a->n;
  std::copy(from.dN, from.dN + n, a->dN);
  std::copy(from.dEQP, from.dEQP + n, a->dEQP);
  std::copy(from.seg, from.seg + n, a->seg);
  std::copy(from.wmark, from.wmark + a->rows, a->wmark);
  // wmirror must agree with wmark, so it is derived again: -1 for a row in the working set, 0 for
  // one outside.
  for (int r = 0; r < a->rows; ++r) a->wmirror[r] = a->wmark[r] ? -1 : 0;
  std::copy(from.bmark, from.bmark + n, a->bnd_mark);
  a->qd = from.k->qd;
  a->alpha_eqp_max = from.k->alpha_max;
  a->tau_eqp = from.k->tau;
  a->alpha_eqp = from.k->alpha;
  a->q_lin = from.k->q_lin;
  a->nwork = from.k->nwork;
  a->neqw = from.k->neqw;
  a->nineqw = from.k->nineqw;
  a->nbnds = from.k->nbnds;
}

}  // namespace

namespace {

// The projection runs in most iterations of some models: its notes go to
// the log only with debug output on.
// Share of the truncated step's model decrease that a projected step must
// add to be kept.
constexpr double kUsefulProjection = 0.1;

void projectionNote(ZQ_context* zq, const char* text) {
  if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "%s", text);
}

}  // namespace

// Returns 1 when seg has been replaced by the projected step, whose alpha and model value are
// still those of the old one until a new line search runs. A later call then compares the two
// results and goes back if the projection gave the higher model value.
int EQPprojectStep(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  if (a->proj_allowed && a->eqp_computed && a->rows > 0 && (a->new_viol > 0 || a->tau_eqp < 1.0) &&
      a->alpha_eqp < 0.9) {
    saveEqp(a, projectionSlots(a));
    a->proj_saved = 1;
    // Rows linearised at the Cauchy point, and that point.
    jacTimes(a, a->dC, a->cu);
    for (int r = 0; r < a->rows; ++r) a->cu[r] += a->c[r];
    for (int j = 0; j < n; ++j) a->trial[j] = a->x[j] + a->dC[j];
    projectionNote(zq, "Solving LP projection...\n");
    // The result goes to hv as scratch, so seg is not overwritten until the LP has succeeded.
    const int rc = LPsolveProjection(zq, a->trial, a->cu, a->seg, a->hv);
    a->proj_count += 1;
    a->proj_allowed = 0;
    if (rc == 0) {
      std::copy(a->hv, a->hv + n, a->seg);
      // tau_eqp = 1 sends the next EQPlineSearch to the straight search, and alpha_eqp_max = 1
      // makes it try the full projected step first.
      a->tau_eqp = 1.0;
      a->alpha_eqp_max = 1.0;
      return 1;
    }
    projectionNote(zq, "LP Projection failed. Restore previous EQP...\n");
    restoreEqp(a, projectionSlots(a));
    return 0;
  }
  if (a->proj_saved && a->proj_count > 0 && a->qd > a->eqp_saved.qd) {
    projectionNote(zq, "Restore previous EQP...\n");
    restoreEqp(a, projectionSlots(a));
  }
  return 0;
}

void EQPkeepUsefulProjection(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!a->proj_saved) return;
  const double gain = a->eqp_saved.qd - a->qd;
  // With q0 = 0 and a saved value of -10 the projection must gain at least 1: -10.5 is dropped and
  // -12 is kept.
  if (gain < kUsefulProjection * (a->q0 - a->eqp_saved.qd)) {
    projectionNote(zq, "Restore previous EQP...\n");
    restoreEqp(a, projectionSlots(a));
  }
}

// Returns 1 when the working set has grown and another EQP must be solved, 0 when the current
// state stands. The saved first EQP and the threshold persist between calls of one iteration.
int EQPaddConstraints(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!zq->pclass.is_bound_constrained) return 0;
  const EqpSlots saved = extensionSlots(a);
  if (a->eqp_count_it == 1) {
    // The first EQP of the iteration: a short step arms the extension.
    a->ext_live = 0;
    if (a->alpha_eqp >= 0.9) return 0;
    saveEqp(a, saved);
    steplengthsToBoundary(zq, a->dLP, a->seg, a->alpha_c);
    // The loop multiplies by 0.2 before use, so the thresholds tried are 0.9, 0.18, 0.036 and so
    // on.
    a->ext_threshold = 4.5;
    a->ext_live = 1;
  } else if (!a->ext_live || a->eqp_count_it >= kExtensionEqps || a->qd < a->ext_saved.qd) {
    // Nothing armed, enough tries, or the extended EQP did better: keep it.
    return 0;
  }
  // From the working set of the first EQP, every member the first segment
  // reaches before the threshold, which shrinks each time.
  while (a->ext_threshold > 1e-6) {
    // Restoring first makes each threshold start from the first EQP's working set, so members
    // added by an earlier try do not pile up.
    restoreEqp(a, saved);
    a->ext_threshold *= 0.2;
    if (addActivities(zq, a->ext_threshold, a->ext_seg) > 0) {
      updateAwork(zq);
      return 1;
    }
  }
  // Once the loop has run, qd is the restored value and the two are equal. The tie must count, so
  // that updateAwork rebuilds the matrix for the restored marks.
  if (a->ext_saved.qd <= a->qd) {
    restoreEqp(a, saved);
    updateAwork(zq);
  }
  return 0;
}

void slqpLSalpha(ZQ_context* zq, int linesearch, int cut, double delta, double dnorm, double dphi0, double phi0,
                 double phiCur, double* firstCut, double* alpha) {
  ZqActiveSet* a = zq->act;
  // The count decides which rule applies, so it must be back at 0 before a new search starts.
  a->ls_trials += 1;
  double next = 0.5 * *alpha;
  if (a->ls_trials == 1) {
    // The first cut aims at the radius but never keeps more than half: delta = 1 and dnorm = 4
    // give 0.25, delta = 3 gives 0.5. The dnorm test avoids a division by zero.
    const double f = cut == 1 && dnorm > 0 ? std::min(0.5, delta / dnorm) : 0.5;
    *firstCut = f;
    next = f * *alpha;
  } else if (linesearch == optWord("linesearch", "interpolate")) {
    // Needs the step and merit of the trial before, so it is available from the second trial on.
    next = cubicInterpAlpha(dphi0, phi0, phiCur, *alpha, a->ls_prev_merit, a->ls_prev_alpha);
  }
  // The history moves only after the interpolation has used it, and the older step is taken before
  // the previous one is overwritten.
  a->ls_older_alpha = a->ls_prev_alpha;
  a->ls_prev_alpha = *alpha;
  a->ls_prev_merit = phiCur;
  *alpha = next;
}
