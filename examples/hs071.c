/* HS071 through evaluation callbacks with exact first and second
   derivatives:

     minimise    x0 x3 (x0 + x1 + x2) + x2
     subject to  x0 x1 x2 x3            >= 25
                 x0^2 + x1^2 + x2^2 + x3^2 = 40
                 1 <= x0, x1, x2, x3 <= 5,  start (1, 5, 5, 1)

   Three routines of one callback: values (objective and both constraints),
   first derivatives (dense gradient, dense 2 x 4 Jacobian) and the Hessian
   of the Lagrangian, upper triangle, which the library asks for as
     objFactor * Hessian(f) + lambda0 * Hessian(c0) + lambda1 * Hessian(c1).
   The known optimum is f* = 17.0140173. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

static int values(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                  void* user) {
  const double* x = req->x;
  (void)zq, (void)cb, (void)user;
  *res->obj = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
  res->c[0] = x[0] * x[1] * x[2] * x[3];
  res->c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
  return 0;
}

static int derivatives(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req,
                       ZQ_eval_result* res, void* user) {
  const double* x = req->x;
  (void)zq, (void)cb, (void)user;
  res->objGrad[0] = x[3] * (2 * x[0] + x[1] + x[2]);
  res->objGrad[1] = x[0] * x[3];
  res->objGrad[2] = x[0] * x[3] + 1;
  res->objGrad[3] = x[0] * (x[0] + x[1] + x[2]);
  /* Jacobian in the order of the pattern below: row 0, then row 1. */
  res->jac[0] = x[1] * x[2] * x[3];
  res->jac[1] = x[0] * x[2] * x[3];
  res->jac[2] = x[0] * x[1] * x[3];
  res->jac[3] = x[0] * x[1] * x[2];
  for (int j = 0; j < 4; ++j) res->jac[4 + j] = 2 * x[j];
  return 0;
}

static int hessian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                   void* user) {
  const double* x = req->x;
  const double s = *req->objFactor, l0 = req->lambda[0], l1 = req->lambda[1];
  double* h = res->hess; /* (0,0) (0,1) (0,2) (0,3) (1,1) (1,2) (1,3) (2,2) (2,3) (3,3) */
  (void)zq, (void)cb, (void)user;
  h[0] = s * 2 * x[3] + 2 * l1;
  h[1] = s * x[3] + l0 * x[2] * x[3];
  h[2] = s * x[3] + l0 * x[1] * x[3];
  h[3] = s * (2 * x[0] + x[1] + x[2]) + l0 * x[1] * x[2];
  h[4] = 2 * l1;
  h[5] = l0 * x[0] * x[3];
  h[6] = s * x[0] + l0 * x[0] * x[2];
  h[7] = 2 * l1;
  h[8] = s * x[0] + l0 * x[0] * x[1];
  h[9] = 2 * l1;
  return 0;
}

int main(void) {
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;

  const double lo[4] = {1, 1, 1, 1}, up[4] = {5, 5, 5, 5}, start[4] = {1, 5, 5, 1};
  int rc = ZQ_add_vars(zq, 4, NULL);
  rc |= ZQ_set_var_lobnds_all(zq, lo);
  rc |= ZQ_set_var_upbnds_all(zq, up);
  rc |= ZQ_set_var_primal_init_values_all(zq, start);
  rc |= ZQ_add_cons(zq, 2, NULL);
  rc |= ZQ_set_con_lobnd(zq, 0, 25.0);
  rc |= ZQ_set_con_eqbnd(zq, 1, 40.0);

  /* One callback for the objective and both constraints, with its
     derivative patterns: the dense gradient, the dense Jacobian and the
     upper triangle of the Hessian. */
  ZQ_cb* cb = NULL;
  const int cons[2] = {0, 1}, vars[4] = {0, 1, 2, 3};
  const int jacCons[8] = {0, 0, 0, 0, 1, 1, 1, 1}, jacVars[8] = {0, 1, 2, 3, 0, 1, 2, 3};
  const int h1[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, h2[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
  rc |= ZQ_add_eval_callback(zq, 1, 2, cons, values, &cb);
  rc |= ZQ_set_cb_grad(zq, cb, 4, vars, 8, jacCons, jacVars, derivatives);
  rc |= ZQ_set_cb_hess(zq, cb, 10, h1, h2, hessian);
  rc |= ZQ_set_int_param(zq, ZQ_PARAM_HESSOPT, 1); /* exact Hessian */
  if (rc != 0) {
    fprintf(stderr, "defining the model failed\n");
    ZQ_free(&zq);
    return 1;
  }

  ZQ_solve(zq);
  int status = 0;
  double obj = 0, x[4], lambda[6];
  ZQ_get_solution(zq, &status, &obj, x, lambda);
  printf("status %d, f = %.7f at x = (%.6f, %.6f, %.6f, %.6f)\n", status, obj, x[0], x[1], x[2],
         x[3]);
  printf("constraint multipliers %.6f, %.6f\n", lambda[0], lambda[1]);
  ZQ_free(&zq);

  /* The solve promises a relative optimality error of opttol (1e-6). */
  const int ok = status == 0 && fabs(obj - 17.0140173) <= 1e-6 * 17.0140173;
  printf("check: %s\n", ok ? "ok" : "FAILED (expected f* = 17.0140173)");
  return ok ? 0 : 1;
}
