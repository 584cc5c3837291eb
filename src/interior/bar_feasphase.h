// Switching between the main phase and the feasibility phase of the barrier:
// the entry and return tests, what is saved and changed on entry and
// restored on return, the first points of the two restarted passes, and the
// residuals of the user's rows that the return test watches.
//
// Barrier modes: 2 main phase, 4 entry decided, 3 feasibility phase, 5
// return decided (switchInitialize turns 4 into 3 and 5 into 2).
#pragma once

struct ZQ_context;

// 1 when the feasibility phase is to be entered after this step decision.
int switchToRestorationCheck(ZQ_context* zq);
// Saves the point and the option copies, sets barrier mode 4, the restart
// flag and the proximal weights.
void switchRestorationInit(ZQ_context* zq);
// 1 when the feasibility phase may end after this accepted step.
int switchToMainModeCheck(ZQ_context* zq);
// Saves the end point, restores the option copies, sets barrier mode 5 and
// the restart flag.
void switchMainModeInit(ZQ_context* zq);
// First primal point of the feasibility phase's pass, and of the main
// phase's pass after the return (entries the initialisation set are kept
// where the layouts say so).
void switchRestorationXbarInit(ZQ_context* zq);
void switchMainModeXbarInit(ZQ_context* zq);
// cBarOrig (numOrigRows) := residuals of the user's rows and bounds from c
// at x, without the penalty variables' contribution.
void switchComputeCbarOrig(ZQ_context* zq, const double* c, const double* x, double* cBarOrig);
// ||cBarOrig + A dx|| over the user's rows.
void switchComputeLinCbarOrig(ZQ_context* zq, const double* dx, double* linCbarOrigNorm);
// rho of the proximal term: min(sqrt(mu), 0.01) / n, or 0 without an
// objective to keep.
double switchProximalWeight(const ZQ_context* zq);
