// The active-set and SQP method is not part of this build yet: its entry
// reports that the algorithm is missing and ends the pass with an internal
// error.
#include "active/slqp.h"

#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"

void slqpMain(ZQ_context* zq) {
  zql_printf(zq, "ERROR: The Active-Set/SQP algorithm is not available in this build.\n");
  zq->return_code = ZQ_RC_INTERNAL_ERROR;
  zq->request_code = 5;
}
