// L2-norm terms ||A x + b||_2 of constraints (second-order cone terms). A
// non-empty A makes one L2-norm record of the model and turns the
// constraint into an L2-norm constraint; an empty A is the constant ||b||_2
// and is added to the constraint's constant.
#include <cmath>
#include <cstdint>

#include "model/conic.h"
#include "core/context.h"
#include "api/definition_util.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "api/model_context.h"
#include "linalg/blas.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

constexpr const char* kFn = "ZQ_add_con_L2norm";

int undefinedConstant(ZQ_context* zq, int i) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT, "ERROR: L2 norm value constants[%d] is undefined.\n", i);
}

// An empty matrix: the term is the constant ||b||_2.
int addNormOfConstants(ZQ_context* zq, int indexCon, int nCoords, const double* constants) {
  if (nCoords < 1 || !constants) return 0;
  zql_printf(zq, "WARNING: The matrix passed to %s() is empty.  Adding constant structure.\n", kFn);
  for (int i = 0; i < nCoords; ++i)
    if (!zqIsFinite(constants[i])) return undefinedConstant(zq, i);
  // Scaled accumulation: constants whose squares overflow still give their
  // (finite) norm.
  return ZQ_add_con_constant(zq, indexCon, cdnrm2(zq, nCoords, constants, 1));
}

}  // namespace

int ZQ_add_con_L2norm(ZQ_context_ptr zq, int indexCon, int nCoords, int64_t nnz, const int* indexCoords,
                      const int* indexVars, const double* coefs, const double* constants) {
  if (int rc = zqCheckEntry(zq, kFn)) return rc;
  if (zq_api_check(zq, 1, 1, 0, 0, kFn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, kFn)) return ZQ_RC_ILLEGAL_CALL;

  if (nnz == 0) return addNormOfConstants(zq, indexCon, nCoords, constants);

  const int m = zq->app_m, n = zq->app_n;
  if (nnz < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n", kFn);
  if (nCoords < 1)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of coordinates nCoords passed to %s() must be positive.\n", kFn);
  if (indexCon < 0 || indexCon >= m)
    return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX,
                          "ERROR: Constraint index %d passed to %s() outside of range.\n" ZQ_RANGE_LINE, indexCon, kFn,
                          m);
  if (!indexCoords)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCoords passed to %s() is NULL.\n", kFn);
  if (!indexVars)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to %s() is NULL.\n", kFn);
  if (!coefs) return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter coefs passed to %s() is NULL.\n", kFn);
  if (zq->con_types[indexCon] != -1 && zq->con_types[indexCon] != 1)
    return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                          "ERROR: Currently L2 norm structure may only be added to constraints\n"
                          "       with linear or constant structure.\n");

  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // The record belongs to the model from here on; after a failure below it
    // stays with its counts 0 and constraint -1, so that it adds nothing.
    ZqConic* rec = ZQMODaddConic(zq, zq->model, nCoords, nnz);
    if (constants) {
      for (int i = 0; i < nCoords; ++i) {
        if (!zqIsFinite(constants[i])) return undefinedConstant(zq, i);
        rec->constants[i] = constants[i];
      }
    } else {
      zql_free_double(&rec->constants);  // absent: b = 0
    }
    for (int64_t k = 0; k < nnz; ++k) {
      const int c = indexCoords[k], v = indexVars[k];
      if (c < 0 || c >= nCoords)
        return zqRecordErrorf(
            zq, ZQ_RC_BAD_CON_INDEX,
            "ERROR: L2 norm matrix row/coordinate index %d in indexCoords[%lld] outside of range.\n" ZQ_RANGE_LINE, c,
            (long long)k, nCoords);
      if (v < 0 || v >= n)
        return zqRecordErrorf(
            zq, ZQ_RC_BAD_VAR_INDEX,
            "ERROR: L2 norm matrix column/variable index %d in indexVars[%lld] outside of range.\n" ZQ_RANGE_LINE, v,
            (long long)k, n);
      if (!zqIsFinite(coefs[k]))
        return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                              "ERROR: L2 norm matrix coefficient %lld corresponding to\n"
                              "       coordinate index=%d, variable index=%d, is undefined.\n",
                              (long long)k, c, v);
      rec->coords[k] = c;
      rec->vars[k] = v;
      rec->coefs[k] = coefs[k];
    }
    rec->n_coords = nCoords;
    rec->con = indexCon;
    rec->nnz = nnz;
    zq->con_types[indexCon] = 3;
    return 0;
  });
}
