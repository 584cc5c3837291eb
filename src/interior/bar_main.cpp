// The barrier main loop: one pass from the initialisation to the end of the
// pass, through the phases of one iteration (projection system, multiplier
// estimate, termination tests, new point, mu update, direct step, line
// search, step decision, acceptance), with the iteration log, the new-point
// step, the end of a pass and the restart heuristic. The conjugate-gradient
// step (normal step, model gradient, tangential step, composite step) is the
// whole step of algorithm 2 and the fallback of algorithm 1.
#include "interior/bar_main.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "interior/bar_debug.h"
#include "interior/bar_direct.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_ga.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_feasphase.h"
#include "interior/bar_init.h"
#include "interior/bar_block.h"
#include "interior/bar_linesearch.h"
#include "interior/bar_mu.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_normal.h"
#include "interior/bar_penalty.h"
#include "interior/bar_slacks.h"
#include "interior/bar_stop.h"
#include "interior/bar_tangential.h"
#include "interior/bar_update_fg.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/linsys_debug.h"
#include "interior/linsys/precond.h"
#include "interior/projected_cg.h"
#include "options/option_rows.h"
#include "presolve/maps.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "zoquel.h"

namespace {

// Phase codes of the loop.
enum : int {
  kFormFactor = 1,
  kMultipliers = 2,
  kStopTest = 3,
  kNormalStep = 4,
  kModelGradient = 5,
  kTangentialStep = 6,
  kCompositeStep = 7,
  kLineSearch = 9,
  kInitialShift = 10,
  kDirectStep = 11,
  // The line searches report acceptance by storing 12 in the block's phase field, so this code has
  // to keep its number.
  kStepDecision = 12,
  kReject = 15,
  kAccept = 16,
  kStepPreparation = 17,
  kNewPoint = 18,
};

// What a phase asks of the loop: go on with zq->bar->phase, or the pass is over.
enum class Go { kOn, kEnd };

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

// Reads the effective option at each call and is not cached by its callers: once directStepPhase
// or initialShift has set bar_initpt to nearbnd, the later tests in the same phase and in accept
// see the shift as off.
bool shiftActive(const ZQ_context* zq) {
  return zq->bar->shiftInitPoint && zq->eff.bar_initpt == optWord("bar_initpt", "convex");
}

bool quasiNewton(const ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  return h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "lbfgs");
}

// An installed callback is enough to make this true, even with the option at none.
bool newpointWanted(const ZQ_context* zq) {
  return zq->opt.newpoint != optWord("newpoint", "none") || zq->zq_newpt_fn != nullptr;
}

// A count of 0 gives 0, which lets the size test in multipliers pass untouched for a problem
// without constraints.
double norm2(const double* v, int count) {
  double s = 0.0;
  for (int k = 0; k < count; ++k) s += v[k] * v[k];
  return std::sqrt(s);
}

// Non-finite entries of v become 0; returns their count.
int zeroNonFinite(double* v, int count) {
  int bad = 0;
  for (int k = 0; k < count; ++k) {
    if (!std::isfinite(v[k])) {
      v[k] = 0.0;
      ++bad;
    }
  }
  return bad;
}

void printLine(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const ZqBarLoopFields& L = b->loopx;
  const unsigned counters[2] = {unsigned(zq->num_iters), unsigned(zq->num_fc_evals)};
  printIter(zq, zq->opt.outlev, counters, unsigned(L.iterCgCount), b->stepOutcome, b->objAtIterate, L.feaserr,
            L.opterr, b->xStepNorm);
}

// The iteration line after the stop test (every tenth at outlev 2).
void iterationLog(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int outlev = zq->opt.outlev;
  // stepDecision sets iterPending once per step and the printing below clears it. The stop test
  // can run again at the same point, for instance after a monotone mu update, and the flag keeps
  // the line from being printed twice.
  if (outlev < 2 || b->loopx.minorIterations <= 0 || !b->iterPending) return;
  if (outlev == 2 && zq->num_iters % 10 != 0) return;
  if (b->stepOutcome != 1 && b->stepOutcome != 4) return;
  printLine(zq);
  if (debugOn(zq)) printDebugIterBar(zq);
  b->correctorCountPrev = 0;
  b->iterPending = 0;
}

// The last line of a pass at outlev 2, when it was not a tenth.
void finalLine(ZQ_context* zq) {
  // Multiples of ten were already printed by iterationLog: a pass ending at iteration 23 gets its
  // line here, one ending at 20 does not.
  if (zq->opt.outlev != 2 || zq->num_iters <= 0 || zq->num_iters % 10 == 0) return;
  if (zq->opt.bar_maxcrossit > 0 || zq->drv.restart || zq->bar->backToMain) return;
  const int req = zq->request_code;
  zq->request_code = 5;
  printLine(zq);
  zq->request_code = req;
}

// The end of a pass after a failure or a termination: request code 5, the
// last line and the hand-over of the best point.
Go endPass(ZQ_context* zq, bool withLine) {
  zq->request_code = 5;
  // The line has to come before barrierFinished, which may replace feaserr and opterr with those
  // of the best stored point; the line shows the values of the last iterate.
  if (withLine) finalLine(zq);
  barrierFinished(zq);
  return Go::kEnd;
}

Go conjugateGradientStep(ZQ_context* zq);

// A conjugate-gradient step cannot handle cones: the pass restarts with the
// cones written as quadratic constraints, or a pure second-order cone
// programme ends where it stands.
Go coneFallback(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!zq->pclass.isSOCP) {
    zql_printf(zq, "WARNING: CG invoked when conic_enable=yes.\n         Restarting (without cone identification).\n");
    // Both restart marks are set before barrierFinished runs, because that function closes the
    // debug files and gives saved options back only when drv.restart is 0.
    b->restartValue = 1;
    zq->drv.restart = 1;
    zq->request_code = 5;
    barrierFinished(zq);
    return Go::kEnd;
  }
  zq->return_code = b->loopx.feasiblePoint ? ZQ_RC_FEAS_NO_IMPROVE : ZQ_RC_INFEAS_NO_IMPROVE;
  return endPass(zq, true);
}

// ---- phases ------------------------------------------------------------------

Go formAndFactor(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!b->useKKTforAUG) {
    barrierAUGformAndFactor(zq);
  } else {
    // Without a separate augmented system the KKT storage is borrowed for it; holdsAug records
    // which of the two matrices the storage now contains.
    b->kkt.holdsAug = 1;
    barrierKKTform(zq, 1);
    barrierKKTfactor(zq, b->kkt.n + 1);
  }
  if (zq->return_code < 0) {
    // A failed factorisation still passes through the stop test. Outcome 3 prints no iteration
    // line, the negative return code blocks the function update there, and newPointAndNext then
    // ends the pass.
    b->phase = kStopTest;
    b->stepOutcome = 3;
  } else {
    b->factored = 1;
    b->phase = kMultipliers;
  }
  return Go::kOn;
}

// Takes the new estimate from computeLambdaBar as the multipliers of the iterate and guards
// against one of enormous norm. The guard first asks for a more strongly regularised factorisation
// and, at iteration 0 only, falls back to multipliers of 1.
Go multipliers(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (b->numCons > 0) {
    computeLambdaBar(zq);
    std::copy(b->lambdaLS, b->lambdaLS + b->numCons, b->lambdaB);
    if (b->numCones > 0) SOConeScalingPoint(zq);
  }
  const bool regularised = b->kkt.regApplied > 0.0;
  if ((!regularised && b->kkt.regularize_aug < 3) || zq->num_iters == 0) {
    if (norm2(b->lambdaB, b->numCons) >= 1e16) {
      if (!regularised && b->kkt.regularize_aug < 3) {
        // Raising the level to 3 is also what ends the loop back to kFormFactor: on the second
        // visit this branch is closed. At iteration 0 a norm still at 1e16 or more then leads to
        // the unit multipliers below; at later iterations the estimate is kept as it is.
        b->kkt.regularize_aug = 3;
        b->kkt.regularize_kkt = std::max(b->kkt.regularize_kkt, 3);
        b->phase = kFormFactor;
        return Go::kOn;
      }
      if (zq->num_iters == 0) std::fill(b->lambdaB, b->lambdaB + b->numCons, 1.0);
      b->kkt.regularize_aug = std::max(b->kkt.regularize_aug, 3);
      b->kkt.regularize_kkt = std::max(b->kkt.regularize_kkt, 3);
    }
  }
  // Outcome 3 keeps stopTest from treating the point as newly accepted.
  if (zq->return_code < 0) b->stepOutcome = 3;
  b->phase = kStopTest;
  return Go::kOn;
}

Go stopTest(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  barrierStopTest(zq);
  if (zq->num_iters == 0 && L.terminate && !zq->pclass.is_lp) {
    zql_printf(zq, "\nWARNING: The initial point is a stationary point and only the first order\n");
    zql_printf(zq, "         optimality conditions have been verified.\n");
  }
  bool update = true;
  if (L.terminate) {
    update = false;
    // One refinement is tried when the pass would end at a point with slacks or cones, reached by
    // a direct step, whose KKT error lies strictly between 1e-14 and 1e-4. An error of 1e-7
    // qualifies, one of 1e-3 does not. The refinements counter limits this to a single attempt.
    const bool refine = b->refinements == 0 && b->numSlacks + b->coneDim > 0 && b->kktErr > 1e-14 &&
                        b->kktErr < 1e-4 && b->lastAccepted == 2 &&
                        zq->opt.bar_refinement == optWord("bar_refinement", "yes");
    if (refine) {
      // The point that passed the tests is stored before the iteration goes on, since the refining
      // steps move the iterate away from it.
      storeBestSolution(zq, zq->app_x, zq->lambda, zq->con_values, zq->obj_grad, zq->jac, L.feaserr, L.opterr,
                        presolveObjPreToApp(zq, b->objAtIterate));
      // From here the control runs through newPointAndNext, which needs terminate at 0 and
      // muUpdateDue at 1 to reach muUpdate. There a nonzero refinements skips the return to the
      // stop test and a step starts at once. If that step is rejected, reject ends the pass as
      // solved.
      ++b->refinements;
      L.terminate = 0;
      b->muUpdateDue = 1;
      zq->eff.bar_murule = optWord("bar_murule", "monotone");
      update = true;
    }
  }
  // The penalties and the barrier function change only where the point has moved or an update is
  // forced. They stay fixed after a rejection, so that the next trial is compared with the same
  // function, and while the watchdog may still return to its saved point.
  if (update && zq->return_code >= 0 && b->watchdogState == 0 &&
      (b->stepOutcome == 1 || b->stepOutcome == 4 || b->forceUpdate)) {
    if (zq->pre_num_compcons > 0 && !b->inFeasPhase) {
      mpecUpdatePi(zq, b->xB);
      b->mpecPiInit = zq->bev.pi;  // the barrier-form terms use the raised penalty
    }
    if (b->penaltyOn && b->stepOutcome != 4) penaltyBarUpdatePi(zq, b->xB);
    // Follows the two penalty updates so that the function and gradient are rebuilt with the
    // raised parameters.
    barrierUpdateFG(zq);
    if (b->switchingOn && b->inFeasPhase && b->stepOutcome == 1) {
      // The switch is only noted here. newPointAndNext carries it out after the new-point handling
      // and the tests for termination and restart.
      if (switchToMainModeCheck(zq)) b->backToMain = 1;
      if (b->cBarOrig) switchComputeCbarOrig(zq, b->cB, b->xB, b->cBarOrig);
    }
  }
  iterationLog(zq);
  b->phase = kNewPoint;
  return Go::kOn;
}

// Clears the state of one step and chooses the kind of the next step.
Go startStep(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->loopx.iterCgCount = 0;
  b->loopx.evalErrCount = 0;
  b->restartValue = 0;
  b->kkt.pertH = 0.0;
  b->lsx.predPrev = 0.0;
  b->useDLambda = b->useDLambda2 = b->reuseNormal = 0;
  // Only the direct algorithm goes on through the dispatch; every other setting runs the
  // conjugate-gradient phases straight away.
  if (zq->eff.algorithm != optWord("algorithm", "direct")) return conjugateGradientStep(zq);
  b->phase = kDirectStep;
  return Go::kOn;
}

// Lowers or resets mu through updatemutol, then rebuilds what depends on it before the next step.
// The order matters: barrierUpdateFG must see the new mu and the new proximal weight.
Go muUpdate(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (zq->request_code == 5) return endPass(zq, true);
  updatemutol(zq);
  if (zq->opt.bar_switchobj != 0 && b->inFeasPhase && b->barrierMode == 3) {
    // The weight follows the square root of mu up to a cap and is spread over the variables. With
    // mu 1e-6 and 100 variables it is 0.001 / 100 = 1e-5; from mu 1e-4 upwards the cap of 0.01
    // applies.
    b->proximalWeight = b->proximalOn ? std::min(std::sqrt(b->mu), 0.01) / zq->pre_n : 0.0;
  }
  barrierUpdateFG(zq);
  barrierInitializeSub(zq);
  if (b->refinements > 0 && zq->opt.outlev > 1) zql_printf(zq, "Attempting refinement of barrier solution...\n");
  // Under the monotone rule the unchanged point is first measured against the new mu, as it may
  // already satisfy the new subproblem. Other rules, and a refinement, go directly to a step.
  if (zq->eff.bar_murule == optWord("bar_murule", "monotone") && b->stepOutcome != 4 && b->refinements == 0) {
    b->phase = kStopTest;
    return Go::kOn;
  }
  return startStep(zq);
}

// Decides what follows the stop test. The tests are ordered by priority: the host sees the point
// first, then come termination, restart and the return to the main mode, and only a pass that
// survives these chooses its next step.
Go newPointAndNext(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  // newpointDone is cleared by stepDecision, so the host is called once per step even if this
  // phase is reached several times at the same point. lastOutcome is the result of the last step,
  // unaffected by later changes of stepOutcome.
  if (newpointWanted(zq) && zq->num_iters >= 1 && !b->newpointDone &&
      (b->lastOutcome == 1 || b->lastOutcome == 4)) {
    b->newpointDone = 1;
    zq->request_code = 6;
    if (barrierNewpoint(zq)) return endPass(zq, false);
  }
  b->restartValue = 0;
  if (L.terminate) return endPass(zq, true);
  const int restart = barrierRestartCheck(zq);
  if (L.terminate || zq->return_code < 0 || restart) {
    b->restartValue = restart;
    // A restart suppresses the last line, because the solve goes on in another pass.
    return endPass(zq, !restart);
  }
  if (b->backToMain) {
    switchMainModeInit(zq);
    zq->request_code = 5;
    barrierFinished(zq);
    return Go::kEnd;
  }
  if (b->stopAfterFactor) {
    b->phase = kFormFactor;
    return Go::kOn;
  }
  // After a rejection the retry is a conjugate-gradient step from the same point, within the
  // radius reject has just set and with mu unchanged. startStep is bypassed, so iterCgCount adds
  // up over all retries of the iteration.
  if (b->stepOutcome == 2) return conjugateGradientStep(zq);
  if (b->muUpdateDue) return muUpdate(zq);
  return startStep(zq);
}

Go directStepPhase(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  // The Hessian is needed anew only when the last step moved the point. A retry or a step after a
  // rejection uses the values already there.
  if (b->lastOutcome == 1 && !b->directRetry) {
    const int type = (b->inFeasPhase && zq->opt.hessian_no_f == optWord("hessian_no_f", "allow")) ? ZQ_EVALH_NO_F
                                                                                                  : ZQ_EVALH;
    zq->request_code = type;
    if (barrierComputeH(zq, type, b->xB, b->lambdaB)) return endPass(zq, false);
  }
  computeDirectStep(zq, b->directRetry);
  // A failed step that used correctors is computed once more with the retry flag set. The flag
  // stays up until stepDecision, so lineSearch cannot ask for a second recomputation of the same
  // step.
  if (!b->directStep && b->correctorCount > 0 && !b->directRetry) {
    b->directRetry = 1;
    computeDirectStep(zq, 1);
  }
  const bool shift = shiftActive(zq);
  if (b->directStep || shift) {
    // Zeroing keeps NaN and infinity out of later arithmetic, but a single bad primal component
    // still counts as failure of the whole direct step.
    const int bad = zeroNonFinite(b->dx, b->numPrimal);
    if (bad > 0) {
      b->directStep = 0;
      // Changing the option makes the shiftActive test below false, which sends a broken starting
      // step to the fallback instead of into the shift.
      if (shift) zq->eff.bar_initpt = optWord("bar_initpt", "nearbnd");
      if (debugOn(zq)) zql_printf(zq, "WARNING: primal step undefined (%d components)\n", bad);
    }
    // Bad multiplier components are zeroed without giving up the step, unlike bad primal ones.
    const int badDual = zeroNonFinite(b->dLambda, b->numCons);
    if (badDual > 0 && debugOn(zq)) zql_printf(zq, "WARNING: dual step undefined (%d components)\n", badDual);
  }
  if (shiftActive(zq)) {
    b->phase = kInitialShift;
  } else if (b->directStep) {
    b->phase = kStepPreparation;
  } else if (b->watchdogState == 2) {
    // The step after a watched one could not be computed, so the saved point and its step come
    // back. The search then runs along the old step; watchdogRestored tells lineSearch and
    // stepDecision that no further fallback is to follow.
    barrierWatchdogRestore(zq);
    b->directStep = 1;
    b->watchdogState = 0;
    b->watchdogRestored = 1;
    b->phase = kLineSearch;
  } else {
    return conjugateGradientStep(zq);
  }
  return Go::kOn;
}

Go initialShift(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  computeshift(zq, b->xTrial, b->dx, b->dLambda, b->wC[0], b->lambdaLS, b->xB, 3);
  if (debugOn(zq) && zq->opt.outlev > 0) summIPout(zq, "Zoquel barrier algorithm shifted slacks.\n");
  zq->request_code = ZQ_EVALFC;
  b->phase = kStepDecision;
  // The shifted point is taken without a line search, hence the outcome is set before the
  // evaluation. An invalid evaluation redirects only the phase, and the line search then decides
  // the outcome.
  b->stepOutcome = 1;
  if (barrierComputeFC(zq, b->xTrial, &b->phiTrial, b->cTrial)) return endPass(zq, false);
  // A shift whose point cannot be evaluated is not taken: the iterate stays
  // and the direct step is searched along like any other, the start
  // continuing as near the bounds.
  if (!zq->eval_valid) {
    zq->eff.bar_initpt = optWord("bar_initpt", "nearbnd");
    b->shiftInitPoint = 0;
    // The error code has to be cleared because the run continues from the old point; a negative
    // code left here would end the pass at the next check.
    if (zq->return_code == ZQ_RC_EVAL_ERR) zq->return_code = 0;
    b->phase = kStepPreparation;
  }
  return Go::kOn;
}

// Phase 4: the normal step, then straight on to the model gradient (or to
// the tangential step when the previous normal step is kept).
Go normalStep(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarCgFields& cg = b->cgx;
  // An accepted direct step goes to the stop test without factorising the augmented system, so a
  // fallback step may find none for this point. formAndFactor also writes the phase, which is
  // overwritten at the end of this function; only its return code matters here.
  if (!b->factored) {
    formAndFactor(zq);
    if (zq->return_code < 0) return endPass(zq, false);
  }
  if (!b->cgReady) barrierInitializeCG(zq);
  b->reuseNormal = 0;
  const bool profile = debugOn(zq);
  if (profile) startTimer(zq->profile, kZqWallNormal);
  const int np = b->numPrimal;
  if (b->numCons == 0) {
    std::fill(b->vNormal, b->vNormal + np, 0.0);
    cg.vNormalSq = 0.0;
    cg.pRedC = 0.0;
  } else if (b->freeNormalStep) {
    normalStepFree(zq, b->vNormal, &cg.vNormalSq, b->vNormalAux, &cg.pRedC, b->wC[0], b->wP[0], b->wP[1],
                   b->wP[2], b->cgWork1, b->cgWork2, b->cgWork3, b->wPC[0], b->wPC[1], b->wPC[2], b->wPC[3],
                   &cg.normalStepCode);
  } else if (b->rejectedThisIter && b->stepKind == 1 && b->rejectCount >= 1 &&
             cg.vNormalSq <= 0.64 * b->trRadius * b->trRadius) {
    // The point is the same as before the rejection, so the normal step stays valid as long as it
    // fits well inside the smaller region: its length may be at most 0.8 of the radius, 0.64 being
    // 0.8 squared. With radius 1 a length of 0.7 (square 0.49) is kept and 0.9 (square 0.81) is
    // recomputed.
    b->reuseNormal = 1;
  } else {
    normalStepRestricted(zq, b->vNormal, &cg.vNormalSq, b->vNormalAux, &cg.pRedC, b->wC[0], b->wC[1], b->wP[0],
                         b->wP[1], b->wP[2], b->cgWork1, b->cgWork2, b->cgWork3, b->wPC[0], b->wPC[1], b->wPC[2],
                         b->wPC[3], &cg.normalStepCode, 0);
  }
  if (b->numCons > 0 && zq->pre_num_compcons > 0 && b->switchingOn && !b->inFeasPhase && !b->reuseNormal) {
    // The step with the complementarity row, for the switching test only.
    double vSq = 0.0, pRed = 0.0;
    int code = 0;
    normalStepRestricted(zq, b->wP[3], &vSq, nullptr, &pRed, b->wC[2], b->wC[3], b->wP[4], b->wP[5], b->wP[6],
                         b->cgWork1, b->cgWork2, b->cgWork3, b->wPC[0], b->wPC[1], b->wPC[2], b->wPC[3], &code, 1);
  }
  if (profile) stopTimer(zq->profile, kZqWallNormal);
  // With algorithm cg no direct step has evaluated the Hessian, so it happens here, before
  // modelGradient multiplies by it. As a fallback of the direct algorithm this is skipped, because
  // directStepPhase has done it.
  if (zq->eff.algorithm == optWord("algorithm", "cg") && b->lastOutcome == 1) {
    const int type = (b->inFeasPhase && zq->opt.hessian_no_f == optWord("hessian_no_f", "allow")) ? ZQ_EVALH_NO_F
                                                                                                  : ZQ_EVALH;
    zq->request_code = type;
    if (barrierComputeH(zq, type, b->xB, b->lambdaB)) return endPass(zq, false);
  }
  // A kept normal step means the model gradient from the previous try is still right too, so its
  // phase is skipped.
  b->phase = b->reuseNormal ? kTangentialStep : kModelGradient;
  return Go::kOn;
}

// Phase 5: gradient of the quadratic model at the normal step.
Go modelGradient(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal;
  double* hv = b->wP[0];
  if (barrierComputeHv(zq, b->xB, b->lambdaB, b->vNormal, hv)) return endPass(zq, false);
  for (int k = 0; k < np; ++k) b->gradModel[k] = b->gradB[k] + hv[k];
  // During the initial shift the entries behind the numBarVars variables hold the Hessian product
  // alone; the gradB part just added is dropped for them.
  if (shiftActive(zq)) std::copy(hv + b->numBarVars, hv + np, b->gradModel + b->numBarVars);
  const int alg = zq->eff.algorithm;
  // accept clears precond.formed, so a preconditioner built at an earlier point is not carried
  // over to a new one. Retries at the same point can keep it.
  if (zq->opt.cg_precond == 1 && (alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg")) &&
      b->precond.ready && !b->precond.formed && !b->inFeasPhase) {
    formAndFactorPrecond(zq);
  }
  b->phase = kTangentialStep;
  return Go::kOn;
}

// Phase 6: the tangential step.
Go tangential(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (tangentialStep(zq, b->hDx, b->wP[0], b->wP[1], b->wP[3], b->wP[4], b->wP[5], b->wP[6], b->wC[0], b->wC[1],
                     b->wC[2], b->wC[3], b->wPC[0], b->wPC[1], b->wPC[2], b->wPC[3]) != 0) {
    return endPass(zq, false);
  }
  b->phase = kCompositeStep;
  return Go::kOn;
}

// Phase 7: dx = normal + tangential step.
Go compositeStep(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int np = b->numPrimal;
  for (int k = 0; k < np; ++k) b->dx[k] = b->vNormal[k] + b->uTangential[k];
  const int bad = zeroNonFinite(b->dx, np);
  if (bad > 0 && debugOn(zq)) zql_printf(zq, "WARNING: Composite primal step undefined (%d components).\n", bad);
  // Runs after the sum and the zeroing so that nothing later in this phase puts a movement back
  // into the variables it holds.
  barrierZeroHonouredFixed(zq, b->dx);
  if (shiftActive(zq)) {
    b->trRadius = b->trRadiusPrev;
    b->lsx.pRedC = b->cgx.pRedC;
    b->phase = kInitialShift;
    return Go::kOn;
  }
  if (b->freeNormalStep) {
    double factor = 1.0;
    normalStepFreeTruncate(zq, &factor, b->dx, b->vNormal, b->uTangential, &b->cgx.vNormalSq, &b->cgx.pRedC,
                           b->wC[0]);
  }
  // Copied only after the truncation, which receives the predicted reduction by pointer and may
  // change it; the merit function has to use the value that belongs to the final dx.
  b->lsx.pRedC = b->cgx.pRedC;
  b->phase = kStepPreparation;
  return Go::kOn;
}

// The conjugate-gradient step from the current iterate: phases 4 to 6 run
// straight on, the dispatch takes over at the composite step.
Go conjugateGradientStep(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  // Checked before any state changes, since none of the phases below handles cones.
  if (b->numCones > 0) return coneFallback(zq);
  b->directStep = 0;
  b->phase = kNormalStep;
  // Each phase returns kOn with the next phase set, and the sequence relies on that: after a
  // reused normal step the phase is already kTangentialStep and modelGradient is not called.
  if (normalStep(zq) == Go::kEnd) return Go::kEnd;
  if (b->phase == kModelGradient && modelGradient(zq) == Go::kEnd) return Go::kEnd;
  return tangential(zq);
}

Go stepPreparation(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->alpha = 1.0;
  b->backtracks = 0;
  b->descentOK = 1;
  b->socTried = b->socTaken = 0;
  b->dxNorm = norm2(b->dx, b->numPrimal);
  // accept overwrites the gradient and Jacobian with those of the new point, so the current ones
  // are saved before the search. After a rejection the copies already belong to this iterate and
  // need no refresh.
  if (quasiNewton(zq) && b->lastOutcome == 1) {
    if (zq->pre_obj_grad_prev) std::copy(zq->pre_obj_grad, zq->pre_obj_grad + zq->pre_n, zq->pre_obj_grad_prev);
    if (zq->pre_jac_prev) std::copy(zq->pre_jac, zq->pre_jac + zq->pre_nnzJ, zq->pre_jac_prev);
    if (b->mpecPi && b->mpecPiPrev) std::copy(b->mpecPi, b->mpecPi + zq->pre_n, b->mpecPiPrev);
  }
  // The product of the Hessian with the complete step is formed here, once dx is final for both
  // kinds of step, so that it is ready when the line search begins.
  if (barrierComputeHv(zq, b->xB, b->lambdaB, b->dx, b->hDx)) return endPass(zq, false);
  b->phase = kLineSearch;
  return Go::kOn;
}

Go lineSearch(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  // stepOutcome may still be 1 from the previous step. Resetting the phase makes sure that the
  // pair tested below, phase 12 with outcome 1, was set by this search.
  b->phase = kLineSearch;
  if (barrierLineSearch(zq) < 0) return endPass(zq, false);
  if (b->phase == kStepDecision && b->stepOutcome == 1) return Go::kOn;
  const bool conesOn = b->numConesFound > 0 && zq->opt.bar_conic_enable == optWord("bar_conic_enable", "soc");
  // A direct step with correctors gets a second computation when its direction gave no descent or
  // second-order cones are in use. directRetry allows this once per step.
  if (b->directStep && b->correctorCount > 0 && (!b->descentOK || conesOn) && !b->directRetry) {
    b->directRetry = 1;
    b->phase = kDirectStep;
    return Go::kOn;
  }
  // A failed search while the watchdog is active returns to the saved point and searches along the
  // saved step. With the state now 0, a second failure cannot come back here and falls through to
  // the decision below.
  if (b->watchdogState != 0) {
    barrierWatchdogRestore(zq);
    b->watchdogState = 0;
    b->watchdogRestored = 1;
    b->phase = kLineSearch;
    return Go::kOn;
  }
  b->phase = kStepDecision;
  // After a watchdog return the step counts as accepted even though the search did not accept it,
  // which keeps the iteration from cycling between the saved point and its trial. Otherwise the
  // failure is a rejection.
  b->stepOutcome = b->watchdogRestored ? 1 : 2;
  return Go::kOn;
}

// Books the result of a step, whatever its kind, and picks the next phase from the outcome: 1
// leads to accept, 2 to reject, anything else to the stop test.
Go stepDecision(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  b->lastOutcome = b->stepOutcome;
  if (b->directStep) {
    // The codes are 2 for a direct step, 3 for a conjugate-gradient step with a free normal step
    // and 1 for one with a restricted normal step. normalStep and reject read them later.
    b->stepKind = 2;
    b->cgIters = 0;
  } else {
    b->stepKind = b->freeNormalStep ? 3 : 1;
  }
  L.iterCgCount += b->cgIters;
  zq->num_cg_iters += b->cgIters;
  if (b->watchdogRestored && b->alpha <= 0.0) {
    b->alpha = 1.0;
    for (int k = 0; k < b->numPrimal; ++k) b->dx[k] = -b->dx[k];
    for (int k = 0; k < b->numCons; ++k) b->dLambda[k] = -b->dLambda[k];
  }
  // The norm is taken again because dx may have changed since stepPreparation, for example by a
  // watchdog return.
  b->dxNorm = norm2(b->dx, b->numPrimal);
  b->stepNorm = b->alpha * b->dxNorm;
  b->xStepNorm = b->alpha * norm2(b->dx, b->numBarVars);
  // Tested before the counters move, so a step that triggers the switch to the feasibility phase
  // is not counted. It is skipped while the watchdog is involved, as the point may be a temporary
  // one.
  if (b->switchingOn && b->watchdogState == 0 && !b->watchdogRestored && switchToRestorationCheck(zq)) {
    b->newpointDone = 1;
    switchRestorationInit(zq);
    barrierFinished(zq);
    return Go::kEnd;
  }
  const bool accepted = b->stepOutcome == 1;
  const bool tempMonotone = L.tempMonotone != 0;
  if (accepted) {
    // Only accepted steps raise num_iters, while minorIterations counts every step. Two rejections
    // followed by an acceptance add 1 to the first and 3 to the second.
    ++zq->num_iters;
    b->iter = zq->num_iters;
    ++zq->drv.bar_outer_iters;
    ++b->muAccepted;
    if (b->barrierMode == 2) ++L.mode2Iters;
    if (b->barrierMode == 3) ++L.mode3Iters;
    zq->bev.main_iters = L.mode2Iters;
    zq->bev.feas_iters = L.mode3Iters;
  }
  ++L.minorIterations;
  ++zq->num_minor_iters;
  zq->drv.bar_inner_iters = L.minorIterations;
  if (tempMonotone) ++L.tempMonotoneSteps;
  // Kept before accept or reject changes the radius; reject computes the new radius from this
  // value.
  b->trRadiusPrev = b->trRadius;
  ++b->muIters;
  b->iterPending = 1;
  b->newpointDone = 0;
  b->directRetry = 0;
  b->mpcActive = 0;
  b->correctorCountPrev = b->correctorCount;
  b->correctorCount = 0;
  b->phase = accepted ? kAccept : (b->stepOutcome == 2 ? kReject : kStopTest);
  return Go::kOn;
}

Go reject(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (b->refinements > 0) {
    b->loopx.terminate = 1;
    // The refinement began at a point that had already passed the termination tests, so a failed
    // step ends the pass as solved instead of shrinking the trust region.
    zq->return_code = ZQ_RC_OPTIMAL_OR_SATISFACTORY;
    return endPass(zq, true);
  }
  b->rejectedThisIter = 1;
  // Only conjugate-gradient steps are counted, because the increment is not reached for a direct
  // one. At the third rejection the free normal step is given up for the restricted one.
  if (!b->directStep && ++b->rejectCount >= 3) b->freeNormalStep = 0;
  b->directStep = 0;
  barrierUpdateTRreject(zq, b->trRadiusPrev, b->stepNorm, &b->trRadius, b->stepKind, b->rejectCount);
  // A trust region that has shrunk to nothing leaves no step to try: the
  // point cannot be improved.
  if (b->stepKind != 2 && !(b->trRadius > 2.220446049250313e-16 * (b->xNorm + 1.0))) {
    // The negated comparison above also ends the pass for a NaN radius. The limit grows with the
    // point: about 2.2e-16 for xNorm 0 and 2.2e-15 for xNorm 9. Direct steps are exempt, since a
    // conjugate-gradient try still follows them.
    zq->return_code = b->loopx.feasiblePoint ? ZQ_RC_FEAS_NO_IMPROVE : ZQ_RC_INFEAS_NO_IMPROVE;
    return endPass(zq, true);
  }
  b->phase = kStopTest;
  return Go::kOn;
}

// Moves the iterate to xTrial and brings everything that belongs to it up to date. The order is
// essential: changes to the trial point first, then the copy, the norms and counters, the trust
// region, and last the gradients at the new point.
Go accept(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n;
  // Feasible mode.
  const bool stay = b->stayFeasible != 0;
  if ((stay || barrierSomeConstraintHonours(zq)) && !b->inFeasibleMode && b->watchdogState == 0) {
    int feasible = 0, varsFeasible = 0;
    const double tol = zq->opt.bar_feasmodetol;
    checkFeasibility(zq, b->xTrial, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c, zq->pre_con_lo_bnds,
                     zq->pre_con_up_bnds, tol, tol, zq->eff.honorbnds, b->inFeasibleMode, &feasible, &varsFeasible);
    b->feasibleNow = feasible;
    b->varsFeasibleNow = varsFeasible;
    // With stayFeasible the whole point must be feasible before the mode starts; otherwise
    // conHonourOK decides for the constraints that are to be honoured.
    if ((stay && feasible) || (!stay && b->conHonourOK)) {
      b->inFeasibleMode = 1;
      if (stay) {
        zq->eff.honorbnds = optWord("honorbnds", "always");
        for (int j = 0; b->varHonour && j < b->numBarVars; ++j) b->varHonour[j] = 1.0;
      }
      b->freeNormalStep = 0;
      if (zq->opt.outlev > 1 && !b->feasModeAnnounced) {
        zql_printf(zq, "Starting feasible mode...\n");
        b->feasModeAnnounced = 1;
      }
      // Rewrites the slacks in xTrial together with the merit part and the constraint values, so
      // it has to stand before the trial becomes the iterate.
      resetSlacks(zq, b->xTrial, &b->phiTrial, b->cTrial, 0);
    }
  }
  // Linear model of the original rows in the feasibility phase; the step
  // for the quasi-Newton update.
  if (b->switchingOn && b->inFeasPhase && b->cBarOrig)
    switchComputeLinCbarOrig(zq, b->dx, &b->cgx.linCbarOrigNorm);
  if (quasiNewton(zq) && b->prevStepX) {
    for (int j = 0; j < b->numBarVars; ++j) b->prevStepX[j] = b->alpha * b->dx[j];
  }
  // The trial point becomes the iterate.
  std::copy(b->xTrial, b->xTrial + b->numPrimal, b->xB);
  std::copy(b->xB, b->xB + n, zq->pre_x);
  std::copy(b->cTrial, b->cTrial + b->numCons, b->cB);
  // pre_c holds the values of the latest evaluation, at the accepted trial point, and is saved
  // before another evaluation can replace it.
  if (b->savedC) std::copy(zq->pre_c, zq->pre_c + zq->pre_m, b->savedC);
  b->phiB = b->phiTrial;
  b->objPenB = b->objPenTrial;
  b->objAtIterate = zq->pre_obj;
  // Such a step brings its own multipliers in lambdaLS. Without them the old ones stay until the
  // multiplier phase makes a new estimate, which is why the phase chosen further down depends on
  // the same condition.
  if (b->directStep || b->useDLambda) {
    std::copy(b->lambdaLS, b->lambdaLS + b->numCons, b->lambdaB);
    if (b->numCones > 0) SOConeScalingPoint(zq);
  }
  b->muPrev = b->mu;
  b->xNorm = norm2(b->xB, b->numBarVars);
  b->cNormPrev = b->cNorm;
  b->cNorm = norm2(b->cB, b->numCons);
  b->lsx.feaserr1 = getFeaserr1(zq, n, zq->pre_m, b->xB, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c,
                                zq->pre_con_lo_bnds, zq->pre_con_up_bnds, nullptr, nullptr);
  // Rejection counts and the kind of the accepted step.
  b->rejectedThisIter = 0;
  b->rejectCount = 0;
  if (!b->directStep) {
    b->lastAccepted = 1;
    ++b->cgStepsInRow;
    ++b->stepsSinceFullStep;
  } else {
    b->lastAccepted = 2;
    b->cgStepsInRow = 0;
    // Counts the steps since the last direct step taken without backtracking. A full direct step
    // gives 0; a shortened one adds 1, as does a conjugate-gradient step.
    b->stepsSinceFullStep = b->backtracks == 0 ? 0 : b->stepsSinceFullStep + 1;
  }
  // Small-step count and the history of step lengths.
  b->smallStepCount = b->stepLength < 0.01 ? b->smallStepCount + 1 : 0;
  const int keep = std::min(zq->num_iters, 10);
  // Moves from the old end so that no entry is overwritten before it is copied. stepDecision has
  // already raised num_iters, so at iteration 3 entries 1 and 0 go to 2 and 1, and the new length
  // goes in front. At most ten are held.
  for (int k = keep - 1; k >= 1; --k) b->stepLengthHist[k] = b->stepLengthHist[k - 1];
  b->stepLengthHist[0] = b->stepLength;
  b->watchdogRestored = 0;
  // The conjugate-gradient variant takes free normal steps again unless
  // its iterates are kept feasible.
  if (zq->eff.algorithm == optWord("algorithm", "cg")) {
    const bool keptFeasible = (stay && b->inFeasibleMode) || zq->eff.honorbnds == optWord("honorbnds", "always");
    if (!keptFeasible && !b->penaltyOn && zq->pre_num_compcons == 0) b->freeNormalStep = 1;
  }
  // Watchdog: a trial step becomes the watched one, a watched step ends it.
  b->watchdogState = b->watchdogState == 1 ? 2 : 0;
  // Penalty parameter and trust radius.
  if (!shiftActive(zq)) {
    // The penalty tried by the search becomes the one in force only now that its step is accepted.
    // The initial shift ran no search, so it leaves penalty and radius alone.
    zq->eff.initpenalty = b->penaltyNuTrial;
    barrierUpdateTRaccept(zq, b->stepNorm, &b->lsx.ratio, &b->trRadius, b->directStep);
  }
  // The next phase: the stop test, or a new factorisation.
  zq->request_code = ZQ_EVALGA;
  // The factors and the preconditioner belong to the old point; clearing both flags makes the next
  // user build them again.
  b->factored = 0;
  b->precond.formed = 0;
  // The direct path has its multipliers already and skips the factorisation, which normalStep
  // makes up for if it is needed.
  b->phase = (b->directStep || b->useDLambda) ? kStopTest : kFormFactor;
  const bool unconstrained = b->numCons == 0 && zq->pre_num_compcons == 0 && zq->pclass.pre_num_finite_bnds == 0;
  if (!b->directStep && b->cgx.illCondFlag && !unconstrained) {
    // The higher level acts on the next factorisation, which an ill-conditioned conjugate-gradient
    // step without multipliers of its own reaches directly in the next phase.
    ++b->kkt.regularize_aug;
    if (debugOn(zq) && zq->opt.outlev > 0) {
      summIPout(zq, "*** Ill-conditioned: pivot = %e, regularize_aug = %d\n", barrierAugPivotTolerance(zq), b->kkt.regularize_aug);
    }
  }
  // Gradients at the new point.
  double gradMax = 0.0;
  if (barrierComputeGA(zq, b->xB, b->gradB, &gradMax, b->jacValB, b->jacRowNorm2)) return endPass(zq, false);
  b->evalx.gradMax = gradMax;
  const bool lpqp = zq->pclass.is_lp || zq->pclass.is_qp;
  // Comes after the gradient evaluation and works on the multipliers just copied. Linear and
  // quadratic programmes and problems with cones keep the step's values.
  if (b->directStep && !lpqp && b->numCones == 0) resetBndMultipliers(zq, b->lambdaB);
  return Go::kOn;
}

// Fresh values of the loop's own state at the start of a pass.
void startPass(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  L.minorIterations = 0;
  L.firstStopTest = 1;
  L.iterCgCount = 0;
  // A restart continues the same solve, so the smallest error seen and the gradient size at the
  // original start point carry over.
  if (!b->initx.restartPass) {
    L.feaserrMin = 1e300;
    double g = 0.0;
    for (int j = 0; j < zq->pre_n; ++j) g = std::max(g, std::fabs(zq->pre_obj_grad[j]));
    L.gradMaxInit = g;
  }
  b->objAtIterate = zq->pre_obj;
}

Go dispatch(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  switch (b->phase) {
    case kCompositeStep: return compositeStep(zq);
    case kLineSearch: return lineSearch(zq);
    case kStepPreparation: return stepPreparation(zq);
    case kInitialShift: return initialShift(zq);
    case kStepDecision: return stepDecision(zq);
    case kReject: return reject(zq);
    case kAccept: return accept(zq);
    case kFormFactor: return formAndFactor(zq);
    case kMultipliers: return multipliers(zq);
    case kStopTest: return stopTest(zq);
    case kNewPoint: return newPointAndNext(zq);
    case kDirectStep: return directStepPhase(zq);
    // The normal, model-gradient and tangential phases have no case because conjugateGradientStep
    // runs them itself and hands back the composite step. A phase code without a case ends up in
    // the mu update.
    default: return muUpdate(zq);
  }
}

}  // namespace

void barrierMain(ZQ_context* zq) {
  // Gradient and Jacobian of the previous iterate for the quasi-Newton
  // update (kept by the context, sized for this problem).
  if (quasiNewton(zq)) {
    // Allocated before the initialisation and with at least one element, so a problem with no
    // variables or no Jacobian entries does not ask for an empty array.
    zqAlloc(zq, &zq->pre_obj_grad_prev, std::max(zq->pre_n, 1));
    zqAlloc(zq, &zq->pre_jac_prev, std::max<int64_t>(zq->pre_nnzJ, 1));
  }
  if (barrierInitialize(zq) < 0) return;
  // The initialisation can finish the pass by itself; then the loop and its closing steps are not
  // entered.
  if (zq->request_code == 5) return;
  startPass(zq);
  ZqBarrier* b = zq->bar;
  // The first round runs factorisation, multiplier estimate and stop test, so the start point is
  // tested before any step is computed.
  b->phase = kFormFactor;
  while (dispatch(zq) == Go::kOn) {
  }
}

// Shows the current iterate to the host in its own variables: multipliers and point go to the
// presolved arrays, from there to the full space, and after the callback or the file output back
// again. Returns 1 when the callback asks to stop, else 0.
int barrierNewpoint(ZQ_context* zq) {
  if (zq->num_iters < 1) return 0;
  ZqBarrier* b = zq->bar;
  barrierLambdaTransformToPre(zq, b->lambdaB, zq->pre_lambda, b->wC[4]);
  if (b->penaltyOn && !b->inFeasPhase && b->penaltyPiRatio > 0.0) {
    // The penalty problem's multipliers carry this ratio as a factor; dividing it out gives the
    // host multipliers on its own scale.
    for (int k = 0; k < zq->pre_m + zq->pre_n; ++k) zq->pre_lambda[k] /= b->penaltyPiRatio;
  }
  std::copy(b->xB, b->xB + zq->pre_n, zq->pre_x);
  presolveUntransform(zq, zq->presolve);
  int ok = 1;
  if (zq->opt.newpoint == optWord("newpoint", "user") || zq->zq_newpt_fn) {
    ok = callbackForNewPoint(zq, zq, zq->app_x, zq->lambda);
  }
  int result = 0;
  const int np = zq->opt.newpoint;
  if (np == optWord("newpoint", "saveone") || np == optWord("newpoint", "saveall")) {
    writeNewPoint(zq, 0);
  } else if (np != optWord("newpoint", "none")) {
    // The callback's answer counts only here. With newpoint at none or at one of the two saving
    // settings the callback still runs if installed, but its result is ignored.
    result = ok ? 0 : 1;
  }
  presolveTransform(zq, zq->presolve);
  if (zq->role[kZqRoleSqpQp]) barrierUpdateFG(zq);
  return result;
}

// Closes a pass however it ended: best point back, results handed to the driver, borrowed options
// returned if no further pass follows. It leaves request_code at 5 and does not touch the return
// code itself.
void barrierFinished(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  // Restoring also replaces feaserr and opterr, so the errors and the feasible flag reported below
  // describe the restored point.
  if (L.bestStored) {
    restoreBestSolution(zq, &L.feaserr, &L.opterr, &zq->obj_value, zq->app_x, zq->lambda, zq->con_values,
                        zq->obj_grad, zq->jac);
  }
  zq->request_code = ZQ_EVALGA;
  presolveTransform(zq, zq->presolve);
  if (b->savedLambda) std::copy(b->savedLambda, b->savedLambda + zq->pre_m + zq->pre_n, zq->pre_lambda);
  // The copies come after presolveTransform so that the presolved arrays end up with the barrier's
  // own iterate, from which a following pass can start.
  std::copy(b->xB, b->xB + zq->pre_n, zq->pre_x);
  zq->drv.feas_error = L.feaserr;
  zq->drv.opt_error = L.opterr;
  zq->feasible = L.feaserr <= L.feastolEff;
  zq->drv.bar_num_cons = b->numCons;
  double largest = 0.0;
  for (int j = 0; b->dx && j < zq->pre_n; ++j) largest = std::max(largest, std::fabs(b->dx[j]));
  zq->drv.bar_max_step = largest;
  if (!zq->drv.restart) {
    closeBarrierDebugFiles(zq);
    // A solve that ends inside the feasibility phase gives the host its
    // relaxation option back.
    if (b->inFeasPhase && b->cgx.cgReady2) zq->opt.bar_relaxcons = b->cgx.savedRelaxCons;
    // Likewise the warm-start option the complementarity restart switched on.
    if (b->warmStartHeld) {
      zq->opt.strat_warm_start = b->savedWarmStart;
      b->warmStartHeld = 0;
    }
  }
  zq->request_code = 5;
}

namespace {

// Fixes, for every complementarity pair, the member with the smaller value at
// the current iterate (the second on a tie) at 0: its presolved bounds, its
// value in the host's and the barrier's point, and its honour-bounds flag, so
// that the next pass keeps it there. The warm start is switched on for that
// pass; the host's value comes back when the solve ends.
void fixComplementarityPairs(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  for (int k = 0; k < zq->pre_num_compcons; ++k) {
    const int v1 = zq->pre_cc_list1[k], v2 = zq->pre_cc_list2[k];
    // For values 0.001 and 3 the first member is fixed; for 0.2 and 0.2 the comparison fails and
    // the second is taken.
    const int j = b->xB[v1] < b->xB[v2] ? v1 : v2;
    zq->pre_xLoBnds[j] = zq->pre_xUpBnds[j] = 0.0;
    // barrierFinished transforms the host's point and then copies xB over pre_x, so the zero has
    // to stand in all three places to survive the end of the pass.
    zq->pre_x[j] = b->xB[j] = 0.0;
    // A negative map entry means that the presolved variable has no counterpart in the host's
    // problem.
    if (zq->pre_to_app_var && zq->pre_to_app_var[j] >= 0) zq->app_x[zq->pre_to_app_var[j]] = 0.0;
    if (zq->drv.pre_honorbnds) zq->drv.pre_honorbnds[j] = 1;
  }
  // Saved once only: a second call would otherwise keep the yes set below as the host's own value.
  if (!b->warmStartHeld) {
    b->savedWarmStart = zq->opt.strat_warm_start;
    b->warmStartHeld = 1;
  }
  zq->opt.strat_warm_start = optWord("strat_warm_start", "yes");
  presolveSetBndInfo(zq);
}

}  // namespace

// Decides whether the pass should be given up for a fresh start, and if so prepares it. Infeasible
// ends, a stuck feasibility phase, the complementarity heuristic, a stall of feasibility behind
// complementarity and an iteration limit are tried in that order. Returns 1 for a restart, else 0.
int barrierRestartCheck(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  // The limit covers every reason below; with restarts at 0 nothing is examined.
  if (b->restartCount >= zq->eff.restarts) return 0;
  const int rc = zq->return_code;
  const bool nonlinearCons = !zq->pclass.is_lin_constrained;
  bool restart = false;
  // A local method can declare a nonconvex problem infeasible wrongly, so another start is worth
  // trying. For a convex problem, or a linearly constrained one without complementarity pairs, the
  // verdict stands.
  if ((rc == ZQ_RC_INFEASIBLE || rc == ZQ_RC_INFEAS_XTOL || rc == ZQ_RC_INFEAS_NO_IMPROVE) && L.feaserr > 1e-4 &&
      (nonlinearCons || zq->pre_num_compcons > 0) && zq->pclass.isConvex != 1) {
    restart = true;
  }
  if (b->inFeasPhase && L.mode3Iters > 99 && L.feasPhaseChecks > 4 && L.feaserr > 1e-4 && nonlinearCons) {
    restart = true;
  }
  // Complementarity heuristic: once the iterate is nearly feasible, fix the
  // smaller member of every pair at 0 and start again from this point.
  bool fixPairs = false;
  if (!restart && zq->opt.bar_mpec_heuristic == optWord("bar_mpec_heuristic", "yes") && zq->num_iters > 10 &&
      b->restartCount == 0 && L.feaserr < 1e-4 && zq->pre_num_compcons > 0) {
    fixComplementarityPairs(zq);
    restart = fixPairs = true;
  }
  if (!restart && !zq->drv.restart && zq->opt.restarts > 0 && b->lastOutcome == 1 && zq->num_iters >= 1) {
    // The start value 1 means balanced, so a problem without slacks or cones cannot count as
    // stalled.
    double r = 1.0;
    double infeas = 0.0;
    if (b->numSlacks + b->coneDim > 0) {
      const double comp = b->barComp > 0.0 ? b->barComp : b->mu;
      infeas = std::max(b->barPrimFeas, b->barDualFeas);
      // Complementarity far below infeasibility means the iterate has run to its bounds too early.
      // With comp 1e-8 and infeas 1e-2 the ratio is 1e-6, under the limit of 1e-4. The larger of
      // this and the average from getDualityGap is tested, so both must be small.
      const double ratio = infeas / comp > 0.0 ? comp / infeas : 1.0;
      double avg = 0.0;
      getDualityGap(zq, b->xB, b->lambdaB, 1, nullptr, nullptr, &avg);
      r = std::max(avg, ratio);
    }
    if (r < 1e-4 && infeas > 1e-4 && std::max(L.feaserr, L.opterr) > 1e-4) {
      // Five such checks in a row are needed; one that does not qualify sets the count back to 0.
      if (++b->restartStallCount > 4) restart = true;
    } else {
      b->restartStallCount = 0;
    }
  }
  if (!restart && zq->opt.restarts_maxit > 0 && zq->drv.bar_outer_iters >= zq->opt.restarts_maxit) restart = true;
  if (!restart) return 0;
  // The code that led here must not reach the next pass as its result.
  zq->return_code = 0;
  // Set before the caller ends the pass, so that barrierFinished leaves the debug files open and
  // the warm start switched on.
  zq->drv.restart = 1;
  if (fixPairs) b->barrierMode = 1;
  b->restartValue = 1;
  ++b->restartCount;
  // The iteration limit for restarts counts from the last one, so each pass gets its full
  // allowance.
  zq->drv.bar_outer_iters = 0;
  if (zq->opt.outlev > 1 && debugOn(zq) && !fixPairs) {
    zql_printf(zq, "Performing restart %d of %d...\n", b->restartCount, zq->eff.restarts);
  }
  return 1;
}
