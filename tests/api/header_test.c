/* Compiled as C: the public header must be valid C. */
#include "zoquel.h"

int zq_header_compiles_as_c(void);
int zq_header_compiles_as_c(void) {
  ZQ_context_ptr zq = ZQL_new();
  int rc = ZQL_free(&zq);
  return rc == ZQ_RC_OPTIMAL_OR_SATISFACTORY && zq == NULL ? 1 : 0;
}
