/* Options from an options file, then the tuner:

     minimise    (x0 - 1)^2 + (x1 - 2)^2
     subject to  x0 + x1 <= 2                optimum 0.5 at (0.5, 1.5)

   The program writes two small files into the output directory (the first
   argument): an options file (one option name and value per line, '#'
   starts a comment), read with ZQ_load_param_file, and a tuner options
   file (an option name and the values to try), read with
   ZQ_load_tuner_file. With the option tuner on, the solve runs the model
   once for each combination of the listed values, reports the fastest and
   returns its solution. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

static int writeFile(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  if (!f) return 1;
  fputs(text, f);
  return fclose(f) != 0;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  char optionsPath[1024], tunerPath[1024];
  snprintf(optionsPath, sizeof optionsPath, "%s/example.opt", outdir);
  snprintf(tunerPath, sizeof tunerPath, "%s/example_tuner.opt", outdir);
  if (writeFile(optionsPath,
                "# options of the example\n"
                "outlev     summary     # value words or numbers\n"
                "feastol    1e-8\n"
                "opttol     1e-8\n"
                "maxit      200\n") ||
      writeFile(tunerPath,
                "# the tuner tries every combination of these values\n"
                "algorithm  1 2 3 4\n"
                "bar_murule 1 4\n")) {
    fprintf(stderr, "cannot write the option files in %s\n", outdir);
    return 1;
  }

  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  int rc = ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  rc |= ZQ_load_param_file(zq, optionsPath);
  rc |= ZQ_load_tuner_file(zq, tunerPath);
  rc |= ZQ_set_int_param(zq, ZQ_PARAM_TUNER, 1);

  /* Reading options back: by identifier and by name. */
  int maxit = 0, outlev = 0;
  double feastol = 0.0;
  rc |= ZQ_get_int_param(zq, ZQ_PARAM_MAXIT, &maxit);
  rc |= ZQ_get_int_param_by_name(zq, "outlev", &outlev);
  rc |= ZQ_get_double_param(zq, ZQ_PARAM_FEASTOL, &feastol);
  printf("from %s: maxit %d, outlev %d, feastol %g\n", optionsPath, maxit, outlev, feastol);

  /* The model: x0^2 + x1^2 - 2 x0 - 4 x1 + 5 and one linear constraint. */
  const int vars[2] = {0, 1}, rows[2] = {0, 0};
  const double sq[2] = {1.0, 1.0}, lin[2] = {-2.0, -4.0};
  rc |= ZQ_add_vars(zq, 2, NULL);
  rc |= ZQ_add_obj_quadratic_struct(zq, 2, vars, vars, sq);
  rc |= ZQ_add_obj_linear_struct(zq, 2, vars, lin);
  rc |= ZQ_add_obj_constant(zq, 5.0);
  rc |= ZQ_add_cons(zq, 1, NULL);
  rc |= ZQ_set_con_upbnd(zq, 0, 2.0);
  rc |= ZQ_add_con_linear_struct(zq, 2, rows, vars, sq);
  if (rc != 0) {
    fprintf(stderr, "setting up the model failed\n");
    ZQ_free(&zq);
    return 1;
  }

  ZQ_solve(zq);
  int status = 0;
  double obj = 0.0, x[2];
  ZQ_get_solution(zq, &status, &obj, x, NULL);
  ZQ_free(&zq);

  printf("tuned solve: status %d, objective %.8f at (%.6f, %.6f)\n", status, obj, x[0], x[1]);
  const int ok = maxit == 200 && outlev == 1 && feastol == 1e-8 && status == 0 &&
                 fabs(obj - 0.5) <= 1e-6 * 0.5;
  printf("check: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
