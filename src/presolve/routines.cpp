// Registration of the presolve's services in the routine table.
#include "presolve/routines.h"

#include "core/context.h"
#include "presolve/maps.h"
#include "presolve/singleton_vars.h"

namespace {

// Multipliers of the rows removed with singleton variables, for the
// evaluations that read them before the postsolve (the convexity test of an
// exact-Hessian QP); nothing before a presolve has run.
void singVarGetLambda(ZQ_context* zq, int evalType, double* lambda) {
  presolveSingVarGetLambdaFor(zq, zq->presolve, evalType, lambda);
}

}  // namespace

void zqPresolveRegisterRoutines(ZQ_context* zq) {
  zq->routines.hess_app_to_pre = presolveHessAppToPre;
  zq->routines.sing_var_get_lambda = singVarGetLambda;
}
