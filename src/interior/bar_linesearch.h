// Line searches of the barrier iteration along the step dx: backtracking
// (with optional cubic interpolation) and the weak Wolfe search, the
// second-order correction of a rejected trial, and the watchdog that lets a
// poor direct step through once and restores the point if the next step
// does not make up for it.
//
// A search reports acceptance in the block: phase 12 and stepOutcome 1, the
// accepted point in xTrial with phiTrial, cTrial and lambdaLS; without
// acceptance both fields are left alone.
#pragma once

struct ZQ_context;

// Weak Wolfe search when the effective linesearch is 3, else backtracking.
// 0, or -1 when an evaluation of the functions failed (the return code of
// the evaluation layer stands).
int barrierLineSearch(ZQ_context* zq);
int backtrackingLineSearch(ZQ_context* zq);
int weakWolfeLineSearch(ZQ_context* zq);

// Decides whether the rejected trial gets a second-order correction (sets
// socTaken).
void barrierTestForSOC(ZQ_context* zq);
// The correction of the step (direct: with the step's KKT factorisation;
// conjugate gradient: the minimum-norm solve with the augmented system or
// the dense factors): dxSOC, dLambdaSOC, their fractions to the boundary,
// the corrected xTrial and lambdaLS; sets lsx.socFailed when the correction
// is too long or leaves the bounds that must be honoured.
void barrierComputeSOC(ZQ_context* zq);

// Starts the watchdog when its conditions hold: saves the point and returns
// 1; else returns 0 and saves nothing.
int barrierWatchdogCheck(ZQ_context* zq);
// Saves the point without tests or counting.
void barrierWatchdogStore(ZQ_context* zq);
// Copies the saved point back; directStep 1, alpha 1.
void barrierWatchdogRestore(ZQ_context* zq);
// Entries of fixed variables that must honour their bounds become 0 in d.
void zeroHonouredFixed(const ZQ_context* zq, double* d);
