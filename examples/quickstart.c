/* Quick start: the point of the unit disc nearest to (1, 2).
     minimise (x0 - 1)^2 + (x1 - 2)^2  subject to  x0^2 + x1^2 <= 1
   One evaluation routine gives the objective and the constraint; the library
   takes the derivatives by finite differences. Optimum 6 - 2 sqrt(5). */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

static int eval(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const double* x = req->x;
  (void)zq, (void)cb, (void)user;
  *res->obj = (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2);
  res->c[0] = x[0] * x[0] + x[1] * x[1];
  return 0;
}

int main(void) {
  ZQ_context_ptr zq = NULL;
  ZQ_cb* cb = NULL;
  double x[2], obj;
  int status, con = 0;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_add_vars(zq, 2, NULL);
  ZQ_add_cons(zq, 1, NULL);
  ZQ_set_con_upbnd(zq, 0, 1.0);
  ZQ_add_eval_callback(zq, 1, 1, &con, eval, &cb);
  ZQ_set_int_param(zq, ZQ_PARAM_GRADOPT, 3); /* central differences */
  ZQ_solve(zq);
  ZQ_get_solution(zq, &status, &obj, x, NULL);
  printf("status %d, objective %.8f at (%.6f, %.6f)\n", status, obj, x[0], x[1]);
  ZQ_free(&zq);
  return status == 0 && fabs(obj - (6 - 2 * sqrt(5.0))) < 1e-6 ? 0 : 1;
}
