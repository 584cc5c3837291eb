#include "interior/bar_mu.h"

#include "core/context.h"
#include "interior/barrier.h"

double getDualityGap(ZQ_context*, const double*, const double*, int, double*, double*, double*) {
  return 0.0;
}
void updatemutol(ZQ_context*) {}
void adaptivemu(ZQ_context*, const double*, const double*) {}
void computeDynamicMu(ZQ_context*, double, const double*, const double*, const double*,
                      const double*, double*, double*, double*, double*, double*) {}
double enforceMinMu(ZQ_context*, double value) { return value; }
double enforceMaxMu(ZQ_context*, double value) { return value; }
double barrierBoundNewMu(ZQ_context*, double value) { return value; }
void initmutol(ZQ_context*) {}
void initpt_mu_tol(ZQ_context*) {}
