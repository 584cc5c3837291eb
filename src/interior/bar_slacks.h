// Slacks of the barrier problem: resets that keep the slacks consistent
// with the constraint values, the reset of a trial point together with the
// actual reduction of the merit function, and the strict-feasibility tests
// of feasible mode.
#pragma once

struct ZQ_context;

// Resets the slacks and cone variables of x (xB or xTrial) against the
// barrier constraint values cBar (cB or cTrial), updating *phi, cBar,
// cViolB, cSq and cSqSum. tryFlag also allows lowering a slack.
void resetSlacks(ZQ_context* zq, double* x, double* phi, double* cBar, int tryFlag);
// Slack reset of the trial point and the actual reduction aRed.
void trialStepSlackResetAndAred(ZQ_context* zq);
// Strict bound test of x over the user variables [0, n) (codes other than
// 4) and the penalty variables [n, end).
void checkBounds(ZQ_context* zq, int n, int end, const double* x, const double* lo, const double* up, double tol,
                 const int* bndType, int* strict, int* second);
// Strict feasibility of a point: variables (unless stay mode is on and mode
// is set) and one-sided constraint bounds. Presolved arrays.
void checkFeasibility(ZQ_context* zq, const double* x, const double* xLo, const double* xUp, const double* c,
                      const double* cLo, const double* cUp, double varTol, double conTol, int honorbnds, int mode,
                      int* feasible, int* varsFeasible);
// Debug hook; does nothing.
void feasibleDebugCheck(ZQ_context* zq);
