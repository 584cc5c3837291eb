// Residuals of a least-squares model and their constants. Each residual has
// a value (filled by the solve), a constant and a structure type (-1 none,
// 0 listed by a least-squares callback, 1 with linear terms), kept in the
// context beside the residual count.
#include <climits>
#include <cstdint>

#include "core/context.h"
#include "api/definition_util.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "api/model_context.h"
#include "zoquel.h"

namespace {

// ZQ_add_rsds and ZQ_add_rsd under the name fn.
int addResiduals(ZQ_context* zq, const char* fn, int nR, int* indexRsds, bool checkCount) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 0, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  ZqModel* model = zq->model;
  if (nR == 0) {
    model->rsds_added = 1;
    return 0;
  }
  // A count that would take the total beyond the int range is as bad as a
  // negative one.
  if (checkCount && (nR < 0 || nR > INT_MAX - model->nR))
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: ZQ_add_rsds given a bad problem size.\n");
  if (!checkCount && model->nR == INT_MAX)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: ZQ_add_rsds given a bad problem size.\n");
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    model->rsds_added = 1;
    const int old = model->nR;
    const int total = old + nR;
    // The arrays grow before the counts do, so that running out of memory
    // leaves no count beyond its arrays.
    zql_malloc_double(zq, &zq->lsq_res, total);
    zql_malloc_double(zq, &zq->lsq_rsd_constants, total);
    zql_malloc_int(zq, &zq->lsq_rsd_types, total);
    for (int i = old; i < total; ++i) {
      zq->lsq_res[i] = 0.0;
      zq->lsq_rsd_constants[i] = 0.0;
      zq->lsq_rsd_types[i] = -1;
    }
    model->nR = total;
    zq->lsq_r = total;
    if (indexRsds) {
      for (int k = 0; k < nR; ++k) indexRsds[k] = old + k;
    }
    return 0;
  });
}

constexpr const char* kConstantsFn = "ZQ_add_rsd_constants";

int rsdEntryChecks(ZQ_context* zq, const char* fn) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 0, 0, 0, 1, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

}  // namespace

int ZQ_add_rsds(ZQ_context_ptr zq, int nR, int* indexRsds) {
  return addResiduals(zq, "ZQ_add_rsds", nR, indexRsds, true);
}

int ZQ_add_rsd(ZQ_context_ptr zq, int* indexRsd) { return addResiduals(zq, "ZQ_add_rsd", 1, indexRsd, false); }

int ZQ_add_rsd_constants(ZQ_context_ptr zq, int nR, const int* indexRsds, const double* constants) {
  const char* fn = kConstantsFn;
  if (int rc = rsdEntryChecks(zq, fn)) return rc;
  if (nR == 0) return 0;
  if (nR < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: The number of residuals passed to %s() must be non-negative.\n",
                          fn);
  if (!indexRsds)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexRsds passed to %s() is NULL.\n", fn);
  if (!constants)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter constants passed to %s() is NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int count = zq->lsq_r;
    for (int k = 0; k < nR; ++k) {
      const int r = indexRsds[k];
      if (r < 0 || r >= count)
        return zqRecordErrorf(zq, ZQ_RC_BAD_RSD_INDEX, "ERROR: Residual index %d outside of range.\n" ZQ_RANGE_LINE, r,
                              count);
      if (!zqIsFinite(constants[k]))
        return zqRecordErrorf(zq, ZQ_RC_BAD_RESIDUAL,
                              "ERROR: constants[%d] corresponding to residual %d is undefined.\n", k, r);
      zq->lsq_rsd_constants[r] += constants[k];
    }
    return 0;
  });
}

int ZQ_add_rsd_constants_all(ZQ_context_ptr zq, const double* constants) {
  if (int rc = rsdEntryChecks(zq, "ZQ_add_rsd_constants_all")) return rc;
  return zqGuard(zq, __func__, [&] {
    const int count = zq->lsq_r;
    ZqWork<int> list(zq, count);
    for (int i = 0; i < count; ++i) list[i] = i;
    return ZQ_add_rsd_constants(zq, count, list.get(), constants);
  });
}

int ZQ_add_rsd_constant(ZQ_context_ptr zq, int indexRsd, double constant) {
  return ZQ_add_rsd_constants(zq, 1, &indexRsd, &constant);
}
