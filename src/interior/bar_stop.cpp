// Termination tests of the barrier pass: the measures of the current point
// in the host's and in the barrier form, the choice of the multiplier
// estimate with the smallest optimality error, the best point, the decision
// to lower mu, the stall counters, the limits and the globalisation tests.
#include "interior/bar_stop.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/findiff.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "eval/scaling.h"
#include "interior/bar_mu.h"
#include "interior/bar_multipliers.h"
#include "interior/barrier.h"
#include "interior/cone_steps.h"
#include "interior/iterate_extremes.h"
#include "interior/linsys/aug_system.h"
#include "linalg/jacobian_qr.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

// The temporary fallback that nlpGlobalize switches on counts as monotone only once its counter
// has reached 2, so a single bad test does not change the rule.
bool monotoneRule(const ZQ_context* zq) {
  const ZqBarLoopFields& L = zq->bar->loopx;
  return zq->eff.bar_murule == optWord("bar_murule", "monotone") || (L.tempMonotone && L.tempMonotoneIters >= 2);
}

double maxAbs(const double* v, int64_t count) {
  double r = 0.0;
  for (int64_t k = 0; k < count; ++k) r = std::max(r, std::fabs(v[k]));
  return r;
}

// out := g - J^T lambda over the primal vector, J the barrier Jacobian.
void residualOf(const ZqBarrier* b, const double* g, const double* lambda, double* out) {
  std::copy(g, g + b->numPrimal, out);
  // The Jacobian is held as triplets, so the product is gathered entry by entry and needs no row
  // order.
  for (int64_t k = 0; k < b->jacNnz; ++k) out[b->jacColB[k]] -= b->jacValB[k] * lambda[b->jacRowB[k]];
}

// Host arrays (point and multipliers) brought up to date with xB and
// pre_lambda, the presolved arrays left as they were.
void hostPointFromIterate(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  // The request code is borrowed for the two transforms and then put back, so the caller's own
  // request survives.
  const int req = zq->request_code;
  zq->request_code = ZQ_EVALFC;
  std::copy(b->xB, b->xB + zq->pre_n, zq->pre_x);
  presolveUntransform(zq, zq->presolve);
  presolveTransform(zq, zq->presolve);
  zq->request_code = req;
}

void storeBest(ZQ_context* zq, double objApp) {
  const ZqBarLoopFields& L = zq->bar->loopx;
  // The host arrays have to be refreshed first, since the store below reads point, multipliers and
  // constraint values from them and not from xB.
  hostPointFromIterate(zq);
  storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, L.feaserr, L.opterr, objApp);
  zq->bar->loopx.bestStored = 1;
}

// The best point back into the host's arrays, the presolved problem and the
// barrier iterate's variables; the pass then ends.
void restoreStep(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  // In this role nothing is copied back; the function then only ends the pass.
  if (!zq->role[kZqRoleSqpQp]) {
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "Restore Solution...\n");
    restoreBestSolution(zq, &L.feaserr, &L.opterr, &zq->obj_value, zq->app_x, zq->lambda, zq->con_values,
                        zq->obj_grad, zq->jac);
    const int req = zq->request_code;
    zq->request_code = ZQ_EVALFC;
    presolveTransform(zq, zq->presolve);
    zq->request_code = req;
    // After the transform the presolved arrays describe the restored point. Objective, constraint
    // values, multipliers, variables and errors are all copied, so that the barrier block does not
    // mix two points.
    b->objAtIterate = zq->pre_obj;
    if (b->savedC) std::copy(zq->pre_c, zq->pre_c + zq->pre_m, b->savedC);
    if (b->savedLambda) std::copy(zq->pre_lambda, zq->pre_lambda + zq->pre_m + zq->pre_n, b->savedLambda);
    std::copy(zq->pre_x, zq->pre_x + zq->pre_n, b->xB);
    b->feasErr = L.feaserr;
    b->optErr = L.opterr;
    b->xStepNorm = 0.0;
  }
  L.terminate = 1;
}

// Optimality error of one barrier multiplier estimate in the presolved
// problem's terms; preLam receives its presolved multipliers.
double candidateError(ZQ_context* zq, const double* lambda, bool divide, const double* grad, double* preLam,
                      double* lagGrad, double* dual, double* comp) {
  ZqBarrier* b = zq->bar;
  barrierLambdaTransformToPre(zq, lambda, preLam, b->wC[4]);
  const int n = zq->pre_n, m = zq->pre_m;
  // The test on the ratio also keeps the division away from zero. With a ratio of 0.5 a multiplier
  // of 3 becomes 6.
  if (divide && b->penaltyOn && b->penaltyPiRatio > 0.0) {
    for (int k = 0; k < n + m; ++k) preLam[k] /= b->penaltyPiRatio;
  }
  // The cone rows keep their multipliers in the barrier's rows only: their
  // part of the Lagrangian gradient, -M^T lambda over the cone coordinates,
  // joins the objective gradient here.
  const double* g = grad;
  if (b->numCones > 0 && b->cone.matNnz > 0) {
    double* gc = b->wP[6];
    std::copy(grad, grad + n, gc);
    const double* coneLam = lambda + b->numEqRows + b->numIneqRows;
    const ZqConeData& cd = b->cone;
    for (int64_t p = 0; p < cd.matNnz; ++p) gc[cd.matCols[p]] -= cd.matVals[p] * coneLam[cd.matRows[p]];
    g = gc;
  }
  // The same for norm rows in quadratic form: their auxiliary rows tie the
  // auxiliary variables to the user variables.
  if (b->numConicQuadCons > 0 && b->coneQuad.nnz > 0) {
    double* gc = b->wP[6];
    // If the cone block ran, gc already holds the gradient with the cone part, and a second copy
    // would wipe that out.
    if (g != gc) std::copy(grad, grad + n, gc);
    const ZqConicQuad& q = b->coneQuad;
    const double* auxLam = lambda + b->numEqRows + b->numIneqRows;
    for (int64_t p = 0; p < q.nnz; ++p) gc[q.entryVars[p]] -= q.entryVals[p] * auxLam[q.entryRows[p]];
    g = gc;
  }
  getOpterr(zq, 0, n, m, zq->pre_nnzJ, preLam, zq->pre_jac, zq->pre_jac_index_vars, zq->pre_jac_index_cons, g,
            zq->conType, zq->pre_con_lo_bnds, zq->pre_con_up_bnds, zq->varBndType, zq->pre_xLoBnds, zq->pre_xUpBnds,
            b->xB, zq->pre_c, lagGrad, dual, comp);
  if (b->numCones > 0) updateSOConeCompErr(zq, lambda, comp);
  return std::max(*dual, *comp);
}

// Correction of the bound multipliers of wC1 against the residual wP1.
void correctBoundMultipliers(ZQ_context* zq, double* lam, double* r) {
  // Raises bound multipliers, never lowers them, to shrink the dual residual r[v] without losing
  // complementarity. The residual is kept current with each change, so when a variable has both
  // bounds, the lower row sees what the upper row left behind.
  ZqBarrier* b = zq->bar;
  const double mu = b->mu;
  const int row0 = b->numRows + b->numFixRows;
  const int slack0 = b->numBarVars + b->numIneqRows + b->coneDim;
  for (int upper = 1; upper >= 0; --upper) {
    for (int j = 0; j < b->numBndRows; ++j) {
      const int row = row0 + j;
      if (b->rowUpperSense[row] != upper) continue;
      const int v = b->bndVar[j];
      const double s = b->xB[slack0 + j];
      const double l = lam[row];
      const double base = upper ? r[v] - l : r[v] + l;
      // q is the multiplier that would bring r[v] to exactly zero, with the other rows held as
      // they are.
      const double q = upper ? -base : base;
      const double ms = mu / s;
      if (q <= l || (q >= ms && (mu + q) / (s + 1.0) <= l)) continue;
      // Below mu / s the full value q is used. Above it, the quotient makes the residuals q - nl
      // and nl * s - mu equal: mu 0.01, s 0.1 and q 0.5 give nl 0.4636, and both are 0.0364.
      const double nl = q < ms ? q : (mu + q) / (s + 1.0);
      lam[row] = nl;
      r[v] = upper ? nl + base : base - nl;
      // getBarCompErr reads the slack part of the residual, so it has to follow the new
      // multiplier.
      r[slack0 + j] = nl * s - mu;
    }
  }
}

int pick(bool feasible, int feasCode, int infeasCode) { return feasible ? feasCode : infeasCode; }

bool scaledProblem(const ZQ_context* zq) { return zq->opt.scale != 0 && zq->scale_factors != nullptr; }

// The optimality error of the presolved multipliers `preLam` (as the
// candidate test left them) at the barrier iterate, measured with the
// scaling undone: multipliers, rows and variables in the host's units. The
// scaled measure judges an objective scaled down by the factor s with
// multipliers s times smaller, so its complementarity error can be up to
// 1/s times smaller than the host's.
double unscaledOptError(ZQ_context* zq, const double* grad, const double* preLam) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n, m = zq->pre_m;
  const double* r = zq->scale_factors;
  // The objective's factor is stored behind the m row factors.
  const double sf = r[m];
  const double* d = zqVarScaleFactors(zq);
  const double* centre = zqVarScaleCentres(zq);
  const double big = zq->opt.bndrange;
  // Dual residual: the scaled Lagrangian gradient is sf d_j times the host's.
  double* res = b->stopLagGrad;
  std::copy(grad, grad + n, res);
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    const int row = zq->pre_jac_index_cons[k];
    if (zq->conType[row] == 5 || zq->conType[row] == 6) continue;
    // The presolved multipliers enter with a plus sign, unlike the barrier's own in residualOf.
    res[zq->pre_jac_index_vars[k]] += zq->pre_jac[k] * preLam[row];
  }
  double dual = 0.0;
  for (int j = 0; j < n; ++j) {
    const double dj = d ? d[j] : 1.0;
    // Dividing can only loosen or tighten through the factors: a scaled residual of 1e-6 with sf
    // 0.01 and dj 1 is 1e-4 in the host's units.
    dual = std::max(dual, std::fabs((res[j] + preLam[m + j]) / (sf * dj)));
  }
  // Complementarity of the host-unit multipliers, rows and variables.
  double* lam = b->stopPreLam;
  // A scaled multiplier of 0.002 with row factor 0.5 and sf 0.01 becomes 0.1.
  for (int i = 0; i < m; ++i) lam[i] = preLam[i] * r[i] / sf;
  for (int j = 0; j < n; ++j) lam[m + j] = preLam[m + j] / (sf * (d ? d[j] : 1.0));
  ZqWork<double> c(zq, m), cLo(zq, m), cUp(zq, m);
  // Infinite bounds pass through unscaled; dividing them could bring them below bndrange, and they
  // would then count as finite.
  auto unscale = [big](double v, double f) { return std::fabs(v) < big ? v / f : v; };
  for (int i = 0; i < m; ++i) {
    c[i] = zq->pre_c[i] / r[i];
    cLo[i] = unscale(zq->pre_con_lo_bnds[i], r[i]);
    cUp[i] = unscale(zq->pre_con_up_bnds[i], r[i]);
  }
  const bool vars = d || centre;
  // Without factors or centres for the variables these buffers stay empty and the presolved arrays
  // are handed on as they are.
  ZqWork<double> x(zq, vars ? n : 0), xLo(zq, vars ? n : 0), xUp(zq, vars ? n : 0);
  for (int j = 0; vars && j < n; ++j) {
    const double dj = d ? d[j] : 1.0, zj = centre ? centre[j] : 0.0;
    auto host = [&](double v) { return std::fabs(v) < big ? v * dj + zj : v; };
    x[j] = b->xB[j] * dj + zj;
    xLo[j] = host(zq->pre_xLoBnds[j]);
    xUp[j] = host(zq->pre_xUpBnds[j]);
  }
  const double comp = getCompError(zq, n, m, lam, zq->conType, cLo.get(), cUp.get(), zq->varBndType,
                                   vars ? xLo.get() : zq->pre_xLoBnds, vars ? xUp.get() : zq->pre_xUpBnds,
                                   vars ? x.get() : b->xB, c.get());
  return std::max(dual, comp);
}

}  // namespace

double getBarCompErr(double mu, ZQ_context* zq, const double* x, const double* lambda, const double* r) {
  const ZqBarrier* b = zq->bar;
  if (b->numSlacks + b->coneDim == 0) return 0.0;
  const int ineq0 = b->numBarVars;
  const int bnd0 = b->numBarVars + b->numIneqRows + b->coneDim;
  const int bndRow0 = b->numRows + b->numFixRows;
  double d = 0.0;
  // Starts from the slack entries of the residual r, which the caller must have computed for the
  // same lambda.
  for (int t = 0; t < b->numIneqRows; ++t) d = std::max(d, std::fabs(r[ineq0 + t]));
  for (int j = 0; j < b->numBndRows; ++j) d = std::max(d, std::fabs(r[bnd0 + j]));
  if (mu <= 1e-3) {
    double m = 0.0;
    // For small mu a pair is also judged by the least of product, multiplier and slack. With mu
    // 1e-4, l 50 and s 1e-3 the product alone is off by 0.0499, but this measure gives 0.0009. The
    // smaller of the two maxima is returned.
    auto pair = [&](double l, double s) { m = std::max(m, std::max(0.0, std::min({l * s, l, s}) - mu)); };
    for (int t = 0; t < b->numIneqRows; ++t) pair(lambda[b->numEqRows + t], x[ineq0 + t]);
    for (int j = 0; j < b->numBndRows; ++j) pair(lambda[bndRow0 + j], x[bnd0 + j]);
    d = std::min(d, m);
  }
  // The cone error joins after the minimum above, which covers only the ordinary slacks.
  if (b->numCones > 0) updateSOConeCompErrBarr(zq, lambda, x, &d, mu);
  return d;
}

void testconvergenceBar(ZQ_context* zq, double feastolEff, double opttolEff, double* wP1, double* wP2, double* wC1,
                        double* wC2, double* wPC1, double* wPC2, double* wPC3, double* wPC4) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  const int n = zq->pre_n, m = zq->pre_m;
  const bool presolveActive = zq->presolve != nullptr;
  const bool feasPhase = b->inFeasPhase != 0;
  const int minor = zq->bar->loopx.minorIterations;
  // Objective gradient of the presolved problem with the complementarity weights.
  double* grad = b->stopGrad;
  // Worked on as a copy, so that the complementarity weights do not reach pre_obj_grad.
  std::copy(zq->pre_obj_grad, zq->pre_obj_grad + n, grad);
  if (b->mpecPi) {
    for (int k = 0; k < zq->pre_num_compcons; ++k) {
      const int i = zq->pre_cc_list1[k], j = zq->pre_cc_list2[k];
      grad[i] += b->mpecPi[i];
      grad[j] += b->mpecPi[j];
    }
  }
  // Fresh error measures for this test.
  L.lambdaSource = 2;
  L.phaseDualErrX = L.phaseDualErrS = L.phaseDualErr = L.phaseFeasErr = DBL_MAX;
  // Saved before the new errors are written; the stall tests and the choice of the best point
  // compare against them.
  L.feaserrPrev = L.feaserr;
  L.opterrPrev = L.opterr;
  b->subproblemSolved = 0;
  // Feasibility.
  if (b->numCons == 0) {
    b->barPrimFeas = L.feaserr = L.feaserrPre = 0.0;
  } else {
    // The barrier's own residual, slacks included, decides about mu, while feaserr in the host's
    // terms decides about convergence.
    b->barPrimFeas = maxAbs(b->cB, b->numCons);
    L.feaserr = getFeaserr(zq, zq->app_n, zq->app_m, zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds, zq->con_values,
                           zq->con_lo_bnds, zq->con_up_bnds, nullptr, nullptr);
    L.feaserrPre = presolveActive ? getFeaserr(zq, n, m, b->xB, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c,
                                               zq->pre_con_lo_bnds, zq->pre_con_up_bnds, nullptr, nullptr)
                                  : L.feaserr;
    if (zq->pre_num_compcons > 0) {
      const double e = mpecFeasError(zq, b->xB);
      L.feaserrNoMpec = L.feaserr;
      L.mpecFeasErr = e;
      L.feaserr = std::max(L.feaserr, e);
      L.feaserrPre = std::max(L.feaserrPre, e);
    }
  }
  // Least infeasibility outside the feasibility phase; largest multiplier.
  if (b->barrierMode != 3) L.feaserrMin = std::min(L.feaserrMin, L.feaserr);
  L.lambdaMax = getMaxLambdaVal(zq, b->lambdaB);
  if (b->numCons == 0) {
    // Without rows the optimality error is the gradient alone.
    b->optDualErr = maxAbs(b->gradB, b->numBarVars);
    b->barDualFeas = b->optDualErr;
    L.optCompErr = b->barComp = 0.0;
    L.opterr = b->optDualErr;
    std::fill(zq->pre_lambda, zq->pre_lambda + m + n, 0.0);
  } else {
    // The barrier gradient, zero on the slacks.
    std::fill(wP2, wP2 + b->numPrimal, 0.0);
    std::copy(b->gradB, b->gradB + b->numBarVars, wP2);
    // Candidate multipliers: the current ones, or the least-squares estimate.
    const bool noFactor = !b->factored;
    // The least-squares estimate needs a factorisation. Without one, or with no slacks or a direct
    // step unless stopAfterFactor asks for it, both candidates are the current multipliers.
    const bool useCurrent = ((b->numSlacks == 0 || b->directStep) && !b->stopAfterFactor) || noFactor;
    if (useCurrent) {
      std::copy(b->lambdaB, b->lambdaB + b->numCons, wC1);
      std::copy(b->lambdaB, b->lambdaB + b->numCons, wC2);
    } else {
      std::copy(b->lambdaWork, b->lambdaWork + b->numCons, wC1);
      double* wC3 = b->wC[2];
      std::fill(wC3, wC3 + b->numCons, 0.0);
      if (zq->eff.linsolver == optWord("linsolver", "qr")) {
        // The dense path keeps the QR factors of the Jacobian of this iterate.
        QRleastSquaresSolve(zq, b->numPrimal, b->numCons, b->qrRank, b->denseJac, b->numPrimal, b->densePiv1,
                            b->denseVec1, b->denseWork, int(b->denseLwork), wP2, wC2);
      } else {
        barrierAUGsolve(zq, wP1, wC2, wP2, wC3, wPC1, wPC2, wPC3, wPC4, 5);
      }
      // An estimate with a violation below 1e-5 only has its signs cleaned up; from there on it is
      // rebuilt from xB into wC3 and copied back.
      if (barLambdaMaxViol(zq, wC2) >= 1e-5) {
        barLambdaPrimalToLS(zq, 0.0, b->xB, wC2, wC3, 0);
        std::copy(wC3, wC3 + b->numCons, wC2);
      } else {
        replaceNegByZero(zq, wC2, wC3);
      }
    }
    // Stationarity of the feasibility phase.
    if (feasPhase) {
      // wP2 is zero on the slacks, so the slack part of this residual comes from the multipliers
      // alone.
      residualOf(b, wP2, wC2, wP1);
      L.phaseDualErrX = maxAbs(wP1, b->numBarVars);
      L.phaseDualErrS = maxAbs(wP1 + b->numBarVars, b->numSlacks);
      L.phaseDualErr = std::max(L.phaseDualErrX, L.phaseDualErrS);
      L.phaseFeasErr = b->barPrimFeas;
    }
    // Dual feasibility and complementarity of the barrier problem.
    residualOf(b, b->gradB, wC1, wP1);
    b->barDualFeas = maxAbs(wP1, b->numBarVars);
    b->barComp = getBarCompErr(b->mu, zq, b->xB, wC1, wP1);
    // Bound multipliers.
    const bool lpqp = zq->pclass.is_lp || zq->pclass.is_qp;
    // The correction changes wC1 and wP1 together, so both barrier measures are taken again
    // afterwards. Cone problems and direct steps on an LP or QP keep the first values.
    if (b->numBndRows > 0 && b->numCones == 0 && !(b->directStep && lpqp)) {
      correctBoundMultipliers(zq, wC1, wP1);
      b->barDualFeas = maxAbs(wP1, b->numBarVars);
      if (b->numSlacks + b->coneDim > 0) b->barComp = getBarCompErr(b->mu, zq, b->xB, wC1, wP1);
    }
    double* preLam = b->stopPreLam;
    double* lagGrad = b->stopLagGrad;
    if (!feasPhase) {
      // Up to three candidates in the presolved problem's terms.
      double dual = 0.0, comp = 0.0;
      // The first candidate writes straight into pre_lambda. Later ones go to preLam and are
      // copied over only if they win, so pre_lambda always matches opterr.
      L.opterr = candidateError(zq, wC1, true, grad, zq->pre_lambda, lagGrad, &dual, &comp);
      b->optDualErr = dual;
      L.optCompErr = comp;
      L.lambdaSource = 2;
      if (b->numSlacks > 0 && !b->directStep && !useCurrent) {
        const double e = candidateError(zq, wC2, true, grad, preLam, lagGrad, &dual, &comp);
        // A tie goes to the least-squares estimate here, whereas the kept estimate below must be
        // strictly better.
        if (e <= L.opterr) {
          L.opterr = e;
          b->optDualErr = dual;
          L.optCompErr = comp;
          L.lambdaSource = 0;
          std::copy(preLam, preLam + m + n, zq->pre_lambda);
        }
      }
      double e = DBL_MAX;
      // stopWork holds the multipliers chosen by an earlier test. At iteration 0 savedLambda takes
      // that place, with its signs checked first; without it e stays at DBL_MAX and cannot win.
      if (zq->num_iters == 0) {
        if (b->savedLambda) {
          std::copy(b->savedLambda, b->savedLambda + m + n, preLam);
          checkLambdaSign(zq, m, zq->conType, zq->pre_con_lo_bnds, zq->pre_con_up_bnds, zq->pre_c, n, zq->varBndType,
                          zq->pre_xLoBnds, zq->pre_xUpBnds, b->xB, preLam);
          e = getOpterr(zq, 0, n, m, zq->pre_nnzJ, preLam, zq->pre_jac, zq->pre_jac_index_vars,
                        zq->pre_jac_index_cons, grad, zq->conType, zq->pre_con_lo_bnds, zq->pre_con_up_bnds,
                        zq->varBndType, zq->pre_xLoBnds, zq->pre_xUpBnds, b->xB, zq->pre_c, lagGrad, &dual,
                        &comp);
        }
      } else {
        e = candidateError(zq, b->stopWork, true, grad, preLam, lagGrad, &dual, &comp);
      }
      if (e < L.opterr) {
        L.opterr = e;
        b->optDualErr = dual;
        L.optCompErr = comp;
        L.lambdaSource = 1;
        std::copy(preLam, preLam + m + n, zq->pre_lambda);
      }
      // The chosen barrier multipliers become a candidate of the next test. If the kept ones won,
      // stopWork stays as it is.
      if (L.lambdaSource == 2) std::copy(wC1, wC1 + b->numCons, b->stopWork);
      if (L.lambdaSource == 0) std::copy(wC2, wC2 + b->numCons, b->stopWork);
    } else {
      // The feasibility phase judges the least-squares estimate alone.
      double dual = 0.0, comp = 0.0;
      L.opterr = candidateError(zq, wC2, false, grad, zq->pre_lambda, lagGrad, &dual, &comp);
      // In this phase the reported dual and complementarity errors are the variable and slack
      // parts of its own stationarity, not those returned by candidateError.
      b->optDualErr = L.phaseDualErrX;
      L.optCompErr = L.phaseDualErrS;
      L.lambdaSource = 0;
      std::copy(wC2, wC2 + b->numCons, b->stopWork);
    }
  }
  if (b->savedLambda) std::copy(zq->pre_lambda, zq->pre_lambda + m + n, b->savedLambda);
  L.barOptErr = std::max(b->barDualFeas, b->barComp);
  // The first dual error of the pass.
  if (minor == 0) L.optDualErrInit = b->optDualErr;
  // Globalisation.
  if (zq->opt.bar_globalize != 0 && zq->eff.bar_murule != optWord("bar_murule", "monotone") &&
      b->numSlacks + b->coneDim > 0 && b->watchdogState == 0) {
    // Has to run after the error measures, which it reads, and before monotoneRule is asked below,
    // since it sets the temporary fallback.
    nlpGlobalize(zq);
  }
  // Barrier subproblem.
  const double t1 = L.feasScale * b->muAux;
  // The tolerances of the subproblem shrink with muAux: feasScale 1, muAux 0.01 and a largest
  // gradient entry of 50 give t1 = 0.01 and t2 = 0.5. Under the other rules large multipliers
  // widen t2 further, up to a scale of 1e6.
  L.muTolScale = std::max(L.optScale, maxAbs(b->gradB, b->numBarVars));
  if (b->numCons > 0 && zq->eff.bar_murule != optWord("bar_murule", "monotone")) {
    L.muTolScale = std::max(L.muTolScale, std::min(maxAbs(wC1, b->numCons), 1e6));
  }
  const double t2 = L.muTolScale * b->muAux;
  bool forced = false, extra = false, firstCase = false;
  if (b->numSlacks > 0 && feasPhase && b->barPrimFeas <= t1 && b->muAccepted >= 100 && b->mu > 1e-8) {
    forced = true;
    firstCase = true;
    // The subproblem counts as solved only while mu lies above muMin, so the floor has to give
    // way: with both at 1e-6 it drops to 1e-7.
    if (b->mu <= b->muMin) b->muMin = 0.1 * b->mu;
  } else {
    forced = L.muResets > 1 || (L.nearOptimal && L.objStallCount > 2);
    // After 100 iterations in this mode without reaching t1 the proximal term is switched off, and
    // the subproblem counts as solved so that the change takes effect.
    if (b->proximalOn && feasPhase && b->stepOutcome != 3 && b->watchdogState != 1 && b->barPrimFeas > t1 &&
        L.mode3Iters > 99) {
      extra = true;
      b->proximalOn = 0;
    }
  }
  if (b->stepOutcome == 3 || b->watchdogState == 1) {
    b->subproblemSolved = firstCase ? 0 : extra;
  } else {
    // Under an adaptive rule this test never reports a solved subproblem. Even a forced one needs
    // mu above its floor.
    const bool solved = monotoneRule(zq) && (forced || (b->barPrimFeas <= t1 && L.barOptErr <= t2)) && b->mu > b->muMin;
    b->subproblemSolved = solved ? 1 : extra;
  }
  // Objective history.
  L.objHistMax = -DBL_MAX;
  // Taken before the shift, and only once more than 100 iterations have passed; until then the
  // value stays at -DBL_MAX.
  if (zq->num_iters > 100) L.objHistMax = maxAbs(L.objHist, 100);
  // The ranges overlap towards the back, so the copy runs from the end. Slot 0 is then the current
  // objective and slot 1 the previous one, which barrierStopTest relies on.
  std::copy_backward(L.objHist, L.objHist + 99, L.objHist + 100);
  L.objHist[0] = b->objAtIterate;
  L.feasiblePrev = L.feasiblePoint;
  // Feasibility test.
  L.feasiblePoint = isFeasible(zq, zq->app_n, zq->app_m, zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds, L.feaserr,
                               feastolEff, zq->con_values, zq->con_lo_bnds, zq->con_up_bnds);
  zq->feasible = L.feasiblePoint;
  if (L.feasiblePoint) {
    ++L.feasibleIters;
    L.feasibleFound = 1;
    if (zq->eff.bar_feasible == 4) b->switchingOn = 0;
  } else {
    L.feasibleIters = 0;
  }
  // Slack floor.
  if (b->muAux >= 1e-8) {
    b->slackFloor = 5e-16;
  } else if (!L.feasiblePoint && b->barPrimFeas <= t1 && L.barOptErr <= t2 && b->slackFloor >= 5e-16 &&
             getMinSlackVal(zq, b->xB + b->numBarVars) <= 5e-16) {
    b->slackFloor = 1e-20;
  }
  // A feasibility problem is solved at its first feasible point.
  double optInUse = L.opterr;
  if (zq->obj_type == -1 && zq->pclass.pre_obj_type == -1 && L.feasiblePoint && !zq->role[kZqRoleSqpQp] &&
      !zq->role[kZqRoleMipSub]) {
    L.opterr = b->optDualErr = L.optCompErr = 0.0;
    std::fill(zq->pre_lambda, zq->pre_lambda + m + n, 0.0);
    L.lambdaSource = 5;
    optInUse = 0.0;
  }
  // KKT errors and the near-optimal flag.
  if (zq->num_iters >= 1) L.kktErrPrev = b->kktErr;
  b->kktErr = std::max(L.feaserr, optInUse);
  L.barKktErr = std::max(b->barPrimFeas, L.barOptErr);
  if (!feasPhase && optInUse < 1e-3 && (L.feaserr < 1e-6 || (L.feasiblePoint && L.feaserr < 1e-3))) L.nearOptimal = 1;
  b->feasErr = L.feaserr;
  b->optErr = L.opterr;
  // Convergence. A scaled problem also meets the tolerance in the host's
  // units, which the final report states: its measure becomes the
  // optimality error of the point.
  bool converged = false;
  // A point that meets the host's tolerance must meet it in the presolved problem too. The
  // feasibility phase cannot end as optimal, since its errors measure infeasibility.
  bool optimal = L.feasiblePoint && (!presolveActive || L.feaserrPre <= feastolEff) && optInUse <= opttolEff &&
                 !feasPhase;
  if (optimal && optInUse > 0.0 && scaledProblem(zq) && b->numCones == 0 && b->numConicQuadCons == 0) {
    const double host = unscaledOptError(zq, grad, zq->pre_lambda);
    // The scaled test can pass while this one fails; the pass then goes on. If both hold, the
    // larger error is reported.
    optimal = host <= opttolEff;
    if (optimal) L.opterr = b->optErr = std::max(L.opterr, host);
  }
  if (optimal) {
    converged = true;
    L.terminate = 1;
  } else if (L.feasiblePoint && std::fabs(zq->opt.fstopval) < zq->opt.objrange) {
    // fstopval is given in the host's terms, so the objective is converted before the comparison,
    // whose direction follows the goal.
    const double objApp = presolveObjPreToApp(zq, b->objAtIterate);
    const bool reached = zq->obj_goal == 1 ? objApp >= zq->opt.fstopval : objApp <= zq->opt.fstopval;
    if (reached) {
      L.terminate = 1;
      zq->drv.fstop_reached = 1;
      converged = true;
    }
  }
  // Best point.
  const double objApp = presolveObjPreToApp(zq, b->objAtIterate);
  if (converged) {
    // A refinement that converged to a larger KKT error than before is dropped in favour of the
    // stored point.
    if (b->refinements > 0 && b->kktErr > L.kktErrPrev) {
      restoreStep(zq);
    } else {
      storeBest(zq, objApp);
    }
  } else if (b->refinements == 0) {
    const bool afterRestart = L.firstStopTest && b->initx.restartPass && zq->num_iters >= 1;
    // After a factor-only pass or a restart the point may have gained nothing, so a larger
    // optimality error does not replace the stored one.
    if ((b->stopAfterFactor || afterRestart) && L.opterr > L.opterrPrev) {
      // the stored point stays the best one
    } else {
      storeBest(zq, objApp);
    }
  } else {
    // A refinement that did not converge is given up: the stored point returns and the pass ends.
    restoreStep(zq);
  }
  L.firstStopTest = 0;
  // Whether mu is updated next.
  if (L.terminate) {
    b->subproblemSolved = 1;
    b->muUpdateDue = 1;
    zq->return_code = ZQ_RC_OPTIMAL_OR_SATISFACTORY;
  } else {
    // mu stays while a step is stopped, before the first iteration on this mu, without slacks or
    // cones, during the watchdog, or with an unsolved subproblem under the monotone rule.
    const bool hold = b->stepOutcome == 3 || b->muIters == 0 || b->numSlacks + b->coneDim == 0 ||
                      b->watchdogState != 0 || (!b->subproblemSolved && monotoneRule(zq));
    b->muUpdateDue = hold ? 0 : 1;
    // Overrides the choice above. At the start or a restart mu is held until the subproblem is
    // solved, which clears the flag; at later iterations the update is due in any case.
    if (b->shiftInitPoint) {
      if (zq->num_iters == 0 || b->restartValue) {
        if (b->subproblemSolved) {
          b->shiftInitPoint = 0;
        } else {
          b->muUpdateDue = 0;
        }
      } else {
        b->muUpdateDue = 1;
      }
    }
  }
}

void barrierStopTest(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  const ZqOptions& o = zq->opt;
  const int minor = zq->bar->loopx.minorIterations;
  const bool minimise = zq->obj_goal != 1;
  // Scales and tolerances.
  const double mu = b->mu;
  // For sub_kind 1 the limit grows with mu: a switchPenalty2 of 1e3 and mu 1e-4 give 1e6, never
  // more than 1e20.
  const double piLimit = zq->sub_kind == 1 ? std::min(std::max(b->switchPenalty2, 1e10 * mu), 1e20) : b->switchPenalty1;
  L.feasScale = std::max(1.0, b->initx.feaserrStart);
  if (zq->pre_m == 0) {
    L.optScale = std::max(1.0, std::min(std::fabs(b->objAtIterate), L.gradMaxInit));
  } else {
    L.optScale = std::max(1.0, b->evalx.gradMax);
  }
  // The relative tolerance is capped by the absolute one: feastol 1e-6 with scale 1e4 would be
  // 1e-2, and a feastolabs of 1e-3 brings it to 1e-3.
  L.feastolEff = std::min(o.feastol * L.feasScale, o.feastolabs);
  L.opttolEff = std::min(o.opttol * L.optScale, o.opttolabs);
  zq->drv.feas_divisor = L.feasScale;
  zq->drv.opt_divisor = L.optScale;
  zq->drv.feas_tol = L.feastolEff;
  // After outcome 2 the measures of the earlier test are kept and mu is not touched.
  // stopAfterFactor forces a full test all the same, as it asks for new multipliers.
  if (minor >= 1 && b->stepOutcome == 2 && !b->stopAfterFactor) {
    b->muUpdateDue = 0;
    b->subproblemSolved = 0;
  } else {
    testconvergenceBar(zq, L.feastolEff, L.opttolEff, b->wP[0], b->wP[1], b->wC[0], b->wC[1], b->wPC[0], b->wPC[1],
                       b->wPC[2], b->wPC[3]);
    b->stopAfterFactor = 0;
  }
  if (L.terminate) return;
  const double objApp = presolveObjPreToApp(zq, b->objAtIterate);
  const bool accepted = b->stepOutcome == 1;
  const bool feasible = L.feasiblePoint != 0;
  bool negligible = true;
  // Called just before an exit, it replaces a return code that is already set, so the time limit
  // takes precedence there.
  auto timeTest = [&] {
    if (getElapsedTimeCPU(zq->profile, kZqCpuSolve) >= o.maxtimecpu ||
        getElapsedTime(zq->profile, kZqWallSolve) >= o.maxtime_real) {
      zq->return_code = pick(feasible, ZQ_RC_TIME_LIMIT_FEAS, ZQ_RC_TIME_LIMIT_INFEAS);
    }
  };
  // A stopped step: only the time test.
  if (b->stepOutcome == 3) {
    timeTest();
    return;
  }
  // Progress measures of an iteration: the infeasibility gradient and its
  // estimate and the finite-difference error test.
  // stall count, negligible and small steps, objective stalls, the noise
  if (minor >= 1) {
    if (accepted || minor == 1) {
      double* w = b->wP[0];
      std::fill(w, w + b->numPrimal, 0.0);
      // Gathers J'c from the triplets, the gradient of half the squared norm of cB.
      for (int64_t k = 0; k < b->jacNnz; ++k) w[b->jacColB[k]] += b->jacValB[k] * b->cB[b->jacRowB[k]];
      double s = 0.0;
      for (int k = 0; k < b->numPrimal; ++k) s += w[k] * w[k];
      L.infeasGradNorm = std::sqrt(s);
      // The largest size of a row's term J_k c_k in J'c: a stationary point
      // of the infeasibility has J'c small beside it.
      L.infeasScale = 0.0;
      for (int k = 0; k < b->numCons; ++k) {
        L.infeasScale = std::max(L.infeasScale, (std::sqrt(b->jacRowNorm2[k]) + 1.0) * std::fabs(b->cB[k]));
      }
      // The change is measured relative to the violation itself, and two infeasible tests in
      // succession are needed, so one feasible point sets the count back to 0.
      const bool stalled = std::fabs(L.feaserr - L.feaserrPrev) <= o.infeastol * L.feaserr;
      L.infeasStallCount = (stalled && !L.feasiblePoint && !L.feasiblePrev) ? L.infeasStallCount + 1 : 0;
    }
    for (int j = 0; j < b->numBarVars && negligible; ++j) {
      // The step is compared with the variable's size plus 1, so variables near zero are judged
      // absolutely. One larger component ends the loop.
      negligible = std::fabs(b->dx[j]) < 1e-15 * (std::fabs(b->xB[j]) + 1.0);
    }
    if (accepted && zq->num_iters >= 1) {
      bool small = true, smallFD = true;
      // Finite-difference derivatives cannot resolve very small steps, so their counters use
      // tolerances of at least 1e-10.
      const double xtolFD = std::max(1e-10, o.xtol);
      for (int j = 0; j < b->numBarVars; ++j) {
        const double scale = std::fabs(b->xB[j]) + 1.0;
        if (std::fabs(b->dx[j]) >= o.xtol * scale) small = false;
        if (std::fabs(b->dx[j]) >= xtolFD * scale) smallFD = false;
      }
      L.xtolCount = small ? L.xtolCount + 1 : 0;
      const bool tracking = zq->opt.gradopt != optWord("gradopt", "exact") && zq->fd_errest;
      L.xtolCountFD = (tracking && smallFD) ? L.xtolCountFD + 1 : 0;
      // Slot 1 holds the previous objective, because testconvergenceBar has already stored the
      // current one in slot 0.
      const double delta = std::fabs(objApp - presolveObjPreToApp(zq, L.objHist[1]));
      const double s = std::fabs(objApp) + 1.0;
      const bool both = L.feasiblePoint && L.feasiblePrev;
      L.ftolCount = (both && delta < o.ftol * s) ? L.ftolCount + 1 : 0;
      L.objStallCount = (both && delta < 1e-15 * s) ? L.objStallCount + 1 : 0;
      L.ftolCountFD = (tracking && both && delta < std::max(1e-10, o.ftol) * s) ? L.ftolCountFD + 1 : 0;
    }
    // The noise is estimated again only after a step with outcome 2 and at least 10 iterations
    // after fd_noise_iter, since the estimate costs extra evaluations.
    if (b->stepOutcome == 2 && o.findiff_estnoise > 0 && zq->num_iters - zq->fd_noise_iter >= 10 &&
        (zq->fd_noise > kEps || o.findiff_estnoise == 2)) {
      int evals = 0;
      estimateNoiseLevel(zq, zq->app_x, &evals);
    }
    if (o.findiff_terminate == 1 && zq->opt.gradopt != optWord("gradopt", "exact") && zq->fd_errest && !b->inFeasPhase && feasible) {
      const int r = terminateOnFDError(zq, L.opttolEff, L.optCompErr);
      zq->fd_terminated = r;
      if (r != 0) {
        zq->return_code = ZQ_RC_OPTIMAL_OR_SATISFACTORY;
        L.terminate = 1;
        return;
      }
    }
  }
  // The first test of a pass: only the time test.
  if (minor == 0) {
    timeTest();
    return;
  }
  // Infeasible point.
  if (!feasible) {
    // The feasibility phase converged at a point whose violation is not
    // round-off of the model's scale.
    if (L.feaserr > std::max(1e-4, 1e-6 * L.feasScale) && b->inFeasPhase && L.phaseDualErr < o.infeastol &&
        L.phaseFeasErr < o.infeastol) {
      zq->return_code = ZQ_RC_INFEASIBLE;
      timeTest();
      return;
    }
    // A stationary point of the infeasibility: J'c small beside its terms,
    // every variable's step small beside the variable, and the violation no
    // longer falling, at two tests in a row.
    bool smallStep = b->xStepNorm < 1e-6 * (b->xNorm + 1.0);
    for (int j = 0; j < b->numBarVars && smallStep; ++j)
      smallStep = b->alpha * std::fabs(b->dx[j]) < 1e-6 * (std::fabs(b->xB[j]) + 1.0);
    // Less than 0.1 percent of progress counts as not falling: from 1.0 the violation has to drop
    // below 0.999.
    const bool notFalling = L.feaserr >= 0.999 * L.feaserrPrev;
    if (L.infeasGradNorm < 1e-6 * L.infeasScale && b->cNorm > 1e-6 && smallStep && notFalling) {
      // The first such test returns without ending the pass. Any infeasible test that reaches the
      // reset below starts the count again.
      if (++L.infeasStatCount >= 2) zq->return_code = ZQ_RC_INFEASIBLE;
      timeTest();
      return;
    }
    L.infeasStatCount = 0;
    if (L.infeasStallCount >= o.infeastol_iters) {
      zq->return_code = ZQ_RC_INFEAS_NO_IMPROVE;
      timeTest();
      return;
    }
  }
  // Unbounded.
  if (accepted && feasible && (minimise ? objApp < -o.objrange : objApp > o.objrange)) {
    zq->return_code = ZQ_RC_UNBOUNDED;
    timeTest();
    return;
  }
  // Limits.
  if (zq->num_iters >= zq->eff.maxit) {
    zq->return_code = pick(feasible, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_INFEAS);
  } else if (o.maxfevals > 0 && zq->num_fc_evals >= o.maxfevals) {
    zq->return_code = pick(feasible, ZQ_RC_FEVAL_LIMIT_FEAS, ZQ_RC_FEVAL_LIMIT_INFEAS);
  } else if (negligible || b->dxNorm < kEps) {
    // Negligible step.
    const bool penaltyCanMove = b->penaltyPi < piLimit || b->penaltyPiRatio > kEps;
    if (b->penaltyOn && feasible && !b->inFeasPhase && penaltyCanMove) {
      b->forceUpdate = 1;
    } else if (b->numSlacks + b->coneDim > 0 && b->mu > b->muMin) {
      // The step may be tiny because mu is still too large, so mu is cut sharply: with mu and
      // muPrev at 1e-3 it becomes 1e-8. From the second reset on, testconvergenceBar treats the
      // subproblem as forced.
      ++L.muResets;
      zq->eff.bar_murule = optWord("bar_murule", "monotone");
      b->mu = std::max(std::min({b->mu, 1e-8, 0.1 * b->muPrev}), 3e-16);
      b->muPrev = b->mu;
      zq->return_code = ZQ_RC_OPTIMAL_OR_SATISFACTORY;
      // A step that was not accepted has not been counted, so it is counted here, and that can
      // reach the iteration limit.
      if (!accepted && ++zq->num_iters >= zq->eff.maxit) {
        zq->return_code = pick(feasible, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_INFEAS);
      }
      b->stepOutcome = 4;
      b->lastOutcome = 4;
      b->xStepNorm = 0.0;
      b->muUpdateDue = 1;
      b->subproblemSolved = 1;
    } else if (b->lastAccepted == 2) {
      b->lastAccepted = 5;
      b->stepOutcome = 5;
      zq->return_code = ZQ_RC_OPTIMAL_OR_SATISFACTORY;
      b->stopAfterFactor = 1;
      restoreBestSolution(zq, nullptr, nullptr, nullptr, zq->app_x, zq->lambda, zq->con_values, nullptr, nullptr);
    } else {
      // Nothing is left to try. restoreStep comes before the choice of code, because opterr below
      // has to be that of the restored point; xtolCount then tells a run of small steps from a
      // plain lack of progress.
      restoreStep(zq);
      if (!feasible) {
        zq->return_code = L.xtolCount < o.xtol_iters ? ZQ_RC_INFEAS_NO_IMPROVE : ZQ_RC_INFEAS_XTOL;
      } else if (L.opterr > 100.0 * L.opttolEff) {
        zq->return_code = L.xtolCount < o.xtol_iters ? ZQ_RC_FEAS_NO_IMPROVE : ZQ_RC_FEAS_XTOL;
      } else {
        zq->return_code = ZQ_RC_FEAS_APPEARS_OPTIMAL;
      }
      // restoreStep sets terminate in each role, so the code chosen above is not replaced by the
      // time test at the end.
      if (L.terminate) return;
    }
  } else {
    // A step that is not negligible.
    if (accepted && zq->num_iters >= 1 && L.xtolCount >= o.xtol_iters) {
      zq->return_code = pick(feasible, ZQ_RC_FEAS_XTOL, ZQ_RC_INFEAS_XTOL);
      timeTest();
      return;
    }
    if (L.ftolCount >= o.ftol_iters) {
      zq->return_code = ZQ_RC_FEAS_FTOL;
      timeTest();
      return;
    }
    if (zq->role[kZqRoleMipSub] && L.feasibleIters > 99 && b->objAtIterate > 0.9999 * L.objHistMax) {
      zq->return_code = ZQ_RC_FEAS_NO_IMPROVE;
    }
  }
  // Time test.
  timeTest();
}

void nlpGlobalize(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  const int minor = zq->bar->loopx.minorIterations;
  const int iters = zq->num_iters;
  // The number of filter rejections that are tolerated before the temporary monotone rule starts.
  const int limit = (zq->pclass.isConvex == 1 && zq->eff.algorithm == optWord("algorithm", "direct")) ? 10 : 5;
  if (zq->opt.bar_globalize == optWord("bar_globalize", "kkt")) {
    double avg = 0.0;
    getDualityGap(zq, b->xB, b->lambdaB, 1, nullptr, nullptr, &avg);
    const double a = L.feaserr / L.feasScale, d = b->optDualErr / L.optScale, c = avg / L.optScale;
    // Each error is divided by its scale first, so the sum weighs them alike: 0.1, 0.2 and 0.2
    // give 0.09.
    const double merit = a * a + d * d + c * c;
    if (minor == 0) {
      L.kktMeritHist[0] = merit;
      return;
    }
    const int k = std::min(iters, 10);
    double M = L.kktMeritHist[0];
    for (int i = 1; i < k; ++i) M = std::max(M, L.kktMeritHist[i]);
    // The merit is compared with the largest of the last 10, so it may rise for a while. A
    // rejected value returns before the shift and never enters the history.
    if (merit > 0.9999 * M && iters >= 10) {
      L.tempMonotone = 1;
      ++L.tempMonotoneIters;
      return;
    }
    const int j = std::min(iters, 9);
    // Shifts from the back so that no value is overwritten before it has moved; slot 0 is then
    // free for the new merit.
    for (int i = j; i >= 1; --i) L.kktMeritHist[i] = L.kktMeritHist[i - 1];
    L.kktMeritHist[0] = merit;
    L.tempMonotone = 0;
    L.tempMonotoneIters = 0;
    return;
  }
  if (zq->opt.bar_globalize != optWord("bar_globalize", "filter") || !b->filterTheta || !b->filterPhi) return;
  // Filter of (objective, infeasibility): filterPhi holds the objectives,
  // filterTheta the infeasibilities.
  const double th = L.feaserr, f = b->objAtIterate;
  // The margin shrinks with the larger scaled error, so small gains still count near a solution:
  // errors of 0.02 and 0.3 give 3e-6, and it never exceeds 1e-5.
  const double margin = 1e-5 * std::min(1.0, std::max(L.feaserr / L.feasScale, L.opterr / L.optScale));
  const int first = zq->eff.bar_initpt == optWord("bar_initpt", "convex") ? 1 : 0;
  // The first tests restart the filter with the current pair; with the convex initial point the
  // second test does so as well.
  if (minor <= first || L.filterCount == 0) {
    b->filterPhi[0] = f;
    b->filterTheta[0] = th;
    L.filterCount = 1;
    L.filterRejects = 0;
    L.tempMonotone = 0;
    L.tempMonotoneIters = 0;
    return;
  }
  bool acceptableAll = true, dominated = false;
  int kept = 0;
  // The filter is compacted in place; kept never passes i, so no entry is overwritten before it is
  // read.
  for (int i = 0; i < L.filterCount; ++i) {
    const double fi = b->filterPhi[i], ti = b->filterTheta[i];
    const bool acceptable = f <= fi - margin || th <= ti - margin;
    if (!acceptable) acceptableAll = false;
    // An entry worse in both measures is dropped. A new pair of objective 5 and infeasibility 0.1
    // removes (6, 0.2), while (4, 0.3) stays and is still acceptable through its infeasibility.
    const bool better = (f < fi || f <= fi - margin) && (th < ti || th <= ti - margin);
    if (f >= fi && th >= ti && !acceptable) dominated = true;
    if (better) continue;
    b->filterPhi[kept] = fi;
    b->filterTheta[kept] = ti;
    ++kept;
  }
  L.filterCount = kept;
  if (!dominated) {
    // A full filter is emptied and starts again from the new pair, which keeps the writes within
    // filterSize.
    if (kept >= b->filterSize) {
      b->filterPhi[0] = f;
      b->filterTheta[0] = th;
      L.filterCount = 1;
    } else {
      b->filterPhi[kept] = f;
      b->filterTheta[kept] = th;
      L.filterCount = kept + 1;
    }
  }
  if (!acceptableAll) {
    ++L.filterRejects;
    if (L.tempMonotone) {
      ++L.tempMonotoneIters;
    } else if (L.filterRejects > limit) {
      ++L.tempMonotoneIters;
      L.tempMonotone = 1;
      // With cones the switch is lasting: testconvergenceBar does not call this function under the
      // monotone rule, so the release below is no longer reached.
      if (b->coneDim > 0) zq->eff.bar_murule = optWord("bar_murule", "monotone");
    } else {
      L.tempMonotoneIters = 0;
    }
  } else {
    // One pair acceptable to every entry clears the rejections and ends the temporary rule.
    L.filterRejects = 0;
    L.tempMonotone = 0;
    L.tempMonotoneIters = 0;
  }
}
