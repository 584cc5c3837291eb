// Merit function and penalty parameter of the barrier iteration.
#include "interior/bar_merit.h"

#include <algorithm>

#include "core/context.h"
#include "interior/barrier.h"

void compute_nu_pred(ZQ_context*) {}
void compute_objred(ZQ_context*, double) {}
void meritComputeAred(ZQ_context*) {}
void meritComputeRatio(ZQ_context*) {}
void meritFlexUpdate(ZQ_context*) {}
double barrierUpdateRho(ZQ_context*, double muNew) { return std::max(0.995, 1.0 - muNew); }
