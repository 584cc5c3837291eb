/* Compiled as C: the evaluation records and the routine type of the public
   header, as a host written in C sees them. */
#include <stddef.h>

#include "zoquel.h"

int zq_eval_abi_offsets(size_t* out, int max);
int zq_eval_abi_run(ZQ_eval_callback* routine);

int zq_eval_abi_offsets(size_t* out, int max) {
  const size_t offsets[] = {
      offsetof(ZQ_eval_request, type),      offsetof(ZQ_eval_request, threadNumber),
      offsetof(ZQ_eval_request, x),         offsetof(ZQ_eval_request, lambda),
      offsetof(ZQ_eval_request, objFactor), offsetof(ZQ_eval_request, productVector),
      sizeof(ZQ_eval_request),              offsetof(ZQ_eval_result, obj),
      offsetof(ZQ_eval_result, c),          offsetof(ZQ_eval_result, objGrad),
      offsetof(ZQ_eval_result, jac),        offsetof(ZQ_eval_result, hess),
      offsetof(ZQ_eval_result, hessVector), offsetof(ZQ_eval_result, rsd),
      offsetof(ZQ_eval_result, rsdJac),     sizeof(ZQ_eval_result)};
  const int count = (int)(sizeof(offsets) / sizeof(offsets[0]));
  int k;
  for (k = 0; k < count && k < max; ++k) out[k] = offsets[k];
  return k;
}

/* Objective x0 + x1, one constraint x0 * x1; reports an evaluation error. */
static int sumAndProduct(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* evalRequest,
                         ZQ_eval_result* evalResult, void* userParams) {
  const double* x = evalRequest->x;
  (void)zq;
  (void)cb;
  (void)userParams;
  if (evalRequest->type != ZQ_EVALFC) return -1;
  *evalResult->obj = x[0] + x[1];
  evalResult->c[0] = x[0] * x[1];
  return ZQ_RC_EVAL_ERR;
}

int zq_eval_abi_run(ZQ_eval_callback* routine) {
  *routine = sumAndProduct;
  return 1;
}
