// The barrier method is not part of this build yet: its entry reports that
// the algorithm is missing and ends the pass with an internal error.
#include "interior/barrier.h"

#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"

void barrierMain(ZQ_context* zq) {
  zql_printf(zq, "ERROR: The Interior-Point/Barrier algorithm is not available in this build.\n");
  zq->return_code = ZQ_RC_INTERNAL_ERROR;
  zq->request_code = 5;
}
