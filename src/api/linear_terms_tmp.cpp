// TEMPORARY minimal forms of ZQ_add_con_linear_struct,
// ZQ_add_obj_linear_struct and ZQ_add_con_constant, enough for the
// quadratic-term and L2-norm calls and their tests. To be replaced by the
// full linear-term and constraint-attribute calls.
#include "api/linear_terms_tmp.h"

#include <cmath>

#include "api/context.h"
#include "api/definition_util.h"
#include "api/entry.h"
#include "api/linear_structure.h"
#include "api/model.h"
#include "api/zq_context.h"

// Adds linear terms to constraints and to the objective, and constants to constraints, directly in
// the model held by the context. Each call first passes the entry and call-order checks without
// the lock, then does its work inside zqGuard with the lock held. Constraint terms go to the end
// of the model's Jacobian list, objective terms to the end of three parallel arrays, and constants
// are summed per constraint. The two list calls write their entries first and raise the stored
// counts only after the whole list has passed, so a failing index or coefficient leaves the counts
// as they were.
int ZQ_add_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars,
                             const double* coefs) {
  const char* fn = "ZQ_add_con_linear_struct";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 1, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  // An empty list succeeds before the pointers are looked at, so its arrays may be null.
  if (nnz == 0) return 0;
  if (nnz < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n", fn);
  if (!indexCons || !indexVars || !coefs)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: NULL array in %s().\n", fn);
  return zqGuard(zq, [&] {
    ZqLock lock(zq);
    ZqModel* model = zq->model;
    int64_t count = 0;
    // Coefficients 2, 0, -1 give a count of 2. NaN differs from 0.0 and is counted too, so it
    // reaches the finiteness check below.
    for (int64_t k = 0; k < nnz; ++k) count += coefs[k] != 0.0;
    // A list of zeros ends here with its indices unchecked.
    if (count == 0) return 0;
    const int64_t at = ZQMODreserveJac(zq, model, count);
    // Reserving can move the Jacobian arrays, so the views into them are set again.
    ZQMODpointViews(model);
    int64_t added = 0;
    for (int64_t k = 0; k < nnz; ++k) {
      const int c = indexCons[k], v = indexVars[k];
      if (v < 0 || v >= zq->app_n)
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX, "ERROR: Variable index %d outside of range.\n" ZQ_RANGE_LINE, v,
                              zq->app_n);
      if (c < 0 || c >= zq->app_m)
        return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX, "ERROR: Constraint index %d outside of range.\n" ZQ_RANGE_LINE,
                              c, zq->app_m);
      if (!std::isfinite(coefs[k])) return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT, "ERROR: undefined coefficient.\n");
      // The skip follows the checks: in a mixed list, a zero coefficient with a bad index still
      // fails the call.
      if (coefs[k] == 0.0) continue;
      ZQMODsetJacEntry(model, at + added++, c, v, coefs[k], kEntryLinear);
      model->lin->con_flags[c] = 1;
      // Only an unset type, -1, becomes linear; a type set earlier is kept.
      if (zq->con_types[c] == -1) zq->con_types[c] = 1;
      if (zq->solve_state == -1) zq->solve_state = 1;
    }
    model->con_linear_added = 1;
    model->lin->con_nnz += added;
    model->jac.total += added;
    return 0;
  });
}

// Unlike the constraint form, this stores zero coefficients as terms.
int ZQ_add_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs) {
  const char* fn = "ZQ_add_obj_linear_struct";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (nnz == 0) return 0;
  if (nnz < 0 || !indexVars || !coefs) return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: bad arguments to %s().\n", fn);
  return zqGuard(zq, [&] {
    ZqLock lock(zq);
    ZqLinear* lin = zq->model->lin;
    const int64_t size = lin->obj_nnz + nnz;
    zql_malloc_int(zq, &lin->obj_rows, size);
    zql_malloc_int(zq, &lin->obj_vars, size);
    zql_malloc_double(zq, &lin->obj_coefs, size);
    for (int k = 0; k < nnz; ++k) {
      const int v = indexVars[k];
      if (v < 0 || v >= zq->app_n)
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX, "ERROR: Variable index %d outside of range.\n" ZQ_RANGE_LINE, v,
                              zq->app_n);
      if (!std::isfinite(coefs[k])) return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE, "ERROR: undefined coefficient.\n");
      // obj_nnz stays fixed during the loop as the base of the new slots: with 3 stored terms and
      // nnz 2, slots 3 and 4 are filled, then the count becomes 5.
      lin->obj_rows[lin->obj_nnz + k] = 0;
      lin->obj_vars[lin->obj_nnz + k] = v;
      lin->obj_coefs[lin->obj_nnz + k] = coefs[k];
    }
    lin->obj_nnz = size;
    zq->model->obj_linear_added = 1;
    if (zq->obj_type == -1) zq->obj_type = 1;
    if (zq->solve_state == -1) zq->solve_state = 1;
    return 0;
  });
}

int ZQ_add_con_constant(ZQ_context_ptr zq, int indexCon, double constant) {
  // Messages use the plural name and position 0, as for a list of one constant.
  const char* fn = "ZQ_add_con_constants";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 0, 1, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, [&] {
    ZqLock lock(zq);
    const int m = zq->app_m;
    if (indexCon < 0 || indexCon >= m)
      return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX, "ERROR: Constraint index %d outside of range.\n" ZQ_RANGE_LINE,
                            indexCon, m);
    if (!std::isfinite(constant))
      return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                            "ERROR: constants[%d] corresponding to constraint %d is undefined.\n", 0, indexCon);
    // State 0 adds straight to the constraint's constant; any other state collects the sum in a
    // separate array of m entries, allocated on first use.
    if (zq->solve_state == 0) {
      zq->con_constants[indexCon] += constant;
    } else {
      if (!zq->model->con_const_pending) zql_malloc_double(zq, &zq->model->con_const_pending, m);
      zq->model->con_const_pending[indexCon] += constant;
    }
    return 0;
  });
}
