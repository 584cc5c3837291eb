// The l1 merit function of the active-set method and its model: row
// violation, model values, predicted and actual reductions, directional
// derivative, acceptance of a trial point and the penalty update.
#pragma once

struct ZQ_context;

// theta(c) = sum |c| over equality rows + sum max(0, -c) over inequality rows.
double slqpGetFeasErr1(const ZQ_context* zq, const double* c);
// The l1 model at step d (f(x) left out); 0, or 1 when H d failed.
int quadl1(ZQ_context* zq, const double* d, double nu, double* qLin, double* qQuad, double* thetaLin);
// Predicted reduction of the merit model for d; 0, or 1 when H d failed.
int slqpMeritPred(ZQ_context* zq, const double* d, double nu, double* pred);
double slqpMeritAred(const ZQ_context* zq, double nu, double f, double ft, const double* c, const double* ct);
// Directional derivative of the merit function at x along d.
double meritDirectDeriv(ZQ_context* zq, const double* d, double* work, double nu);
// Makes the trial point current.
void slqpStepAccept(ZQ_context* zq);
// 1 when nu was changed.
int penaltyUpdate(ZQ_context* zq);
// Returns the merit value it is given.
double slqpMeritCompute(ZQ_context* zq, double merit);
