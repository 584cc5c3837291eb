/* An LP and a QP read from MPS files with ZQ_load_mps_file and solved with
   the default settings (the library picks the algorithm):

     afiro.mps   a netlib LP (32 variables, 27 rows),  optimum -464.753142857
     HS76.QPS    a convex QP (4 variables, 3 rows),    optimum -4.681818181818

   The files are in examples/data (see its README for their source); the
   second argument names another folder that holds them. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

#ifndef ZQ_EXAMPLE_DATA
#define ZQ_EXAMPLE_DATA "examples/data"
#endif

/* Reads and solves one file; 0 when the optimum is reached. */
static int solveFile(const char* folder, const char* file, const char* outdir, double optimum) {
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", folder, file);
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 1); /* the final summary only */

  /* ZQ_load_mps_file gives a status of its own: ZQ_MPS_OK when read. */
  const int read = ZQ_load_mps_file(zq, path);
  if (read != ZQ_MPS_OK) {
    fprintf(stderr, "%s: not read (status %d)\n", path, read);
    ZQ_free(&zq);
    return 1;
  }
  int n = 0, m = 0;
  ZQ_get_number_vars(zq, &n);
  ZQ_get_number_cons(zq, &m);

  ZQ_solve(zq);
  int status = 0;
  double obj = 0.0, feasError = 0.0;
  ZQ_get_solution(zq, &status, &obj, NULL, NULL);
  ZQ_get_abs_feas_error(zq, &feasError);
  ZQ_free(&zq);

  /* The solve promises a relative optimality error of opttol (1e-6). */
  const int ok = status == 0 && fabs(obj - optimum) <= 1e-6 * fabs(optimum);
  printf("%s: %d variables, %d constraints: status %d, objective %.9g (feasibility error %.1e)\n",
         file, n, m, status, obj, feasError);
  printf("check: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  const char* folder = argc > 2 ? argv[2] : ZQ_EXAMPLE_DATA;
  int failed = solveFile(folder, "afiro.mps", outdir, -464.753142857);
  failed |= solveFile(folder, "HS76.QPS", outdir, -4.681818181818);
  return failed ? 1 : 0;
}
