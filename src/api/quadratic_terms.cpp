// Quadratic terms of the constraints and of the objective. Each term
// a*x_i*x_j becomes one entry of the model's Hessian list in the upper
// triangle: a at (min(i, j), max(i, j)), or 2a at (i, i) for a*x_i^2, so the
// stored value is the term's Hessian entry. A term whose second index is
// negative is the linear term a*x_i and goes to the linear-term calls.
#include <cstdint>

#include "core/context.h"
#include "api/definition_util.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "api/model_context.h"
#include "zoquel.h"

namespace {

// The stored value of the term coef*x_i*x_j.
double hessValue(int i, int j, double coef) { return i == j ? 2.0 * coef : coef; }

// The message of a second index at or beyond n (negative ones are linear
// terms, so the range line names the upper bound only).
int badSecondIndex(ZQ_context* zq, int v, int64_t k, int n) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                        "ERROR: Variable index %d in indexVars2[%lld] outside of range.\n"
                        "       The index should be less than %d.\n",
                        v, (long long)k, n);
}

int badFirstIndex(ZQ_context* zq, int v, int64_t k, int n) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                        "ERROR: Variable index %d in indexVars1[%lld] outside of range.\n" ZQ_RANGE_LINE, v,
                        (long long)k, n);
}

// Entry checks and the count and NULL checks shared by the list forms.
int listChecks(ZQ_context* zq, const char* fn, bool needCons, int64_t nnz,
               std::initializer_list<std::pair<const void*, const char*>> arrays) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, needCons ? 1 : 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (nnz < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n", fn);
  if (nnz == 0) return 0;
  for (const auto& [array, name] : arrays) {
    if (!array)
      return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", name, fn);
  }
  return 0;
}

}  // namespace

int ZQ_add_con_quadratic_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars1,
                                const int* indexVars2, const double* coefs) {
  const char* fn = "ZQ_add_con_quadratic_struct";
  if (int rc = listChecks(
          zq, fn, true, nnz,
          {{indexCons, "indexCons"}, {indexVars1, "indexVars1"}, {indexVars2, "indexVars2"}, {coefs, "coefs"}}))
    return rc;
  if (nnz == 0) return 0;
  return zqGuard(zq, __func__, [&] {
    ZqRelock lock(zq);
    ZqModel* model = zq->model;
    ZqQuad* quad = model->quad;
    const int n = zq->app_n, m = zq->app_m;

    // Terms that stay quadratic: second index set and coefficient not zero
    // (a NaN counts, to be refused below).
    int64_t q = 0;
    for (int64_t k = 0; k < nnz; ++k) q += indexVars2[k] >= 0 && coefs[k] != 0.0;
    const int64_t at = ZQMODreserveHess(zq, model, q);
    ZQMODpointViews(model);

    int64_t added = 0;
    for (int64_t k = 0; k < nnz; ++k) {
      const int con = indexCons[k], v1 = indexVars1[k], v2 = indexVars2[k];
      const double coef = coefs[k];
      if (con < 0 || con >= m)
        return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX,
                              "ERROR: Constraint index %d in indexCons[%lld] outside of range.\n" ZQ_RANGE_LINE, con,
                              (long long)k, m);
      if (v1 < 0 || v1 >= n) return badFirstIndex(zq, v1, k, n);
      if (v2 >= n) return badSecondIndex(zq, v2, k, n);
      if (!zqIsFinite(coef))
        return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                              "ERROR: Constraint quadratic coefficient %lld corresponding to\n"
                              "       constraint index=%d, variable1 index=%d, variable2 index=%d is undefined.\n",
                              (long long)k, con, v1, v2);
      if (coef == 0.0) continue;
      if (v2 < 0) {
        // The linear-term call takes the mutex itself.
        lock.unlock();
        const int rc = ZQ_add_con_linear_struct(zq, 1, &con, &v1, &coef);
        lock.lock();
        if (rc != 0) return rc;
        continue;
      }
      ZQMODsetHessEntry(model, at + added++, con, v1, v2, hessValue(v1, v2, coef), kEntryQuadratic);
      quad->con_flags[con] = 1;
      if (zq->con_types[con] == -1 || zq->con_types[con] == 1) zq->con_types[con] = 2;
    }
    if (q > 0) {
      quad->nnz += q;
      quad->con_nnz += q;
      model->hess.total += q;
      model->con_quad_added = 1;
    }
    return 0;
  });
}

int ZQ_add_con_quadratic_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon, const int* indexVars1,
                                    const int* indexVars2, const double* coefs) {
  const char* fn = "ZQ_add_con_quadratic_struct_one";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 1, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (nnz == 0) return 0;
  if (nnz < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqWork<int> cons(zq, nnz);
    for (int64_t k = 0; k < nnz; ++k) cons[k] = indexCon;
    return ZQ_add_con_quadratic_struct(zq, nnz, cons.get(), indexVars1, indexVars2, coefs);
  });
}

int ZQ_add_con_quadratic_term(ZQ_context_ptr zq, int indexCon, int indexVar1, int indexVar2, double coef) {
  return ZQ_add_con_quadratic_struct(zq, 1, &indexCon, &indexVar1, &indexVar2, &coef);
}

int ZQ_add_obj_quadratic_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexVars1, const int* indexVars2,
                                const double* coefs) {
  const char* fn = "ZQ_add_obj_quadratic_struct";
  if (int rc =
          listChecks(zq, fn, false, nnz, {{indexVars1, "indexVars1"}, {indexVars2, "indexVars2"}, {coefs, "coefs"}}))
    return rc;
  if (nnz == 0) return 0;
  return zqGuard(zq, __func__, [&] {
    ZqRelock lock(zq);
    ZqModel* model = zq->model;
    ZqQuad* quad = model->quad;
    const int n = zq->app_n;

    // Objective terms are stored whatever their coefficient.
    int64_t q = 0;
    for (int64_t k = 0; k < nnz; ++k) q += indexVars2[k] >= 0;
    const int64_t at = ZQMODreserveHess(zq, model, q);
    ZQMODpointViews(model);

    int64_t added = 0;
    for (int64_t k = 0; k < nnz; ++k) {
      const int v1 = indexVars1[k], v2 = indexVars2[k];
      const double coef = coefs[k];
      if (v1 < 0 || v1 >= n) return badFirstIndex(zq, v1, k, n);
      if (v2 >= n) return badSecondIndex(zq, v2, k, n);
      if (!zqIsFinite(coef))
        return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE,
                              "ERROR: Objective quadratic coefficient %lld corresponding to\n"
                              "       variable1 index=%d, variable2 index=%d is undefined.\n",
                              (long long)k, v1, v2);
      if (v2 < 0) {
        lock.unlock();
        const int rc = ZQ_add_obj_linear_struct(zq, 1, &v1, &coef);
        lock.lock();
        if (rc != 0) return rc;
        continue;
      }
      ZQMODsetHessEntry(model, at + added++, -1, v1, v2, hessValue(v1, v2, coef), kEntryQuadratic);
    }
    if (q > 0) {
      quad->nnz += q;
      quad->obj_nnz += q;
      model->hess.total += q;
      model->obj_quad_added = 1;
      quad->quad_added[0] = 1;
      if (zq->obj_type == -1 || zq->obj_type == 1) zq->obj_type = 2;
    }
    return 0;
  });
}

int ZQ_add_obj_quadratic_term(ZQ_context_ptr zq, int indexVar1, int indexVar2, double coef) {
  return ZQ_add_obj_quadratic_struct(zq, 1, &indexVar1, &indexVar2, &coef);
}
