/* Defines a small quadratic program through the current interface and
   hands it to the solve:

     minimise    x0^2 + x1^2 + x2 - 3
     subject to  x0 + 2 x1 + x2 >= 1
                 x0 - x1        <= 4
                 0 <= x0, x1 <= 10,  x2 >= -5 (x2 has no upper bound)

   reads the model's sizes and bounds back, solves it and checks the
   optimum: f* = -3.25 at (0.5, 1, -1.5). */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

#define INF 1.7976931348623157e308

static int step(const char* what, int rc) {
  if (rc != 0) fprintf(stderr, "%s returned %d\n", what, rc);
  return rc;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  ZQ_context_ptr zq = NULL;
  if (step("ZQ_new", ZQ_new(&zq))) return 1;

  int rc = 0;
  rc |= step("ZQ_add_vars", ZQ_add_vars(zq, 3, NULL));
  const double xLo[] = {0.0, 0.0, -5.0}, xUp[] = {10.0, 10.0, INF};
  rc |= step("ZQ_set_var_lobnds_all", ZQ_set_var_lobnds_all(zq, xLo));
  rc |= step("ZQ_set_var_upbnds_all", ZQ_set_var_upbnds_all(zq, xUp));

  rc |= step("ZQ_add_cons", ZQ_add_cons(zq, 2, NULL));
  const double cLo[] = {1.0, -INF}, cUp[] = {INF, 4.0};
  rc |= step("ZQ_set_con_lobnds_all", ZQ_set_con_lobnds_all(zq, cLo));
  rc |= step("ZQ_set_con_upbnds_all", ZQ_set_con_upbnds_all(zq, cUp));
  const int rows[] = {0, 0, 0, 1, 1}, cols[] = {0, 1, 2, 0, 1};
  const double coefs[] = {1.0, 2.0, 1.0, 1.0, -1.0};
  rc |= step("ZQ_add_con_linear_struct", ZQ_add_con_linear_struct(zq, 5, rows, cols, coefs));

  const int qv[] = {0, 1};
  const double qc[] = {1.0, 1.0};
  rc |= step("ZQ_add_obj_quadratic_struct", ZQ_add_obj_quadratic_struct(zq, 2, qv, qv, qc));
  const int lv[] = {2};
  const double lc[] = {1.0};
  rc |= step("ZQ_add_obj_linear_struct", ZQ_add_obj_linear_struct(zq, 1, lv, lc));
  rc |= step("ZQ_add_obj_constant", ZQ_add_obj_constant(zq, -3.0));
  if (rc) {
    ZQ_free(&zq);
    return 1;
  }

  int n = 0, m = 0;
  double lo[3];
  const int all[] = {0, 1, 2};
  ZQ_get_number_vars(zq, &n);
  ZQ_get_number_cons(zq, &m);
  ZQ_get_var_lobnds(zq, 3, all, lo);
  printf("model: %d variables, %d constraints; lower bounds %g %g %g\n", n, m, lo[0], lo[1], lo[2]);

  /* The solve checks and loads the model, then hands it to the algorithms. */
  ZQ_solve(zq);
  int status = 0;
  double obj = 0.0, x[3];
  ZQ_get_solution(zq, &status, &obj, x, NULL);
  printf("status %d, objective %.8f at (%.6f, %.6f, %.6f)\n", status, obj, x[0], x[1], x[2]);
  const int ok = n == 3 && m == 2 && lo[2] == -5.0 && status == 0 && fabs(obj + 3.25) <= 1e-6 * 3.25;
  printf("check: %s\n", ok ? "ok" : "FAILED (expected f* = -3.25)");

  rc = ZQ_free(&zq);
  return rc == 0 && ok ? 0 : 1;
}
