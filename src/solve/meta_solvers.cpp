// The meta-solvers are not part of this build yet: each run reports that it
// is missing and ends with an internal error.
#include "solve/meta_solvers.h"

#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

int missing(ZQ_context* zq, const char* what) {
  zql_printf(zq, "ERROR: The %s is not available in this build.\n", what);
  zq->return_code = ZQ_RC_INTERNAL_ERROR;
  zq->request_code = 5;
  return ZQ_RC_INTERNAL_ERROR;
}

}  // namespace

int tunerSolve(ZQ_context* zq, double*, double*, int, double*, double*, double*, double*, double*, double*) {
  return missing(zq, "tuner");
}

int multiAlgSolve(ZQ_context* zq, double*, double*, int, double*, double*, double*, double*, double*, double*) {
  return missing(zq, "multi-algorithm mode");
}

