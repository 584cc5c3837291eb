#include "interior/bar_multipliers.h"

#include "core/context.h"
#include "interior/barrier.h"

int barrierSlackRow(const ZqBarrier* b, int t) {
  return t < b->numIneqRows ? b->numEqRows + t : b->numRows + b->numFixRows + (t - b->numIneqRows);
}
void computeLambdaBar(ZQ_context*) {}
double barLambdaMaxViol(ZQ_context*, const double*) { return 0.0; }
void replaceNegByZero(ZQ_context*, double*, double*) {}
void barLambdaPrimalToLS(ZQ_context*, double, const double*, const double*, double*, int) {}
void replaceNegByPrimal(ZQ_context*, const double*, double*, double*) {}
void resetBndMultipliers(ZQ_context*, double*) {}
void barrierLambdaTransformToPre(ZQ_context*, const double*, double*, double*) {}
double getMinIneqLambdaVal(ZQ_context*, const double*) { return 0.0; }
void initializeLambdaIneq(ZQ_context*, double*, double) {}
void barrierLambdaScaleWeak(ZQ_context*, const double*, const double*, double*) {}
