// Direct primal-dual step of the barrier iteration: inertia-controlled
// factorisation, Newton step, predictor-corrector rules with their
// correctors and the quality search, fractions to the boundary and the
// decision whether the step is taken. The direct-step debug table is
// written here as the step goes.
#include "interior/bar_direct.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/context.h"
#include "core/output.h"
#include "eval/quasi_newton.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_init.h"
#include "interior/bar_merit.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_mu.h"
#include "interior/bar_steplength.h"
#include "interior/bar_update_fg.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/cone_loop.h"
#include "interior/cone_steps.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "linalg/blas.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "runtime/numeric.h"
#include "runtime/solve_log.h"

namespace {

// Computes the direct primal-dual step in computeDirectStep. The KKT matrix is factored with a
// growing Hessian perturbation, and that one factorisation then serves the predictor, the
// correctors and the centring direction, each solved from a right-hand side built in wPC[0]. The
// step gathers in dx and dLambda, where slack entries of dx are relative to their slack, so a
// slack moves to s(1 + alpha ds). acceptStep cuts a taken step to its fractions to the boundary or
// clears directStep, and under a predictor-corrector rule setNextMu then prepares the next barrier
// parameter. The block's work vectors are shared, so the order of solves and copies matters.
constexpr int kDirectStream = 5;    // "zdbg_directIP.log" in the barrier family
// Both stream numbers must agree with the enum in bar_debug.cpp.
constexpr int kSummaryStream = 0;   // "zdbg_summIP.log"
// Perturbations are cut to this value, and reaching it ends the tries.
constexpr double kPertCap = 1e20;
// The shortest common step length with which a step can still be taken.
constexpr double kMinAlpha = 1e-10;

constexpr int kMonotone = optWord("bar_murule", "monotone");
constexpr int kProbing = optWord("bar_murule", "probing");
constexpr int kDampMpc = optWord("bar_murule", "dampmpc");
constexpr int kFullMpc = optWord("bar_murule", "fullmpc");
constexpr int kQuality = optWord("bar_murule", "quality");
constexpr int kQualityObjective = 7;  // internal variant of the quality rule (no word)
constexpr int kDebugOn = optWord("debug", "problem");

// The rule in force, which may differ from the user's option; the corrector mode of
// computeDirectStep looks at the option itself.
int murule(const ZQ_context* zq) { return zq->eff.bar_murule; }

// The predictor-corrector rules, and the three of them that use a dynamic mu.
bool predictorCorrectorRule(int e) { return e >= kProbing && e <= kQualityObjective; }
// These range tests rest on the order of the option words: probing, dampmpc and fullmpc together,
// quality above them and the internal variant 7 at the top. A word inserted in between would
// silently join a group.
bool dynamicMuRule(int e) { return e >= kProbing && e <= kFullMpc; }
bool qualityRule(int e) { return e == kQuality || e == kQualityObjective; }
// Rules whose first solve after the predictor is the centring step.
bool centringRule(int e) { return e == kProbing || qualityRule(e); }

// Null when debugging is off or the family is not open, so callers test the stream before they
// write.
FILE* debugStream(const ZQ_context* zq, int k) {
  if (zq->opt.debug != kDebugOn || zq->opt.outlev <= 0 || !zq->drv.dbg_bar) return nullptr;
  return zq->drv.dbg_bar->stream[k];
}

// Primal vectors hold the variables, the inequality slacks and then the cone part; rows run
// equalities, inequalities, cones. With 10 variables, 3 equalities and 4 inequalities the cone
// part starts at primal entry 14 and at row 7.
int coneVarBegin(const ZqBarrier* b) { return b->numBarVars + b->numIneqRows; }
int coneRowBegin(const ZqBarrier* b) { return b->numEqRows + b->numIneqRows; }

double norm2(ZQ_context* zq, int n, const double* v) { return n > 0 ? cdnrm2(zq, n, v, 1) : 0.0; }

// The direct-step table of the debug set: one row per call.
class DirectTable {
 public:
  explicit DirectTable(ZQ_context* zq) : zq_(zq), f_(debugStream(zq, kDirectStream)) {}
  // Flushing in the destructor covers the early returns of computeDirectStep too.
  ~DirectTable() {
    if (f_) std::fflush(f_);
  }
  void head() {
    ZqBarDirectFields& d = zq_->bar->dirx;
    // Only the very first call of a run writes the heading; the flag stops a repeat and is cleared
    // when the files are reopened.
    if (!f_ || d.tableHeadDone || zq_->num_iters != 0 || zq_->bar->loopx.minorIterations != 0) return;
    d.tableHeadDone = 1;
    char rel[16];
    zqReleaseText(rel);
    rel[14] = '\0';
    std::fprintf(f_, "%s (Barrier Algorithm)\nDirect Step information\n\n", rel);
    std::fputs("  Iter     mu      muDYN     cutAS_P   cutAS_D   ||dAS||  ||dlAS||", f_);
    std::fputs("  ||dCC||  ||dlCC||  |    ||d||    ||dl||    alpha_P   alpha_D   Result", f_);
    std::fputs("    pertH   regKKT\n", f_);
    const char* hy72 = "------------------------------------------------------------------------";
    std::fputs(hy72, f_);
    std::fputs(hy72, f_);
    std::fputs("------------\n", f_);
  }
  // Writes the left half of a row without ending it. A further cycle breaks the line first, so the
  // right half written by end() stands beside the last cycle only.
  void cycle(double target, double aP, double aD, const double* dx, const double* dl, const double* cx,
             const double* cl) {
    if (!f_) return;
    ZqBarrier* b = zq_->bar;
    const int np = b->numPrimal, m = b->numCons;
    if (cycles_ > 0) std::fputc('\n', f_);
    std::fprintf(f_, "%6d %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e", zq_->num_iters + 1, b->mu, target, aP,
                 aD, norm2(zq_, np, dx), norm2(zq_, m, dl), norm2(zq_, np, cx), norm2(zq_, m, cl));
    ++cycles_;
  }
  // Filler of a row without corrector cycles: toward the quality search
  // (quality 1) or a call without correctors.
  void filler(int quality) {
    if (!f_) return;
    if (cycles_ > 0) std::fputc('\n', f_);
    std::fprintf(f_, "%6d \t\t\t\t\t\t\t\t\t\t%s", zq_->num_iters + 1, quality ? "     " : "      ");
    ++cycles_;
  }
  void end(const char* label) {
    if (!f_) return;
    ZqBarrier* b = zq_->bar;
    // A call without correctors still needs a left half, or the totals would slide to the start of
    // the line.
    if (cycles_ == 0) filler(0);
    std::fprintf(f_, " | %9.2e %9.2e %9.2e %9.2e %9s %8.1e %8.1e\n", norm2(zq_, b->numPrimal, b->dx),
                 norm2(zq_, b->numCons, b->dLambda), b->dirx.alphaMax, b->dirx.alphaMaxDual, label, b->kkt.pertH,
                 b->kkt.regKKT);
  }
  // For a call refused before its solve: dx and dLambda belong to an earlier call, so no norms are
  // printed.
  void refusedInertia(const char* label) {
    if (!f_) return;
    std::fprintf(f_, "%6d \t\t\t\t\t\t\t\t\t\t       | \t\t\t\t\t %9s\n", zq_->num_iters + 1, label);
  }

 private:
  ZQ_context* zq_;
  FILE* f_;
  int cycles_ = 0;
};

// Regularisation the projection system carries on its constraint block.
double projectionRegDelta(const ZqBarrier* b) { return std::max(b->aug.delta, b->kkt.regAUG); }

bool markedConvex(const ZQ_context* zq) { return zq->pclass.isConvex == 1; }

// Factorisations with a growing Hessian perturbation until the inertia is
// right. Returns 1 on success.
int inertiaControlledFactor(ZQ_context* zq) {
  // The last factorisation stays in place even when its inertia is wrong; the caller decides
  // whether to solve with it. The perturbation tried last is remembered and steers the next call.
  ZqBarrier* b = zq->bar;
  ZqBarDirectFields& d = b->dirx;
  // The dense solver has no pivot count to compare: it works on the Hessian reduced to the
  // constraints' null space, and a zero return of its factorisation counts as right inertia.
  const bool dense = zq->tail.linsys_solver[kLinsysKktBarrier - 1] == kSolverDense;
  int expected = barrierKKTexpectedNeg(zq);
  // Largest try index.
  int R;
  const bool directDue = zq->eff.bar_directinterval >= 0 && b->cgStepsInRow >= zq->eff.bar_directinterval;
  // R is the largest index, so R = 3 allows four factorisations. A user limit replaces the
  // automatic choice, but a due direct step, regularised projections, refinements or watchdog
  // state 2 can still raise it.
  if (zq->opt.bar_maxrefactor >= 0) {
    R = zq->opt.bar_maxrefactor;
    if (directDue) R = std::max(R, 5);
  } else {
    // After a perturbation above 1e6 only the unperturbed matrix is tried, unless one of the
    // conditions below raises the limit.
    R = d.pertHLast <= 1e6 ? 3 : 0;
    if (directDue) R = std::max(R, 5);
    if (markedConvex(zq)) R = 5;
  }
  if (projectionRegDelta(b) > 0.0 || b->cgProjInaccurate) R = std::max(R, 2);
  if (b->refinements > 0) R = std::max(R, 5);
  if (b->watchdogState == 2) R = std::max(R, 5);

  const int redDim = b->numPrimal - b->qrRank;
  bool ok = false, convexFailed = false;
  int factorisations = 0;
  double pertH = 0.0;
  for (int i = 0;; ++i) {
    if (i == 0) {
      pertH = 0.0;
    } else if (i == 1) {
      // Starts below the last perturbation so that it can shrink from iterate to iterate. After
      // 1e-2 the tries are 0, 4e-3, 3.2e-2, 0.256; with no history they are 0, 1e-4, 1e-2, 1.
      pertH = d.pertHLast <= 1e-15 ? 1e-4 : std::max(1e-15, 0.4 * d.pertHLast);
      // Near a solution the KKT error caps this try: 4e-3 drops to 1e-5 when kktErr is 1e-5, so
      // the perturbation fades as the iterates converge.
      if (d.lastInertiaOK == 1 && b->kktErr < 1e-3 && zq->sub_kind != kZqKindSqpQp)
        pertH = std::max(1e-15, std::min(pertH, b->kktErr));
    } else {
      pertH = d.pertHLast <= 1e-15 ? 100.0 * pertH : 8.0 * pertH;
    }
    pertH = std::min(pertH, kPertCap);
    b->kkt.pertH = pertH;
    if (dense) {
      // The reduced Hessian is formed once and kept unperturbed; each try works on a fresh copy,
      // because otherwise the perturbations would add up and a factorisation would overwrite the
      // matrix.
      if (i == 0) formReducedHess(zq, b->qrNull, b->redHess);
      if (redDim > 0) std::copy(b->redHess, b->redHess + int64_t(redDim) * redDim, b->redHessWork);
      if (pertH > 0.0) updateReducedHess(zq, redDim, b->redHessWork, pertH);
      ++factorisations;
      ok = factorReducedHess(zq, redDim, b->redHessWork) == 0;
    } else {
      // A matrix condensed onto the bounds is given up for the slack form on request, or on the
      // try after a convex model showed wrong inertia. The expected number of negative pivots
      // depends on the form and is asked for again.
      if (b->linsysFormKKT == kFormBounds && (b->formSwitchRequest || convexFailed)) {
        zq->eff.bar_linsys = kFormSlacks;
        if (!b->useKKTforAUG) barrierAUGswitchForm(zq, kFormSlacks);
        barrierKKTswitchForm(zq, kFormSlacks);
        expected = barrierKKTexpectedNeg(zq);
        if (FILE* f = debugStream(zq, kSummaryStream)) std::fputs("***Updated KKT linear system...\n", f);
      }
      b->kkt.holdsAug = 0;
      barrierKKTform(zq, 1);
      pertH = b->kkt.pertH;  // the assembly may raise it to its floor
      barrierKKTfactor(zq, expected);
      ++factorisations;
      // Too many negative pivots mean wrong inertia; fewer than expected pass.
      ok = b->negPivots <= expected;
      if (!ok && markedConvex(zq)) {
        if (FILE* f = debugStream(zq, kSummaryStream))
          std::fputs("WARNING: Model marked as CONVEX has wrong inertia!\n", f);
        b->convexInertiaFailed = 1;
        convexFailed = true;
      }
    }
    // Ends on right inertia, after try R, or at the cap, where a further try would repeat the same
    // matrix.
    if (ok || !(i + 1 <= R && pertH < kPertCap)) break;
  }
  // Stored on failure as well. A first try that succeeds stores 0, which sends the next call back
  // to the starting value 1e-4. acceptStep reads it to judge how far to trust a short step.
  d.pertHLast = pertH;
  d.lastInertiaOK = ok ? 1 : 0;
  // Counts only the repeats: four factorisations add 3.
  d.hessPerturbCount += factorisations - 1;
  return ok ? 1 : 0;
}

// The barrier parameter for the next iterate under the predictor-corrector
// scheme.
void setNextMu(ZQ_context* zq, bool taken) {
  // mu must be set first, because the power, the boundary fraction and the barrier gradient below
  // derive from it. A taken step brings its own muDyn; otherwise adaptivemu works from the present
  // iterate. For mu = 1e-5 muPow becomes 1e-2.
  ZqBarrier* b = zq->bar;
  if (taken)
    b->mu = b->mux.muDyn;
  else
    adaptivemu(zq, b->xB, b->lambdaB);
  b->muAux = b->mu;
  b->mux.muPow = std::pow(b->mu, 0.4);
  b->fracToBoundary = barrierUpdateRho(zq, b->mu);
  barrierUpdateFG(zq);
  b->muIters = 0;
  b->muAccepted = 0;
}

// Solve with the latest factorisation; the KKT record counts the solution
// entries that were not finite (replaced by 0).
void kktSolve(ZQ_context* zq, double* x, double* lambda) {
  // The caller fills wPC[0] first, np primal entries followed by m rows, and a factorisation must
  // exist. wP[2] and the other wPC vectors are handed over as well, so keep nothing in them across
  // a solve.
  ZqBarrier* b = zq->bar;
  barrierKKTsolve(zq, b->wP[2], x, lambda, b->wPC[0], b->wPC[1], b->wPC[2], b->wPC[3], 0, 0);
}

// Quality search of the centring weight. centring: the solution of the
// centring right-hand side (wP2, wC4). switched: after the warm-start
// switch. muAvg: the average complementarity; keptMuDyn: muDyn before the
// switch.
void qualitySearch(ZQ_context* zq, bool switched, double muAvg, double keptMuDyn) {
  // The vector numbers above count from one: the centring direction arrives in wP[1] and wC[3].
  // Since the trial step is predictor + sigma * centring, each weight costs a vector sum and a
  // step-length computation but no new solve.
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal, m = b->numCons, n = zq->pre_n;
  // In this form the quality is a model of the merit function and needs the curvature along the
  // step. Products with the predictor (wP[5]) and the centring direction (wP[6]) are formed once;
  // their combination gives the product for any sigma.
  const bool form3 = b->meritMode == 3;
  if (form3 && !zq->pclass.is_lp) {
    const int h = zq->eff.hessopt;
    std::fill(b->wP[5], b->wP[5] + np, 0.0);
    std::fill(b->wP[6], b->wP[6] + np, 0.0);
    if (h == optWord("hessopt", "exact") || h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") ||
        h == optWord("hessopt", "gauss_newton")) {
      multiplyHv(zq, 0, n, zq->pre_nnzH, zq->pre_hess, zq->pre_hess_index_rows, zq->pre_hess_index_cols, b->dirWork1,
                 b->wP[5]);
      multiplyHv(zq, 0, n, zq->pre_nnzH, zq->pre_hess, zq->pre_hess_index_rows, zq->pre_hess_index_cols, b->wP[1],
                 b->wP[6]);
    } else {
      const ZqQuasiNewton* q = zqQuasiNewton(zq);
      getbv(zq, n, zq->opt.lmsize, zq->drv.qn_dims[1], b->dirWork1, zq->drv.qn_lm[0], zq->drv.qn_lm[1],
            zq->drv.qn_lm[2], b->wP[5], &b->lbfgsSigma, q->col, q->head);
      getbv(zq, n, zq->opt.lmsize, zq->drv.qn_dims[1], b->wP[1], zq->drv.qn_lm[0], zq->drv.qn_lm[1],
            zq->drv.qn_lm[2], b->wP[6], &b->lbfgsSigma, q->col, q->head);
    }
  }
  const double muLow = std::max(enforceMinMu(zq, 3e-16), b->muMin);
  // Keeps sigma * muAvg within bar_maxmu. After the warm-start switch the weight may neither
  // exceed 1 nor lead above the muDyn held before.
  double sigmaMax = zq->opt.bar_maxmu / muAvg;
  if (switched) sigmaMax = std::min({sigmaMax, 1.0, keptMuDyn / muAvg});
  // With muAvg = 1e-2 and muLow = 1e-9 the lower end is 1e-7. It is taken before the cap of 1000
  // below, so that cap does not enter it.
  const double sigmaMin = std::min({0.1, 0.1 * sigmaMax, std::max(1e-8, muLow / muAvg)});
  sigmaMax = std::min(sigmaMax, 1000.0);
  // The centring direction moves to vectors that neither the trials nor qualityFunction write to.
  std::copy(b->wP[1], b->wP[1] + np, b->dirWork3);
  std::copy(b->wC[3], b->wC[3] + m, b->dirWorkC5);

  const int limit = form3 ? 25 : 12;
  double qP = 0.0, qD = 0.0, muT = 0.0, xiT = 0.0;
  const ZqCentringWeight best =
      searchCentringWeight(sigmaMin, sigmaMax, switched, limit, [&](double sigma) -> ZqCentringTrial {
        // Trials overwrite dx, dLambda and the step lengths in the block, which is why the winner
        // is put back after the search.
        for (int i = 0; i < np; ++i) b->dx[i] = b->dirWork1[i] + sigma * b->dirWork3[i];
        for (int i = 0; i < m; ++i) b->dLambda[i] = b->dirWorkC2[i] + sigma * b->dirWorkC5[i];
        barrierZeroHonouredFixed(zq, b->dx);
        barrierStepLengths(zq, b->xB, b->dx, b->lambdaB, b->dLambda, &b->stepLength, &b->dirx.alphaMax,
                           &b->dirx.alphaMaxDual, nullptr, b->slackMultRatio, b->fracToBoundary);
        const double q = qualityFunction(zq, switched ? 1 : 0, &qP, &qD, &muT, &xiT, sigma, b->dirx.alphaMax,
                                         b->dirx.alphaMaxDual);
        return {q, b->dirx.alphaMax, b->dirx.alphaMaxDual};
      });
  b->dirx.alphaMax = best.aP;
  b->dirx.alphaMaxDual = best.aD;
  b->mux.muDyn = best.sigma * muAvg;
  // Updated only after the search, so that the trials are all measured with the same boundary
  // fraction.
  b->fracToBoundary = barrierUpdateRho(zq, b->mux.muDyn);
  b->stepLength = std::min(best.aP, best.aD);
  // Rebuilds the step of the best weight, as the last trial need not have been the best one.
  for (int i = 0; i < np; ++i) b->dx[i] = b->dirWork1[i] + best.sigma * b->dirWork3[i];
  for (int i = 0; i < m; ++i) b->dLambda[i] = b->dirWorkC2[i] + best.sigma * b->dirWorkC5[i];
}

// Whether the step is taken, with its label; a taken step is cut to
// its fractions to the boundary.
bool acceptStep(ZQ_context* zq, const char** label) {
  ZqBarrier* b = zq->bar;
  ZqBarDirectFields& d = b->dirx;
  const double alpha = b->stepLength;
  const bool directDue = b->cgStepsInRow >= zq->eff.bar_directinterval;
  // A nonnegative bar_maxrefactor or a due direct step accepts any length from 1e-10 on. Otherwise
  // a step from a clearly perturbed matrix needs 0.01: a length of 0.005 is refused after a
  // perturbation of 1e-4 but taken after 1e-8.
  const bool taken = (zq->opt.bar_maxrefactor >= 0 && alpha >= kMinAlpha) || (directDue && alpha >= kMinAlpha) ||
                     (zq->opt.bar_maxrefactor < 0 &&
                      ((alpha >= kMinAlpha && d.pertHLast <= 1e-6) || (alpha >= 0.01 && d.pertHLast > 1e-6)));
  // Finds out which side limits the common length; on a tie the primal side is named, because it
  // is asked first.
  const bool cutS = equalFloats(alpha, d.alphaMax, 1e-15) != 0;
  const bool cutL = equalFloats(alpha, d.alphaMaxDual, 1e-15) != 0;
  if (taken) {
    b->directStep = 1;
    *label = alpha >= 1.0 ? "TRY_FULL " : cutS ? "TRY_CUT_S" : cutL ? "TRY_CUT_L" : "TRY_FULL ";
    // The primal and dual parts are cut by their own fractions, not by the common length. A taken
    // step therefore leaves here already shortened, while a refused one stays uncut.
    if (d.alphaMax < 1.0) cdscal(zq, b->numPrimal, d.alphaMax, b->dx, 1);
    barrierZeroHonouredFixed(zq, b->dx);
    if (d.alphaMaxDual < 1.0 && b->numCons > 0) cdscal(zq, b->numCons, d.alphaMaxDual, b->dLambda, 1);
  } else {
    b->directStep = 0;
    *label = cutS ? "REJ_CUT_S" : cutL ? "REJ_CUT_L" : "REJ_CUT";
  }
  return taken;
}

// Gives the direct step up after a solve that met non-finite entries: the
// loop falls back as for a non-finite primal step.
bool solveUsable(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int64_t bad = b->kktx.replaced;
  if (bad <= 0) return true;
  if (zq->opt.debug == kDebugOn) zql_printf(zq, "WARNING: primal step undefined (%d components)\n", int(bad));
  // A non-finite solve during the convex start shift also drops that start strategy for the rest
  // of the run's effective options.
  if (b->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex"))
    zq->eff.bar_initpt = optWord("bar_initpt", "nearbnd");
  b->directStep = 0;
  return false;
}

}  // namespace

// Minimises the quality over the weight. Trials at 1 and 0.99 tell on which side of 1 the minimum
// lies, and a golden-section search follows on that side. evaluate may overwrite state of the
// caller, so only the returned record describes the winner.
ZqCentringWeight searchCentringWeight(double sigmaMin, double sigmaMax, bool switched, int limit,
                                      const std::function<ZqCentringTrial(double)>& evaluate) {
  // A slot keeps its point of the golden-section interval, the value stored
  // in it and the weight that value was measured at, with its fractions.
  struct Slot {
    double point, q, at, aP, aD;
  };
  // The extreme values make the first comparison choose the lower interval when the trials at 1
  // and 0.99 are skipped.
  Slot lower{std::min(sigmaMin, 1.0), -DBL_MAX, std::min(sigmaMin, 1.0), 1.0, 1.0};
  Slot upper{1.0, DBL_MAX, 1.0, 1.0, 1.0};
  double a = std::min(sigmaMin, 1.0), bnd = 1.0;
  // Returned unchanged, with full fractions, if no trial gives a value below 1e100 and no switch
  // forces the first one in.
  ZqCentringWeight best{sigmaMin, 1e100, 1.0, 1.0};
  // With no weight above 1 allowed there is no side to choose, so the count starts just before the
  // interval is set up.
  const bool skipFirst = switched || sigmaMax <= 1.0;
  int k = skipFirst ? 2 : 0;
  auto measure = [&](double sigma, Slot& slot) {
    const ZqCentringTrial t = evaluate(sigma);
    slot.q = t.q;
    slot.at = sigma;
    slot.aP = t.aP;
    slot.aD = t.aD;
  };
  for (;;) {
    ++k;
    Slot* trial;
    if (k == 1) {
      measure(1.0, upper);
      trial = &upper;
    } else if (k == 2) {
      measure(0.99, lower);
      trial = &lower;
    } else if (k == 3) {
      // If 1 is worse than 0.99 the search runs from sigmaMin to 0.99, otherwise from 1 up to
      // sigmaMax. When the two trials were skipped the upper end is sigmaMax itself.
      if (upper.q > lower.q) {
        bnd = skipFirst ? sigmaMax : 0.99;
        a = std::min(sigmaMin, bnd);
      } else {
        bnd = std::max(sigmaMax, a);
        a = 1.0;
      }
      const double dd = std::max(0.0, bnd - a);
      // On the interval from 1 to 1000 the inner points are about 382.6 and 618.4. Only the upper
      // one is measured in this pass; the lower follows with k = 4.
      lower.point = a + 0.382 * dd;
      upper.point = a + 0.618 * dd;
      measure(upper.point, upper);
      trial = &upper;
    } else if (k == 4) {
      measure(lower.point, lower);
      trial = &lower;
    } else if (lower.q > upper.q) {
      // The minimum lies above the lower point. Because 0.618 squared is about 0.382, the old
      // upper point already sits where the new lower one belongs, so its value is reused and each
      // pass costs one evaluation.
      a = lower.point;
      lower = upper;
      upper.point = a + 0.618 * std::max(0.0, bnd - a);
      measure(upper.point, upper);
      trial = &upper;
    } else {
      // The mirrored case, which also takes ties: the upper part is dropped and the old lower
      // point serves as the new upper one.
      bnd = upper.point;
      upper = lower;
      lower.point = a + 0.382 * (bnd - a);
      measure(lower.point, lower);
      trial = &lower;
    }
    // The best weight is the best one measured so far: the interval may
    // leave a better point behind when the quality is not unimodal.
    if (trial->q < best.q || (switched && k == 3)) best = {trial->at, trial->q, trial->aP, trial->aD};
    if (k < 3) continue;
    const bool wide = bnd - a > 0.01 * bnd;
    // Before the limit the search stops once the interval is within one percent of its upper end.
    // From the limit on the width no longer counts: a best value still above 0 carries a limit of
    // 12 on to 25 passes.
    const bool goOn = (wide && k < limit) || (best.q > 0.0 && k >= limit && k < 25);
    if (!goOn) break;
  }
  return best;
}

// A nonzero retry solves again with the factorisation already at hand and without the
// predictor-corrector scheme. The outcome is left in the block: the step in dx and dLambda,
// directStep, the label and the corrector count.
void computeDirectStep(ZQ_context* zq, int retry) {
  ZqBarrier* b = zq->bar;
  ZqBarDirectFields& d = b->dirx;
  const int np = b->numPrimal, m = b->numCons, nbv = b->numBarVars;
  const int E = murule(zq);
  DirectTable table(zq);
  table.head();
  std::snprintf(d.label, sizeof d.label, "%s", "NA");

  // Mode of the call: predictor-corrector, or correctors after small steps.
  const bool hasComp = b->numSlacks + b->coneDim > 0;
  // A retry, an active watchdog, temporary monotone mode or a problem without slacks and cones
  // falls back to the plain Newton step, possibly with correctors after small steps.
  const bool mpc =
      predictorCorrectorRule(E) && !b->loopx.tempMonotone && retry == 0 && b->watchdogState == 0 && hasComp;
  b->mpcActive = mpc ? 1 : 0;
  double gap = 0.0, gapMin = 0.0, gapMax = 0.0, gapAvg = 0.0, xi = 1.0;
  bool correctorMode = false;
  if (mpc) {
    gap = getDualityGap(zq, b->xB, b->lambdaB, 1, &gapMin, &gapMax, &gapAvg);
    // Measures centrality: 1 when all products are equal, 0.001 for a minimum of 1e-6 against an
    // average of 1e-3. A vanishing average counts as centred and avoids the division.
    xi = gapAvg >= 1e-15 ? gapMin / gapAvg : 1.0;
  } else {
    correctorMode = (zq->opt.bar_murule == kMonotone || b->loopx.tempMonotone) &&
                    zq->eff.bar_maxcorrectors > 0 && b->smallStepCount >= 3;
    // Uses the count up, so the correctors are not triggered again before new small steps have
    // gathered.
    if (correctorMode) b->smallStepCount = 0;
  }
  int taken = 0;  // correctors taken

  // Inertia-controlled factorisation.
  if (retry == 0 && !inertiaControlledFactor(zq)) {
    // Cases in which the solve goes ahead despite wrong inertia; the length test of acceptStep
    // still applies to the result.
    const bool computeAnyway =
        (zq->eff.linsolver != optWord("linsolver", "qr") && zq->eff.hessopt == optWord("hessopt", "bfgs")) ||
        zq->pclass.is_lp || (zq->pclass.is_qp && markedConvex(zq) && zq->num_iters == 0);
    if (!computeAnyway) {
      b->directStep = 0;
      std::snprintf(d.label, sizeof d.label, "%s", "REJ_INERT");
      if (zq->eff.bar_initpt == optWord("bar_initpt", "convex")) b->shiftInitPoint = 0;
      b->useDLambda = 0;
      b->useDLambda2 = 0;
      table.refusedInertia(d.label);
      if (mpc) setNextMu(zq, false);
      b->correctorCount = 0;
      return;
    }
  }
  b->useDLambda = (b->coneDim == 0 && !b->useKKTforAUG && !b->loopx.nearOptimal) ? 1 : 0;
  b->useDLambda2 = 0;

  // Newton right-hand side and predictor.
  const bool shift = b->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex");
  double* rhs = b->wPC[0];
  std::copy(b->gradB, b->gradB + np, rhs);
  // The slack and cone part of the barrier gradient is left out here, so the predictor aims at
  // zero complementarity; the target mu enters through the later right-hand sides.
  if (mpc || shift) std::fill(rhs + nbv, rhs + np, 0.0);
  if (m > 0) {
    multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->lambdaB, b->dirWork0);
    for (int i = 0; i < np; ++i) rhs[i] -= b->dirWork0[i];
    std::copy(b->cB, b->cB + m, rhs + np);
  }
  // The sign is turned once for both parts, after the dual residual and the constraint values are
  // in place.
  for (int i = 0; i < np + m; ++i) rhs[i] = -rhs[i];
  kktSolve(zq, b->dx, b->dLambda);
  if (!solveUsable(zq)) {
    table.end("REJ_NAN");
    if (mpc) setNextMu(zq, false);
    b->correctorCount = 0;
    return;
  }
  // The shift of the initial point wants the raw Newton step: it is neither cut nor judged, mu
  // stays as it is and the label remains NA.
  if (shift) {
    b->directStep = 1;
    b->correctorCount = 0;
    return;
  }
  if (mpc) {
    // The quality search builds its trials from the pure predictor, while dx and dLambda are
    // overwritten on the way.
    std::copy(b->dx, b->dx + np, b->dirWork1);
    std::copy(b->dLambda, b->dLambda + m, b->dirWorkC2);
  }

  bool quality = false, switched = false;
  double keptMuDyn = 0.0;
  if (mpc || correctorMode) {
    // Target and corrector budget.
    int count = centringRule(E) ? -1 : 0;
    int maxCorr = std::max(1, zq->eff.bar_maxcorrectors);
    const int userMax = zq->opt.bar_maxcorrectors;
    double aP = 1.0, aD = 1.0, target = b->mu;
    if (mpc && dynamicMuRule(E)) {
      computeDynamicMu(zq, gap, b->xB, b->lambdaB, b->dx, b->dLambda, b->wP[4], b->wC[1], b->wC[2], &aP, &aD);
      double& muDyn = b->mux.muDyn;
      // A predictor that gets further than 0.8 shows no need for a larger mu, so muDyn may not
      // rise above the previous one. If the products are badly spread and the user set no limit,
      // up to five correctors are allowed.
      if (aP > 0.8 && muDyn > b->muPrev) {
        muDyn = b->muPrev;
        if (xi < 0.01 && userMax < 0) maxCorr = std::max(maxCorr, 5);
      } else if (muDyn < 1e-3 && zq->num_iters > 25 &&
                 (b->loopx.mode2Iters >= 10 || b->loopx.mode3Iters >= 10)) {
        const double s3 = (b->stepLengthHist[0] + b->stepLengthHist[1] + b->stepLengthHist[2]) / 3.0;
        double s10 = 0.0;
        for (double s : b->stepLengthHist) s10 += s;
        s10 /= 10.0;
        // Short steps raise muDyn: a mean of 0.02 over three steps gives a factor of 1 / 0.2 = 5,
        // at most 1000. Nearly full steps lower it, by 100 over ten steps or by 10 over three.
        if (b->smallStepCount >= 3)
          muDyn = std::min(zq->opt.bar_maxmu, muDyn / std::max(1e-3, std::min(1.0, 10.0 * s3)));
        else if (s10 > 0.99)
          muDyn = std::max(3e-16, 0.01 * muDyn);
        else if (s3 > 0.99)
          muDyn = std::max(3e-16, 0.1 * muDyn);
      }
      // The reset comes after the test above, which reads the same count.
      if (b->smallStepCount >= 3) {
        maxCorr = std::max(maxCorr, 5);
        if (userMax >= 0) maxCorr = std::max(1, std::min(maxCorr, userMax));
        b->smallStepCount = 0;
      }
      b->fracToBoundary = barrierUpdateRho(zq, muDyn);
      target = muDyn;
    } else if (correctorMode) {
      maxCorr = std::max(maxCorr, 5);
      if (userMax >= 0) maxCorr = std::max(1, std::min(maxCorr, userMax));
      double a0 = 1.0;
      barrierStepLengths(zq, b->xB, b->dx, b->lambdaB, b->dLambda, &a0, &aP, &aD, nullptr, nullptr, 1.0);
      target = b->mu;
    } else {
      // Aiming at the average gap makes the solution the centring direction for weight 1, so that
      // a weight sigma stands for mu = sigma * gapAvg.
      target = gapAvg;
      aP = aD = 1.0;
    }

    // Corrector loop.
    // The accumulated step lives in the block's direct-step vectors.
    double* const accX = b->dirWork2;
    double* const accL = b->dirWorkC3;
    // Correctors are added to this copy first; dx and dLambda change only when a corrector is
    // kept, so leaving the loop early needs no undoing.
    std::copy(b->dx, b->dx + np, accX);
    std::copy(b->dLambda, b->dLambda + m, accL);
    double alpha = std::min(aP, aD);
    double nX = norm2(zq, np, b->dx), nL = norm2(zq, m, b->dLambda);
    int built = 1;
    const int cmode = correctorMode ? 1 : 0;
    for (;;) {
      int stop = 0;
      // Overwrites wPC[0]. From the second corrector on, or in corrector mode, it asks to stop
      // when no product lies outside its band.
      rhs2ndsystem(zq, built, cmode, E, &stop, target, aP, aD);
      if (stop) break;
      kktSolve(zq, b->wP[1], b->wC[3]);
      ++built;
      ++count;
      if (b->kktx.replaced > 0) {  // an unusable corrector: keep the step so far
        --count;
        break;
      }
      if (dynamicMuRule(E) || correctorMode) {
        table.cycle(target, aP, aD, b->dx, b->dLambda, b->wP[1], b->wC[3]);
        cdaxpy(zq, np, 1.0, b->wP[1], 1, accX, 1);
        if (m > 0) cdaxpy(zq, m, 1.0, b->wC[3], 1, accL, 1);
        barrierZeroHonouredFixed(zq, accX);
        double a2 = 1.0, aP2 = 1.0, aD2 = 1.0;
        barrierStepLengths(zq, b->xB, accX, b->lambdaB, accL, &a2, &aP2, &aD2, nullptr, nullptr, 1.0);
        const double nX2 = norm2(zq, np, accX), nL2 = norm2(zq, m, accL);
        bool goOn;
        // The first corrector is kept even if it shortens the step; it only has to hold a tenth of
        // the primal fraction for the loop to go on. The warm-start case is the exception.
        if (count <= 1) {
          // With a length of 0.8 before, one below 0.72 triggers the switch. dx and dLambda still
          // hold the predictor, and the right-hand side is rebuilt with the quality rule to get a
          // pure centring direction from the same factorisation.
          if (zq->opt.strat_warm_start == optWord("strat_warm_start", "yes") && a2 < 0.9 * alpha) {
            // Warm-start switch: centring direction for the quality search.
            switched = true;
            keptMuDyn = b->mux.muDyn;
            target = gapAvg;
            int stop6 = 0;
            rhs2ndsystem(zq, built, cmode, kQuality, &stop6, target, aP, aD);
            kktSolve(zq, b->wP[1], b->wC[3]);
            --count;
            break;
          }
          goOn = aP2 >= 0.1 * aP;
        } else {
          const bool growth = zq->pclass.is_qcqp && (nX2 > 100.0 * nX || nL2 > 100.0 * nL);
          // Later correctors are dropped when they cost too much length or, with quadratic
          // constraints, make the step grow a hundredfold.
          if (aP2 < 0.1 * aP || a2 < 0.9 * alpha || growth) {
            --count;
            break;
          }
          // Another corrector is worth its solve only after a gain of one percent: 0.5 must become
          // at least 0.505.
          goOn = a2 >= 1.01 * alpha;
        }
        // Committed before the exit test, so a corrector that ends the loop is still part of the
        // step.
        std::copy(accX, accX + np, b->dx);
        std::copy(accL, accL + m, b->dLambda);
        alpha = a2;
        aP = aP2;
        aD = aD2;
        nX = nX2;
        nL = nL2;
        if (!goOn || count >= maxCorr || centringRule(E)) break;
      } else {
        break;  // the quality rules: the first solve is the centring direction
      }
    }
    // A centring solve that was unusable leaves -1 here.
    taken = std::max(count, 0);
    quality = mpc && (qualityRule(E) || switched);
    if (quality) {
      table.filler(1);
      qualitySearch(zq, switched, gapAvg, keptMuDyn);
    }
  }

  // Fractions to the boundary and acceptance.
  if (!quality) {
    // Entries of fixed variables are cleared before the lengths are measured, so they cannot
    // shorten the step. The quality search has already set its own lengths.
    barrierZeroHonouredFixed(zq, b->dx);
    barrierStepLengths(zq, b->xB, b->dx, b->lambdaB, b->dLambda, &b->stepLength, &d.alphaMax, &d.alphaMaxDual,
                       nullptr, b->slackMultRatio, b->fracToBoundary);
  }
  const char* label = "NA";
  const bool accepted = acceptStep(zq, &label);
  std::snprintf(d.label, sizeof d.label, "%s", label);
  table.end(label);

  // Barrier parameter.
  if (mpc) setNextMu(zq, accepted);
  b->correctorCount = taken;
}

// Builds the next right-hand side in wPC[0] from the step so far: pure centring, the second-order
// term of the predictor, or a correction of products outside a band. It reads dx and dLambda but
// leaves them unchanged.
void rhs2ndsystem(ZQ_context* zq, int count, int correctorMode, int rule, int* stop, double muTarget,
                  double alphaP, double alphaD) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal, m = b->numCons;
  const int f = (count > 1 || correctorMode) ? 1 : 0;
  *stop = (f == 1 && !centringRule(rule)) ? 1 : 0;
  double* rhs = b->wPC[0];
  const double* dx = b->dx;
  const double* dl = b->dLambda;
  std::fill(rhs, rhs + np + m, 0.0);
  const bool qcqp = zq->pclass.is_qcqp != 0;
  // Correctors look beyond the present fraction: 0.2 becomes 1.5 * 0.2 + 0.3 = 0.6, or 0.48 with
  // quadratic constraints, and never more than 1.
  const double ca = qcqp ? 1.4 : 1.5, cb = qcqp ? 0.2 : 0.3;
  const double wP = std::min(1.0, ca * alphaP + cb), wD = std::min(1.0, ca * alphaD + cb);
  const double lo = 0.1 * muTarget, hi = 10.0 * muTarget;
  const bool band = f == 1 && (rule == kMonotone || rule == kDampMpc || rule == kFullMpc);
  for (int t = 0; t < b->numSlacks; ++t) {
    const int pos = barrierSlackPos(b, t), row = barrierSlackRow(b, t);
    const double s = b->xB[pos], ds = dx[pos], lam = b->lambdaB[row], dlam = dl[row];
    double v = 0.0;
    if (centringRule(rule)) {
      v = muTarget;
    } else if (f == 0) {
      // ds is relative, so s * ds is the change of the slack. With s = 0.5, ds = -0.4 and dlam = 2
      // the term is -0.4; for a target of 0.1 fullmpc gives 0.5, and fractions of 0.5 damp it to
      // 0.2.
      const double p = dlam * s * ds;
      v = rule == kFullMpc ? muTarget - p : muTarget - alphaP * alphaD * p;
    } else if (band) {
      // Products between a tenth and ten times the target are left alone. For a target of 0.01 a
      // product of 0.5 is pulled by -0.4 to the upper edge 0.1, and one of 0.0004 by 0.0006 to the
      // lower edge.
      const double p = (lam + wD * dlam) * s * (1.0 + wP * ds);
      if (p <= lo) {
        v = lo - p;
        *stop = 0;
      } else if (p >= hi) {
        v = hi - p;
        *stop = 0;
      }
    }
    rhs[pos] = v;
  }

  // Cone blocks, in each cone's Jordan algebra.
  if (b->numCones > 0 && b->cone.K > 0) {
    const ZqConeData& c = b->cone;
    const int N = c.N;
    const double* x = b->xB + coneVarBegin(b);
    const double* lam = b->lambdaB + coneRowBegin(b);
    const double* dxc = dx + coneVarBegin(b);
    const double* dlc = dl + coneRowBegin(b);
    double* out = rhs + coneVarBegin(b);
    // Scratch from the cone data: ten vectors of N and two of K.
    double* xinv = c.corrWork;
    // Needed by both branches, as the target enters a cone row as a multiple of the inverse of x.
    SOConeInv(zq, x, xinv);
    if (centringRule(rule)) {
      for (int i = 0; i < N; ++i) out[i] = muTarget * xinv[i];
    } else {
      double* xt = xinv + N;
      double* lt = xt + N;
      double* u = lt + N;
      double* v = u + N;
      double* q = v + N;
      double* px = q + N;
      double* pxinv = px + N;
      double* r = pxinv + N;
      double* pr = r + N;
      double* du = pr + N;
      double* dv = du + c.K;
      for (int i = 0; i < N; ++i) {
        // Cone entries of the step are absolute, unlike the relative slack entries, so they are
        // added without a factor.
        xt[i] = f == 0 ? dxc[i] : x[i] + wP * dxc[i];
        lt[i] = f == 0 ? dlc[i] : lam[i] + wD * dlc[i];
      }
      // Primal and dual parts are brought into the scaled space by P and its inverse, multiplied
      // there, divided by the scaled x and taken back. In scalar terms the row becomes (tgt -
      // kappa * xt * lt) / x.
      SOConeMultiplyToP(zq, xt, u);
      SOConeMultiplyToPInv(zq, lt, v);
      SOConeProduct(zq, u, v, q);
      SOConeMultiplyToP(zq, x, px);
      SOConeInv(zq, px, pxinv);
      SOConeProduct(zq, pxinv, q, r);
      SOConeMultiplyToP(zq, r, pr);
      SOConeDet(zq, u, du);
      SOConeDet(zq, v, dv);
      const double kappa = rule == kFullMpc ? 1.0 : alphaP * alphaD;
      // coneLoop may run its body on several threads: each writes its own cone's entries, this
      // flag is written atomically, and stop is touched only after the loop.
      int anyOutside = 0;
      double* o = out;
      const double* prp = pr;
      const double* xi = xinv;
      const double* dup = du;
      const double* dvp = dv;
      coneLoop(zq, [&](int k) {
        const int off = c.offsets[k], dim = c.dims[k];
        double tgt = muTarget;
        if (band) {
          // Stands in for the slack product of the linear rows. The clamp keeps a negative product
          // of determinants out of the square root.
          const double meas = std::sqrt(std::max(0.0, dup[k] * dvp[k]));
          if (meas < lo) {
            tgt = lo;
          } else if (meas > hi) {
            tgt = hi;
          } else {
            for (int i = 0; i < dim; ++i) o[off + i] = 0.0;
            return;
          }
#pragma omp atomic write
          anyOutside = 1;
        }
        for (int i = 0; i < dim; ++i) o[off + i] = -kappa * prp[off + i] + tgt * xi[off + i];
      });
      if (anyOutside) *stop = 0;
    }
  }

  // Nonlinear corrector of quadratically constrained problems: primal and
  // constraint rows from an evaluation at the damped predictor point.
  if (f == 1 && qcqp && !correctorMode && band && *stop == 0) {
    // Damped trial point in xTrial. Slacks move by a factor and cones by a sum, and the cones are
    // then pushed inside by a margin so that the evaluation sees an interior point.
    const int nbv = b->numBarVars;
    double* xt = b->xTrial;
    for (int i = 0; i < nbv; ++i) xt[i] = b->xB[i] + wP * dx[i];
    for (int t = 0; t < b->numSlacks; ++t) {
      const int pos = barrierSlackPos(b, t);
      xt[pos] = b->xB[pos] * (1.0 + wP * dx[pos]);
    }
    if (b->coneDim > 0) {
      const int cb0 = coneVarBegin(b);
      for (int i = cb0; i < cb0 + b->coneDim; ++i) xt[i] = b->xB[i] + wP * dx[i];
      if (b->cone.K > 0) SOConeShiftByMargin(zq, xt + cb0, b->slackFloor);
    }
    // The evaluation must leave the current point's values alone. Work
    // vectors of the block that the correctors leave free: wP1, wP4..wP6,
    // wC1..wC3 and wC5 (the presolved point and rows fit in a primal and a
    // row vector).
    double* savedX = b->wP[5];
    double* savedC = b->wC[0];
    double* savedViol = b->wC[4];
    double* resid = b->wC[1];
    // barrierComputeFC works through the fields of the current point. They are restored before its
    // result is looked at, so a failed evaluation leaves the point unchanged too.
    const double savedObj = zq->obj_value, savedPreObj = zq->pre_obj, savedObjPen = b->objPenTrial;
    std::copy(zq->pre_x, zq->pre_x + zq->pre_n, savedX);
    std::copy(zq->pre_c, zq->pre_c + zq->pre_m, savedC);
    std::copy(b->cViolB, b->cViolB + m, savedViol);
    double phi = 0.0;
    const int stopPass = barrierComputeFC(zq, xt, &phi, resid);
    const bool ok = stopPass == 0 && zq->eval_valid;
    zq->obj_value = savedObj;
    zq->pre_obj = savedPreObj;
    b->objPenTrial = savedObjPen;
    std::copy(savedX, savedX + zq->pre_n, zq->pre_x);
    std::copy(savedC, savedC + zq->pre_m, zq->pre_c);
    std::copy(savedViol, savedViol + m, b->cViolB);
    // On failure, here or in the Hessian product, the variable and constraint rows stay zero and
    // only the complementarity correction remains.
    if (!ok) return;
    double* lt = b->wC[2];
    double* v = b->wP[4];
    double* h = b->wP[3];
    double* jtl = b->wP[0];
    for (int i = 0; i < m; ++i) lt[i] = b->lambdaB[i] + wD * dl[i];
    std::fill(v, v + np, 0.0);
    for (int i = 0; i < nbv; ++i) v[i] = wP * dx[i];
    if (barrierComputeHv(zq, xt, lt, v, h) != 0) return;
    std::fill(jtl, jtl + np, 0.0);
    if (m > 0) multiplyATv(zq, 0, np, m, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, lt, jtl);
    // For quadratic functions, gradient plus Hessian times step minus J' lambda is the gradient of
    // the Lagrangian at the damped point, so the old Jacobian suffices.
    for (int i = 0; i < nbv; ++i) rhs[i] = -(b->gradB[i] + h[i] - jtl[i]);
    for (int i = 0; i < m; ++i) rhs[np + i] = -resid[i];
  }
}

// Smaller is better. Expects dx and dLambda to hold the step for sigma already; sigma itself is
// used only to combine the stored Hessian products.
double qualityFunction(ZQ_context* zq, int stepFormOnly, double* qPrimal, double* qDual, double* muTrial,
                       double* xiTrial, double sigma, double alphaP, double alphaD) {
  // After the switch only the length counts: fractions 0.9 and 0.6 give 0.4. The output arguments
  // are not written in this case.
  if (stepFormOnly) return 1.0 - std::min(alphaP, alphaD);
  ZqBarrier* b = zq->bar;
  const int nbv = b->numBarVars, m = b->numCons;
  if (b->meritMode == 3) {
    double gd = 0.0, cv = 0.0;
    for (int i = 0; i < nbv; ++i) gd += b->gradB[i] * b->dx[i];
    if (!zq->pclass.is_lp)
      for (int i = 0; i < nbv; ++i) cv += (b->wP[5][i] + sigma * b->wP[6][i]) * b->dx[i];
    // Curvature counts only when positive, so negative curvature cannot pass for extra progress.
    // With gd = -2, cv = 4 and a fraction of 0.5 the predicted reduction is 1 - 0.5 = 0.5.
    const double pObj = cv > 0.0 ? -alphaP * gd - 0.5 * alphaP * alphaP * cv : -alphaP * gd;
    const double pCon = b->lsx.feaserr1 * alphaP;
    b->lsx.pRedObj = pObj;
    b->lsx.pRedC = pCon;
    *qPrimal = *qDual = *muTrial = *xiTrial = 1.0;
    // Negative when the model predicts progress, which is what the search's test for a best value
    // above 0 asks about.
    return -pObj - zq->eff.initpenalty * pCon;
  }
  // Linear residuals shrink with the step: a feasibility error of 1e-2 and a fraction of 0.9 leave
  // 1e-3.
  const double qP = b->loopx.feaserr * (1.0 - alphaP);
  const double qD = b->optDualErr * (1.0 - alphaD);
  double* xt = b->wP[0];
  double* lt = b->wC[0];
  for (int i = 0; i < nbv; ++i) xt[i] = b->xB[i] + alphaP * b->dx[i];
  for (int t = 0; t < b->numSlacks; ++t) {
    const int pos = barrierSlackPos(b, t);
    // The clamp removes a tiny negative slack that rounding could leave at the boundary; cones get
    // the same treatment below.
    xt[pos] = std::max(0.0, b->xB[pos] * (1.0 + alphaP * b->dx[pos]));
  }
  if (b->coneDim > 0) {
    const int c0 = coneVarBegin(b);
    for (int i = c0; i < c0 + b->coneDim; ++i) xt[i] = b->xB[i] + alphaP * b->dx[i];
    if (b->cone.K > 0) SOConeSetInfeasibleToZero(zq, xt + c0);
  }
  for (int i = 0; i < m; ++i) lt[i] = b->lambdaB[i] + alphaD * b->dLambda[i];
  double minProd = 0.0, avg = 0.0;
  getDualityGap(zq, xt, lt, 1, &minProd, nullptr, &avg);
  *qPrimal = qP;
  *qDual = qD;
  *muTrial = avg;
  *xiTrial = avg > 0.0 ? minProd / avg : 1.0;
  // A scale that is not positive counts as 1, so the quotients below stay defined.
  const double fs = b->loopx.feasScale > 0.0 ? b->loopx.feasScale : 1.0;
  const double os = b->loopx.optScale > 0.0 ? b->loopx.optScale : 1.0;
  return (qP / fs) * (qP / fs) + (qD / os) * (qD / os) + (avg / os) * (avg / os);
}
