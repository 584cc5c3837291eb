/* Multistart on a non-convex model: the six-hump camel function
     f(x, y) = (4 - 2.1 x^2 + x^4 / 3) x^2 + x y + (-4 + 4 y^2) y^2
   on -3 <= x <= 3, -2 <= y <= 2 has six local minima; the two global ones,
   f* = -1.0316284535, lie at (0.0898, -0.7127) and (-0.0898, 0.7127).

   A single solve from (2, 1) stops at the nearest local minimum. With
   ms_enable the library solves again from ms_maxsolves start points spread
   over the box (seed ms_seed) and keeps the best solution. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

static int value(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                 void* user) {
  const double x = req->x[0], y = req->x[1];
  (void)zq, (void)cb, (void)user;
  *res->obj = (4 - 2.1 * x * x + x * x * x * x / 3) * x * x + x * y + (-4 + 4 * y * y) * y * y;
  return 0;
}

static int gradient(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                    void* user) {
  const double x = req->x[0], y = req->x[1];
  (void)zq, (void)cb, (void)user;
  res->objGrad[0] = 8 * x - 8.4 * x * x * x + 2 * pow(x, 5) + y;
  res->objGrad[1] = x - 8 * y + 16 * y * y * y;
  return 0;
}

static int hessian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                   void* user) {
  const double x = req->x[0], y = req->x[1], s = *req->objFactor;
  (void)zq, (void)cb, (void)user;
  res->hess[0] = s * (8 - 25.2 * x * x + 10 * x * x * x * x);
  res->hess[1] = s;
  res->hess[2] = s * (-8 + 48 * y * y);
  return 0;
}

/* Defines the model on a new context and solves it, with or without
   multistart; returns the status and writes the objective and the point. */
static int solve(const char* outdir, int multistart, double* obj, double* x) {
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return ZQ_RC_OUT_OF_MEMORY;
  const double lo[2] = {-3, -2}, up[2] = {3, 2}, start[2] = {2, 1};
  const int vars[2] = {0, 1}, h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
  ZQ_cb* cb = NULL;
  int rc = ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  rc |= ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, multistart ? 1 : 0);
  rc |= ZQ_add_vars(zq, 2, NULL);
  rc |= ZQ_set_var_lobnds_all(zq, lo);
  rc |= ZQ_set_var_upbnds_all(zq, up);
  rc |= ZQ_set_var_primal_init_values_all(zq, start);
  rc |= ZQ_add_eval_callback(zq, 1, 0, NULL, value, &cb);
  rc |= ZQ_set_cb_grad(zq, cb, 2, vars, 0, NULL, NULL, gradient);
  rc |= ZQ_set_cb_hess(zq, cb, 3, h1, h2, hessian);
  rc |= ZQ_set_int_param(zq, ZQ_PARAM_HESSOPT, 1);
  if (multistart) {
    rc |= ZQ_set_int_param(zq, ZQ_PARAM_MS_ENABLE, 1);
    rc |= ZQ_set_int_param(zq, ZQ_PARAM_MS_MAXSOLVES, 20);
    rc |= ZQ_set_int_param(zq, ZQ_PARAM_MS_SEED, 7);
  }
  int status = rc;
  if (rc == 0) {
    ZQ_solve(zq);
    ZQ_get_solution(zq, &status, obj, x, NULL);
  }
  ZQ_free(&zq);
  return status;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  const double fstar = -1.0316284535;
  double obj = 0.0, x[2] = {0.0, 0.0};

  int status = solve(outdir, 0, &obj, x);
  printf("single solve from (2, 1): status %d, f = %.10f at (%.6f, %.6f)\n", status, obj, x[0],
         x[1]);

  status = solve(outdir, 1, &obj, x);
  printf("multistart, 20 solves:    status %d, f = %.10f at (%.6f, %.6f)\n", status, obj, x[0],
         x[1]);
  const int ok = status == 0 && fabs(obj - fstar) <= 1e-6 * fabs(fstar);
  printf("check: %s\n", ok ? "ok" : "FAILED (expected f* = -1.0316284535)");
  return ok ? 0 : 1;
}
