// The direct primal-dual step of the barrier iteration: inertia-controlled
// factorisation of the KKT matrix, the Newton step, the predictor-corrector
// rules with their correctors and the quality search of the centring
// weight, the fractions to the boundary and the decision whether the step
// is taken.
#pragma once

#include <functional>

struct ZQ_context;

// One trial of the centring-weight search: its quality and fractions.
struct ZqCentringTrial {
  double q, aP, aD;
};
// The weight the search settles on, with what was measured there.
struct ZqCentringWeight {
  double sigma, q, aP, aD;
};

// One direct step at the current iterate into dx and dLambda. retry 1
// reuses the factorisation of the first call and takes a plain Newton step.
// Leaves directStep 1 when the step is taken, 0 when the loop must fall
// back to a conjugate-gradient step.
void computeDirectStep(ZQ_context* zq, int retry);
// Right-hand side of a corrector into wPC1 for the reference step (dx,
// dLambda) with fractions alphaP, alphaD and the target muTarget; count is
// the number of right-hand sides built so far in this call (1 for the
// first). *stop is set to 1 when no corrector is needed.
void rhs2ndsystem(ZQ_context* zq, int count, int correctorMode, int murule, int* stop, double muTarget,
                  double alphaP, double alphaD);
// Quality of the step dx, dLambda with the trial fractions alphaP, alphaD
// and centring weight sigma (smaller is better). With stepFormOnly set it
// is 1 - min(alphaP, alphaD) and nothing is written.
double qualityFunction(ZQ_context* zq, int stepFormOnly, double* qPrimal, double* qDual, double* muTrial,
                       double* xiTrial, double sigma, double alphaP, double alphaD);
// Golden-section search of the centring weight sigma over [sigmaMin,
// sigmaMax]: the trials 1 and 0.99 (skipped after the warm-start switch or
// when sigmaMax <= 1) choose the side of 1, then golden-section steps until
// the interval is within 1 % of its upper end, limit trials were made, or 25
// when the best quality is still positive. evaluate gives the quality of a
// weight. The result is the best weight measured.
ZqCentringWeight searchCentringWeight(double sigmaMin, double sigmaMax, bool switched, int limit,
                                      const std::function<ZqCentringTrial(double)>& evaluate);
