#include "interior/bar_eval_h.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierHessInit(ZQ_context* zq) { (void)zq; }

int barrierComputeH(ZQ_context* zq, int type, const double* x, const double* lambda) {
  (void)zq, (void)type, (void)x, (void)lambda;
  return 0;
}

int barrierComputeHv(ZQ_context* zq, const double* x, const double* lambda, const double* v, double* out) {
  (void)zq, (void)x, (void)lambda, (void)v, (void)out;
  return 0;
}
