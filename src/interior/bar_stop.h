// Termination tests of the barrier pass: measures of the current point in
// the host's and in the barrier form, the best point, the decision to lower
// mu, the stall counters, the limits and the globalisation tests.
#pragma once

struct ZQ_context;

// Once per iteration and once at the start point: sets the return code,
// the termination flag and the measures of the loop's fields.
void barrierStopTest(ZQ_context* zq);
// The measurement and convergence part of barrierStopTest.
void testconvergenceBar(ZQ_context* zq, double feastolEff, double opttolEff, double* wP1, double* wP2, double* wC1,
                        double* wC2, double* wPC1, double* wPC2, double* wPC3, double* wPC4);
// Barrier complementarity error of the iterate x with multipliers lambda and
// residual vector r (primal length) for the barrier parameter mu.
double getBarCompErr(double mu, ZQ_context* zq, const double* x, const double* lambda, const double* r);
// History and filter tests of bar_globalize 1 and 2.
void nlpGlobalize(ZQ_context* zq);
