#include "interior/bar_eval_ga.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierJacInit(ZQ_context* zq) { (void)zq; }
void barrierJacInitPrEq(ZQ_context* zq) { (void)zq; }

int barrierFormGA(ZQ_context* zq, double mu, const double* x, const double* preGrad, const double* preJac,
                  double* grad, double* jacVal, double* gradMax) {
  (void)zq, (void)mu, (void)x, (void)preGrad, (void)preJac, (void)grad, (void)jacVal;
  *gradMax = 0.0;
  return 0;
}

int barrierComputeGA(ZQ_context* zq, const double* x, double* grad, double* gradMax, double* jacVal,
                     double* rowNorm2) {
  (void)zq, (void)x, (void)grad, (void)gradMax, (void)jacVal, (void)rowNorm2;
  return 0;
}
