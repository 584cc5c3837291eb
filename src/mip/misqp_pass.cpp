// The continuous pass of mixed-integer SQP.
#include "mip/misqp_pass.h"

#include <algorithm>

#include "core/bounds.h"
#include "core/context.h"
#include "runtime/alloc.h"
#include "zoquel.h"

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
  const int rc = ZQL_solve(zq, zq->app_x, zq->lambda, 0, &zq->obj_value, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
  zq->opt.algorithm = saved;
  return rc;
}
