/* Creates a solver context and frees it again. */
#include <stdio.h>
#include "zoquel.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  ZQ_context_ptr zq = ZQL_new();
  if (!zq) return 1;
  int rc = ZQL_free(&zq);
  printf("ZQL_free returned %d\n", rc);
  return rc == 0 ? 0 : 1;
}
