// Result getters of the derivatives at the final point: objective gradient,
// Jacobian (whole and by row), residual Jacobian and the Hessian of the
// Lagrangian. Each copies exactly the count that its nnz getter reports, so
// buffers sized by that count are never overrun.
#include <algorithm>
#include <cstdint>

#include "core/entry_checks.h"
#include "model/model.h"
#include "api/result_getters.h"
#include "api/model_context.h"
#include "options/option_rows.h"

namespace {

// The first NULL output in argument order, reported with its name; 0 when
// every output is given.
struct NamedOut {
  const void* ptr;
  const char* name;
};

int firstNull(ZQ_context* zq, const char* fn, std::initializer_list<NamedOut> outs) {
  for (const NamedOut& o : outs)
    if (!o.ptr) return zqGetterNullParam(zq, o.name, fn);
  return 0;
}

// Whether the last solve left an explicit Hessian to read: none with
// Hessian-vector products or limited-memory updates, none with Gauss-Newton
// products only, and a quasi-Newton matrix only of the presolved problem.
bool hessianAvailable(const ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  if (h == optWord("hessopt", "product_findiff") || h == optWord("hessopt", "product") || h == optWord("hessopt", "lbfgs")) return false;
  if (h == optWord("hessopt", "gauss_newton") && zq->lsq_gn_products) return false;
  if ((h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1")) && zq->opt.presolve != optWord("presolve", "no")) return false;
  return true;
}

// A variable in the objective-gradient pattern.
bool inGradPattern(const ZqModel* model, int j) { return model->obj_grad_kind[j] != kGradAbsent; }

}  // namespace

int ZQ_get_objgrad_nnz(ZQ_context_ptr zq, int* nnz) {
  const char* fn = "ZQ_get_objgrad_nnz";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{nnz, "nnz"}})) return rc;
  if (!zq->model) return ZQ_RC_ILLEGAL_CALL;
  *nnz = int(zq->model->obj_grad_nnz);
  return 0;
}

int ZQ_get_objgrad_values(ZQ_context_ptr zq, int* indexVars, double* objGrad) {
  const char* fn = "ZQ_get_objgrad_values";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{indexVars, "indexVars"}, {objGrad, "objGrad"}})) return rc;
  const ZqModel* model = zq->model;
  if (!model) return ZQ_RC_ILLEGAL_CALL;
  const int64_t pattern = model->obj_grad_nnz;
  if (pattern <= 0 || !model->obj_grad_kind || !zq->obj_grad) return 0;
  int64_t k = 0;
  for (int j = 0; j < zq->app_n && k < pattern; ++j) {
    if (!inGradPattern(model, j)) continue;
    indexVars[k] = j;
    objGrad[k] = zq->obj_grad[j];
    ++k;
  }
  return 0;
}

int ZQ_get_objgrad_values_all(ZQ_context_ptr zq, double* objGrad) {
  const char* fn = "ZQ_get_objgrad_values_all";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{objGrad, "objGrad"}})) return rc;
  if (zq->obj_grad) std::copy_n(zq->obj_grad, zq->app_n, objGrad);
  return 0;
}

int ZQ_get_jacobian_nnz(ZQ_context_ptr zq, int64_t* nnz) {
  const char* fn = "ZQ_get_jacobian_nnz";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{nnz, "nnz"}})) return rc;
  *nnz = zq->app_nnzJ;
  return 0;
}

int ZQ_get_jacobian_values(ZQ_context_ptr zq, int* indexCons, int* indexVars, double* jac) {
  const char* fn = "ZQ_get_jacobian_values";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{indexCons, "indexCons"}, {indexVars, "indexVars"}, {jac, "jac"}}))
    return rc;
  if (!zq->jac || !zq->jac_index_cons || !zq->jac_index_vars) return 0;
  const int64_t nnz = zq->app_nnzJ;
  std::copy_n(zq->jac_index_cons, nnz, indexCons);
  std::copy_n(zq->jac_index_vars, nnz, indexVars);
  std::copy_n(zq->jac, nnz, jac);
  return 0;
}

int ZQ_get_jacobian_nnz_one(ZQ_context_ptr zq, int indexCon, int* nnz) {
  const char* fn = "ZQ_get_jacobian_nnz_one";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 0, 1, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (int rc = firstNull(zq, fn, {{nnz, "nnz"}})) return rc;
  *nnz = 0;
  const int m = zq->app_m;
  if (indexCon < 0 || indexCon >= m) return zqGetterBadIndex(zq, kZqConIndex, indexCon, m);
  // Constraints added since the last load have no entries in the solver's
  // Jacobian yet.
  const int64_t* start = zq->jac_row_starts;
  if (start && indexCon < zq->jac_row_starts_m) *nnz = int(start[indexCon + 1] - start[indexCon]);
  return 0;
}

int ZQ_get_jacobian_values_one(ZQ_context_ptr zq, int indexCon, int* indexVars, double* jac) {
  const char* fn = "ZQ_get_jacobian_values_one";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  const int m = zq->app_m;
  if (indexCon < 0 || indexCon >= m) return zqGetterBadIndex(zq, kZqConIndex, indexCon, m);
  if (int rc = firstNull(zq, fn, {{indexVars, "indexVars"}, {jac, "jac"}})) return rc;
  const int64_t* start = zq->jac_row_starts;
  if (!start || !zq->jac || !zq->jac_index_vars || indexCon >= zq->jac_row_starts_m) return 0;
  const int64_t from = start[indexCon];
  const int64_t count = start[indexCon + 1] - from;
  std::copy_n(zq->jac_index_vars + from, count, indexVars);
  std::copy_n(zq->jac + from, count, jac);
  return 0;
}

int ZQ_get_rsd_jacobian_nnz(ZQ_context_ptr zq, int64_t* nnz) {
  const char* fn = "ZQ_get_rsd_jacobian_nnz";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{nnz, "nnz"}})) return rc;
  *nnz = zq->lsq_nnzJ;
  return 0;
}

int ZQ_get_rsd_jacobian_values(ZQ_context_ptr zq, int* indexRsds, int* indexVars, double* rsdJac) {
  const char* fn = "ZQ_get_rsd_jacobian_values";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{indexRsds, "indexRsds"}, {indexVars, "indexVars"}, {rsdJac, "rsdJac"}}))
    return rc;
  if (!zq->lsq_jac || !zq->lsq_jac_index_rsds || !zq->lsq_jac_index_vars) return 0;
  const int64_t nnz = zq->lsq_nnzJ;
  // Residual and variable indices are 32-bit on the interface.
  for (int64_t k = 0; k < nnz; ++k) {
    indexRsds[k] = int(zq->lsq_jac_index_rsds[k]);
    indexVars[k] = int(zq->lsq_jac_index_vars[k]);
  }
  std::copy_n(zq->lsq_jac, nnz, rsdJac);
  return 0;
}

int ZQ_get_hessian_nnz(ZQ_context_ptr zq, int64_t* nnz) {
  const char* fn = "ZQ_get_hessian_nnz";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{nnz, "nnz"}})) return rc;
  *nnz = hessianAvailable(zq) ? zq->app_nnzH : 0;
  return 0;
}

int ZQ_get_hessian_values(ZQ_context_ptr zq, int* indexVars1, int* indexVars2, double* hess) {
  const char* fn = "ZQ_get_hessian_values";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (int rc = firstNull(zq, fn, {{indexVars1, "indexVars1"}, {indexVars2, "indexVars2"}, {hess, "hess"}}))
    return rc;
  if (!hessianAvailable(zq)) return 1;
  const int h = zq->eff.hessopt;
  const double* vals = zq->hess;
  const int* rows = zq->hess_index_rows;
  const int* cols = zq->hess_index_cols;
  int64_t nnz = zq->app_nnzH;
  if (h != optWord("hessopt", "exact") && h != optWord("hessopt", "gauss_newton")) {
    // The solver's own arrays; without a presolve they match the host's.
    // The caller's buffers hold app_nnzH entries.
    vals = zq->pre_hess;
    rows = zq->pre_hess_index_rows;
    cols = zq->pre_hess_index_cols;
    nnz = std::min(zq->pre_nnzH, zq->app_nnzH);
  }
  if (!vals || !rows || !cols) return 0;
  std::copy_n(rows, nnz, indexVars1);
  std::copy_n(cols, nnz, indexVars2);
  std::copy_n(vals, nnz, hess);
  return 0;
}
