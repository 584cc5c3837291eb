// Start of a barrier pass.
#include "interior/bar_init.h"

#include "core/context.h"
#include "interior/bar_block.h"
#include "interior/barrier.h"

int barrierInitialize(ZQ_context* zq) {
  barrierBlockEnsure(zq);
  return -1;
}
void initchar(ZQ_context* zq) { (void)zq; }
void initvals(ZQ_context* zq) { (void)zq; }
void computeshift(ZQ_context* zq, double* xTrial, const double* dx, const double* dLambda, double* work,
                  double* lambdaTrial, const double* x, int mode) {
  (void)zq, (void)xTrial, (void)dx, (void)dLambda, (void)work, (void)lambdaTrial, (void)x, (void)mode;
}
void initializeSlacks(ZQ_context* zq, const double* c, double push, double* x) {
  (void)zq, (void)c, (void)push, (void)x;
}
void updateIterate(ZQ_context* zq, const double* step, double* x) { (void)zq, (void)step, (void)x; }
void barrierInitializeSub(ZQ_context* zq) { (void)zq; }
void barrierRelaxSetup(ZQ_context* zq) { (void)zq; }
void barrierRelaxInitVars(ZQ_context* zq, double* x) { (void)zq, (void)x; }
void barResetInitPoint(ZQ_context* zq) { (void)zq; }
