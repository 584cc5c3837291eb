// Declaration of complementarity pairs through the older interface. A call
// adds all of its pairs or none: a failing pair undoes the partner marks of
// the pairs before it in the same call.
#include "eval/complementarity.h"

#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "core/output.h"

namespace {

constexpr const char* kAddName = "ZQL_addcompcons";

// 0 when every index lies in [0, n); else -510 after the message of the
// first bad pair.
int checkIndices(ZQ_context* zq, int nCC, const int* list1, const int* list2) {
  const int n = zq->app_n;
  for (int i = 0; i < nCC; ++i) {
    const int a = list1[i];
    const int b = list2[i];
    if (a < 0 || b < 0) {
      zql_printf(zq, "ERROR: A negative variable index was passed to %s.\n", kAddName);
      if (a < 0)
        zql_printf(zq, "       indexList1[%d]=%d.\n", i, a);
      else
        zql_printf(zq, "       indexList2[%d]=%d.\n", i, b);
      return ZQ_RC_BAD_CON_INDEX;
    }
    if (a >= n || b >= n) {
      zql_printf(zq, "ERROR: Variable index passed to %s is out of bounds.\n", kAddName);
      if (a >= n)
        zql_printf(zq, "       indexList1[%d]=%d (must be less than %d).\n", i, a, n);
      else
        zql_printf(zq, "       indexList2[%d]=%d (must be less than %d).\n", i, b, n);
      return ZQ_RC_BAD_CON_INDEX;
    }
  }
  return 0;
}

int reportRepeated(ZQ_context* zq, int v) {
  zql_printf(zq, "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n");
  zql_printf(zq, "Variable %d appears more than once.  Please reformulate.\n", v);
  return ZQ_RC_BAD_CON_INDEX;
}

int addPairs(ZQ_context* zq, int nCC, const int* list1, const int* list2) {
  const int n = zq->app_n;
  if (nCC < 0 || nCC > n) return ZQ_RC_BAD_CONSTRAINT;
  if (nCC > 0 && (!list1 || !list2)) return ZQ_RC_NULL_POINTER;
  if (int rc = checkIndices(zq, nCC, list1, list2)) return rc;

  // Every array that grows with the pairs is grown before anything changes,
  // so that running out of memory leaves the pairs as they were.
  const int old = zq->num_compcons;
  const int64_t total = int64_t(old) + nCC;
  zql_malloc_int(zq, &zq->ccidx_list1, total);
  zql_malloc_int(zq, &zq->ccidx_list2, total);
  // The partner marks are rebuilt from the stored pairs: variables may have
  // been added since the last call, and growth does not clear the new tail.
  zql_malloc_int(zq, &zq->cc_partner, n);
  for (int j = 0; j < n; ++j) zq->cc_partner[j] = -1;
  for (int k = 0; k < old; ++k) {
    zq->cc_partner[zq->ccidx_list1[k]] = zq->ccidx_list2[k];
    zq->cc_partner[zq->ccidx_list2[k]] = zq->ccidx_list1[k];
  }
  // Per-pair data set before these pairs must cover them too.
  if (zq->cc_feastols) zql_malloc_double(zq, &zq->cc_feastols, total);
  if (zq->cc_scale_factors) zql_malloc_double(zq, &zq->cc_scale_factors, total);
  if (zq->compcon_names) zql_malloc_charptr(zq, &zq->compcon_names, total);

  int* partner = zq->cc_partner;
  for (int i = 0; i < nCC; ++i) {
    const int a = list1[i];
    const int b = list2[i];
    const int repeated = (partner[a] != -1 || a == b) ? a : partner[b] != -1 ? b : -1;
    if (repeated >= 0) {
      for (int k = 0; k < i; ++k) {
        partner[list1[k]] = -1;
        partner[list2[k]] = -1;
      }
      return reportRepeated(zq, repeated);
    }
    zq->ccidx_list1[old + i] = a;
    zq->ccidx_list2[old + i] = b;
    partner[a] = b;
    partner[b] = a;
  }
  for (int64_t k = old; k < total; ++k) {
    if (zq->cc_feastols) zq->cc_feastols[k] = 0.0;  // the common tolerance
    if (zq->cc_scale_factors) zq->cc_scale_factors[k] = 1.0;
    if (zq->compcon_names) zq->compcon_names[k] = nullptr;
  }
  zq->num_compcons = int(total);
  zq->structure_changed = 1;
  return 0;
}

}  // namespace

int ZQL_addcompcons(ZQ_context_ptr zq, int nCC, const int* indexList1, const int* indexList2) {
  if (zql_magic_check(zq, 0, kAddName)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (!zq->problem_defined) {
    zql_printf(zq, "ERROR: Cannot call %s before ZQL_init_problem.\n", kAddName);
    return ZQ_RC_ILLEGAL_CALL;
  }
  if (zq->solving) {
    zql_printf(zq, "ERROR: Cannot call %s while solving.\n", kAddName);
    return ZQ_RC_ILLEGAL_CALL;
  }
  ZqLock lock(zq);
  return zqGuard(zq, __func__, [&] { return addPairs(zq, nCC, indexList1, indexList2); });
}

int ZQL_set_compcons(ZQ_context_ptr zq, int nCC, const int* indexList1, const int* indexList2) {
  if (zql_magic_check(zq, 0, "ZQL_set_compcons")) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (zq->num_compcons > 0) {
    zql_printf(zq, "ERROR: Can only call ZQL_set_compcons once to set all complementarities.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  return ZQL_addcompcons(zq, nCC, indexList1, indexList2);
}
