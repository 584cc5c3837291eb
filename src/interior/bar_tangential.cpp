// Tangential step and trust-radius updates of the barrier's CG step.
#include "interior/bar_tangential.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/bar_eval_h.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/projected_cg.h"
#include "linalg/blas.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

double dot(ZQ_context* zq, int n, const double* a, const double* b) { return cddot(zq, n, a, 1, b, 1); }

// Euclidean norms of the Jacobian rows, kept in cgx.
const double* jacobianRowNorms(ZQ_context* zq) {
  // The buffer is reallocated only when it is missing or too short, so it can be longer than m;
  // only the first m entries are current. The norms are computed afresh at every call because the
  // Jacobian values change between iterates.
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int m = b->numCons;
  if (cg.rowNormLen < m || !cg.rowNorm) {
    zql_free_double(&cg.rowNorm);
    zql_malloc_double(zq, &cg.rowNorm, std::max(m, 1));
    cg.rowNormLen = m;
  }
  std::fill(cg.rowNorm, cg.rowNorm + m, 0.0);
  for (int64_t k = 0; k < b->jacNnz; ++k) cg.rowNorm[b->jacRowB[k]] += b->jacValB[k] * b->jacValB[k];
  for (int i = 0; i < m; ++i) cg.rowNorm[i] = std::sqrt(cg.rowNorm[i]);
  return cg.rowNorm;
}

// Largest f in (0, 1] with v_i + f w_i >= -tau on the slack entries where
// v_i + w_i < -tau.
double slackCut(const ZqBarrier* b, const double* v, const double* w, double tau) {
  // The result is positive only while v_i > -tau, so the normal step must keep that margin itself.
  // With tau = 0.995, v_i = -0.5 and w_i = -1, f becomes 0.495 and the sum lands exactly on
  // -0.995.
  double f = 1.0;
  for (int i = b->numPrimal - b->numSlacks; i < b->numPrimal; ++i)
    if (v[i] + w[i] < -tau && w[i] != 0.0) f = std::min(f, -(v[i] + tau) / w[i]);
  return f;
}

int zeroNonFinite(double* x, int n) {
  int count = 0;
  for (int j = 0; j < n; ++j)
    if (!std::isfinite(x[j])) {
      x[j] = 0.0;
      ++count;
    }
  return count;
}

}  // namespace

int tangentialStep(ZQ_context* zq, double* hDx, double* wP1, double* wP2, double* wP4, double* wP5, double* wP6,
                   double* wP7, double* wC1, double* wC2, double* wC3, double* wC4, double* wPC1, double* wPC2,
                   double* wPC3, double* wPC4) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int np = b->numPrimal, m = b->numCons;
  const double tau = b->fracToBoundary;
  double* u = b->uTangential;
  double* v = b->vNormal;
  double* c1 = b->cgWork4;
  // Tangential radius.
  double dt2 = b->trRadius * b->trRadius - cg.vNormalSq;
  if (dt2 < 0.0) {
    if (debugOn(zq)) zql_printf(zq, "ERROR: negative trust region radius for tangential step!\n");
    dt2 = 0.0;
  }
  cg.tangRadius2 = dt2;
  const double* rowNorm = jacobianRowNorms(zq);
  // Both modes start from this call. Besides u it fills c1, the first iterate that the KKT mode
  // and the slack safeguard fall back on, and wC3 with the multiplier estimate.
  auto runCG = [&]() {
    cg.pivotRequest = 0;
    const int rc = projectedCG(zq, b->numBarVars, np, m, b->jacNnz, b->jacValB, dt2, b->jacRowB, b->jacColB,
                               rowNorm, hDx, nullptr, u, b->gradModel, &cg.cgStatus, b->lambdaB, &b->hessNnzB,
                               b->hessValB, b->hessRowB, b->hessColB, nullptr, &cg.cgTolerance, c1, wP1, wP2, wP4,
                               wP5, wP6, wP7, wC1, wC2, wC3, wC4, wPC1, wPC2, wPC3, wPC4, &cg.pivotRequest,
                               &b->cgIters);
    cg.illCondFlag = b->cgProjInaccurate;
    if (rc < 0)
      zq->return_code = b->loopx.feasiblePoint ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    return rc;
  };
  // m(w) = gradModel.w + 1/2 w.H.w; hvFailed records a failed product.
  bool hvFailed = false;
  // Each call overwrites wP1 with the Hessian product. A failure is only recorded here, so callers
  // must test hvFailed after comparing values.
  auto model = [&](const double* w) {
    if (barrierComputeHv(zq, b->xB, b->lambdaB, w, wP1) != 0) hvFailed = true;
    return dot(zq, np, b->gradModel, w) + 0.5 * dot(zq, np, w, wP1);
  };
  bool kktMode = b->useDLambda != 0;
  // At most two rounds are made: the second happens only when the KKT step fails the constraint
  // check and the ordinary mode takes over.
  for (;;) {
    hvFailed = false;
    if (!kktMode) {
      // Ordinary mode: the projected CG step, with the KKT matrix factored for
      // the projections when it serves them.
      if (!b->factored && b->useKKTforAUG) {
        barrierKKTform(zq, 1);
        cg.kktUsedForAUG = 1;
        barrierKKTfactor(zq, b->kkt.n + 1);
        b->factored = 1;
      }
      if (runCG() != 0) return 1;
      if (b->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex"))
        for (int i = 0; i < m; ++i) b->dLambda[i] = -(b->lambdaB[i] + wC3[i]);
    } else {
      // KKT mode: the projected CG step, then the KKT solve for the step and
      // its multipliers, each kept to finite entries.
      b->useDLambda2 = 1;
      b->cgIters = 0;
      if (!b->reuseNormal) {
        if (runCG() != 0) return 1;
        if (cg.cgStatus == kPcgNothing) {
          std::fill(u, u + np, 0.0);
          std::fill(b->dLambda, b->dLambda + m, 0.0);
        } else {
          // The present factors were built for the projections, with the other form of the matrix.
          // The Newton solve needs the matrix formed and factored again.
          if (cg.kktUsedForAUG) {
            cg.kktUsedForAUG = 0;
            barrierKKTform(zq, 0);
            barrierKKTfactor(zq, b->kkt.n + 1);
          }
          double* rhs = wPC1;
          for (int j = 0; j < np; ++j) rhs[j] = -(b->gradModel[j] - (m > 0 ? b->dirWork0[j] : 0.0));
          // Zero constraint entries ask for a step that leaves the linearised constraints where
          // the normal step put them.
          std::fill(rhs + np, rhs + np + m, 0.0);
          barrierKKTsolve(zq, wP2, u, b->dLambda, rhs, wPC2, wPC3, wPC4, 0, 0);
          // The unshortened step is stored for a later call with reuseNormal, before its
          // non-finite entries are zeroed; the common tail clears them when it is reused.
          std::copy(u, u + np, b->tangWork);
        }
        zeroNonFinite(u, np);
        zeroNonFinite(c1, np);
        zeroNonFinite(b->dLambda, m);
      } else {
        // No CG runs on this path: c1 and tangWork still hold the earlier call's vectors. The
        // radius may have shrunk since, so c1 is scaled back into it before serving as the start
        // of the segment below.
        const double cc = dot(zq, np, c1, c1);
        if (cc > dt2) cdscal(zq, np, std::min(1.0, std::max(0.0, std::sqrt(dt2 / cc))), c1, 1);
        std::copy(b->tangWork, b->tangWork + np, u);
      }
      if (dot(zq, np, u, u) > dt2) {
        double* d = wP4;
        for (int j = 0; j < np; ++j) d[j] = u[j] - c1[j];
        const double dd = dot(zq, np, d, d), cd = dot(zq, np, c1, d), cc = dot(zq, np, c1, c1);
        // The larger root of |c1 + sigma d|^2 = dt2, where the segment from c1 to u leaves the
        // region. For c1 = (1, 0), u = (1, 4) and dt2 = 5, sigma is 0.5 and the step becomes (1,
        // 2). The inner maximum keeps rounding from producing a negative square root.
        double sigma = dd > 0.0 ? (std::sqrt(std::max(0.0, (dt2 - cc) * dd + cd * cd)) - cd) / dd : 0.0;
        if (!std::isfinite(sigma)) sigma = 0.0;
        if (sigma < 1.0)
          for (int j = 0; j < np; ++j) u[j] = c1[j] + sigma * d[j];
      }
    }
    // Common tail: non-finite entries zeroed; no safeguard without slacks.
    const int bad = zeroNonFinite(u, np);
    if (bad > 0 && debugOn(zq)) zql_printf(zq, "WARNING: Zustep undefined (%d components)\n", bad);
    if (b->freeNormalStep || b->numSlacks == 0) return 0;
    // Slack safeguard.
    if (cg.cgStatus != kPcgNothing) {
      // After a single iteration, or when the residual grew, u is merely shortened along its own
      // direction. Otherwise two shortened candidates compete.
      if (!kktMode && (b->cgIters == 1 || cg.cgStatus == kPcgResidualGrew)) {
        const double f = slackCut(b, v, u, tau);
        if (f < 1.0) cdscal(zq, np, f, u, 1);
      } else {
        const double fu = slackCut(b, v, u, tau);
        if (fu < 1.0) {
          const double fc = slackCut(b, v, c1, tau);
          double* y = wP2;
          if (fc < 1.0) {
            cdscal(zq, np, fc, c1, 1);
            std::copy(c1, c1 + np, y);
          } else {
            // Moves from c1 towards u until the first slack reaches its limit. With tau = 0.9, v_i
            // = -0.1, c1_i = -0.2 and u_i = -1.4, sigma is 0.5 and v_i + y_i is -0.9.
            double sigma = 1.0;
            for (int i = np - b->numSlacks; i < np; ++i) {
              const double di = u[i] - c1[i];
              if (v[i] + u[i] < -tau && di != 0.0) sigma = std::min(sigma, (-tau - v[i] - c1[i]) / di);
            }
            sigma = std::max(sigma, 0.0);
            for (int j = 0; j < np; ++j) y[j] = c1[j] + sigma * (u[j] - c1[j]);
          }
          // u must be scaled before the models are evaluated, so that both candidates respect the
          // slack limit. The lower model value wins, and a tie keeps u.
          cdscal(zq, np, fu, u, 1);
          const double mu = model(u), my = model(y);
          if (mu > my) std::copy(y, y + np, u);
          if (hvFailed && !kktMode) return 1;
        }
      }
    }
    // The ordinary mode ends here.
    if (!kktMode) return 0;
    // Constraint check of the KKT step.
    if (b->kkt.regKKT > 1e-15) {
      // Regularisation perturbs the KKT system, so its step may worsen the linearised constraints.
      // The reduction compares |c| with |A(v + u) + c|: norms 2 and 3 give -1 and reject the step.
      double* dx = wP4;
      for (int j = 0; j < np; ++j) dx[j] = v[j] + u[j];
      multiplyAv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, dx, wC1);
      cdaxpy(zq, m, 1.0, b->cB, 1, wC1, 1);
      const double rho = cdnrm2(zq, m, wC1, 1);
      cg.pRedC = b->cNorm - rho;
      // With complementarity terms active, their linearised value joins the residual as one more
      // component, measured against the matching combined norm.
      if (zq->pre_num_compcons > 0 && b->switchingOn && !b->inFeasPhase) {
        const double lin = dot(zq, np, b->mpecSwitchWork, dx) + b->evalx.mpecCompl;
        cg.pRedC = cg.mpecResNorm - std::sqrt(rho * rho + lin * lin);
      }
      if (cg.pRedC < 0.0) {
        // The ordinary mode makes no multiplier step: none is left behind.
        b->useDLambda = 0;
        b->useDLambda2 = 0;
        std::fill(b->dLambda, b->dLambda + m, 0.0);
        kktMode = false;
        continue;
      }
    }
    // Multiplier step cut by the fraction to the boundary.
    if (!b->reuseNormal) {
      for (int i = 0; i < m; ++i)
        if (!std::isfinite(b->dLambda[i])) {
          b->dLambda[i] = 0.0;
          if (debugOn(zq)) zql_printf(zq, "WARNING: dlambda[%d] undefined\n", i);
        }
    }
    // One factor scales the whole multiplier step, equality rows included, though only inequality
    // and bound multipliers determine it. With tau = 0.9, a multiplier of 2 and a step of -3, f is
    // 0.6 and 0.2 remains, the fraction 1 - tau.
    double f = 1.0;
    auto cut = [&](int i) {
      if (b->dLambda[i] < 0.0) f = std::min(f, -tau * b->lambdaB[i] / b->dLambda[i]);
    };
    const int ineq = std::min(b->numIneqRows, b->numSlacks);
    for (int i = 0; i < ineq; ++i) cut(b->numEqRows + i);
    // Slacks beyond the inequality rows belong to bounds, whose multipliers start after the
    // general and the fixed rows.
    const int bndStart = b->numRows + b->numFixRows;
    for (int i = 0; i < b->numSlacks - b->numIneqRows; ++i) cut(bndStart + i);
    if (f < 1.0) cdscal(zq, m, f, b->dLambda, 1);
    return hvFailed ? 1 : 0;
  }
}

void barrierUpdateTRaccept(ZQ_context* /*zq*/, double s, const double* ratio, double* trRadius, int directStep) {
  if (directStep) {
    *trRadius = 2.0 * s;
  } else {
    // A ratio below 0.3 leaves the radius alone, and a CG step never shrinks it here. With s = 1
    // and radius 3, a ratio of 0.95 gives 7, while 0.5 keeps 3.
    double candidate = 0.0;
    if (*ratio >= 0.9)
      candidate = 7.0 * s;
    else if (*ratio >= 0.3)
      candidate = 2.0 * s;
    *trRadius = std::max(*trRadius, candidate);
  }
  *trRadius = std::min(*trRadius, 1.7976931348623157e308);
}

void barrierUpdateTRreject(ZQ_context* /*zq*/, double trRadiusPrev, double s, double* trRadius, int stepKind,
                           int rejectCount) {
  if (stepKind != 1 && stepKind != 3) return;
  // Starting from the shorter of radius and step guarantees that the rejected step no longer fits.
  // From the seventh rejection the cut sharpens: a base of 4 gives 2 at count 6, 1 at 7 and 0.5 at
  // 8.
  const double base = std::min(trRadiusPrev, s);
  *trRadius = rejectCount < 7 ? 0.5 * base : std::pow(0.5, rejectCount - 5) * base;
}
