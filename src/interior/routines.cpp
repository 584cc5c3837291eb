// Registration of the interior-point room's services in the routine table.
#include "interior/routines.h"

#include "core/context.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/outside_solvers.h"

void zqInteriorRegisterRoutines(ZQ_context* zq) {
  barrierRegisterKKTsolve(zq);
  zq->routines.psd_outside = pardisoPosSemiDef;
}
