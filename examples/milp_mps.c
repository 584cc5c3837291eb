/* A mixed-integer linear program read from an MPS file with
   ZQ_load_mps_file and solved by branch and bound:

     p0033.mps   MIPLIB 3 (33 binary variables, 16 rows), optimum 3089

   The MIP node routine is called as the search goes; it prints each new
   incumbent (the best integer feasible point so far) with the number of
   nodes processed when it was found. The file is in examples/data (see its
   README for its source); the second argument names another folder that
   holds it. */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

#ifndef ZQ_EXAMPLE_DATA
#define ZQ_EXAMPLE_DATA "examples/data"
#endif

/* What the node routine remembers between its calls. */
typedef struct {
  int found;      /* incumbents printed */
  double last;    /* the last one's objective */
} Incumbents;

static int onNode(ZQ_context* zq, const double* x, const double* lambda, void* user) {
  Incumbents* seen = (Incumbents*)user;
  double obj = 0.0;
  int nodes = 0;
  (void)x, (void)lambda;
  /* No incumbent yet: the getter says so with a non-zero code. */
  if (ZQ_get_mip_incumbent_obj(zq, &obj) != 0) return 0;
  if (seen->found == 0 || obj != seen->last) {
    ZQ_get_mip_number_nodes(zq, &nodes);
    printf("  incumbent %d: objective %.6g after %d nodes\n", seen->found + 1, obj, nodes);
    seen->found += 1;
    seen->last = obj;
  }
  return 0; /* ZQ_RC_USER_TERMINATION (-504) would stop the search */
}

int main(int argc, char** argv) {
  const char* outdir = argc > 1 ? argv[1] : ".";
  const char* folder = argc > 2 ? argv[2] : ZQ_EXAMPLE_DATA;
  char path[1024];
  snprintf(path, sizeof path, "%s/p0033.mps", folder);

  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, outdir);
  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
  const int read = ZQ_load_mps_file(zq, path);
  if (read != ZQ_MPS_OK) {
    fprintf(stderr, "%s: not read (status %d)\n", path, read);
    ZQ_free(&zq);
    return 1;
  }
  Incumbents seen = {0, 0.0};
  ZQ_set_mip_node_callback(zq, onNode, &seen);

  printf("p0033.mps:\n");
  const int rc = ZQ_solve(zq);
  double obj = 0.0, gap = 0.0;
  int nodes = 0;
  ZQ_get_obj_value(zq, &obj);
  ZQ_get_mip_number_nodes(zq, &nodes);
  ZQ_get_mip_rel_gap(zq, &gap);
  ZQ_free(&zq);

  /* rc 0: optimal within the gap tolerances (relative 1e-4 by default). */
  const int ok = rc == 0 && fabs(obj - 3089.0) <= 1e-6 * 3089.0 && seen.found > 0;
  printf("status %d, objective %.6g, %d nodes, relative gap %.1e\n", rc, obj, nodes, gap);
  printf("check: %s\n", ok ? "ok" : "FAILED (expected status 0 and objective 3089)");
  return ok ? 0 : 1;
}
