// The shared checks of the result getters and the engine of the indexed
// value getters.
#include "api/result_getters.h"

#include "core/entry_checks.h"
#include "api/model_context.h"
#include "core/output.h"

// Serves indexed reads of double arrays through a family record that supplies the length, the
// source array and the names used in messages. The list and whole-array forms check the context
// and then share one checking and copying loop, while the singular form makes its own checks for a
// single entry. Failures go through small reporting helpers, which take their wording and range
// code from the index-kind tables.
const ZqIndexKind kZqVarIndex = {
    "ERROR: The number of variables passed to %s() must be non-negative.\n",
    "ERROR: The number of variables passed to %s() must not exceed %d.\n",
    "ERROR: Parameter indexVars passed to %s() is NULL.\n",
    "ERROR: Variable index %d outside of range.\n",
    ZQ_RC_BAD_VAR_INDEX,
};

const ZqIndexKind kZqConIndex = {
    "ERROR: The number of constraints passed to %s() must be non-negative.\n",
    "ERROR: The number of constraints passed to %s() must not exceed %d.\n",
    "ERROR: Parameter indexCons passed to %s() is NULL.\n",
    "ERROR: Constraint index %d outside of range.\n",
    ZQ_RC_BAD_CON_INDEX,
};

const ZqIndexKind kZqRsdIndex = {
    "ERROR: The number of residuals passed to %s() must be non-negative.\n",
    "ERROR: The number of residuals passed to %s() must not exceed %d.\n",
    "ERROR: Parameter indexRsds passed to %s() is NULL.\n",
    "ERROR: Residual index %d outside of range.\n",
    ZQ_RC_BAD_RSD_INDEX,
};

int zqGetterNegativeCount(ZQ_context* zq, const ZqIndexKind& kind, const char* fn) {
  return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, kind.negative_msg, fn);
}

int zqGetterCountTooLarge(ZQ_context* zq, const ZqIndexKind& kind, const char* fn, int n) {
  return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, kind.exceed_msg, fn, n);
}

int zqGetterNullList(ZQ_context* zq, const ZqIndexKind& kind, const char* fn) {
  return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, kind.null_list_msg, fn);
}

int zqGetterBadIndex(ZQ_context* zq, const ZqIndexKind& kind, int index, int n) {
  // The result is dropped here because the range line still has to be printed after the message;
  // the caller gets the kind's code.
  zqReportGetterError(zq, kind.range_code, kind.range_msg, index);
  zql_printf(zq, "       The index should be less than %d and non-negative.\n", n);
  return kind.range_code;
}

int zqGetterNullParam(ZQ_context* zq, const char* param, const char* fn) {
  return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", param,
                             fn);
}

namespace {

// A family that needs no part of the model makes no call-order check at
// all, so that it also answers on a context of the older interface.
int apiCheck(ZQ_context* zq, const ZqGetterNeeds& needs, const char* fn) {
  if (!needs.vars && !needs.cons && !needs.rsds) return 0;
  return zq_api_check(zq, needs.vars, needs.cons, 0, needs.rsds, fn);
}

// The list form after its context check. With `all` set the positions are
// their own indices 0 ... count-1 and `index` is not read.
int valuesListChecked(const ZqValueFamily& fam, ZQ_context* zq, int count, const int* index,
                      double* out, bool all) {
  // Errors found from here on carry the list form's name, even when the whole-array form made the
  // call.
  const char* fn = fam.list_name;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (apiCheck(zq, fam.list_needs, fn)) return ZQ_RC_ILLEGAL_CALL;
  // Zero succeeds before either pointer is looked at, so null arrays are accepted with it.
  if (count == 0) return 0;
  if (count < 0) return zqGetterNegativeCount(zq, *fam.kind, fn);
  const int n = fam.length(zq);
  // Repeated indices are allowed, but not more positions than entries: with n = 3 the list 2, 2, 0
  // passes and any list of four is refused.
  if (count > n) return zqGetterCountTooLarge(zq, *fam.kind, fn, n);
  if (!all && !index) return zqGetterNullList(zq, *fam.kind, fn);
  if (!out) return zqGetterNullParam(zq, fam.out_param, fn);
  const double* src = fam.source(zq);
  // Success with out untouched, and the indices have not been checked at this point.
  if (!src) return 0;
  for (int k = 0; k < count; ++k) {
    const int j = all ? k : index[k];
    // Indices are checked while copying, so a failure keeps the earlier results: with n = 3 and
    // the list 0, 5, 1, out[0] is written and the call stops at 5.
    if (j < 0 || j >= n) return zqGetterBadIndex(zq, *fam.kind, j, n);
    out[k] = src[j];
  }
  return 0;
}

}  // namespace

int zqGetValuesList(const ZqValueFamily& fam, ZQ_context* zq, int count, const int* index,
                    double* out) {
  if (zql_magic_check(zq, 0, fam.list_name)) return ZQ_RC_BAD_CONTEXT;
  return valuesListChecked(fam, zq, count, index, out, false);
}

int zqGetValueOne(const ZqValueFamily& fam, ZQ_context* zq, int index, double* out) {
  const char* fn = fam.list_name;
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (apiCheck(zq, fam.list_needs, fn)) return ZQ_RC_ILLEGAL_CALL;
  const int n = fam.length(zq);
  // One entry is already more than an empty family holds, hence the count error rather than an
  // index error.
  if (n <= 0) return zqGetterCountTooLarge(zq, *fam.kind, fn, n);
  if (!out) return zqGetterNullParam(zq, fam.out_param, fn);
  const double* src = fam.source(zq);
  if (!src) return 0;
  // Reached only when the source array exists; before that, even an index out of range returns 0.
  if (index < 0 || index >= n) return zqGetterBadIndex(zq, *fam.kind, index, n);
  *out = src[index];
  return 0;
}

int zqGetValuesAll(const ZqValueFamily& fam, ZQ_context* zq, double* out) {
  if (zql_magic_check(zq, 0, fam.all_name)) return ZQ_RC_BAD_CONTEXT;
  // This form's own needs are tested before the length is asked for; the shared routine then tests
  // the sticky error and the list form's needs as well.
  if (apiCheck(zq, fam.all_needs, fam.all_name)) return ZQ_RC_ILLEGAL_CALL;
  return valuesListChecked(fam, zq, fam.length(zq), nullptr, out, true);
}
