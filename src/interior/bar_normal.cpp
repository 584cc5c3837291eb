// Normal step of the barrier's conjugate-gradient step.
#include "interior/bar_normal.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/bar_init.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "linalg/blas.h"
#include "linalg/jacobian_qr.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

constexpr double kMachEps = 2.220446049250313e-16;
// Compared with a squared norm, so normalStepFree treats a gradient shorter than about 8.6e-78 as
// zero.
constexpr double kTinyGradSq = 7.458340731200208e-155;
constexpr double kHugeVal = 1.7976931348623157e308;

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

double dot(ZQ_context* zq, int n, const double* a, const double* b) { return cddot(zq, n, a, 1, b, 1); }

// out (numCons) := c + A v; returns its norm.
double linResidual(ZQ_context* zq, const double* v, double* out) {
  const ZqBarrier* b = zq->bar;
  multiplyAv(zq, 0, b->numPrimal, b->numCons, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, v, out);
  // out already holds A v, so adding c in place completes the residual and leaves cB untouched.
  cdaxpy(zq, b->numCons, 1.0, b->cB, 1, out, 1);
  return cdnrm2(zq, b->numCons, out, 1);
}

// Minimum-norm solves with the barrier Jacobian (AUG system without
// refinement, or the dense QR factors), optionally extended by the
// complementarity row a (value rhsExtra).
struct MinNorm {
  ZQ_context* zq;
  double* wPC[4];
  double* yWork;   // numCons
  double* pa;      // numPrimal: projection of a onto the null space of A
  // Set by the first solve that needs the row a. Later solves reuse pa and denom, so one instance
  // must see the same a throughout.
  bool paReady = false;
  double denom = 0.0;

  // x (numPrimal) := minimum-norm solution of A x = rhs (numCons).
  void solveA(const double* rhs, double* x) {
    ZqBarrier* b = zq->bar;
    const int np = b->numPrimal;
    if (zq->eff.linsolver == optWord("linsolver", "qr")) {
      QRminNormSolve(zq, np, b->numCons, b->qrRank, b->denseJac, b->denseMat, np, b->densePiv2, b->denseVec1,
                     b->denseWork, int(b->denseLwork), rhs, x);
      return;
    }
    // Zeros in the primal block and rhs in the constraint block make the augmented system return
    // the minimum-norm x. project fills the blocks the other way round.
    ZqWork<double> zero(zq, np, 0.0);
    barrierAUGsolve(zq, x, yWork, zero.get(), rhs, wPC[0], wPC[1], wPC[2], wPC[3], 0);
  }
  // pa := projection of a onto the null space of A, denom := a.pa kept away
  // from 0 by the regularisation of the constraint block.
  void project(const double* a) {
    ZqBarrier* b = zq->bar;
    const int np = b->numPrimal;
    if (zq->eff.linsolver == optWord("linsolver", "qr")) {
      QRprojection(zq, np, b->numCons, b->qrRank, b->denseJac, b->denseMat, np, b->densePiv1, b->denseVec1,
                   b->denseWork, int(b->denseLwork), a, pa);
    } else {
      ZqWork<double> zero(zq, b->numCons, 0.0);
      barrierAUGsolve(zq, pa, yWork, a, zero.get(), wPC[0], wPC[1], wPC[2], wPC[3], 0);
    }
    denom = dot(zq, np, a, pa);
    if (std::fabs(denom) < 1e-9) {
      // deltaE is preferred, then regKKT, then 1e-8. The shift takes the sign of denom so that it
      // cannot cancel it: -1e-10 with neither regularisation set becomes -1.01e-8.
      const double reg = b->aug.deltaE > 0.0 ? b->aug.deltaE : (b->kkt.regKKT > 0.0 ? b->kkt.regKKT : 1e-8);
      denom += denom >= 0.0 ? reg : -reg;
    }
    paReady = true;
  }
  void solve(const double* rhs, const double* a, double rhsExtra, double* x) {
    // pa lies in the null space of A, so adding a multiple of it keeps A x = rhs while moving a.x
    // to rhsExtra. With a.x = 1 after solveA, rhsExtra = 3 and denom = 2, the multiple is 1 and
    // a.x ends at 3. A shifted denom meets the row only approximately.
    solveA(rhs, x);
    if (!a) return;
    const int np = zq->bar->numPrimal;
    if (!paReady) project(a);
    cdaxpy(zq, np, (rhsExtra - dot(zq, np, a, x)) / denom, pa, 1, x, 1);
  }
};

bool hasCompPairs(const ZQ_context* zq) { return zq->pre_num_compcons > 0; }

bool varHonours(const ZQ_context* zq, int j) {
  return zq->drv.pre_honorbnds && j >= 0 && j < zq->pre_n && zq->drv.pre_honorbnds[j] == 1;
}

// The Cauchy direction must leave protected rows unchanged.
bool mustProtect(const ZQ_context* zq) {
  // A true result makes normalStepRestricted spend a minimum-norm solve on the masked rows;
  // otherwise it uses the plain gradient as its direction.
  const ZqBarrier* b = zq->bar;
  const bool stay = b->stayFeasible && b->inFeasibleMode;
  return (stay && b->numEqRows + b->numFixRows >= 1) || (barrierSomeConstraintHonours(zq) && b->inFeasibleMode) ||
         (zq->eff.honorbnds == optWord("honorbnds", "always") && b->numRows > 0) || b->penaltyOn ||
         hasCompPairs(zq);
}

// The Newton step of this try may be the one of an earlier try.
bool reuseNewton(const ZQ_context* zq) {
  // The Newton step does not depend on the radius, so a retry can take it over while residual and
  // Jacobian stay the same. Algorithms other than cg also need rejectCount to be at least 1.
  const ZqBarrier* b = zq->bar;
  return b->rejectedThisIter && (zq->eff.algorithm == optWord("algorithm", "cg") || b->rejectCount >= 1);
}

// Smallest fraction t in [0, 1] with d_i t >= -bound on the slack entries.
double slackFraction(const ZQ_context* zq, const double* d, double bound) {
  const ZqBarrier* b = zq->bar;
  double t = 1.0;
  // The slacks are the last numSlacks primal entries, and only negative components can limit t. A
  // bound of 0.5 and d[i] = -2 give t = 0.25.
  for (int i = b->numPrimal - b->numSlacks; i < b->numPrimal; ++i)
    if (d[i] < -bound) t = std::min(t, -bound / d[i]);
  return std::max(t, 0.0);
}

// Dogleg parameter between p (squared norm pp) and N (nn) on radius r.
double doglegTheta(double pp, double nn, double d, double r) {
  // Positive root of |p + theta (N - p)| = r, where a is |N - p|^2 and h below is p.(N - p). For p
  // = 1, N = 3 on a line and r = 2: a = 4, bq = 3, h = 2, so theta = (4 - 2) / 4 = 0.5.
  const double a = pp + nn - 2.0 * d, bq = r * r - pp;
  if (r * r >= nn) return 1.0;
  // When p and N coincide, or p already reaches the radius, theta 0 selects p and avoids a
  // division by zero.
  if (a <= 0.0 || bq <= 0.0) return 0.0;
  const double h = d - pp;
  return (std::sqrt(bq * a + h * h) - h) / a;
}

double* mpecNewtonVector(ZQ_context* zq) {
  ZqBarCgFields& cg = zq->bar->cgx;
  const int np = zq->bar->numPrimal;
  if (cg.mpecNewtonLen < np) {
    // Growing the vector discards its old contents, so it starts again from zeros.
    zql_free_double(&cg.mpecNewton);
    zql_malloc_double(zq, &cg.mpecNewton, np);
    std::fill(cg.mpecNewton, cg.mpecNewton + np, 0.0);
    cg.mpecNewtonLen = np;
  }
  return cg.mpecNewton;
}

}  // namespace

namespace {

// Clears the entries of rowRhs whose rows must keep their sign, then
// negates the rest.
void maskProtectedRows(ZQ_context* zq, double* rowRhs) {
  const ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  const bool stay = b->stayFeasible && b->inFeasibleMode;
  const int* conHonour = zq->drv.pre_con_honorbnds;
  // Rows run in the order equalities, inequalities, cone and conic quadratic rows, then fixed
  // variables, then bounds. Only the inequality part of the general rows is masked here.
  const int ineqEnd = b->numRows - b->coneDim - b->numConicQuadVars;
  for (int i = b->numEqRows; i < ineqEnd; ++i) {
    const int con = b->rowCon ? b->rowCon[i] : -1;
    const bool honours = conHonour && con >= 0 && con < zq->pre_m && conHonour[con] == 1;
    if (stay || (b->inFeasibleMode && honours)) rowRhs[i] = 0.0;
  }
  // Fixed rows are cleared only for variables that honour their bounds; staying feasible alone
  // does not clear them.
  for (int k = 0; k < b->numFixRows; ++k)
    if (varHonours(zq, b->fixVar[k])) rowRhs[b->numRows + k] = 0.0;
  for (int k = 0; k < b->numBndRows; ++k) {
    const int j = b->bndVar[k];
    const int row = b->numRows + b->numFixRows + k;
    // Entries below n are the problem's variables and those from n to numVarsWithPen the penalty
    // variables, whose rows are cleared unconditionally. Bound rows of later variables keep their
    // value.
    if (j < n) {
      if (stay || varHonours(zq, j)) rowRhs[row] = 0.0;
    } else if (j < b->numVarsWithPen) {
      rowRhs[row] = 0.0;
    }
  }
  for (int i = 0; i < b->numCons; ++i) rowRhs[i] = -rowRhs[i];
}

}  // namespace

void formCauchyRHS(ZQ_context* zq, const double* c, double* rowRhs, double* g) {
  const ZqBarrier* b = zq->bar;
  const int np = b->numPrimal, m = b->numCons;
  multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, c, g);
  // A g is how the rows change along g, and it is this change that the mask suppresses row by row.
  multiplyAv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, g, rowRhs);
  maskProtectedRows(zq, rowRhs);
}

void normalStepRestricted(ZQ_context* zq, double* v, double* vNormalSq, double* vAux, double* pRedC, double* wC1,
                          double* wC2, double* wP1, double* wP2, double* wP3, double* cgWork1, double* cgWork2,
                          double* cgWork3, double* wPC1, double* wPC2, double* wPC3, double* wPC4,
                          int* normalStepCode, int complementarityRow) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int np = b->numPrimal, m = b->numCons;
  const bool withRow = complementarityRow != 0;
  const double* a = withRow ? b->mpecSwitchWork : nullptr;
  const double pi = withRow ? b->evalx.mpecCompl : 0.0;
  // wC2 is scratch for the multipliers and wP3 holds the projected row, so neither may carry a
  // value across a solve that uses them.
  MinNorm solver{zq, {wPC1, wPC2, wPC3, wPC4}, wC2, wP3};
  // Radius, slack margin and the squared residual.
  *normalStepCode = 0;
  const double r = 0.8 * b->trRadius, half = 0.5 * b->fracToBoundary;
  double cc = dot(zq, m, b->cB, b->cB) + pi * pi;
  if (withRow) cg.mpecResNorm = std::sqrt(cc);
  auto storeResidual = [&](double rho) {
    if (withRow)
      cg.mpecLinResNorm = rho;
    else
      cg.linResNorm = rho;
  };
  // Cauchy direction s (wP1), g = A'c (+ pi a) in wP2.
  double* s = wP1;
  double* g = wP2;
  double q = 0.0;
  if (mustProtect(zq)) {
    formCauchyRHS(zq, b->cB, wC1, g);
    double extra = 0.0;
    if (withRow) {
      // The complementarity row joins g; it is never protected.
      cdaxpy(zq, np, pi, a, 1, g, 1);
      // Adding pi a has changed g, so the rows from formCauchyRHS are out of date and must be
      // formed and masked again.
      multiplyAv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, g, wC1);
      maskProtectedRows(zq, wC1);
      extra = -dot(zq, np, a, g);
    }
    solver.solve(wC1, a, extra, s);
    // wC1 and extra are negated row changes. Flipping the solution makes A s the masked A g, so s
    // points uphill like g and p can step along -s in both branches.
    cdscal(zq, np, -1.0, s, 1);
    q = dot(zq, m, wC1, wC1) + extra * extra;
  } else {
    multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->cB, g);
    if (withRow) cdaxpy(zq, np, pi, a, 1, g, 1);
    // Without protected rows the gradient itself is the direction and no linear solve is needed.
    std::copy(g, g + np, s);
    multiplyAv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, s, wC1);
    q = dot(zq, m, wC1, wC1);
    if (withRow) q += std::pow(dot(zq, np, a, s), 2);
  }
  const double gg = dot(zq, np, g, g);
  const double sn = cdnrm2(zq, np, s, 1);
  // A vanishing Cauchy direction gives the zero step.
  if (sn < kMachEps) {
    std::fill(v, v + np, 0.0);
    *vNormalSq = 0.0;
    *pRedC = 0.0;
    *normalStepCode = kNormalZeroDir;
    storeResidual(std::sqrt(cc));
    // A later try that reuses vAux then reads a zero step instead of one left from another point.
    if (vAux) std::fill(vAux, vAux + np, 0.0);
    return;
  }
  // Cauchy step p (cgWork2).
  bool outside = false;
  double t = 0.0, pp = 0.0;
  // The minimiser of the quadratic along -s is t = gg / q, of length sn gg / q. Cross-multiplying
  // tests it against r without dividing, which also covers q = 0. With sn = 2, gg = 4, q = 1 and r
  // = 3, 8 > 3 shortens t from 4 to 1.5.
  if (sn * gg > r * q) {
    t = r / sn;
    pp = r * r;
    outside = true;
  } else {
    t = q > 0.0 ? gg / q : 0.0;
    pp = t * t * sn * sn;
  }
  double* p = cgWork2;
  for (int j = 0; j < np; ++j) p[j] = -t * s[j];
  // Newton step N (cgWork1).
  double* N = cgWork1;
  // The Newton step with the complementarity row differs from the one without it, so each kind of
  // call reuses only its own stored copy.
  double* keep = withRow ? mpecNewtonVector(zq) : vAux;
  if (reuseNewton(zq) && keep) {
    std::copy(keep, keep + np, N);
  } else {
    solver.solve(b->cB, a, pi, N);
    cdscal(zq, np, -1.0, N, 1);
    // The whole step is stored before any cut, so a retry can cut it afresh for its own radius.
    if (keep) std::copy(N, N + np, keep);
  }
  const double nn = dot(zq, np, N, N);
  const double tp = slackFraction(zq, p, half);
  auto cauchyCandidate = [&](double& pres) {
    for (int j = 0; j < np; ++j) v[j] = tp * p[j];
    *normalStepCode = tp == 1.0 ? kNormalCauchy : kNormalCauchyCut;
    // Squared residual of the quadratic model at the step length t tp. When s equals g, the linear
    // term c.(A s) is exactly gg.
    pres = cc - 2.0 * gg * t * tp + q * t * t * tp * tp;
  };
  // If the Newton branch is not entered, tN = 0 and pN = cc remain, so the final comparison
  // replaces the Cauchy step only when its estimate exceeds the starting residual.
  double tN = 0.0, pN = cc, pres = 0.0;
  bool newton = false;
  if (pp > nn) {
    // A Cauchy step longer than the Newton step: the Cauchy step, cut by
    // the slacks.
    outside = true;
    cauchyCandidate(pres);
  } else {
    // The Newton step cut by the slacks and the radius; whole, or else the
    // Cauchy step (outside the radius) or the dogleg.
    tN = slackFraction(zq, N, half);
    const double nNorm = std::sqrt(nn);
    if (nNorm > 0.0) tN = std::min(tN, r / nNorm);
    // With A N = -c the residual at tN N is (1 - tN) c. For cc = 4 and tN = 0.25 the estimate is
    // 2.25.
    pN = cc * (1.0 - tN) * (1.0 - tN);
    if (equalFloats(tN, 1.0, 1e-15)) {
      std::copy(N, N + np, v);
      *vNormalSq = nn;
      *normalStepCode = kNormalNewton;
      newton = true;
    } else if (outside) {
      cauchyCandidate(pres);
    } else {
      // Dogleg segment D = N - p (wP3) cut by the slacks.
      const double d = dot(zq, np, N, p);
      const double theta = doglegTheta(pp, nn, d, r);
      // wP3 also backs solver.pa. It can be overwritten from here on because no further solve
      // follows.
      double* D = wP3;
      for (int j = 0; j < np; ++j) D[j] = N[j] - p[j];
      if (debugOn(zq))
        for (int j = 0; j < np; ++j) cgWork3[j] = (1.0 - theta) * p[j] + theta * N[j];
      // lo and hi bound the part of the segment p + theta D on which the slacks stay at or above
      // -half. With half = 0.5, p[i] = -1 and D[i] = 2 raise lo to 0.25, while p[i] = 0 and D[i] =
      // -2 lower hi to 0.25. A slack below the limit that D does not raise rules the segment out.
      double lo = 0.0, hi = theta;
      bool cut = false;
      for (int i = np - b->numSlacks; i < np && !cut; ++i) {
        if (p[i] < -half) {
          if (D[i] <= 0.0)
            cut = true;
          else
            lo = std::max(lo, -(p[i] + half) / D[i]);
        } else if (D[i] < 0.0) {
          hi = std::min(hi, -(p[i] + half) / D[i]);
        }
      }
      if (cut || hi < lo) {
        cauchyCandidate(pres);
      } else {
        // The far end hi is taken because the modelled residual shrinks all the way towards N.
        for (int j = 0; j < np; ++j) v[j] = p[j] + hi * D[j];
        *normalStepCode = hi == theta ? kNormalDogleg : kNormalDoglegCut;
        // Here t = gg / q, so the model gives cc - gg t at p, and moving by hi towards N scales
        // the residual by 1 - hi. With cc = 5, gg t = 1 and hi = 0.5 the estimate is 1.
        pres = (cc - gg * t) * (1.0 - hi) * (1.0 - hi);
      }
    }
  }
  // The cut Newton step when it leaves a smaller residual.
  if (!newton) {
    // pres and pN only rank the candidates; the reported reduction is measured below from the step
    // itself.
    if (pres > pN) {
      for (int j = 0; j < np; ++j) v[j] = tN * N[j];
      *normalStepCode = kNormalNewtonCut;
    }
    *vNormalSq = dot(zq, np, v, v);
  }
  // Linearised residual and predicted reduction.
  auto residual = [&] {
    double rho = linResidual(zq, v, wC1);
    if (withRow) rho = std::sqrt(rho * rho + std::pow(dot(zq, np, a, v) + pi, 2));
    return rho;
  };
  double rho = residual();
  *pRedC = std::sqrt(cc) - rho;
  if (*pRedC > 0.0) {
    storeResidual(rho);
    return;
  }
  // No reduction: fall back to the cut Cauchy step, else the zero step.
  *normalStepCode = kNormalFellBack;
  // With outside set there is no second Cauchy try, and a failed step goes straight to zero.
  if (!outside) {
    for (int j = 0; j < np; ++j) v[j] = tp * p[j];
    *vNormalSq = dot(zq, np, v, v);
    rho = residual();
    *pRedC = std::sqrt(cc) - rho;
  }
  // The negated comparison also sends a NaN reduction to the zero step.
  if (!(*pRedC > 0.0)) {
    std::fill(v, v + np, 0.0);
    *vNormalSq = 0.0;
    *pRedC = 0.0;
    *normalStepCode = kNormalNoReduction;
    rho = std::sqrt(cc);
  }
  storeResidual(rho);
}

void normalStepFree(ZQ_context* zq, double* v, double* vNormalSq, double* vAux, double* pRedC, double* wC1,
                    double* wP1, double* /*wP2*/, double* wP3, double* cgWork1, double* cgWork2, double* cgWork3,
                    double* wPC1, double* wPC2, double* wPC3, double* wPC4, int* normalStepCode) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  const int np = b->numPrimal, m = b->numCons;
  // The solver uses wC1 as scratch, the same array that holds A g below, so q must be computed
  // before the first solve.
  MinNorm solver{zq, {wPC1, wPC2, wPC3, wPC4}, wC1, wP3};
  // Radius and the residual's gradient g = A'c (wP1).
  *normalStepCode = 0;
  if (debugOn(zq)) {
    std::fill(cgWork1, cgWork1 + np, 0.0);
    std::fill(cgWork2, cgWork2 + np, 0.0);
    std::fill(cgWork3, cgWork3 + np, 0.0);
  }
  const double r = 0.8 * b->trRadius;
  const double cc = dot(zq, m, b->cB, b->cB);
  double* g = wP1;
  multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->cB, g);
  const double gg = dot(zq, np, g, g);
  // A vanishing gradient gives the zero step.
  if (gg < kTinyGradSq) {
    std::fill(v, v + np, 0.0);
    *normalStepCode = kNormalZeroDir;
    *pRedC = 0.0;
    cg.linResNorm = std::sqrt(cc);
    if (vAux) std::fill(vAux, vAux + np, 0.0);
    *vNormalSq = 0.0;
    return;
  }
  // Cauchy step, then the Newton or dogleg step within the radius.
  double* w = wC1;
  multiplyAv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, g, w);
  const double q = dot(zq, m, w, w);
  const double gn = std::sqrt(gg);
  double* p = cgWork2;
  // The first test keeps gg / q finite: for q >= 1 it cannot exceed gg, and smaller q is checked
  // against the largest double, which q = 0 fails. The second holds when the minimiser along -g
  // lies strictly inside the radius. With gg = 1, q = 2 and r = 1, 1 < 2 holds and t = 0.5.
  if ((q >= 1.0 || gg <= q * kHugeVal) && gg * gn < r * q) {
    const double t = q > 0.0 ? gg / q : 0.0;
    for (int j = 0; j < np; ++j) p[j] = -t * g[j];
    const double pp = gg * t * t;
    double* N = cgWork1;
    // Any rejection in this iteration is enough for reuse here, unlike in reuseNewton.
    if (b->rejectedThisIter && vAux) {
      std::copy(vAux, vAux + np, N);
    } else {
      solver.solve(b->cB, nullptr, 0.0, N);
      cdscal(zq, np, -1.0, N, 1);
      if (vAux) std::copy(N, N + np, vAux);
    }
    const double nn = dot(zq, np, N, N);
    // A Newton step no longer than the Cauchy step leaves no outward segment, so the Cauchy step
    // is kept.
    if (nn <= pp) {
      std::copy(p, p + np, v);
      *normalStepCode = kNormalCauchy;
    } else {
      const double nNorm = std::sqrt(nn);
      const double s = nNorm == 0.0 ? 1.0 : std::min(1.0, r / nNorm);
      // The tolerance accepts the whole Newton step when it exceeds the radius by rounding only.
      if (std::fabs(s - 1.0) <= 1e-8) {
        std::copy(N, N + np, v);
        *normalStepCode = kNormalNewton;
      } else {
        const double theta = doglegTheta(pp, nn, dot(zq, np, N, p), r);
        for (int j = 0; j < np; ++j) v[j] = (1.0 - theta) * p[j] + theta * N[j];
        if (debugOn(zq)) std::copy(v, v + np, cgWork3);
        *normalStepCode = kNormalDogleg;
      }
    }
  } else {
    // Steepest descent to the radius.
    const double f = gn > 0.0 ? r / gn : 0.0;
    for (int j = 0; j < np; ++j) p[j] = -f * g[j];
    std::copy(p, p + np, v);
    *normalStepCode = kNormalCauchy;
    // No Newton step was computed. A retry that reads these zeros finds nn = 0 and settles for its
    // Cauchy step.
    if (vAux) std::fill(vAux, vAux + np, 0.0);
  }
  // No reduction: fall back to the Cauchy step, else the zero step.
  double rho = linResidual(zq, v, wC1);
  *pRedC = std::sqrt(cc) - rho;
  if (!(*pRedC > 0.0)) {
    // p still holds the Cauchy or steepest-descent step, since neither the solve nor the residual
    // writes to cgWork2.
    std::copy(p, p + np, v);
    rho = linResidual(zq, v, wC1);
    *pRedC = std::sqrt(cc) - rho;
    if (!(*pRedC > 0.0)) {
      std::fill(v, v + np, 0.0);
      *pRedC = 0.0;
      *normalStepCode = kNormalNoReduction;
      rho = std::sqrt(cc);
    } else {
      *normalStepCode = kNormalFellBack;
    }
  }
  cg.linResNorm = rho;
  *vNormalSq = dot(zq, np, v, v);
}

void normalStepFreeTruncate(ZQ_context* zq, double* stepLength, double* dx, double* v, double* u,
                            double* vNormalSq, double* pRedC, double* wC1) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal;
  const double tau = b->fracToBoundary;
  double f = 1.0;
  // With tau = 0.9, a component of -1.8 gives f = 0.5, and the smallest such ratio wins.
  for (int i = b->numBarVars; i < np; ++i)
    if (dx[i] < -tau) f = std::min(f, -tau / dx[i]);
  *stepLength = f;
  // Nothing was shortened, so the caller's norm, reduction and residual still hold.
  if (f >= 1.0) return;
  cdscal(zq, np, f, v, 1);
  cdscal(zq, np, f, u, 1);
  cdscal(zq, np, f, dx, 1);
  // One common factor keeps dx = v + u, but the shorter v leaves a different residual, so the
  // values derived from it are renewed.
  const double rho = linResidual(zq, v, wC1);
  *pRedC = cdnrm2(zq, b->numCons, b->cB, 1) - rho;
  b->cgx.linResNorm = rho;
  *vNormalSq = dot(zq, np, v, v);
}

void barrierCgFree(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqBarCgFields& cg = zq->bar->cgx;
  zql_free_double(&cg.mpecNewton);
  // A zero length makes mpecNewtonVector allocate again on its next use.
  cg.mpecNewtonLen = 0;
  zql_free_double(&cg.rowNorm);
  cg.rowNormLen = 0;
  ZqBarrier* b = zq->bar;
  // These barrier pointers may refer to storage owned by cgx. They are cleared before the frees
  // below so that none is left dangling, while pointers to other storage stay as they are.
  if (b->evalx.proximalCenter == cg.proximalCenter) b->evalx.proximalCenter = nullptr;
  if (b->evalx.proximalDiff == cg.proximalDiffStore) b->evalx.proximalDiff = nullptr;
  if (b->proximalDiag == cg.proximalDiagStore) b->proximalDiag = nullptr;
  zql_free_double(&cg.proximalCenter);
  zql_free_double(&cg.feasPhaseEndPoint);
  cg.savedLen = 0;
  zql_free_double(&cg.proximalDiffStore);
  zql_free_double(&cg.proximalDiagStore);
  cg.proximalLen = 0;
}
