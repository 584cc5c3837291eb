/* Options on a context of the older interface: creates the context, sets
   options by identifier, reads them back, translates between option names
   and identifiers, sends the log to a file in the directory given on the
   command line (or the current directory) and frees the context. The check
   compares what was read with what was set. */
#include <stdio.h>
#include <string.h>
#include "zoquel.h"

static int check(const char* what, int rc) {
  if (rc != 0) fprintf(stderr, "%s failed with %d\n", what, rc);
  return rc;
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  char release[64];
  ZQL_get_release(63, release);
  printf("%s\n", release);

  ZQ_context_ptr zq = ZQL_new();
  if (!zq) return 1;

  /* Log to <outdir>/zoquel.log: the directory first, then the mode. */
  int rc = check("outdir", ZQL_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir));
  rc |= check("outmode", ZQL_set_int_param(zq, ZQ_PARAM_OUTMODE, 1));

  rc |= check("maxit", ZQL_set_int_param(zq, ZQ_PARAM_MAXIT, 500));
  rc |= check("feastol", ZQL_set_double_param(zq, ZQ_PARAM_FEASTOL, 1e-8));

  int maxit = 0, algorithm = -1, id = 0;
  double feastol = 0.0;
  char name[64];
  rc |= check("get maxit", ZQL_get_int_param(zq, ZQ_PARAM_MAXIT, &maxit));
  rc |= check("get algorithm", ZQL_get_int_param(zq, ZQ_PARAM_ALGORITHM, &algorithm));
  rc |= check("get feastol", ZQL_get_double_param(zq, ZQ_PARAM_FEASTOL, &feastol));
  rc |= check("get name", ZQL_get_param_name(zq, ZQ_PARAM_OPTTOL, name, sizeof name));
  rc |= check("get id", ZQL_get_param_id(zq, "bar_murule", &id));
  printf("maxit = %d, algorithm = %d, feastol = %g\n", maxit, algorithm, feastol);
  printf("option %d is named '%s'; 'bar_murule' has identifier %d\n", ZQ_PARAM_OPTTOL, name, id);

  /* An unknown identifier is refused with -521. */
  int value = 0;
  const int unknown = ZQL_get_int_param(zq, 99999, &value);
  printf("reading option 99999 gives %d\n", unknown);

  rc |= check("free", ZQL_free(&zq));
  printf("context freed; log written to %s/zoquel.log\n", outdir);
  const int ok = rc == 0 && maxit == 500 && feastol == 1e-8 && algorithm == 0 &&
                 strcmp(name, "opttol") == 0 && id == ZQ_PARAM_BAR_MURULE &&
                 unknown == ZQ_RC_BAD_PARAM_INPUT;
  printf("check: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
