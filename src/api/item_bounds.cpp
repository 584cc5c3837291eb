// Bounds of variables and constraints and the steps their list calls share.
#include "api/item_bounds.h"

#include <cmath>

#include "core/entry_checks.h"
#include "api/variables.h"
#include "api/model_context.h"
#include "zoquel.h"

// Sets and reads the bounds of variables and constraints with one set of functions. A ZqBoundItems
// record selects the kind: its member pointers pick the count and the two arrays inside the
// context, and its words fill the messages. Setters run the shared checks and then write under the
// mutex, while getters pass through boundGetterEntry and take no lock here. The forms for all
// items build an index range and hand it to the list forms.
const ZqBoundItems kZqVarBounds = {
    1, 0, &ZQ_context::app_n, &ZQ_context::app_xLoBnds, &ZQ_context::app_xUpBnds, "variables", "indexVars",
    "Variable", "variable", "fixed", ZQ_RC_BAD_VAR_INDEX, ZQ_RC_BAD_VAR_BOUND, "getVariablesBounds"};

// The values are positional, so their order must follow the fields of ZqBoundItems. Constraints
// require need_cons where variables require need_vars.
const ZqBoundItems kZqConBounds = {
    0, 1, &ZQ_context::app_m, &ZQ_context::con_lo_bnds, &ZQ_context::con_up_bnds, "constraints", "indexCons",
    "Constraint", "constraint", "equality", ZQ_RC_BAD_CON_INDEX, ZQ_RC_BAD_CON_BOUND, "getConstraintBounds"};

namespace {

// Both users of this text pass the title, the index and the count, in that order.
constexpr const char* kIndexMessage =
    "ERROR: %s index %d outside of range.\n"
    "       The index should be less than %d and non-negative.\n";

// kBoth takes its word from the record, so a bad value reads as a fixed bound for variables and an
// equality bound for constraints.
const char* boundWord(const ZqBoundItems& kind, ZqBound b) {
  switch (b) {
    case ZqBound::kLower: return "lower";
    case ZqBound::kUpper: return "upper";
    case ZqBound::kBoth: break;
  }
  return kind.both_word;
}

// Context, call order and sticky flag of the bound getters.
int boundGetterEntry(ZQ_context* zq, const ZqBoundItems& kind, const char* fn) {
  if (zql_magic_check(zq, 0, kind.getter_name)) return ZQ_RC_BAD_CONTEXT;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  // Once an error has been recorded on the context, the bound getters refuse without printing
  // anything at this point.
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

int reportNullOutput(ZQ_context* zq, const ZqBoundItems& kind, const char* outName) {
  return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", outName,
                             kind.getter_name);
}

}  // namespace

// With 5 items the valid indices are 0 to 4; with none, every index is bad.
bool zqBadItemIndex(const ZQ_context* zq, const ZqBoundItems& kind, int j) { return j < 0 || j >= zq->*kind.count; }

int zqRecordItemIndexError(ZQ_context* zq, const ZqBoundItems& kind, int j) {
  return zqRecordErrorf(zq, kind.index_code, kIndexMessage, kind.title, j, zq->*kind.count);
}

int zqReportItemIndexError(ZQ_context* zq, const ZqBoundItems& kind, int j) {
  return zqReportGetterError(zq, kind.index_code, kIndexMessage, kind.title, j, zq->*kind.count);
}

// done tells the caller whether to stop: when true, the returned code is final, even if it is 0;
// when false, the arguments passed and the work can start.
int zqItemSetterChecks(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, bool structural, int count,
                       const int* index, const void* values, const char* valueName, bool* done) {
  *done = true;
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  // Only structural changes need the restart check; zqSetBounds passes false and so skips it.
  if (structural && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  // An empty list succeeds before the pointers are examined, so null arrays are accepted with a
  // count of 0.
  if (count == 0) return 0;
  if (count < 0) {
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: The number of %s passed to %s() must be non-negative.\n",
                          kind.plural, fn);
  }
  if (!index) {
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n",
                          kind.index_name, fn);
  }
  if (!values) {
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", valueName,
                          fn);
  }
  *done = false;
  return 0;
}

// Has no size or pointer tests, since the forms for all items take their count from the context.
int zqItemAllFormChecks(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, bool structural) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (structural && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

int zqSetBounds(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int count,
                const int* index, const double* values, const char* valueName) {
  bool done = false;
  const int rc = zqItemSetterChecks(zq, kind, fn, false, count, index, values, valueName, &done);
  if (done) return rc;
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    double* lo = zq->*kind.lo;
    double* up = zq->*kind.up;
    // Entries are stored as they are checked, so an error keeps the earlier ones. With 5 variables
    // and indices 0, 9, 1, bound 0 is written, 9 fails and 1 is never reached.
    for (int k = 0; k < count; ++k) {
      const int j = index[k];
      if (zqBadItemIndex(zq, kind, j)) return zqRecordItemIndexError(zq, kind, j);
      const double v = values[k];
      // Infinities are refused along with NaN.
      if (!std::isfinite(v)) {
        return zqRecordErrorf(zq, kind.bound_code, "ERROR: The %s bound specified for %s index %d is undefined.\n",
                              boundWord(kind, which), kind.item, j);
      }
      // kBoth passes this test and the next, so a value of 3 sets both bounds to 3.
      if (which != ZqBound::kUpper) lo[j] = v;
      if (which != ZqBound::kLower) up[j] = v;
    }
    return 0;
  });
}

int zqSetBoundsAll(ZQ_context* zq, const ZqBoundItems& kind, const char* allFn, const char* listFn, ZqBound which,
                   const double* values, const char* valueName) {
  if (int rc = zqItemAllFormChecks(zq, kind, allFn, false)) return rc;
  // This body must not lock the context: zqSetBounds takes the mutex itself and would deadlock.
  return zqGuard(zq, allFn, [&] {
    const int count = zq->*kind.count;
    ZqIndexRange all(zq, count);
    // The list form repeats the entry checks under listFn, and it is the one that tests values for
    // null.
    return zqSetBounds(zq, kind, listFn, which, count, all.data(), values, valueName);
  });
}

int zqGetBounds(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int count,
                const int* index, double* out, const char* outName) {
  if (int rc = boundGetterEntry(zq, kind, fn)) return rc;
  if (count == 0) return 0;
  if (count < 0) {
    return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, "ERROR: The number of %s passed to %s() must be non-negative.\n",
                               kind.plural, kind.getter_name);
  }
  if (!index) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n",
                               kind.index_name, kind.getter_name);
  }
  if (!out) return reportNullOutput(zq, kind, outName);
  // Only kUpper selects the upper array; kBoth reads the lower one.
  const double* src = which == ZqBound::kUpper ? zq->*kind.up : zq->*kind.lo;
  for (int k = 0; k < count; ++k) {
    const int j = index[k];
    // A bad index ends the call, but the outputs before it have already been filled.
    if (zqBadItemIndex(zq, kind, j)) return zqReportItemIndexError(zq, kind, j);
    out[k] = src[j];
  }
  return 0;
}

// Unlike the list form, this tests the output pointer before the index.
int zqGetBound(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int j, double* out,
               const char* outName) {
  if (int rc = boundGetterEntry(zq, kind, fn)) return rc;
  if (!out) return reportNullOutput(zq, kind, outName);
  if (zqBadItemIndex(zq, kind, j)) return zqReportItemIndexError(zq, kind, j);
  *out = which == ZqBound::kUpper ? (zq->*kind.up)[j] : (zq->*kind.lo)[j];
  return 0;
}

int zqGetBoundsAll(ZQ_context* zq, const ZqBoundItems& kind, const char* allFn, const char* listFn, ZqBound which,
                   double* out, const char* outName) {
  if (int rc = boundGetterEntry(zq, kind, allFn)) return rc;
  // The guard turns a failure while building the index range into a return code. With no items,
  // the list form returns 0 before it looks at out.
  return zqGuard(zq, allFn, [&] {
    const int count = zq->*kind.count;
    ZqIndexRange all(zq, count);
    return zqGetBounds(zq, kind, listFn, which, count, all.data(), out, outName);
  });
}
