// Registration of the presolve's services in the routine table.
#include "presolve/routines.h"

#include "core/context.h"
#include "presolve/maps.h"

void zqPresolveRegisterRoutines(ZQ_context* zq) { zq->routines.hess_app_to_pre = presolveHessAppToPre; }
