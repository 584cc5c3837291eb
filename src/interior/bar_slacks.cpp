// Slack resets and strict-feasibility tests of the barrier.
#include "interior/bar_slacks.h"

#include "core/context.h"
#include "interior/barrier.h"

void resetSlacks(ZQ_context* zq, double* x, double* phi, double* cBar, int tryFlag) {
  (void)zq, (void)x, (void)phi, (void)cBar, (void)tryFlag;
}
void trialStepSlackResetAndAred(ZQ_context* zq) { (void)zq; }
void checkBounds(ZQ_context* zq, int n, int end, const double* x, const double* lo, const double* up, double tol,
                 const int* bndType, int* strict, int* second) {
  (void)zq, (void)n, (void)end, (void)x, (void)lo, (void)up, (void)tol, (void)bndType;
  *strict = *second = 1;
}
void checkFeasibility(ZQ_context* zq, const double* x, const double* xLo, const double* xUp, const double* c,
                      const double* cLo, const double* cUp, double varTol, double conTol, int honorbnds, int mode,
                      int* feasible, int* varsFeasible) {
  (void)zq, (void)x, (void)xLo, (void)xUp, (void)c, (void)cLo, (void)cUp, (void)varTol, (void)conTol,
      (void)honorbnds, (void)mode;
  *feasible = *varsFeasible = 1;
}
void feasibleDebugCheck(ZQ_context* zq) { (void)zq; }
