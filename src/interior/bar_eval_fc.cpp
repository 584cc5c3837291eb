#include "interior/bar_eval_fc.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierFormFC(ZQ_context* zq, double mu, double f, const double* x, const double* c, double* objPen,
                   double* phi, double* resid, double* cViol) {
  (void)zq, (void)mu, (void)f, (void)x, (void)c, (void)resid, (void)cViol;
  *objPen = f;
  *phi = f;
}

int barrierComputeFC(ZQ_context* zq, const double* x, double* phi, double* resid) {
  (void)zq, (void)x, (void)phi, (void)resid;
  return 0;
}

void barrierEvalFree(ZQ_context* zq) { (void)zq; }
