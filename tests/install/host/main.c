/* A host program built against an installed library. */
#include <stdio.h>
#include "zoquel.h"

int main(void) {
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  int maxit = 0;
  if (ZQ_set_int_param(zq, ZQ_PARAM_MAXIT, 77) != 0 || ZQ_get_int_param(zq, ZQ_PARAM_MAXIT, &maxit) != 0) return 2;
  if (ZQ_free(&zq) != 0 || zq != NULL) return 3;
  printf("maxit %d\n", maxit);
  return maxit == 77 ? 0 : 4;
}
