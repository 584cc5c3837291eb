// Cone step lengths, centre cut, repairs and measures.
#include "interior/cone_steps.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/cone_loop.h"
#include "linalg/blas.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

// Sets starting values for the cone blocks, limits steps before the cone boundary, repairs slices
// outside their cones, and measures complementarity and dual errors. initSOConeConsStuff needs xB
// and lambdaB allocated, because it points coneVars and coneMults into them; it also decides the
// loop threads. Three step-length rules bound a step in different ways, and the centre cut
// shortens a given pair of steps. Cone slices follow the inequality slacks in xB and the
// inequality rows in lambdaB.
int coneVarBegin(const ZqBarrier* b) { return b->numBarVars + b->numIneqRows; }
int coneRowBegin(const ZqBarrier* b) { return b->numEqRows + b->numIneqRows; }

}  // namespace

void adjustOptionsSOConeCons(ZQ_context* zq) {
  if (zq->eff.bar_directinterval == 10) zq->eff.bar_directinterval = 0;
  // soc has no effective copy: the host's "maybe" becomes "no" and stays so.
  if (zq->opt.soc == 1) zq->opt.soc = 0;
  if (zq->eff.bar_switchrule == optWord("bar_switchrule", "aggressive"))
    zq->eff.bar_switchrule = optWord("bar_switchrule", "moderate");
  // Tests the host's option but writes the effective one, so an explicitly chosen rule is left
  // alone.
  if (zq->opt.bar_murule == optWord("bar_murule", "auto"))
    zq->eff.bar_murule = optWord("bar_murule", "fullmpc");
  if (zq->opt.bar_maxcorrectors < 0) zq->eff.bar_maxcorrectors = 5;
}

void initSOConeConsStuff(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqConeData& c = b->cone;
  // These are views into the iterate, not copies: writing through them changes xB and lambdaB, and
  // reallocating either array leaves them dangling.
  c.coneVars = b->xB ? b->xB + coneVarBegin(b) : nullptr;
  c.coneMults = b->lambdaB ? b->lambdaB + coneRowBegin(b) : nullptr;
  const int N = std::max(c.N, 1), K = std::max(c.K, 1);
  zql_malloc_double(zq, &c.scalingPoint, N);
  zql_malloc_double(zq, &c.scalingDet, K);
  zql_malloc_double(zq, &c.jordanE, N);
  zql_malloc_double(zq, &c.sqrtVars, N);
  zql_malloc_double(zq, &c.sqrtScaling, N);
  std::fill(c.jordanE, c.jordanE + c.N, 0.0);
  for (int i = 0; i < c.K; ++i) c.jordanE[c.offsets[i]] = 1.0;
  // Each cone starts at (1, 0, ..., 0), whose determinant is 1, so it lies strictly inside as the
  // square roots and inverses require.
  if (c.coneVars) std::copy(c.jordanE, c.jordanE + c.N, c.coneVars);
  if (c.coneMults) std::copy(c.jordanE, c.jordanE + c.N, c.coneMults);
  c.lineSearchReady = 1;
  SOConeDecideThreads(zq);
  adjustOptionsSOConeCons(zq);
}

void initSocqVars(ZQ_context* zq, int fresh) {
  ZqBarrier* b = zq->bar;
  const ZqConicQuad& q = b->coneQuad;
  if (q.count == 0 || !b->xB) return;
  double* y = b->xB + b->numBarVars - q.totalDim;
  if (fresh) {
    int block = 0;
    for (int k = 0; k < q.totalDim; ++k) {
      const double r = genRanNum(&zq->rand_state);
      while (block + 1 < q.count && q.offsets[block + 1] <= k) ++block;
      // The head dominates the tail: r = 0.75 gives 1.25 for a head and 5e-7 for a tail entry.
      y[k] = k == q.offsets[block] ? 2.0 - r : (r - 0.5) * 2e-6;
    }
    return;
  }
  std::fill(y, y + q.totalDim, 0.0);
  for (int64_t e = 0; e < q.nnz; ++e) y[q.entryRows[e]] += q.entryVals[e] * b->xB[q.entryVars[e]];
  // Takes a tenth of the block's affine expression at the present xB: a row sum of 4 with constant
  // 1 gives 0.5.
  for (int k = 0; k < q.totalDim; ++k) y[k] = 0.1 * (y[k] + q.constants[k]);
}

// Maps dx to t = P(x^-1/2) dx, the frame in which x is the unit element, so the boundary is
// reached when alpha (|tbar| - t0) = 1. For x = (1, 0), dx = (0, 2) and tau = 0.995, d is 2 and
// alpha 0.4975. A d that is not positive sets no limit.
void SOConeMaxSteplength(ZQ_context* zq, const double* x, const double* dx, double* alpha) {
  ZqBarrier* b = zq->bar;
  const ZqConeData& c = b->cone;
  const double tau = b->fracToBoundary > 0.0 ? b->fracToBoundary : 0.995;
  ZqWork<double> v(zq, c.N), t(zq, c.N);
  SOConeSqrt(zq, x, v.get(), 1);
  double* vp = v.get();
  double* tp = t.get();
  coneLoop(zq, [&](int i) {
    const int o = c.offsets[i], n = c.dims[i];
    const double* vi = vp + o;
    double* ti = tp + o;
    const double tn = n > 1 ? cdnrm2(zq, n - 1, vi + 1, 1) : 0.0;
    const double d = vi[0] * vi[0] - tn * tn;
    const double a = cddot(zq, n, vi, 1, dx + o, 1);
    cdcopy(zq, n, dx + o, 1, ti, 1);
    cdscal(zq, n, d, ti, 1);
    ti[0] = -ti[0];
    cdaxpy(zq, n, 2.0 * a, vi, 1, ti, 1);
  });
  double al = 1.0;
  for (int i = 0; i < c.K; ++i) {
    const int o = c.offsets[i], n = c.dims[i];
    if (dx[o] < 0.0) al = std::min(al, -tau * x[o] / dx[o]);
    const double tn = n > 1 ? cdnrm2(zq, n - 1, tp + o + 1, 1) : 0.0;
    const double d = tn - tp[o];
    if (d > 0.0) al = std::min(al, std::min(tau / d, 1.0));
  }
  *alpha = al;
}

void SOConeSteplengthCenterCut(ZQ_context* zq, const double* x, const double* dx, double* alphaP,
                               const double* z, const double* dz, double* alphaD) {
  ZqBarrier* b = zq->bar;
  const ZqConeData& c = b->cone;
  // Steps 0.8 and 0.6 with mu = 0.1 give theta = 0.01 * 0.4 * 0.1 = 0.0004. Factors 1 and 0.5 are
  // tested against it; if both fail, 0.25 is applied to both steps.
  const double theta = 0.01 * (1.0 - std::min(*alphaP, *alphaD)) * b->mu;
  ZqWork<double> xt(zq, c.N), zt(zq, c.N), dxt(zq, c.K), dzt(zq, c.K);
  double f = 1.0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < c.N; ++k) {
      xt[k] = x[k] + f * *alphaP * dx[k];
      zt[k] = z[k] + f * *alphaD * dz[k];
    }
    SOConeDet(zq, xt.get(), dxt.get());
    SOConeDet(zq, zt.get(), dzt.get());
    bool ok = true;
    for (int i = 0; i < c.K && ok; ++i) {
      const double p = dxt[i] * dzt[i];
      ok = p >= 0.0 && std::sqrt(p) >= theta;
    }
    if (ok) break;
    f /= 2.0;
  }
  *alphaP *= f;
  *alphaD *= f;
}

void SOConeSetInfeasibleToZero(ZQ_context* zq, double* v) {
  const ZqConeData& c = zq->bar->cone;
  ZqWork<double> d(zq, c.K);
  SOConeDet(zq, v, d.get());
  for (int i = 0; i < c.K; ++i) {
    const int o = c.offsets[i];
    // v0^2 - d is the squared tail norm, so the head moves to the boundary and the tail stays: (1,
    // 3, 4) has d = -24 and becomes (5, 3, 4). The max absorbs rounding below zero.
    if (v[o] < 0.0 || d[i] < 0.0) v[o] = std::sqrt(std::max(0.0, v[o] * v[o] - d[i]));
  }
}

void SOConeShiftByMargin(ZQ_context* zq, double* v, double m) {
  const ZqConeData& c = zq->bar->cone;
  ZqWork<double> d(zq, c.K);
  SOConeDet(zq, v, d.get());
  for (int i = 0; i < c.K; ++i) {
    const int o = c.offsets[i];
    // Raises the head until the determinant is m^2: with m = 1, (1, 3, 4) gets the head sqrt(26),
    // and 26 - 25 = 1.
    if (m * m > d[i]) v[o] = std::sqrt(m * m - d[i] + v[o] * v[o]);
  }
}

namespace {

void foldComp(ZQ_context* zq, const double* x, const double* z, double* err, double mu) {
  const ZqConeData& c = zq->bar->cone;
  if (c.K == 0) return;
  ZqWork<double> r(zq, c.N);
  SOConeProduct(zq, x, z, r.get());
  double e = *err;
  // Just the head <x,z> of each product counts, and the maximum starts from the incoming err, so
  // earlier errors are kept.
  for (int i = 0; i < c.K; ++i) e = std::max(e, std::fabs(r[c.offsets[i]] - mu));
  *err = e;
}

}  // namespace

// Measures the current iterate through coneVars with mu = 0, whereas the variant below takes a
// full-length x and finds the cone slice itself.
void updateSOConeCompErr(ZQ_context* zq, const double* lambda, double* err) {
  const ZqBarrier* b = zq->bar;
  if (b->cone.K == 0) return;
  foldComp(zq, b->cone.coneVars, lambda + coneRowBegin(b), err, 0.0);
}

void updateSOConeCompErrBarr(ZQ_context* zq, const double* lambda, const double* x, double* err,
                             double mu) {
  const ZqBarrier* b = zq->bar;
  if (b->cone.K == 0) return;
  foldComp(zq, x + coneVarBegin(b), lambda + coneRowBegin(b), err, mu);
}

// Subtracts M^T z from g in place, so a second call on the same g subtracts it again. err is
// overwritten with the largest |g|, not folded. Without cones, g and err stay untouched and def is
// returned.
double updateSOConeDualFeas(ZQ_context* zq, const double* lambda, double* g, double* err, double def) {
  const ZqBarrier* b = zq->bar;
  const ZqConeData& c = b->cone;
  if (c.K == 0) return def;
  const double* z = lambda + coneRowBegin(b);
  for (int64_t t = 0; t < c.matNnz; ++t) g[c.matCols[t]] -= c.matVals[t] * z[c.matRows[t]];
  double e = 0.0;
  for (int j = 0; j < zq->pre_n; ++j) e = std::max(e, std::fabs(g[j]));
  *err = e;
  return e;
}

namespace {

// The head rule of the step lengths: a head moving towards 0 stops at the
// fraction kappa of its way there.
double headRule(double alpha, double x0, double dx0, double kappa) {
  return dx0 < 0.0 ? std::min(alpha, -kappa * x0 / dx0) : alpha;
}

double tailNorm(ZQ_context* zq, int n, const double* v) { return n > 1 ? cdnrm2(zq, n - 1, v + 1, 1) : 0.0; }

}  // namespace

void SOConeMaxSteplengthII(ZQ_context* zq, const double* x, const double* dx, double* alpha, int squared) {
  const ZqBarrier* b = zq->bar;
  const ZqConeData& c = b->cone;
  const double tau = b->fracToBoundary > 0.0 ? b->fracToBoundary : 0.995;
  const double kappa = squared ? tau * tau : tau;
  double al = 1.0;
  for (int i = 0; i < c.K; ++i) {
    const int o = c.offsets[i], n = c.dims[i];
    al = headRule(al, x[o], dx[o], kappa);
    const double tx = tailNorm(zq, n, x + o), td = tailNorm(zq, n, dx + o);
    const double detDx = dx[o] * dx[o] - td * td;
    if (detDx >= 0.0) continue;
    const double detX = x[o] * x[o] - tx * tx;
    const double tailDot = n > 1 ? cddot(zq, n - 1, x + o + 1, 1, dx + o + 1, 1) : 0.0;
    const double beta = 2.0 * (x[o] * dx[o] - tailDot);
    // Discriminant of det(x + a dx) = (1 - kappa) det(x), a quadratic in the step a.
    const double disc = beta * beta - 4.0 * detDx * kappa * detX;
    // With detDx negative and x inside its cone this is the positive root. For x = (1, 0), dx =
    // (0, 2) and kappa = 0.995 it is about 0.4988; kappa = 0.995^2 gives 0.4975, as in
    // SOConeMaxSteplength.
    if (disc > 0.0) al = std::min(al, (-beta - std::sqrt(disc)) / (2.0 * detDx));
    else zql_printf(zq, "no root to give the max steplength!\n");
  }
  *alpha = al;
}

void SOConeMaxSteplengthIII(ZQ_context* zq, const double* x, const double* dx, double* alpha) {
  const ZqBarrier* b = zq->bar;
  const ZqConeData& c = b->cone;
  const double tau = b->fracToBoundary > 0.0 ? b->fracToBoundary : 0.995;
  ZqWork<double> inv(zq, c.N), t(zq, c.N);
  SOConeInv(zq, x, inv.get());
  // Uses x^-1 o dx in place of P(x^-1/2) dx, which takes an inverse but no cone square root. The
  // two agree when x is a multiple of the unit element.
  SOConeProduct(zq, inv.get(), dx, t.get());
  double al = 1.0;
  for (int i = 0; i < c.K; ++i) {
    const int o = c.offsets[i], n = c.dims[i];
    al = headRule(al, x[o], dx[o], tau);
    const double d = tailNorm(zq, n, t.get() + o) - t[o];
    if (d > 0.0) al = std::min(al, std::min(tau / d, 1.0));
  }
  *alpha = al;
}
