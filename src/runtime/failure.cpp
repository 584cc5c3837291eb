// Failure path towards the recovery point of the running entry.
#include "runtime/failure.h"

#include "api/context.h"

void zqlFail(ZQ_context* zq, int code) {
  if (zq) {
    zq->return_code = code;
    zq->request_code = 5;
  }
  throw ZqFailure(code);
}
