/* A model with complementarity constraints, defined by structure (no
   callbacks):

     minimise    (x0 - 1)^2 + (x1 - 1)^2 + (x2 - 2)^2
     subject to  x0 + x1 + x2 <= 3.5
                 x0 >= 0, x1 >= 0,  x0 * x1 = 0   (x0 complements x1)

   The pair (x0, x1) is declared with ZQ_set_compcons: both non-negative and
   at least one of them zero at a solution. Without the pair the optimum
   is (5/6, 5/6, 11/6) with objective 1/12; with it the solution lies on an
   axis: (1, 0, 2) or (0, 1, 2), objective 1. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);

  int rc = ZQ_add_vars(zq, 3, NULL);
  rc |= ZQ_set_var_lobnd(zq, 0, 0.0);
  rc |= ZQ_set_var_lobnd(zq, 1, 0.0);

  /* Objective: x0^2 + x1^2 + x2^2 - 2 x0 - 2 x1 - 4 x2 + 6. */
  const int qv[3] = {0, 1, 2}, lv[3] = {0, 1, 2};
  const double qc[3] = {1.0, 1.0, 1.0}, lc[3] = {-2.0, -2.0, -4.0};
  rc |= ZQ_add_obj_quadratic_struct(zq, 3, qv, qv, qc);
  rc |= ZQ_add_obj_linear_struct(zq, 3, lv, lc);
  rc |= ZQ_add_obj_constant(zq, 6.0);

  /* x0 + x1 + x2 <= 3.5 */
  const int rows[3] = {0, 0, 0}, cols[3] = {0, 1, 2};
  const double ones[3] = {1.0, 1.0, 1.0};
  rc |= ZQ_add_cons(zq, 1, NULL);
  rc |= ZQ_set_con_upbnd(zq, 0, 3.5);
  rc |= ZQ_add_con_linear_struct(zq, 3, rows, cols, ones);

  /* The complementarity pair x0 _|_ x1. */
  const int type[1] = {ZQ_CCTYPE_VAR}, first[1] = {0}, second[1] = {1};
  rc |= ZQ_set_compcons(zq, 1, type, first, second);
  if (rc != 0) {
    fprintf(stderr, "defining the model failed\n");
    ZQ_free(&zq);
    return 1;
  }

  ZQ_solve(zq);
  int status = 0;
  double obj = 0.0, x[3];
  ZQ_get_solution(zq, &status, &obj, x, NULL);
  ZQ_free(&zq);

  printf("status %d, objective %.8f at x = (%.6f, %.6f, %.6f)\n", status, obj, x[0], x[1], x[2]);
  /* Optimum 1; the pair holds to the feasibility tolerance (1e-6). */
  const int ok = status == 0 && fabs(obj - 1.0) <= 1e-6 && fmin(x[0], x[1]) <= 1e-6 &&
                 x[0] >= -1e-6 && x[1] >= -1e-6;
  printf("check: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
