/* Compiled as C: the public header must be valid C. */
#include <stddef.h>

#include "zoquel.h"

/* The user pointer is the caller's int, raised by one per message. */
static int count_text(const char* str, void* user) {
  (void)str;
  ++*(int*)user;
  return 0;
}

int zq_header_compiles_as_c(void);
int zq_header_compiles_as_c(void) {
  int calls = 0;
  ZQ_context_ptr zq = ZQL_new();
  ZQ_context_ptr sub = ZQL_new_puts_subproblem(count_text, &calls, 2);
  /* From here each step runs only if all earlier ones held, so the first failure decides the
     result and skips the remaining calls. */
  int ok = zq != NULL && sub != NULL;
  ok = ok && ZQL_set_puts_callback(zq, (ZQL_puts)NULL) == ZQ_RC_OPTIMAL_OR_SATISFACTORY;
  ok = ok && ZQL_free(&sub) == 0 && sub == NULL;
  ok = ok && ZQL_free(&zq) == ZQ_RC_OPTIMAL_OR_SATISFACTORY && zq == NULL;
  return ok ? 1 : 0;
}
