/* MIP quick start: a 0-1 knapsack built through the interface.
     maximise  10 x0 + 13 x1 + 7 x2 + 8 x3 + 11 x4 + 5 x5 + 9 x6
     subject to 5 x0 +  7 x1 + 3 x2 + 4 x3 +  6 x4 + 2 x5 + 5 x6 <= 17
                x binary
   The default tree search solves it on up to 4 threads within 60 seconds,
   without a log; the getters give the bound, the gap, the node count and the
   incumbent. Optimum 35 at x = (1, 1, 1, 0, 0, 1, 0). */
#include <math.h>
#include <stdio.h>
#include "zoquel.h"

#define N 7

int main(void) {
  const double value[N] = {10, 13, 7, 8, 11, 5, 9};
  const double weight[N] = {5, 7, 3, 4, 6, 2, 5};
  const int binary[N] = {2, 2, 2, 2, 2, 2, 2}; /* type 2: binary, bounds 0 and 1 */
  int index[N], i, nodes = 0;
  double x[N], obj = 0.0, bound = 0.0, gap = 0.0;
  ZQ_context_ptr zq = NULL;
  if (ZQ_new(&zq) != 0) return 1;
  ZQ_add_vars(zq, N, NULL);
  ZQ_set_var_types_all(zq, binary);
  for (i = 0; i < N; ++i) index[i] = i;
  ZQ_add_obj_linear_struct(zq, N, index, value);
  ZQ_set_obj_goal(zq, 1); /* maximise */
  ZQ_add_cons(zq, 1, NULL);
  ZQ_add_con_linear_struct_one(zq, N, 0, index, weight);
  ZQ_set_con_upbnd(zq, 0, 17.0);

  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);                /* no log at all */
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 0);          /* no progress tables */
  ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, 4);        /* threads of the tree search */
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_MAXTIMEREAL, 60);   /* seconds for the whole search */
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_OPT_GAP_REL, 1e-6); /* stop at this relative gap */

  const int status = ZQ_solve(zq);
  ZQ_get_mip_incumbent_obj(zq, &obj);
  ZQ_get_mip_relaxation_bnd(zq, &bound);
  ZQ_get_mip_rel_gap(zq, &gap);
  ZQ_get_mip_number_nodes(zq, &nodes);
  const int found = ZQ_get_mip_incumbent_x(zq, x) == 0;
  ZQ_free(&zq);

  printf("status %d, objective %g, bound %g, gap %.1e, %d nodes\n", status, obj, bound, gap, nodes);
  if (found) {
    printf("x =");
    for (i = 0; i < N; ++i) printf(" %g", x[i]);
    printf("\n");
  }
  return status == 0 && found && fabs(obj - 35.0) < 1e-6 ? 0 : 1;
}
