/* A small convex MINLP: integer variables inside a nonlinear constraint,
   given by an evaluation callback with exact derivatives, solved by branch
   and bound:

     minimise    3x + 2z + y
     subject to  exp(2.2 - x - 0.5 z) - y <= 0     (convex)
                 x + z >= 1
                 x, z integer in [0, 5],  0 <= y <= 100

   The continuous relaxation puts x at 2.2 - ln 3 = 1.10; branching on x
   gives the optimum x = 1, z = 0, y = e^1.2, objective 3 + e^1.2 = 6.3201169.
   The constraint is declared convex, so the search may prune by the bounds
   of the relaxations. The MIP node routine prints each new incumbent. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

/* Variables in order x, z, y. */
static int values(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                  void* user) {
  const double* v = req->x;
  (void)zq, (void)cb, (void)user;
  res->c[0] = exp(2.2 - v[0] - 0.5 * v[1]) - v[2];
  return 0;
}

static int derivatives(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req,
                       ZQ_eval_result* res, void* user) {
  const double e = exp(2.2 - req->x[0] - 0.5 * req->x[1]);
  (void)zq, (void)cb, (void)user;
  res->jac[0] = -e;       /* d/dx */
  res->jac[1] = -0.5 * e; /* d/dz */
  res->jac[2] = -1.0;     /* d/dy */
  return 0;
}

/* lambda0 times the Hessian of the constraint, upper triangle (x,x) (x,z) (z,z). */
static int hessian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res,
                   void* user) {
  const double le = req->lambda[0] * exp(2.2 - req->x[0] - 0.5 * req->x[1]);
  (void)zq, (void)cb, (void)user;
  res->hess[0] = le;
  res->hess[1] = 0.5 * le;
  res->hess[2] = 0.25 * le;
  return 0;
}

static int onNode(ZQ_context* zq, const double* x, const double* lambda, void* user) {
  double* last = (double*)user;
  double obj = 0.0, point[3];
  (void)x, (void)lambda;
  if (ZQ_get_mip_incumbent_obj(zq, &obj) != 0 || obj == *last) return 0;
  ZQ_get_mip_incumbent_x(zq, point);
  printf("  new incumbent: objective %.7f at x = %ld, z = %ld, y = %.6f\n", obj, lround(point[0]), lround(point[1]),
         point[2]);
  *last = obj;
  return 0;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;

  const double lo[3] = {0, 0, 0}, up[3] = {5, 5, 100};
  const int types[3] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_CONTINUOUS};
  int rc = ZQ_add_vars(zq, 3, NULL);
  rc |= ZQ_set_var_lobnds_all(zq, lo);
  rc |= ZQ_set_var_upbnds_all(zq, up);
  rc |= ZQ_set_var_types_all(zq, types);
  rc |= ZQ_add_obj_linear_term(zq, 0, 3.0);
  rc |= ZQ_add_obj_linear_term(zq, 1, 2.0);
  rc |= ZQ_add_obj_linear_term(zq, 2, 1.0);
  rc |= ZQ_add_cons(zq, 2, NULL);
  rc |= ZQ_set_con_upbnd(zq, 0, 0.0);
  rc |= ZQ_set_con_property(zq, 0, 1); /* convex */
  rc |= ZQ_add_con_linear_term(zq, 1, 0, 1.0);
  rc |= ZQ_add_con_linear_term(zq, 1, 1, 1.0);
  rc |= ZQ_set_con_lobnd(zq, 1, 1.0);

  /* The nonlinear constraint 0 by a callback: its Jacobian row (x, z, y)
     and the upper triangle of its Hessian in x and z. */
  ZQ_cb* cb = NULL;
  const int con = 0, jacCons[3] = {0, 0, 0}, jacVars[3] = {0, 1, 2};
  const int h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
  rc |= ZQ_add_eval_callback(zq, 0, 1, &con, values, &cb);
  rc |= ZQ_set_cb_grad(zq, cb, 0, NULL, 3, jacCons, jacVars, derivatives);
  rc |= ZQ_set_cb_hess(zq, cb, 3, h1, h2, hessian);
  if (rc != 0) {
    fprintf(stderr, "defining the model failed\n");
    ZQ_free(&zq);
    return 1;
  }
  ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
  double last = HUGE_VAL;
  ZQ_set_mip_node_callback(zq, onNode, &last);

  const int status = ZQ_solve(zq);
  double obj = 0.0, x[3] = {0, 0, 0};
  int nodes = 0;
  ZQ_get_solution(zq, NULL, &obj, x, NULL);
  ZQ_get_mip_number_nodes(zq, &nodes);
  ZQ_free(&zq);
  printf("status %d, objective %.7f at x = %ld, z = %ld, y = %.6f after %d nodes\n", status, obj, lround(x[0]),
         lround(x[1]), x[2], nodes);

  const double best = 3.0 + exp(1.2);
  const int ok = status == 0 && fabs(obj - best) <= 1e-6 * best && fabs(x[0] - 1) <= 1e-6 && fabs(x[1]) <= 1e-6;
  printf("check: %s\n", ok ? "ok" : "FAILED (expected status 0 and objective 3 + e^1.2 at x = 1, z = 0)");
  return ok ? 0 : 1;
}
