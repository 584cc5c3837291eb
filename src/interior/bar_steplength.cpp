// Fraction-to-the-boundary step lengths.
#include "interior/bar_steplength.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierStepLengths(ZQ_context* /*zq*/, const double* /*x*/, const double* /*dx*/, const double* /*lambda*/,
                        const double* /*dLambda*/, double* alpha, double* alphaP, double* alphaD, double* /*ratioP*/,
                        double* /*ratioD*/, double /*tau*/) {
  *alpha = *alphaP = *alphaD = 1.0;
}
