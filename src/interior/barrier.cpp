// The barrier pass with direct primal-dual steps: start point and slacks,
// the monotone barrier-parameter rule, the direct step with inertia
// correction, fraction-to-the-boundary step lengths, the filter line search
// with second-order correction, the termination tests and the hand-over of
// the best point to the solve driver.
#include "interior/barrier.h"

#include <algorithm>
#include <cmath>

#include "core/bounds.h"
#include "core/context.h"
#include "core/output.h"
#include "interior/ip_debug.h"
#include "interior/ip_eval.h"
#include "interior/ip_kkt.h"
#include "interior/ip_state.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "eval/measures.h"
#include "zoquel.h"

namespace {

constexpr double kKappaEps = 10.0;       // barrier problem solved when its error <= kKappaEps * mu
constexpr double kKappaMu = 0.2;         // linear decrease of mu
constexpr double kThetaMu = 1.5;         // superlinear decrease of mu
constexpr double kGammaTheta = 1e-5;     // filter margins
constexpr double kGammaPhi = 1e-8;
constexpr double kEtaPhi = 1e-4;         // Armijo factor
constexpr double kSwitchS = 2.3;         // switching-condition exponents
constexpr double kSwitchTheta = 1.1;
constexpr double kKappaSigma = 1e10;     // multiplier safeguard around mu / s
constexpr int kMaxSoc = 4;

enum class End { kGoOn, kStop };

struct Pass {
  ZqIpState& st;
  ZqIpKkt& kkt;
  ZQ_context* zq;
  double thetaCur = 0.0;
  double phiCur = 0.0;
};

double hostObjective(const ZqIpState& st, double f) { return st.objSign * f; }

// Moves each variable with a finite bound strictly inside: at least
// min(push * max(1, |b|), push * (up - lo)) away from each bound.
void pushInside(ZqIpState& st, double push) {
  const double big = st.zq->opt.bndrange;
  for (int c = 0; c < st.nFree; ++c) {
    const int j = st.freeVar[c];
    const double lo = st.xLo[j], up = st.xUp[j];
    const bool lf = std::fabs(lo) < big, uf = std::fabs(up) < big;
    double x = st.x[j];
    if (lf && uf) {
      const double pl = std::min(push * std::max(1.0, std::fabs(lo)), 0.5 * push * (up - lo));
      const double pu = std::min(push * std::max(1.0, std::fabs(up)), 0.5 * push * (up - lo));
      x = std::min(std::max(x, lo + pl), up - pu);
    } else if (lf) {
      x = std::max(x, lo + push * std::max(1.0, std::fabs(lo)));
    } else if (uf) {
      x = std::min(x, up - push * std::max(1.0, std::fabs(up)));
    }
    st.x[j] = x;
  }
  for (int j = 0; j < st.n; ++j)
    if (st.col[j] < 0) st.x[j] = st.xUp[j];
}

// Slack of each inequality side from the constraint values, at least push.
void initSlacks(ZqIpState& st, double push) {
  for (int r = 0; r < st.mI; ++r) {
    const double v = st.inSig[r] * (st.c[st.inCon[r]] - st.inBnd[r]);
    st.s[r] = std::max(v, push);
  }
}

// Measures of the current point in host terms and the best-point store.
void measure(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  ipHostMultipliers(st);
  st.feasErr = getFeaserr(zq, st.n, st.m, st.x, st.xLo, st.xUp, st.c, st.cLo, st.cUp, nullptr, nullptr);
  const double stat = ipLagGradient(st, st.w1);
  st.optErr = std::max(stat, ipComplementarity(st, 0.0));
  st.feasible = st.feasErr <= st.feasTol;
  const bool better = !st.bestSet || (st.feasible && (st.bestFeas > st.feasTol || st.f < st.bestF)) ||
                      (!st.feasible && st.bestFeas > st.feasTol && st.feasErr < st.bestFeas);
  if (!better) return;
  st.bestSet = 1;
  st.bestF = st.f;
  st.bestFeas = st.feasErr;
  st.bestOpt = st.optErr;
  std::copy(st.x, st.x + st.n, st.bestX);
  std::copy(st.c, st.c + st.m, st.bestC);
  for (int k = 0; k < st.n + st.m; ++k) st.bestLam[k] = st.objSign * st.lamHost[k];
}

// Writes the current (converged) or the best point into the context.
void handOver(Pass& p, bool best) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  if (best && st.bestSet) {
    std::copy(st.bestX, st.bestX + st.n, zq->app_x);
    std::copy(st.bestLam, st.bestLam + st.n + st.m, zq->lambda);
    std::copy(st.bestC, st.bestC + st.m, zq->con_values);
    zq->obj_value = hostObjective(st, st.bestF);
    zq->drv.feas_error = st.bestFeas;
    zq->drv.opt_error = st.bestOpt;
    zq->feasible = st.bestFeas <= st.feasTol;
  } else {
    ipHostMultipliers(st);
    std::copy(st.x, st.x + st.n, zq->app_x);
    for (int k = 0; k < st.n + st.m; ++k) zq->lambda[k] = st.objSign * st.lamHost[k];
    std::copy(st.c, st.c + st.m, zq->con_values);
    zq->obj_value = hostObjective(st, st.f);
    zq->drv.feas_error = st.feasErr;
    zq->drv.opt_error = st.optErr;
    zq->feasible = st.feasible;
  }
  if (zq->lsq && zq->lsq_res && !best) std::copy(st.c, st.c + st.cLen, zq->lsq_res);
  if (zq->obj_grad && !zq->lsq) {
    for (int j = 0; j < st.n; ++j) zq->obj_grad[j] = st.objSign * st.grad[j];
  }
  if (zq->jac && !zq->lsq) std::copy(st.jac, st.jac + st.nnzJ, zq->jac);
  zq->num_iters = st.iter;
  zq->drv.bar_outer_iters = st.iter;
  zq->drv.bar_num_cons = st.mE + st.mI + st.mB;
  // The pass works on the host's problem; the solve driver reads the result
  // from the presolved arrays, so the point goes through the presolve map.
  zq->request_code = 4;
  presolveTransform(zq, zq->presolve);
  zq->request_code = 5;
}

// Largest barrier error of the current point for mu: gradient of the
// Lagrangian and complementarity scaled down for large multipliers, and the
// row residuals.
double barrierError(Pass& p, double mu) {
  ZqIpState& st = p.st;
  ipHostMultipliers(st);
  double sum = 0.0;
  for (int r = 0; r < st.mE; ++r) sum += std::fabs(st.y[r]);
  for (int r = 0; r < st.mI; ++r) sum += st.z[r];
  for (int r = 0; r < st.mB; ++r) sum += st.zB[r];
  const int cnt = st.mE + st.mI + st.mB;
  const double sd = cnt > 0 ? std::max(100.0, sum / cnt) / 100.0 : 1.0;
  double sumC = 0.0;
  for (int r = 0; r < st.mI; ++r) sumC += st.z[r];
  for (int r = 0; r < st.mB; ++r) sumC += st.zB[r];
  const int cntC = st.mI + st.mB;
  const double sc = cntC > 0 ? std::max(100.0, sumC / cntC) / 100.0 : 1.0;
  const double stat = ipLagGradient(st, st.w1) / sd;
  double res = 0.0;
  for (int r = 0; r < st.mE; ++r) res = std::max(res, std::fabs(st.c[st.eqCon[r]] - st.cLo[st.eqCon[r]]));
  for (int r = 0; r < st.mI; ++r)
    res = std::max(res, std::fabs(st.inSig[r] * (st.c[st.inCon[r]] - st.inBnd[r]) - st.s[r]));
  return std::max(std::max(stat, res), ipComplementarity(st, mu) / sc);
}

void resetFilter(ZqIpState& st) { st.filterSize = 0; }

void addFilter(ZqIpState& st, double theta, double phi) {
  if (st.filterSize == st.filterCap) {
    // Drop the entry dominated the most: the oldest one.
    std::copy(st.filterTheta + 1, st.filterTheta + st.filterSize, st.filterTheta);
    std::copy(st.filterPhi + 1, st.filterPhi + st.filterSize, st.filterPhi);
    --st.filterSize;
  }
  st.filterTheta[st.filterSize] = theta;
  st.filterPhi[st.filterSize] = phi;
  ++st.filterSize;
}

bool filterAccepts(const ZqIpState& st, double theta, double phi) {
  for (int k = 0; k < st.filterSize; ++k)
    if (theta >= st.filterTheta[k] && phi >= st.filterPhi[k]) return false;
  return true;
}

// The largest step in (0, 1] that keeps each positive quantity above the
// fraction 1 - tau of its value.
double maxStep(const double* v, const double* dv, int count, double tau) {
  double a = 1.0;
  for (int k = 0; k < count; ++k)
    if (dv[k] < 0.0) a = std::min(a, -tau * v[k] / dv[k]);
  return a;
}

double maxBoundStep(const ZqIpState& st, const double* dx, double tau) {
  double a = 1.0;
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    const double t = st.bSig[r] * (st.x[j] - st.bBnd[r]);
    const double dt = st.bSig[r] * dx[j];
    if (dt < 0.0) a = std::min(a, -tau * t / dt);
  }
  return a;
}

// Right-hand side of the step system; rows holds the row residuals (eq rows
// then inequality-side rows) to use, tgtI and tgtB the complementarity
// targets (mu for a plain step).
void formRhs(ZqIpState& st, const double* rows) {
  const int nF = st.nFree, eqBase = nF, inBase = nF + st.mE;
  double* rhs = st.rhs;
  // -(grad f + J^T lambda + z_bounds) over the free variables, with the
  // bound rows' barrier terms mu / t in place of their multipliers.
  double* g = st.w2;
  double* lam = st.w2 + st.n;
  std::fill(lam, lam + st.m, 0.0);
  for (int r = 0; r < st.mE; ++r) lam[st.eqCon[r]] = -st.y[r];
  for (int r = 0; r < st.mI; ++r) lam[st.inCon[r]] -= st.inSig[r] * st.z[r];
  ipLagGradientWith(st, lam, g);
  for (int c = 0; c < nF; ++c) rhs[c] = -g[st.freeVar[c]];
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    const double t = st.bSig[r] * (st.x[j] - st.bBnd[r]);
    rhs[st.col[j]] += st.bSig[r] * st.tgtB[r] / t;
  }
  for (int r = 0; r < st.mE; ++r) rhs[eqBase + r] = rows[r];
  for (int r = 0; r < st.mI; ++r) rhs[inBase + r] = rows[st.mE + r] + st.s[r] - st.tgtI[r] / st.z[r];
}

// Unpacks the solution: dx, dy, dz, then ds from the linearised rows and the
// bound multipliers' steps.
void unpackStep(ZqIpState& st, const double* rows) {
  const int nF = st.nFree, eqBase = nF, inBase = nF + st.mE;
  std::fill(st.dx, st.dx + st.n, 0.0);
  for (int c = 0; c < nF; ++c) st.dx[st.freeVar[c]] = st.rhs[c];
  for (int r = 0; r < st.mE; ++r) st.dy[r] = st.rhs[eqBase + r];
  for (int r = 0; r < st.mI; ++r) st.dz[r] = st.rhs[inBase + r];
  // ds = A_I dx + residual of the row.
  for (int r = 0; r < st.mI; ++r) st.ds[r] = rows[st.mE + r];
  for (int64_t k = 0; k < st.nnzJ; ++k) {
    const int i = st.jacCon[k];
    if (st.inRow[i] < 0) continue;
    for (int q = 0; q < st.inCount[i]; ++q) {
      const int r = st.inRow[i] + q;
      st.ds[r] += st.inSig[r] * st.jac[k] * st.dx[st.jacVar[k]];
    }
  }
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    const double t = st.bSig[r] * (st.x[j] - st.bBnd[r]);
    st.dzB[r] = st.tgtB[r] / t - st.zB[r] - (st.zB[r] / t) * st.bSig[r] * st.dx[j];
  }
}

// Residuals of the rows at (c, s): eq rows then inequality-side rows.
void rowResiduals(const ZqIpState& st, const double* c, const double* s, double* out) {
  for (int r = 0; r < st.mE; ++r) out[r] = c[st.eqCon[r]] - st.cLo[st.eqCon[r]];
  for (int r = 0; r < st.mI; ++r) out[st.mE + r] = st.inSig[r] * (c[st.inCon[r]] - st.inBnd[r]) - s[r];
}

int interimEnd(Pass& p) {
  ZqIpState& st = p.st;
  p.zq->return_code = st.feasible ? ZQ_RC_FEAS_NO_IMPROVE : ZQ_RC_INFEAS_NO_IMPROVE;
  return 0;
}

// Trial point x + a dx, s + a ds with its values. 1 evaluated, 0 the
// evaluation failed (return code set).
int evalTrial(Pass& p, double a, const double* dx, const double* ds) {
  ZqIpState& st = p.st;
  for (int j = 0; j < st.n; ++j) st.xT[j] = st.x[j] + a * dx[j];
  for (int r = 0; r < st.mI; ++r) st.sT[r] = std::max(st.s[r] + a * ds[r], 1e-300);
  return ipEvalFC(st, st.xT, &st.fT, st.cT) < 0 ? 0 : 1;
}

// Filter acceptance of the evaluated trial point. 0 rejected, 1 accepted by
// the Armijo condition, 2 accepted as a feasibility improvement.
int acceptable(Pass& p, double alpha, double gradPhiD, double thetaT, double phiT) {
  ZqIpState& st = p.st;
  if (!std::isfinite(phiT) || !std::isfinite(thetaT) || thetaT > st.thetaMax) return 0;
  if (!filterAccepts(st, thetaT, phiT)) return 0;
  const double theta = p.thetaCur, phi = p.phiCur;
  const bool switching = gradPhiD < 0.0 && alpha * std::pow(-gradPhiD, kSwitchS) > std::pow(theta, kSwitchTheta);
  if (theta <= st.thetaMin && switching) return phiT <= phi + kEtaPhi * alpha * gradPhiD ? 1 : 0;
  // Without row residuals only a lower barrier objective is progress.
  if (theta > 0.0 ? (thetaT <= (1.0 - kGammaTheta) * theta || phiT <= phi - kGammaPhi * theta) : phiT < phi) return 2;
  return 0;
}

// The primal part of a solution for the given row residuals.
void unpackPrimal(const ZqIpState& st, const double* rows, double* dx, double* ds) {
  std::fill(dx, dx + st.n, 0.0);
  for (int c = 0; c < st.nFree; ++c) dx[st.freeVar[c]] = st.rhs[c];
  for (int r = 0; r < st.mI; ++r) ds[r] = rows[st.mE + r];
  for (int64_t k = 0; k < st.nnzJ; ++k) {
    const int i = st.jacCon[k];
    for (int q = 0; i >= 0 && st.inRow[i] >= 0 && q < st.inCount[i]; ++q) {
      const int r = st.inRow[i] + q;
      ds[r] += st.inSig[r] * st.jac[k] * dx[st.jacVar[k]];
    }
  }
}

// Second-order corrections after a rejected full trial that worsened the
// row residuals. 1 a corrected trial was accepted (it becomes the step),
// 0 none, -1 an evaluation failed.
int secondOrderCorrection(Pass& p, double alpha, double gp, double thetaT) {
  ZqIpState& st = p.st;
  const int rowsN = st.mE + st.mI;
  double* rows = st.socRows;
  double* rowsT = st.w1 + st.n;
  rowResiduals(st, st.c, st.s, rows);
  for (int k = 0; k < rowsN; ++k) rows[k] = -alpha * rows[k];
  double thetaPrev = thetaT;
  for (int q = 0; q < kMaxSoc; ++q) {
    rowResiduals(st, st.cT, st.sT, rowsT);
    for (int k = 0; k < rowsN; ++k) rows[k] -= rowsT[k];
    // The system wants -(row value) in the rows: rows holds the negated
    // accumulated residual; pass it with its sign turned back.
    for (int k = 0; k < rowsN; ++k) rowsT[k] = -rows[k];
    formRhs(st, rowsT);
    p.kkt.solve(st.rhs);
    unpackPrimal(st, rowsT, st.dxC, st.dsC);
    const double tau = st.tau;
    const double a = std::min(maxStep(st.s, st.dsC, st.mI, tau), maxBoundStep(st, st.dxC, tau));
    if (!evalTrial(p, a, st.dxC, st.dsC)) return -1;
    const double thetaC = ipTheta(st, st.xT, st.cT, st.sT);
    const double phiC = ipBarrierObj(st, st.fT, st.xT, st.sT);
    if (acceptable(p, alpha, gp, thetaC, phiC)) {
      std::copy(st.dxC, st.dxC + st.n, st.dx);
      std::copy(st.dsC, st.dsC + st.mI, st.ds);
      st.alphaP = a;
      st.socTaken = 1;
      return 1;
    }
    if (thetaC > 0.99 * thetaPrev) break;
    thetaPrev = thetaC;
    for (int k = 0; k < rowsN; ++k) rows[k] *= a;
  }
  return 0;
}

// Line search along the direct step. 1 a trial was accepted (the trial
// arrays hold it, st.alphaP its primal step), 0 none was, -1 an evaluation
// failed.
int lineSearch(Pass& p, double alphaMax) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  // Directional derivative of the barrier objective.
  double gp = 0.0;
  for (int j = 0; j < st.n; ++j) gp += st.grad[j] * st.dx[j];
  for (int r = 0; r < st.mI; ++r) gp -= st.mu * st.ds[r] / st.s[r];
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    gp -= st.mu * st.dx[j] / (st.x[j] - st.bBnd[r]);
  }
  const double alphaMin = 1e-14;
  st.backtracks = 0;
  st.socTaken = 0;
  const int maxTrials = std::max(zq->opt.linesearch_maxtrials, 60);
  double alpha = alphaMax;
  for (int trial = 0; trial < maxTrials && alpha >= alphaMin; ++trial) {
    if (!evalTrial(p, alpha, st.dx, st.ds)) return -1;
    const double thetaT = ipTheta(st, st.xT, st.cT, st.sT);
    const double phiT = ipBarrierObj(st, st.fT, st.xT, st.sT);
    int ok = acceptable(p, alpha, gp, thetaT, phiT);
    if (!ok && trial == 0 && zq->opt.soc != 0 && thetaT >= p.thetaCur && st.mE + st.mI > 0) {
      const int soc = secondOrderCorrection(p, alpha, gp, thetaT);
      if (soc < 0) return -1;
      if (soc > 0) {
        addFilter(st, (1.0 - kGammaTheta) * p.thetaCur, p.phiCur - kGammaPhi * p.thetaCur);
        return 1;
      }
    }
    if (ok) {
      st.alphaP = alpha;
      if (ok == 2) addFilter(st, (1.0 - kGammaTheta) * p.thetaCur, p.phiCur - kGammaPhi * p.thetaCur);
      return 1;
    }
    alpha *= 0.5;
    ++st.backtracks;
  }
  return 0;
}

// Start point: inside the bounds, slacks, multipliers 1, first evaluations.
// 0 ready, -1 the pass ends (return code set).
int start(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  std::copy(zq->app_x, zq->app_x + st.n, st.x);
  const double push = zq->eff.bar_slackboundpush > 0.0 ? std::min(zq->eff.bar_slackboundpush, 0.1) : 0.01;
  // Linear constraints and no host routines: the predictor-corrector rule
  // unless the monotone rule was asked for; it starts farther inside.
  const ZqModel* mod = zq->model;
  const bool linearCons = mod && mod->n_cb == 0 && mod->n_conic == 0 && (!mod->quad || mod->quad->con_nnz == 0);
  st.mpc = linearCons && !zq->lsq && zq->eff.bar_murule != optWord("bar_murule", "monotone");
  pushInside(st, st.mpc ? 0.1 : push);
  if (ipEvalFC(st, st.x, &st.f, st.c) < 0) return -1;
  if (!std::isfinite(st.f)) {
    zql_printf(zq, "ERROR: Objective function undefined at the initial point.\n");
    zql_printf(zq, "       Please choose an initial point where the objective is defined.\n");
    zq->return_code = ZQ_RC_EVAL_ERR;
    return -1;
  }
  for (int i = 0; i < st.m; ++i) {
    if (std::isfinite(st.c[i])) continue;
    // (a least-squares model has m = 0: its residuals were tested by the
    // evaluation layer)
    if (zq->con_names && zq->con_names[i]) {
      zql_printf(zq, "\nERROR: Constraint %s is undefined at the initial point.\n", zq->con_names[i]);
    } else {
      zql_printf(zq, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", i);
    }
    zql_printf(zq, "       Please choose an initial point where all functions are defined.\n");
    zq->return_code = ZQ_RC_EVAL_ERR;
    return -1;
  }
  if (!ipEvalGA(st)) return -1;
  st.mu = zq->eff.bar_initmu > 0.0 ? zq->eff.bar_initmu : 0.1;
  initSlacks(st, st.mpc ? std::max(push, 1.0) : push);
  for (int r = 0; r < st.mI; ++r) st.z[r] = 1.0;
  for (int r = 0; r < st.mB; ++r) st.zB[r] = 1.0;
  for (int r = 0; r < st.mE; ++r) st.y[r] = 0.0;
  st.tau = std::max(0.99, 1.0 - st.mu);
  const double theta0 = ipTheta(st, st.x, st.c, st.s);
  st.theta0 = theta0;
  st.thetaMax = 1e4 * std::max(1.0, theta0);
  st.thetaMin = 1e-4 * std::max(1.0, theta0);
  double gmax = 0.0;
  for (int j = 0; j < st.n; ++j) gmax = std::max(gmax, std::fabs(st.grad[j]));
  st.optDivisor = std::max(1.0, gmax);
  const double feas0 = getFeaserr(zq, st.n, st.m, st.x, st.xLo, st.xUp, st.c, st.cLo, st.cUp, nullptr, nullptr);
  st.feasTol = std::min(zq->opt.feastol * std::max(1.0, feas0), zq->opt.feastolabs);
  st.optTol = std::min(zq->opt.opttol * st.optDivisor, zq->opt.opttolabs);
  if (zq->opt.outlev >= 2) printIterHead(zq, zq->opt.outlev, 0, st.f, feas0);
  return 0;
}

// Termination tests at the current point. End::kStop with the return code
// set, else End::kGoOn.
End terminationTests(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  if (st.feasible && st.optErr <= st.optTol) {
    zq->return_code = 0;
    return End::kStop;
  }
  if (st.feasible && st.f < -zq->opt.objrange) {
    zq->return_code = ZQ_RC_UNBOUNDED;
    return End::kStop;
  }
  if (st.iter >= zq->eff.maxit) {
    zq->return_code = st.feasible ? ZQ_RC_ITER_LIMIT_FEAS : ZQ_RC_ITER_LIMIT_INFEAS;
    return End::kStop;
  }
  const double cpu = getElapsedTimeCPU(zq->profile, kZqCpuSolve);
  const double wall = getElapsedTime(zq->profile, kZqWallSolve);
  if (cpu >= zq->opt.maxtimecpu || wall >= zq->opt.maxtime_real) {
    zq->return_code = st.feasible ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    return End::kStop;
  }
  return End::kGoOn;
}

// Monotone rule: lower mu while the barrier problem of the current mu is
// solved to kKappaEps * mu.
void updateMu(Pass& p) {
  ZqIpState& st = p.st;
  const double muMin = std::min(st.optTol, st.feasTol) / 10.0;
  bool changed = false;
  while (st.mu > muMin && barrierError(p, st.mu) <= kKappaEps * st.mu) {
    st.mu = std::max(muMin, std::min(kKappaMu * st.mu, std::pow(st.mu, kThetaMu)));
    st.tau = std::max(0.99, 1.0 - st.mu);
    changed = true;
  }
  if (changed) resetFilter(st);
}

// The accepted trial becomes the iterate: multipliers move by their own step
// lengths and are kept near mu / slack; the new derivatives are evaluated.
// 1 success, 0 an evaluation failed.
int acceptStep(Pass& p) {
  ZqIpState& st = p.st;
  const double aP = st.alphaP, aD = st.alphaD;
  for (int r = 0; r < st.mE; ++r) st.y[r] += aP * st.dy[r];
  for (int r = 0; r < st.mI; ++r) st.z[r] += aD * st.dz[r];
  for (int r = 0; r < st.mB; ++r) st.zB[r] += aD * st.dzB[r];
  double norm = 0.0;
  for (int j = 0; j < st.n; ++j) norm = std::max(norm, std::fabs(st.xT[j] - st.x[j]));
  st.stepNorm = norm;
  if (st.qn) {
    ipHostMultipliers(st);
    std::copy(st.x, st.x + st.n, st.xPrev);
    ipLagGradientWith(st, st.lamHost, st.gradLagPrev);
  }
  std::copy(st.xT, st.xT + st.n, st.x);
  std::copy(st.sT, st.sT + st.mI, st.s);
  std::copy(st.cT, st.cT + st.cLen, st.c);
  st.f = st.fT;
  for (int r = 0; r < st.mI; ++r) {
    const double lo = st.mu / (kKappaSigma * st.s[r]), hi = kKappaSigma * st.mu / st.s[r];
    st.z[r] = std::min(std::max(st.z[r], lo), hi);
  }
  for (int r = 0; r < st.mB; ++r) {
    const double t = st.bSig[r] * (st.x[st.bVar[r]] - st.bBnd[r]);
    st.zB[r] = std::min(std::max(st.zB[r], st.mu / (kKappaSigma * t)), kKappaSigma * st.mu / t);
  }
  if (!ipEvalGA(st)) return 0;
  if (st.qn) {
    ipHostMultipliers(st);
    ipQuasiNewtonUpdate(st);
  }
  return 1;
}

void printLine(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  const int outlev = zq->opt.outlev;
  if (outlev < 2) return;
  if (outlev == 2 && st.iter % 10 != 0) return;
  const unsigned counters[2] = {unsigned(st.iter), unsigned(zq->num_fc_evals)};
  printIter(zq, outlev, counters, 0, 1, st.f, st.feasErr, st.optErr, st.stepNorm);
}

// The last line at outlev 2 when the final iteration was not a tenth.
void printLastLine(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  if (zq->opt.outlev != 2 || st.iter <= 0 || st.iter % 10 == 0 || zq->opt.bar_maxcrossit > 0) return;
  const unsigned counters[2] = {unsigned(st.iter), unsigned(zq->num_fc_evals)};
  printIter(zq, 2, counters, 0, 1, st.f, st.feasErr, st.optErr, st.stepNorm);
}

void setTargets(ZqIpState& st, double mu) {
  std::fill(st.tgtI, st.tgtI + st.mI, mu);
  std::fill(st.tgtB, st.tgtB + st.mB, mu);
}

// Average complementarity of (s + a ds, z + b dz) and the bound rows.
double averageComplementarity(const ZqIpState& st, double a, const double* dx, const double* ds, double b,
                              const double* dz, const double* dzB) {
  double sum = 0.0;
  for (int r = 0; r < st.mI; ++r) sum += (st.s[r] + a * ds[r]) * (st.z[r] + b * dz[r]);
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    const double t = st.bSig[r] * (st.x[j] + a * dx[j] - st.bBnd[r]);
    sum += t * (st.zB[r] + b * dzB[r]);
  }
  const int k = st.mI + st.mB;
  return k > 0 ? sum / k : 0.0;
}

// The affine-scaling step (complementarity targets 0) for the row residuals
// of the current point, left in socRows. 1, or 0 when its solution was not
// finite.
int affineStep(Pass& p) {
  ZqIpState& st = p.st;
  rowResiduals(st, st.c, st.s, st.socRows);
  setTargets(st, 0.0);
  formRhs(st, st.socRows);
  if (p.kkt.solve(st.rhs) < 0) return 0;
  unpackStep(st, st.socRows);
  return 1;
}

// One iteration of the predictor-corrector rule for models whose
// constraints are linear: an affine-scaling predictor gives the centring
// weight (mu_aff / mu)^3, the corrector aims at that weight times mu less the
// predictor's second-order term, and the step goes to the fraction of the
// boundary without a line search. 1 a step was taken, 0 none could be, -1 an
// evaluation failed.
int predictorCorrector(Pass& p) {
  ZqIpState& st = p.st;
  double* rows = st.socRows;
  if (!affineStep(p)) return 0;
  std::copy(st.dx, st.dx + st.n, st.dxA);
  std::copy(st.ds, st.ds + st.mI, st.dsA);
  std::copy(st.dz, st.dz + st.mI, st.dzA);
  std::copy(st.dzB, st.dzB + st.mB, st.dzBA);
  const double aP = std::min(maxStep(st.s, st.dsA, st.mI, 1.0), maxBoundStep(st, st.dxA, 1.0));
  const double aD = std::min(maxStep(st.z, st.dzA, st.mI, 1.0), maxStep(st.zB, st.dzBA, st.mB, 1.0));
  const double muNow = averageComplementarity(st, 0.0, st.dxA, st.dsA, 0.0, st.dzA, st.dzBA);
  const double muAff = averageComplementarity(st, aP, st.dxA, st.dsA, aD, st.dzA, st.dzBA);
  const double ratio = muNow > 0.0 ? muAff / muNow : 0.0;
  const double sigma = std::min(1.0, ratio * ratio * ratio);
  const double muMin = std::min(st.optTol, st.feasTol) / 10.0;
  const double target = std::max(sigma * muNow, muMin);
  // Corrector.
  for (int r = 0; r < st.mI; ++r) st.tgtI[r] = target - st.dsA[r] * st.dzA[r];
  for (int r = 0; r < st.mB; ++r) st.tgtB[r] = target - st.bSig[r] * st.dxA[st.bVar[r]] * st.dzBA[r];
  formRhs(st, rows);
  if (p.kkt.solve(st.rhs) < 0) return 0;
  unpackStep(st, rows);
  st.mu = target;
  st.tau = std::max(0.99, 1.0 - target);
  st.alphaP = std::min(maxStep(st.s, st.ds, st.mI, st.tau), maxBoundStep(st, st.dx, st.tau));
  st.alphaD = std::min(maxStep(st.z, st.dz, st.mI, st.tau), maxStep(st.zB, st.dzB, st.mB, st.tau));
  st.backtracks = 0;
  st.socTaken = 0;
  if (!evalTrial(p, st.alphaP, st.dx, st.ds)) return -1;
  // Equality multipliers move with the dual step here.
  const double aY = st.alphaD / std::max(st.alphaP, 1e-300);
  for (int r = 0; r < st.mE; ++r) st.dy[r] *= aY;
  if (!acceptStep(p)) return -1;
  ++st.iter;
  p.zq->num_iters = st.iter;
  measure(p);
  printLine(p);
  printDebugIterBar(p.zq, st);
  return 1;
}

// Start of the predictor-corrector rule: the affine step from the first
// point, then every slack, bound distance and multiplier shifted to be
// positive and balanced. 1 done, 0 the step could not be computed, -1 an
// evaluation failed.
int centredStart(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  if (!affineStep(p)) return 0;
  const double big = zq->opt.bndrange;
  // Full affine point and its smallest slack and multiplier.
  double minP = 0.0, minD = 0.0;
  for (int j = 0; j < st.n; ++j) st.xT[j] = st.x[j] + st.dx[j];
  for (int r = 0; r < st.mI; ++r) {
    st.sT[r] = st.s[r] + st.ds[r];
    st.z[r] += st.dz[r];
    minP = std::min(minP, st.sT[r]);
    minD = std::min(minD, st.z[r]);
  }
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    minP = std::min(minP, st.bSig[r] * (st.xT[j] - st.bBnd[r]));
    st.zB[r] += st.dzB[r];
    minD = std::min(minD, st.zB[r]);
  }
  const double dP = -1.5 * minP, dD = -1.5 * minD;
  double sz = 0.0, sumZ = 0.0, sumS = 0.0;
  for (int r = 0; r < st.mI; ++r) {
    sz += (st.sT[r] + dP) * (st.z[r] + dD);
    sumZ += st.z[r] + dD;
    sumS += st.sT[r] + dP;
  }
  for (int r = 0; r < st.mB; ++r) {
    const int j = st.bVar[r];
    const double t = st.bSig[r] * (st.xT[j] - st.bBnd[r]) + dP;
    sz += t * (st.zB[r] + dD);
    sumZ += st.zB[r] + dD;
    sumS += t;
  }
  const double shiftP = dP + (sumZ > 0.0 ? 0.5 * sz / sumZ : 0.0) + 1e-2;
  const double shiftD = dD + (sumS > 0.0 ? 0.5 * sz / sumS : 0.0) + 1e-2;
  for (int r = 0; r < st.mI; ++r) {
    st.sT[r] += shiftP;
    st.z[r] += shiftD;
  }
  for (int r = 0; r < st.mB; ++r) st.zB[r] += shiftD;
  // Each variable moves inside its bounds by the primal shift (at most a
  // quarter of its range for a variable with two bounds).
  for (int c = 0; c < st.nFree; ++c) {
    const int j = st.freeVar[c];
    const double lo = st.xLo[j], up = st.xUp[j];
    const bool lf = std::fabs(lo) < big, uf = std::fabs(up) < big;
    double x = st.xT[j];
    if (lf && uf) {
      const double d = std::min(shiftP, 0.25 * (up - lo));
      x = std::min(std::max(x, lo + d), up - d);
    } else if (lf) {
      x = std::max(x, lo) + shiftP;
    } else if (uf) {
      x = std::min(x, up) - shiftP;
    }
    st.xT[j] = x;
  }
  for (int r = 0; r < st.mE; ++r) st.y[r] += st.dy[r];
  if (ipEvalFC(st, st.xT, &st.fT, st.cT) < 0) return -1;
  std::copy(st.xT, st.xT + st.n, st.x);
  std::copy(st.sT, st.sT + st.mI, st.s);
  std::copy(st.cT, st.cT + st.cLen, st.c);
  st.f = st.fT;
  if (!ipEvalGA(st)) return -1;
  return 1;
}

// One pass. Leaves the return code; the caller hands the point over.
void runPass(Pass& p) {
  ZqIpState& st = p.st;
  ZQ_context* zq = p.zq;
  if (start(p) < 0) return;
  zq->return_code = 0;
  zq->request_code = 4;
  measure(p);
  if (zq->opt.outlev > 1) printDebugHeadBar(zq, st);
  bool mpcStarted = false;
  for (;;) {
    if (terminationTests(p) == End::kStop) return;
    if (!st.mpc) updateMu(p);
    ipHostMultipliers(st);
    if (st.iter == 0 || !st.qn) {
      if (!ipEvalH(st)) return;
    }
    if (st.qn && !st.qnStarted) {
      // Until the first update the approximation is the identity.
      std::fill(st.B, st.B + int64_t(st.nFree) * st.nFree, 0.0);
      for (int c = 0; c < st.nFree; ++c) st.B[int64_t(c) * st.nFree + c] = 1.0;
    }
    if (!p.kkt.factor()) {
      interimEnd(p);
      return;
    }
    if (st.mpc && !mpcStarted) {
      mpcStarted = true;
      const int r = centredStart(p);
      if (r < 0) return;
      if (r > 0) {
        measure(p);
        continue;
      }
    }
    if (st.mpc) {
      const int r = predictorCorrector(p);
      if (r < 0) return;
      if (r == 0) {
        interimEnd(p);
        return;
      }
      continue;
    }
    setTargets(st, st.mu);
    double* rows = st.socRows;
    rowResiduals(st, st.c, st.s, rows);
    formRhs(st, rows);
    if (p.kkt.solve(st.rhs) < 0) {
      // A step with undefined components is refused.
      interimEnd(p);
      return;
    }
    unpackStep(st, rows);
    const double aP = std::min(maxStep(st.s, st.ds, st.mI, st.tau), maxBoundStep(st, st.dx, st.tau));
    st.alphaD = std::min(maxStep(st.z, st.dz, st.mI, st.tau), maxStep(st.zB, st.dzB, st.mB, st.tau));
    p.thetaCur = ipTheta(st, st.x, st.c, st.s);
    p.phiCur = ipBarrierObj(st, st.f, st.x, st.s);
    const int ls = lineSearch(p, aP);
    if (ls < 0) return;
    if (ls == 0) {
      interimEnd(p);
      return;
    }
    if (!acceptStep(p)) return;
    ++st.iter;
    zq->num_iters = st.iter;
    measure(p);
    printLine(p);
    printDebugIterBar(zq, st);
  }
}

}  // namespace

void barrierMainInterim(ZQ_context* zq);
void barrierMainInterim(ZQ_context* zq) {
  const bool direct = zq->eff.algorithm == optWord("algorithm", "direct");
  const int h = zq->eff.hessopt;
  if (!direct || h == optWord("hessopt", "product") || h == optWord("hessopt", "product_findiff")) {
    zql_printf(zq, "ERROR: The Interior-Point/CG algorithm is not available in this build.\n");
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zq->request_code = 5;
    return;
  }
  if (zq->model && zq->model->n_conic > 0) {
    // L2-norm constraints need the cone steps or their quadratic form; the
    // evaluation layer gives values only, so a smooth treatment would stop
    // at points that are not optimal.
    zql_printf(zq, "ERROR: L2-norm constraints are not available in this build of the barrier algorithm.\n");
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zq->request_code = 5;
    return;
  }
  zq->drv.restart = 0;
  if (!openBarrierDebugFiles(zq)) {
    zq->request_code = 5;
    return;
  }
  ZqIpState st(zq);
  ipBuildForm(st);
  ZqIpKkt kkt(st);
  Pass p{st, kkt, zq};
  runPass(p);
  const int rc = zq->return_code;
  const bool best = rc != 0 && rc != ZQ_RC_UNBOUNDED;
  if (zq->opt.outlev == 2 && rc != ZQ_RC_OUT_OF_MEMORY) printLastLine(p);
  if (st.bestSet || rc == 0) handOver(p, best);
  zq->request_code = 5;
  closeBarrierDebugFiles(zq, st);
}
