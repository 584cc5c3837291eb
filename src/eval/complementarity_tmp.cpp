// TEMPORARY minimal form of the older interface's complementarity
// definition, so that ZQ_set_compcons links on this branch. The full
// implementation lives in eval/complementarity.cpp; delete this file when
// both are merged.
#include <algorithm>

#include "api/compcons.h"
#include "api/context.h"
#include "api/entry.h"
#include "api/model_arrays.h"
#include "runtime/output.h"

namespace {

// Prints the message of an index outside 0 ... n-1 at position k of list
// `which` (1 or 2); false when the index is good.
bool badIndex(ZQ_context* zq, int which, int k, int j, int n) {
  if (j < 0) {
    zql_printf(zq,
               "ERROR: A negative variable index was passed to ZQL_addcompcons.\n"
               "       indexList%d[%d]=%d.\n",
               which, k, j);
    return true;
  }
  if (j >= n) {
    zql_printf(zq,
               "ERROR: Variable index passed to ZQL_addcompcons is out of bounds.\n"
               "       indexList%d[%d]=%d (must be less than %d).\n",
               which, k, j, n);
    return true;
  }
  return false;
}

}  // namespace

int ZQL_addcompcons(ZQ_context_ptr zq, int nCC, const int* indexList1, const int* indexList2) {
  if (zql_magic_check(zq, 0, "ZQL_addcompcons")) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (!zq->problem_defined) {
    zql_printf(zq, "ERROR: Cannot call ZQL_addcompcons before ZQL_init_problem.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  if (zq->solving) {
    zql_printf(zq, "ERROR: Cannot call ZQL_addcompcons while solving.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  return zqGuard(zq, [&]() -> int {
    ZqLock lock(zq);
    const int n = zq->app_n;
    if (nCC < 0 || nCC > n) return ZQ_RC_BAD_CONSTRAINT;
    if (nCC == 0) return 0;
    if (!indexList1 || !indexList2) return ZQ_RC_NULL_POINTER;
    for (int k = 0; k < nCC; ++k) {
      if (badIndex(zq, 1, k, indexList1[k], n) || badIndex(zq, 2, k, indexList2[k], n))
        return ZQ_RC_BAD_CON_INDEX;
    }
    const int ncc = zq->num_compcons;
    const int total = ncc + nCC;
    zql_malloc_int(zq, &zq->ccidx_list1, total);
    zql_malloc_int(zq, &zq->ccidx_list2, total);
    if (!zq->cc_partner) zqModelGrow(zq, &zq->cc_partner, 0, n, -1);
    // The per-pair attribute arrays follow the pair count.
    if (zq->cc_feastols) zqModelGrow(zq, &zq->cc_feastols, ncc, total, 0.0);
    if (zq->cc_scale_factors) zqModelGrow(zq, &zq->cc_scale_factors, ncc, total, 1.0);
    if (zq->compcon_names) {
      zql_malloc_charptr(zq, &zq->compcon_names, total);
      std::fill(zq->compcon_names + ncc, zq->compcon_names + total, nullptr);
    }
    int* partner = zq->cc_partner;
    for (int k = 0; k < nCC; ++k) {
      const int a = indexList1[k];
      const int b = indexList2[k];
      int repeated = -1;
      if (a == b || partner[a] != -1) {
        repeated = a;
      } else if (partner[b] != -1) {
        repeated = b;
      }
      if (repeated >= 0) {
        // All or nothing: the marks of this call's earlier pairs go too.
        for (int q = 0; q < k; ++q) {
          partner[indexList1[q]] = -1;
          partner[indexList2[q]] = -1;
        }
        zql_printf(zq,
                   "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
                   "Variable %d appears more than once.  Please reformulate.\n",
                   repeated);
        return ZQ_RC_BAD_CON_INDEX;
      }
      partner[a] = b;
      partner[b] = a;
      zq->ccidx_list1[ncc + k] = a;
      zq->ccidx_list2[ncc + k] = b;
    }
    zq->num_compcons = total;
    zq->structure_changed = 1;
    return 0;
  });
}
