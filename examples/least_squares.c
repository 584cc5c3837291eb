/* A least-squares fit through residuals and their Jacobian: the model
     y(t) = a exp(b t)
   fitted to eight observations. The library minimises
     0.5 * sum_i r_i(a, b)^2,   r_i = a exp(b t_i) - y_i
   from the residual routine and the residual-Jacobian routine (dense, one
   row per residual: d r_i / d a, d r_i / d b); by default it uses the
   Gauss-Newton Hessian J^T J. The observations are ym_i = 2 exp(0.3 t_i)
   rounded to 3 decimals, so the fit lies close to a = 2, b = 0.3; the check
   compares it with the fit's first-order condition J^T r = 0. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

#define NOBS 8
static const double t[NOBS] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
static const double y[NOBS] = {2.000, 2.324, 2.700, 3.137, 3.644, 4.234, 4.919, 5.715};

static int residuals(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req,
                     ZQ_eval_result* res, void* user) {
  const double a = req->x[0], b = req->x[1];
  (void)zq, (void)cb, (void)user;
  for (int i = 0; i < NOBS; ++i) res->rsd[i] = a * exp(b * t[i]) - y[i];
  return 0;
}

static int jacobian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                    void* user) {
  const double a = req->x[0], b = req->x[1];
  (void)zq, (void)cb, (void)user;
  for (int i = 0; i < NOBS; ++i) {
    res->rsdJac[2 * i] = exp(b * t[i]);
    res->rsdJac[2 * i + 1] = a * t[i] * exp(b * t[i]);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);

  const double start[2] = {1.0, 0.0};
  int rc = ZQ_add_vars(zq, 2, NULL);
  rc |= ZQ_set_var_primal_init_values_all(zq, start);
  rc |= ZQ_add_rsds(zq, NOBS, NULL);

  /* One callback for every residual; the Jacobian pattern "dense by
     residual" (-2) takes no index lists. */
  ZQ_cb* cb = NULL;
  rc |= ZQ_add_lsq_eval_callback_all(zq, residuals, &cb);
  rc |= ZQ_set_cb_rsd_jac(zq, cb, -2, NULL, NULL, jacobian);
  if (rc != 0) {
    fprintf(stderr, "defining the model failed\n");
    ZQ_free(&zq);
    return 1;
  }

  ZQ_solve(zq);
  int status = 0;
  double obj = 0.0, x[2], r[NOBS];
  ZQ_get_solution(zq, &status, &obj, x, NULL);
  ZQ_get_rsd_values_all(zq, r);
  ZQ_free(&zq);

  /* First-order condition of the fit: the gradient J^T r vanishes (to the
     optimality tolerance, relative to the size of J^T and r). */
  double g[2] = {0.0, 0.0}, scale = 1.0;
  for (int i = 0; i < NOBS; ++i) {
    const double e = exp(x[1] * t[i]);
    g[0] += e * r[i];
    g[1] += x[0] * t[i] * e * r[i];
    if (x[0] * t[i] * e > scale) scale = x[0] * t[i] * e;
  }
  printf("status %d: a = %.6f, b = %.6f, objective %.3e, J^T r = (%.1e, %.1e)\n",
         status, x[0], x[1], obj, g[0], g[1]);
  const int ok = status == 0 && fabs(x[0] - 2.0) < 1e-3 && fabs(x[1] - 0.3) < 1e-3 &&
                 fabs(g[0]) <= 1e-6 * scale && fabs(g[1]) <= 1e-6 * scale;
  printf("check: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
