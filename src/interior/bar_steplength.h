// Fraction-to-the-boundary step lengths of the barrier iteration: the
// largest primal and dual fractions of a step that keep the slacks and the
// one-sided multipliers positive and the cone blocks inside their cones.
#pragma once

struct ZQ_context;

// For the primal step dx from x and the multiplier step dLambda from lambda:
// alphaP and alphaD (each at most 1) keep the fraction tau of every slack
// (relative steps) and of every slack row's multiplier; alpha = min of the
// two. ratioP and ratioD (numSlacks entries, may be null) receive each
// slack's own min(1, ratio). The cap of the variables that must honour
// their bounds then lowers the block's stepLength and alphaMax.
void barrierStepLengths(ZQ_context* zq, const double* x, const double* dx, const double* lambda,
                        const double* dLambda, double* alpha, double* alphaP, double* alphaD, double* ratioP,
                        double* ratioD, double tau);
