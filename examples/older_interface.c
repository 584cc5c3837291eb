/* The older interface: the whole problem in one ZQL_init_problem call, and
   one evaluation routine installed for values, first and second derivatives
   (ZQL_set_func_callback, ZQL_set_grad_callback, ZQL_set_hess_callback).
   ZQL_solve runs the solve and returns the point, the multipliers and the
   objective in the host's arrays.

     minimise    (x0 - 2)^2 + (x1 - 1)^2
     subject to  x0 - 2 x1 = -1                 (linear)
                 x0^2 / 4 + x1^2 <= 1            (general)

   The optimum is x = ((sqrt 7 - 1) / 2, (sqrt 7 + 1) / 4),
   f* = 1.39346498. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

static int calls[16]; /* calls per request code */

static int evaluate(ZQ_context* zq, int request, int n, int m, int nnzJ, int nnzH, const double* x,
                    const double* lambda, double* obj, double* c, double* objGrad, double* jac,
                    double* hessian, double* hessVector, void* user) {
  (void)zq, (void)n, (void)m, (void)nnzJ, (void)nnzH, (void)hessVector, (void)user;
  if (request >= 0 && request < 16) ++calls[request];
  switch (request) {
    case ZQ_EVALFC:
      *obj = (x[0] - 2) * (x[0] - 2) + (x[1] - 1) * (x[1] - 1);
      c[0] = x[0] - 2 * x[1];
      c[1] = x[0] * x[0] / 4 + x[1] * x[1];
      return 0;
    case ZQ_EVALGA:
      objGrad[0] = 2 * (x[0] - 2);
      objGrad[1] = 2 * (x[1] - 1);
      jac[0] = 1;        /* d c0 / d x0 */
      jac[1] = -2;       /* d c0 / d x1 */
      jac[2] = x[0] / 2; /* d c1 / d x0 */
      jac[3] = 2 * x[1]; /* d c1 / d x1 */
      return 0;
    case ZQ_EVALH:
      /* Upper triangle of the Lagrangian's Hessian, (0,0) and (1,1); the
         linear constraint adds nothing. */
      hessian[0] = 2 + lambda[1] / 2;
      hessian[1] = 2 + 2 * lambda[1];
      return 0;
    default:
      return ZQ_RC_CALLBACK_ERR; /* no Hessian-vector products here */
  }
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  ZQ_context_ptr zq = ZQL_new();
  if (!zq) return 1;
  ZQL_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  ZQL_set_int_param(zq, ZQ_PARAM_HESSOPT, 1); /* exact Hessian */

  const double xLo[2] = {-1e20, -1e20}, xUp[2] = {1e20, 1e20}; /* 1e20: no bound */
  const int cType[2] = {ZQL_CONTYPE_LINEAR, ZQL_CONTYPE_GENERAL};
  const double cLo[2] = {-1.0, -1e20}, cUp[2] = {-1.0, 1.0};
  const int jacVars[4] = {0, 1, 0, 1}, jacCons[4] = {0, 0, 1, 1};
  const int hessRows[2] = {0, 1}, hessCols[2] = {0, 1};
  double x[2] = {2.0, 2.0}, lambda[4] = {0, 0, 0, 0}, obj = 0.0;
  int rc = ZQL_init_problem(zq, 2, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, xLo, xUp, 2, cType,
                            cLo, cUp, 4, jacVars, jacCons, 2, hessRows, hessCols, x, NULL);
  rc |= ZQL_set_func_callback(zq, evaluate);
  rc |= ZQL_set_grad_callback(zq, evaluate);
  rc |= ZQL_set_hess_callback(zq, evaluate);
  if (rc != 0) {
    fprintf(stderr, "defining the problem failed\n");
    ZQL_free(&zq);
    return 1;
  }

  const int status = ZQL_solve(zq, x, lambda, 0, &obj, NULL, NULL, NULL, NULL, NULL, NULL);
  ZQL_free(&zq);

  printf("status %d, f = %.8f at x = (%.6f, %.6f), multipliers %.6f, %.6f\n", status, obj, x[0],
         x[1], lambda[0], lambda[1]);
  printf("routine calls: %d values, %d first derivatives, %d Hessians\n", calls[ZQ_EVALFC],
         calls[ZQ_EVALGA], calls[ZQ_EVALH]);
  const double fstar = (0.5 * (sqrt(7.0) - 1) - 2) * (0.5 * (sqrt(7.0) - 1) - 2) +
                       (0.25 * (sqrt(7.0) + 1) - 1) * (0.25 * (sqrt(7.0) + 1) - 1);
  const int ok = status == 0 && fabs(obj - fstar) <= 1e-6 * fstar && calls[ZQ_EVALFC] > 0 &&
                 calls[ZQ_EVALGA] > 0 && calls[ZQ_EVALH] > 0;
  printf("check: %s\n", ok ? "ok" : "FAILED (expected f* = 1.39346498)");
  return ok ? 0 : 1;
}
