/*
 * Estimates the multipliers of the barrier problem and repairs them so that inequality and cone
 * multipliers stay usable. computeLambdaBar solves a least-squares problem, by QR or the augmented
 * system, and sends the result through replaceNegByZero for lambdaWork, and through
 * replaceNegByPrimal and resetBndMultipliers for lambdaLS. The repairs compare a multiplier with
 * the primal estimate mu/s, so mu must be current and the slacks nonzero. barrierSlackRow ties
 * slack pairs to rows throughout. The routines share the block's work vectors, whose contents do
 * not survive a call.
 */
#include "interior/bar_multipliers.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/cone_steps.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/jacobian_qr.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Primal position of the slack of pair t.
int slackPos(const ZqBarrier* b, int t) {
  return t < b->numIneqRows ? b->numBarVars + t : b->numBarVars + b->coneDim + t;
}

int coneRowBegin(const ZqBarrier* b) { return b->numEqRows + b->numIneqRows; }
int conePrimalBegin(const ZqBarrier* b) { return b->numBarVars + b->numIneqRows; }
bool hasCones(const ZqBarrier* b) { return b->numCones > 0 && b->coneDim > 0; }

bool directAlgorithm(const ZQ_context* zq) {
  return zq->eff.algorithm == optWord("algorithm", "direct");
}

}  // namespace

// Cone and fixed-variable rows lie between the two kinds of pairs. With 2 equality rows, 3
// inequality rows, numRows 9 and 1 fixed row, pair 2 is row 4 and pair 3 is row 10.
int barrierSlackRow(const ZqBarrier* b, int t) {
  return t < b->numIneqRows ? b->numEqRows + t : b->numRows + b->numFixRows + (t - b->numIneqRows);
}

void computeLambdaBar(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal, m = b->numCons;
  if (m <= 0) return;
  // At this point of a shifted convex start the estimate is left untouched, so lambdaLS and
  // lambdaWork keep their earlier values.
  if (b->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex") &&
      b->loopx.minorIterations == 1)
    return;
  LinsysTimer timer(zq, kZqWallLsMultipliers);
  double* rhs = b->wP[1];
  double* primalOut = b->wP[0];
  double* rowRhs = b->wC[0];
  const bool cg = zq->eff.algorithm == optWord("algorithm", "cg");
  std::copy(b->gradB, b->gradB + np, rhs);
  if (cg) {
    // The conjugate-gradient variant estimates a correction from the residual.
    multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->lambdaB, primalOut);
    // The right-hand side becomes the dual residual, so the solve returns a correction; lambdaB
    // has to be added back before the repairs look at signs.
    for (int i = 0; i < np; ++i) rhs[i] -= primalOut[i];
  }
  std::fill(rowRhs, rowRhs + m, 0.0);
  if (zq->eff.linsolver == optWord("linsolver", "qr")) {
    QRleastSquaresSolve(zq, np, m, b->qrRank, b->denseJac, np, b->densePiv1, b->denseVec1,
                        b->denseWork, int(b->denseLwork), rhs, b->lambdaLS);
  } else {
    barrierAUGsolve(zq, primalOut, b->lambdaLS, rhs, rowRhs, b->wPC[0], b->wPC[1], b->wPC[2],
                    b->wPC[3], 5);
  }
  if (cg)
    for (int i = 0; i < m; ++i) b->lambdaLS[i] += b->lambdaB[i];

  // The sign-repaired copy the termination tests read.
  std::copy(b->lambdaLS, b->lambdaLS + m, b->lambdaWork);
  replaceNegByZero(zq, b->lambdaWork, rowRhs);

  // lambdaWork must be copied before this call: there negative entries become 0, whereas here
  // small ones become mu/s. rowRhs is free as scratch once the solve is done.
  replaceNegByPrimal(zq, b->xB, b->lambdaLS, rowRhs);
  if (b->loopx.minorIterations == 0) {
    // At the start of the solve the direct algorithm keeps its multipliers at least
    // bar_slackboundpush from zero; the cap of 1e10 stops a huge estimate from dominating.
    const double lo = directAlgorithm(zq) ? zq->eff.bar_slackboundpush : 1e-15;
    for (int t = 0; t < b->numSlacks; ++t) {
      double& l = b->lambdaLS[barrierSlackRow(b, t)];
      l = std::min(std::max(l, lo), 1e10);
    }
  }
  resetBndMultipliers(zq, b->lambdaLS);
}

double barLambdaMaxViol(ZQ_context* zq, const double* lambda) {
  const ZqBarrier* b = zq->bar;
  if (b->numSlacks <= 0) return 0.0;
  // Starting from 0 makes positive multipliers irrelevant: a minimum of -0.3 returns 0.3, a
  // minimum of 2 returns 0.
  double lo = 0.0;
  for (int t = 0; t < b->numSlacks; ++t) lo = std::min(lo, lambda[barrierSlackRow(b, t)]);
  return -lo;
}

void replaceNegByZero(ZQ_context* zq, double* lambda, double* work) {
  const ZqBarrier* b = zq->bar;
  const int m = b->numCons;
  std::copy(lambda, lambda + m, work);
  for (int t = 0; t < b->numSlacks; ++t) {
    const int r = barrierSlackRow(b, t);
    if (work[r] < 0.0) work[r] = 0.0;
  }
  // A cone block is judged as a whole, since its entries other than the first may be negative
  // inside the cone.
  if (hasCones(b)) SOConeSetInfeasibleToZero(zq, work + coneRowBegin(b));
  std::copy(work, work + m, lambda);
}

void barLambdaPrimalToLS(ZQ_context* zq, double /*tau*/, const double* x, const double* lambdaLS,
                         double* out, int /*flag*/) {
  const ZqBarrier* b = zq->bar;
  const double mu = b->mu;
  // h is the largest common fraction of the way from pi to the least-squares value that keeps
  // every pair non-negative. Only negative l can bring it below 1: pi = 1 and l = -3 give 0.25,
  // where the blend is 1 + 0.25 * (-4) = 0. Another pair with pi = 2 and l = 6 then becomes 3.
  double h = 1.0;
  for (int t = 0; t < b->numSlacks; ++t) {
    const double l = lambdaLS[barrierSlackRow(b, t)];
    const double pi = mu / x[slackPos(b, t)];
    if (l < pi) h = std::min(h, pi / (pi - l));
  }
  // Equality rows keep the least-squares value, and cone rows are not blended but shifted at the
  // end.
  std::copy(lambdaLS, lambdaLS + b->numCons, out);
  if (h < 1.0) {
    for (int t = 0; t < b->numSlacks; ++t) {
      const int r = barrierSlackRow(b, t);
      const double pi = mu / x[slackPos(b, t)];
      out[r] = pi + h * (lambdaLS[r] - pi);
    }
  }
  // Rounding can leave the pair that determined h slightly below zero, so the sign is enforced
  // once more.
  for (int t = 0; t < b->numSlacks; ++t) {
    double& o = out[barrierSlackRow(b, t)];
    if (o < 0.0) o = 0.0;
  }
  if (hasCones(b)) SOConeShiftByMargin(zq, out + coneRowBegin(b), mu);
}

void replaceNegByPrimal(ZQ_context* zq, const double* x, double* lambda, double* work) {
  const ZqBarrier* b = zq->bar;
  const double mu = b->mu;
  const int m = b->numCons;
  std::copy(lambda, lambda + m, work);
  const bool direct = directAlgorithm(zq);
  for (int t = 0; t < b->numSlacks; ++t) {
    const int r = barrierSlackRow(b, t);
    const double pi = mu / x[slackPos(b, t)];
    // The direct algorithm also replaces multipliers that are positive but tiny against pi. With
    // mu = 0.1 and s = 0.01, pi is 10 and theta 1e-4, so 5e-5 becomes 10 while 1e-3 stays.
    const double theta = direct ? std::max(1e-15, 1e-5 * pi) : 1e-15;
    if (lambda[r] < theta) work[r] = pi;
  }
  if (hasCones(b)) {
    const ZqConeData& c = b->cone;
    const int K = c.K;
    ZqWork<double> detL(zq, K), detX(zq, K);
    double* lc = work + coneRowBegin(b);
    const double* xc = x + conePrimalBegin(b);
    SOConeDet(zq, lc, detL.get());
    SOConeDet(zq, xc, detX.get());
    for (int k = 0; k < K; ++k) {
      const double dx = detX[k];
      // mu²/dx is the determinant of the replacement block itself, so a block is replaced when it
      // falls short of that. For mu = 0.1 and x = (2, 1), dx is 3 and the block becomes about
      // (0.067, -0.033), with determinant 0.0033.
      if (!(detL[k] < mu * mu / dx)) continue;
      // mu times the cone inverse of the primal block.
      const int o = c.offsets[k], d = c.dims[k];
      lc[o] = mu * xc[o] / dx;
      for (int i = 1; i < d; ++i) lc[o + i] = -mu * xc[o + i] / dx;
    }
    SOConeShiftByMargin(zq, lc, std::max(1e-15, mu));
  }
  std::copy(work, work + m, lambda);
}

// Each bound multiplier is raised towards the value that cancels the dual residual of its
// variable, limited by a multiple of mu/s. The residual is updated after every change, so the
// order of the rows matters.
void resetBndMultipliers(ZQ_context* zq, double* lambda) {
  ZqBarrier* b = zq->bar;
  if (b->numBndRows <= 0) return;
  const int np = b->numPrimal, m = b->numCons;
  const double mu = b->mu;
  double* res = b->wP[0];
  multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, lambda, res);
  for (int i = 0; i < np; ++i) res[i] = b->gradB[i] - res[i];
  const bool first = zq->num_iters == 0;
  const int rowBase = b->numRows + b->numFixRows;
  for (int pass = 0; pass < 2; ++pass) {
    // When a variable has both bounds, its lower row sees the residual already reduced by the
    // upper one, so the two do not both absorb the same error.
    const int upper = pass == 0 ? 1 : 0;  // upper-sense rows first
    for (int j = 0; j < b->numBndRows; ++j) {
      const int row = rowBase + j;
      if ((b->rowUpperSense[row] != 0) != (upper != 0)) continue;
      const int v = b->bndVar[j];
      const int pos = b->numBarVars + b->numIneqRows + b->coneDim + j;
      const double s = b->xB[pos];
      const double pi = mu / s;
      const double l = lambda[row];
      // Raising an upper row adds to res[v] and raising a lower row subtracts from it, hence the
      // opposite signs. A lower row with l = 0.5 and res[v] = 0.3 gives q = 0.8; if pi is 1 the
      // multiplier becomes 0.8 and the residual 0.
      const double q = upper ? l - res[v] : l + res[v];
      double cand;
      if (first) {
        // Before the first iteration the cap is loose, as mu/s is still a rough guide; later the
        // multiplier may not be raised past pi.
        cand = std::min(q, 1e6 * pi);
      } else {
        if (!(q > l && q > 1e-15)) continue;
        cand = std::min(q, pi);
      }
      if (!(cand > l)) continue;
      lambda[row] = cand;
      res[v] += upper ? cand - l : -(cand - l);
      res[pos] = cand * s - mu;
    }
  }
}

// Signs are turned to one convention, in which upper-sense rows keep their sign and lower-sense
// and equality rows are negated. Constraints are picked through conRow; variable bounds are
// matched by walking the rows.
void barrierLambdaTransformToPre(ZQ_context* zq, const double* lambda, double* out, double* work) {
  const ZqBarrier* b = zq->bar;
  const int n = zq->pre_n, m = zq->pre_m;
  const int eqEnd = b->numEqRows, ineqEnd = b->numEqRows + b->numIneqRows;
  for (int r = 0; r < b->numRows; ++r) {
    if (r < eqEnd)
      work[r] = -lambda[r];
    else if (r < ineqEnd)
      work[r] = b->rowUpperSense[r] ? lambda[r] : -lambda[r];
    else
      work[r] = 0.0;  // cone and conic auxiliary rows
  }
  for (int k = 0; k < m; ++k) out[k] = work[b->conRow[k]];
  const double big = zq->opt.bndrange;
  // The two counters advance only when a variable owns a row, so this loop must visit the
  // variables in the order in which the rows were laid out. A two-sided variable, a free one and
  // an upper-bounded one use bndRow, bndRow + 1, nothing, then bndRow + 2.
  int fixRow = b->numRows;
  int bndRow = b->numRows + b->numFixRows;
  for (int k = 0; k < n; ++k) {
    const bool lo = std::fabs(zq->pre_xLoBnds[k]) < big;
    const bool up = std::fabs(zq->pre_xUpBnds[k]) < big;
    double v = 0.0;
    if (lo && up && zq->varBndType[k] == 4) {
      v = -lambda[fixRow++];
    } else if (lo && up) {
      // The lower row comes first, then the upper row: multipliers 0.2 and 0.5 give 0.3.
      v = lambda[bndRow + 1] - lambda[bndRow];
      bndRow += 2;
    } else if (lo) {
      v = -lambda[bndRow++];
    } else if (up) {
      v = lambda[bndRow++];
    }
    out[m + k] = v;
  }
}

double getMinIneqLambdaVal(ZQ_context* zq, const double* lambda) {
  const ZqBarrier* b = zq->bar;
  if (b->numCons <= 0 || b->numSlacks <= 0) return 0.0;
  // The start value lies far above the 1e10 clip of the inequality multipliers; unlike
  // barLambdaMaxViol, the result keeps its sign and may be positive.
  double lo = 1e99;
  for (int t = 0; t < b->numSlacks; ++t) lo = std::min(lo, lambda[barrierSlackRow(b, t)]);
  return lo;
}

void initializeLambdaIneq(ZQ_context* zq, double* lambda, double value) {
  const ZqBarrier* b = zq->bar;
  const double lo = directAlgorithm(zq) ? value : 1e-15;
  for (int t = 0; t < b->numSlacks; ++t) {
    double& l = lambda[barrierSlackRow(b, t)];
    // The upper limit is applied last, so a value above 1e10 still yields 1e10.
    l = std::min(std::max(l, lo), 1e10);
  }
}

void barrierLambdaScaleWeak(ZQ_context* zq, const double* x, const double* lambda, double* v) {
  const ZqBarrier* b = zq->bar;
  const double f = std::pow(b->mu, 0.4);
  for (int t = 0; t < b->numSlacks; ++t) {
    const int r = barrierSlackRow(b, t);
    // All three tests must hold, which singles out pairs where neither slack nor multiplier is
    // clearly away from zero. With mu = 1e-5 the factor is 0.01, so an entry of 0.005 becomes
    // 5e-5.
    if (x[slackPos(b, t)] <= 0.01 && lambda[r] <= 0.01 && v[r] <= 0.01) v[r] *= f;
  }
}
