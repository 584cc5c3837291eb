// The continuous pass of mixed-integer SQP.
#include "mip/methods/misqp_pass.h"

#include <algorithm>

#include "core/bounds.h"
#include "core/context.h"
#include "runtime/alloc.h"
#include "solve/solve_entry.h"
#include "zoquel.h"

int zqMisqpInnerSolve(ZQ_context* zq, double* x, double* lambda, double* obj, int lockHeld) {
  if (!lockHeld) return ZQL_solve(zq, x, lambda, 0, obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The whole sequence of the continuous solve from its start, as a repeat
  // solve of this context: no option listing, problem-class report or
  // informative lines of its own. Other threads keep waiting on the lock.
  zqClearSolveProgress(zq);
  zq->mip.head_suppress = 1;
  zq->repeat_solve = 1;
  zq->request_code = 0;
  struct Clear {
    ZQ_context* zq;
    ~Clear() { zq->repeat_solve = 0; }
  } clear{zq};
  const int rc = zqSolveHoldingLock(zq, x, lambda, obj);
  zq->solving = 1;
  return rc;
}

int zqMisqpPass(ZQ_context* zq, int algorithm) {
  zq->mip.is_mip = 1;
  zq->mip.inc_found = 0;
  zq->mip.inc_obj = zq->obj_goal == 1 ? -kZqInfBound : kZqInfBound;
  zqAlloc(zq, &zq->mip.inc_x, std::max(zq->app_n, 1));
  // The solve fills its effective algorithm from the host's slot, so the
  // slot itself holds the pass's algorithm during the solve and gets the
  // host's value back afterwards.
  const int saved = zq->opt.algorithm;
  zq->opt.algorithm = algorithm;
  const int rc = zqMisqpInnerSolve(zq, zq->app_x, zq->lambda, &zq->obj_value, 0);
  zq->opt.algorithm = saved;
  return rc;
}
