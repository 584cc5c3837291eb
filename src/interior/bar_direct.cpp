// Direct primal-dual step of the barrier iteration.
#include "interior/bar_direct.h"

#include "core/context.h"
#include "interior/barrier.h"

void computeDirectStep(ZQ_context* /*zq*/, int /*retry*/) {}

void rhs2ndsystem(ZQ_context* /*zq*/, int /*count*/, int /*correctorMode*/, int /*murule*/, int* stop,
                  double /*muTarget*/, double /*alphaP*/, double /*alphaD*/) {
  *stop = 1;
}

double qualityFunction(ZQ_context* /*zq*/, int /*stepFormOnly*/, double* /*qPrimal*/, double* /*qDual*/,
                       double* /*muTrial*/, double* /*xiTrial*/, double /*sigma*/, double alphaP, double alphaD) {
  return 1.0 - (alphaP < alphaD ? alphaP : alphaD);
}
