/*
 * Computes the barrier parameter mu over the life of a pass. initmutol or initRestorationMu sets
 * the start value, and updatemutol then picks one rule per call and writes mu, muAux, muPow and
 * the fraction to the boundary. The adaptive and predictor rules measure the complementarity
 * products through getDualityGap and hold their result near muPrev, so muPrev must carry the old
 * mu before they run. computeDynamicMu only proposes a value in muDyn and leaves mu alone. Values
 * from the update rules end in barrierBoundNewMu, while the two start routines set mu without it.
 */
#include "interior/bar_mu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_steplength.h"
#include "interior/barrier.h"
#include "interior/cone_steps.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"

namespace {

constexpr double kMuLowest = 3e-16;

// The cone block lies between the inequality slacks and the bound slacks. With numBarVars 10,
// numIneqRows 3 and coneDim 4, pair 2 sits at 12 and pair 3 at 17.
int slackPos(const ZqBarrier* b, int t) {
  return t < b->numIneqRows ? b->numBarVars + t : b->numBarVars + b->coneDim + t;
}

// An empty cone block counts as no cones, so that it does not enlarge the divisor of the averages.
int numCones(const ZqBarrier* b) { return b->coneDim > 0 ? b->numCones : 0; }

// Slack pairs or cones present: the barrier terms exist.
bool hasBarrierTerms(const ZqBarrier* b) { return b->numSlacks + numCones(b) > 0; }

// The temporary mode counts as monotone only from its second iteration; updatemutol treats the
// first one separately, restarting mu from the measured complementarity.
bool monotoneRule(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  return zq->eff.bar_murule == optWord("bar_murule", "monotone") ||
         (b->loopx.tempMonotone && b->loopx.tempMonotoneIters > 1);
}

// The interval a new adaptive or predictor value may take around muPrev.
double clampAroundPrevious(double mu, double prev) {
  // The square is the smaller term once prev is below 1e-8. For prev = 1e-4 the interval is
  // [1e-12, 1e4]; for prev = 1e-10 the lower end would be 1e-20 and kMuLowest takes its place.
  const double lo = std::max(std::min(1e-8 * prev, prev * prev), kMuLowest);
  const double hi = std::min(std::max(std::sqrt(prev), 1e8 * prev), 1e16);
  return std::min(std::max(mu, lo), hi);
}

// Scale of a ratio; a scale not yet measured counts as 1.
double ratioOver(double v, double scale) { return scale > 0.0 ? v / scale : v; }

}  // namespace

double getDualityGap(ZQ_context* zq, const double* x, const double* lambda, int withProducts,
                     double* minProd, double* maxProd, double* avgProd) {
  const ZqBarrier* b = zq->bar;
  const int K = numCones(b);
  // Returning here avoids a division by zero in the average and keeps the DBL_MAX start values
  // from reaching the caller.
  if (b->numSlacks + K <= 0) {
    if (minProd) *minProd = 0.0;
    if (maxProd) *maxProd = 0.0;
    if (avgProd) *avgProd = 0.0;
    return 0.0;
  }
  double lo = DBL_MAX, hi = -DBL_MAX, sum = 0.0;
  auto take = [&](double p) {
    lo = std::min(lo, p);
    hi = std::max(hi, p);
    sum += p;
  };
  for (int t = 0; t < b->numSlacks; ++t) {
    // A negative slack or multiplier counts as 0, so an infeasible pair lowers the minimum to 0
    // instead of cancelling other products in the sum.
    const double s = std::max(0.0, x[slackPos(b, t)]);
    double p = std::max(0.0, lambda[barrierSlackRow(b, t)]) * s;
    // The cap makes the term s * min(lambda, 1), so a large multiplier cannot inflate it: s = 0.01
    // with lambda = 50 gives 0.01, not 0.5.
    if (!withProducts) p = std::min(p, s);
    take(p);
  }
  if (K > 0) {
    const ZqConeData& c = b->cone;
    const double* xc = x + b->numBarVars + b->numIneqRows;
    const double* lc = lambda + b->numEqRows + b->numIneqRows;
    for (int k = 0; k < K; ++k) {
      const int o = c.offsets[k], d = c.dims[k];
      double p = 0.0;
      // A cone contributes one product for its whole block, and 0 unless both leading entries are
      // positive.
      if (xc[o] > 0.0 && lc[o] > 0.0)
        for (int i = 0; i < d; ++i) p += xc[o + i] * lc[o + i];
      if (!withProducts) p = std::min(p, std::max(0.0, xc[o]));
      take(p);
    }
  }
  sum = std::max(sum, 0.0);
  if (minProd) *minProd = std::max(lo, 0.0);
  if (maxProd) *maxProd = std::max(hi, 0.0);
  if (avgProd) *avgProd = sum / double(b->numSlacks + K);
  return sum;
}

// Under the monotone rule, after repeated mu resets, or for an MPEC with a quasi-Newton Hessian,
// the floor is just kMuLowest. Otherwise it follows the remaining error, so mu is not driven far
// below what the current accuracy justifies.
double enforceMinMu(ZQ_context* zq, double value) {
  const ZqBarrier* b = zq->bar;
  const ZqBarLoopFields& l = b->loopx;
  const int h = zq->eff.hessopt;
  const bool quasiNewton = h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") ||
                           h == optWord("hessopt", "lbfgs");
  double floor = kMuLowest;
  if (!(zq->eff.bar_murule == optWord("bar_murule", "monotone") || l.muResets > 1 ||
        (zq->pclass.is_mpec && quasiNewton))) {
    const double E = std::max(b->barDualFeas, b->barPrimFeas);
    const double rho =
        std::max(ratioOver(b->barDualFeas, l.muTolScale), ratioOver(b->barPrimFeas, l.feasScale));
    // With E = 1e-3 and no refinement, t is 1e-9; with rho also 1e-3 the second term is 1e-5, so
    // the floor becomes 1e-9. During refinement the same E gives 1e-13.
    double t;
    if (b->refinements > 0 || (l.nearOptimal && l.objStallCount > 2))
      t = std::min(1e-8, 1e-10 * E);
    else if (E <= 0.01 && 1e-6 * E <= 1e-8)
      t = 1e-6 * E;
    else
      t = 1e-8;
    floor = std::max(kMuLowest, std::min(t, 0.01 * rho));
  }
  return std::max(value, floor);
}

double enforceMaxMu(ZQ_context* zq, double value) { return std::min(value, zq->opt.bar_maxmu); }

// The order decides conflicts: bar_maxmu wins over the floor, and muMin, applied last, wins over
// both.
double barrierBoundNewMu(ZQ_context* zq, double value) {
  double mu = enforceMinMu(zq, value);
  mu = enforceMaxMu(zq, mu);
  return std::max(mu, zq->bar->muMin);
}

void adaptivemu(ZQ_context* zq, const double* x, const double* lambda) {
  ZqBarrier* b = zq->bar;
  double lo = 0.0, avg = 0.0;
  getDualityGap(zq, x, lambda, 1, &lo, nullptr, &avg);
  // xi is 1 when all products are equal and tends to 0 when one lags far behind. A vanishing
  // average counts as perfectly centred, which avoids dividing by it.
  const double xi = std::fabs(avg) < 1e-15 ? 1.0 : lo / avg;
  // Poor centring gives a larger mu. xi = 0.5 gives sigma 0.05 and mu = 1.25e-5 * avg; xi = 0.01
  // would give 4.95, is cut to 2, and yields 0.8 * avg. At xi = 1 the product is 0 and the clamp
  // lifts it.
  const double sigma = std::fabs(xi) < 1e-15 ? 2.0 : std::min(2.0, 0.05 * (1.0 - xi) / xi);
  const double mu = 0.1 * sigma * sigma * sigma * avg;
  b->mu = barrierBoundNewMu(zq, clampAroundPrevious(mu, b->muPrev));
}

void computeDynamicMu(ZQ_context* zq, double gap, const double* x, const double* lambda,
                      const double* dx, const double* dLambda, double* trialX,
                      double* trialLambda, double* work, double* alphaP, double* alphaD) {
  ZqBarrier* b = zq->bar;
  double alpha = 1.0, aP = 1.0, aD = 1.0;
  barrierStepLengths(zq, x, dx, lambda, dLambda, &alpha, &aP, &aD, nullptr, nullptr, 1.0);
  *alphaP = aP;
  *alphaD = aD;
  const int nb = b->numBarVars, np = b->numPrimal, m = b->numCons;
  const int coneBegin = nb + b->numIneqRows, coneEnd = coneBegin + b->coneDim;
  for (int i = 0; i < np; ++i) {
    if (i < nb || (i >= coneBegin && i < coneEnd)) {
      trialX[i] = x[i] + aP * dx[i];
    } else {
      // Slacks move relatively and stop at zero.
      trialX[i] = std::max(0.0, x[i] + aP * x[i] * dx[i]);
    }
  }
  // The step can carry cone blocks and multipliers out of their region, so both are repaired
  // before the products are measured.
  if (numCones(b) > 0) SOConeSetInfeasibleToZero(zq, trialX + coneBegin);
  for (int i = 0; i < m; ++i) trialLambda[i] = lambda[i] + aD * dLambda[i];
  replaceNegByZero(zq, trialLambda, work);
  if (!hasBarrierTerms(b)) {
    b->mux.muDyn = 0.0;
    return;
  }
  const double gapAff = getDualityGap(zq, trialX, trialLambda, 1, nullptr, nullptr, nullptr);
  double muDyn = 0.0;
  if (gap > 0.0) {
    // The cubed ratio rewards a good predictor: gap 1, gapAff 0.1 and 10 pairs give 1e-4, whereas
    // no progress gives the average gap 0.1. A gap of 0 leaves muDyn at 0 until the bounds raise
    // it.
    const double r = gapAff / gap;
    muDyn = gap * r * r * r / double(b->numSlacks + numCones(b));
  }
  b->mux.muDyn = barrierBoundNewMu(zq, clampAroundPrevious(muDyn, b->muPrev));
}

// Re-entering a phase resumes from the mu saved at the switch instead of bar_initmu. Without
// barrier terms mu is 0, and muAux takes the tighter of the two tolerances.
void initmutol(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (hasBarrierTerms(b)) {
    b->mu = zq->eff.bar_initmu;
    if (b->barrierMode == 5)
      b->mu = b->mux.muAtPhaseEntry;
    else if (b->barrierMode == 4 && b->loopx.feasPhaseEntries > 0)
      b->mu = b->mux.muAtPhaseExit;
    b->muAux = b->mu;
  } else {
    b->mu = 0.0;
    b->muAux = std::min(zq->opt.feastol, zq->opt.opttol);
  }
  b->muPrev = b->mu;
  b->mux.muPow = std::pow(b->mu, 0.4);
}

void initRestorationMu(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  double v = b->mux.muAtPhaseEntry;
  // Large row residuals call for a large mu: 1e-3 at entry and a largest residual of 5 give 5, if
  // bar_maxmu allows it.
  for (int i = 0; i < b->numCons; ++i) v = std::max(v, std::fabs(b->cB[i]));
  v = std::max(v, kMuLowest);
  b->mu = std::min(std::max(std::min(v, zq->opt.bar_maxmu), 3e-16), 1e16);
  b->muAux = b->mu;
  b->muPrev = b->mu;
  b->mux.muPow = std::pow(b->mu, 0.4);
}

void initpt_mu_tol(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int nb = b->numBarVars, np = b->numPrimal;
  double* g = b->wP[1];
  double* r = b->wP[0];
  // Only the leading nb entries of the gradient are taken; at slacks and cones g stays 0, so r
  // holds the multiplier term alone there.
  std::fill(g, g + np, 0.0);
  std::copy(b->gradB, b->gradB + nb, g);
  multiplyATv(zq, 0, np, b->numCons, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->lambdaB, r);
  for (int i = 0; i < np; ++i) r[i] = g[i] - r[i];
  double d = 0.0;
  for (int i = 0; i < nb; ++i) d = std::max(d, std::fabs(r[i]));
  double a = 0.0;
  const int K = numCones(b);
  if (b->numSlacks + K > 0) {
    for (int t = 0; t < b->numSlacks; ++t) a += std::fabs(r[slackPos(b, t)]);
    if (K > 0) {
      const ZqConeData& c = b->cone;
      const double* rc = r + nb + b->numIneqRows;
      const double* lc = b->lambdaB + b->numEqRows + b->numIneqRows;
      for (int k = 0; k < K; ++k) {
        double p = 0.0;
        for (int i = 0; i < c.dims[k]; ++i) p += rc[c.offsets[k] + i] * lc[c.offsets[k] + i];
        a += std::fabs(p);
      }
    }
    a /= double(b->numSlacks + K);
  }
  // Only the convex start derives mu from the errors, taking the largest of average
  // complementarity, dual residual and primal infeasibility. Other starts keep mu and merely pass
  // it through the bounds.
  if (zq->eff.bar_initpt == optWord("bar_initpt", "convex"))
    b->mu = std::max({a, d, b->barPrimFeas});
  b->mu = barrierBoundNewMu(zq, b->mu);
  b->muAux = 0.1 * b->mu;
}

void updatemutol(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const ZqBarLoopFields& l = b->loopx;
  if (!hasBarrierTerms(b)) {
    // Without slacks and cones there is no barrier term: mu stays 0.
    b->shiftInitPoint = 0;
    return;
  }
  // This path runs once per shifted start: clearing the flag lets the next call reach the regular
  // rules.
  if (b->shiftInitPoint) {
    initpt_mu_tol(zq);
    b->shiftInitPoint = 0;
    b->muPrev = b->mu;
    return;
  }
  // This test comes before the rules, so the end game overrides them. The tiny value is only a
  // request, which barrierBoundNewMu lifts to the floor in force.
  if (l.muResets > 1 || b->refinements > 0 || (l.nearOptimal && l.objStallCount > 2)) {
    b->muPrev = b->mu;
    b->mu = kMuLowest;
  } else if (monotoneRule(zq)) {
    b->muPrev = b->mu;
    // The first updates cut mu a hundredfold, later ones fivefold: 0.1 goes to 1e-3 while muIters
    // is below 3, and to 0.02 afterwards.
    b->mu *= b->muIters < 3 ? 0.01 : 0.2;
  } else if (l.tempMonotone && l.tempMonotoneIters == 1) {
    double avg = 0.0;
    getDualityGap(zq, b->xB, b->lambdaB, 1, nullptr, nullptr, &avg);
    b->mu = std::min(std::max(0.8 * std::min(avg, l.optCompErr), kMuLowest), 1e16);
  } else if (zq->eff.bar_murule == optWord("bar_murule", "adaptive")) {
    b->muPrev = b->mu;
    adaptivemu(zq, b->xB, b->lambdaB);
  }
  b->mu = barrierBoundNewMu(zq, b->mu);
  b->muAux = b->mu;
  b->mux.muPow = std::pow(b->mu, 0.4);
  // The fraction nears 1 only when both errors are small: kktErr 1e-4 with mu 1e-3 gives 0.999,
  // while kktErr 0.01 falls back to 0.995.
  b->fracToBoundary = std::max(0.995, std::min(1.0 - b->kktErr, 1.0 - b->mu));
}
