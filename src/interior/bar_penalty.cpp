#include "interior/bar_penalty.h"

#include "core/context.h"
#include "interior/barrier.h"

void penaltyBarSetup(ZQ_context*) {}
void penaltyBarInitVars(ZQ_context*, double, int, double*) {}
double penaltyBarResetVars(ZQ_context*, int, const double*, const double*, const double*, double*,
                           double r) {
  return 4.0 * r * r;
}
void penaltyBarUpdatePi(ZQ_context*, const double*) {}
double penaltyErrorInfNorm(ZQ_context*, const double*) { return 0.0; }
double penaltyErrorOneNorm(ZQ_context*, const double*, int) { return 0.0; }
