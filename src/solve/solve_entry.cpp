// The continuous solve of the older interface. The solve driver is not part
// of this build yet: the entry runs its checks and reports that the
// algorithm is not available.
#include "core/context.h"
#include "core/entry_checks.h"
#include "core/output.h"
#include "zoquel.h"

int ZQL_solve(ZQ_context_ptr zq, double* /*x*/, double* /*lambda*/, int /*evalStatus*/, double* /*obj*/,
              double* /*c*/, double* /*objGrad*/, double* /*jac*/, double* /*hess*/,
              double* /*hessVector*/, void* /*userParams*/) {
  if (zql_magic_check(zq, 0, "ZQL_solve")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    if (zq->sticky_error || !zq->problem_defined || zq->request_code != 0) return ZQ_RC_ILLEGAL_CALL;
    zq->solving = 1;
    zql_printf(zq, "ERROR: The continuous solver is not available in this build.\n");
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zq->solving = 0;
    return ZQ_RC_INTERNAL_ERROR;
  });
}
