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

// The fraction update of the two searches on its own, after a rejected
// trial of merit meritTrial: the trial is counted as a backtrack and its
// merit and step (alpha alphaMax) become the last trial's, the last one's
// the one before. Types 1 and 2 (backtracking, with interpolation for 2):
// the first backtrack takes 0.5, or for a conjugate-gradient step with a
// step of positive norm min(0.5, trRadius / ||dx||), the later ones half the
// last fraction or the cubic's minimiser. Type 3 (weak Wolfe), with the
// merit slopes g0 at the start and g1 at the trial and the bracket
// [*lo, *hi]: sufficient decrease with the curvature condition keeps alpha,
// without it alpha doubles (or bisects the bracket once it is closed) from
// its new lower end; no sufficient decrease bisects towards the lower end.
// Returns alpha alphaMax.
double barrierLSalpha(ZQ_context* zq, int type, double meritTrial, double g0, double g1, double* lo, double* hi);
