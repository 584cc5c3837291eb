// Barrier-parameter rules: the start value of a pass, the update when the
// termination tests ask for it (monotone and adaptive rules, the temporary
// monotone mode, the shifted initial point), the predictor value of the
// predictor-corrector rules, the complementarity statistics, and the lower
// and upper bounds every new value passes through.
#pragma once

struct ZQ_context;

// Sum of the complementarity products of the slack pairs and cones of x and
// lambda (withProducts 0 caps each product by its slack); min, max and
// average through the pointers (each may be NULL).
double getDualityGap(ZQ_context* zq, const double* x, const double* lambda, int withProducts,
                     double* minProd, double* maxProd, double* avgProd);
// The mu update of the main loop (muUpdateDue set).
void updatemutol(ZQ_context* zq);
// mu := the adaptive value against muPrev (muPrev unchanged).
void adaptivemu(ZQ_context* zq, const double* x, const double* lambda);
// muDyn from the affine predictor (dx, dLambda) of the pair (x, lambda);
// trialX (numPrimal), trialLambda and work (numCons) are scratch; the
// predictor's step lengths come back in alphaP and alphaD.
void computeDynamicMu(ZQ_context* zq, double gap, const double* x, const double* lambda,
                      const double* dx, const double* dLambda, double* trialX,
                      double* trialLambda, double* work, double* alphaP, double* alphaD);
// value raised to the floor of mu.
double enforceMinMu(ZQ_context* zq, double value);
// min(value, bar_maxmu).
double enforceMaxMu(ZQ_context* zq, double value);
// The floor, bar_maxmu and muMin applied to a new value.
double barrierBoundNewMu(ZQ_context* zq, double value);
// Start values of a pass: mu, muAux, muPrev, muPow.
void initmutol(ZQ_context* zq);
// mu of the first point of the feasibility phase: the largest of mu at the
// entry and the row residuals, within the bounds of mu.
void initRestorationMu(ZQ_context* zq);
// mu after the shifted initial point (uses wP1, wP2).
void initpt_mu_tol(ZQ_context* zq);
