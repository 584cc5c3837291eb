// Variables of the current interface: creation (which grows every
// per-variable array of the context), bounds and types, and their getters.
#include "api/variables.h"

#include <climits>
#include <cmath>

#include "core/entry_checks.h"
#include "api/item_bounds.h"
#include "model/model.h"
#include "api/model_context.h"
#include "zoquel.h"

namespace {

// The bounds and types in this file use the ZqBoundItems description, a different object from the
// ZqItemKind alias of the same name in the attribute setters.
const ZqBoundItems& kVar = kZqVarBounds;

// The entry checks shared by the type getters. A failed context check returns its own code, while
// a refusal by zq_api_check becomes ZQ_RC_ILLEGAL_CALL.
int typeGetterEntry(ZQ_context* zq, const char* fn) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

// Shared by getTypes and the singular getter, so that both give the same code and message when
// more variables are asked for than exist.
int reportTooMany(ZQ_context* zq, const char* fn) {
  return zqReportGetterError(zq, ZQ_RC_BAD_SIZE,
                             "ERROR: The number of variables passed to %s() must not exceed %d.\n", fn,
                             zq->app_n);
}

// Copies types out for a list of indices. The count is tested before the pointers, and the
// pointers before any index. On a bad index the entries already written to xTypes stay written and
// the rest are untouched.
int getTypes(ZQ_context* zq, const char* fn, int nV, const int* indexVars, int* xTypes) {
  if (int rc = typeGetterEntry(zq, fn)) return rc;
  // An empty request succeeds before the pointer tests, so both arrays may be NULL when nV is 0.
  if (nV == 0) return 0;
  if (nV < 0) {
    return zqReportGetterError(zq, ZQ_RC_BAD_SIZE,
                               "ERROR: The number of variables passed to %s() must be non-negative.\n", fn);
  }
  // The limit is on the length of the list, not on distinct indices: with three variables, a list
  // of four is refused even if it repeats an index.
  if (nV > zq->app_n) return reportTooMany(zq, fn);
  if (!indexVars) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to %s() is NULL.\n",
                               fn);
  }
  if (!xTypes) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter xTypes passed to %s() is NULL.\n", fn);
  }
  for (int k = 0; k < nV; ++k) {
    const int j = indexVars[k];
    if (zqBadItemIndex(zq, kVar, j)) return zqReportItemIndexError(zq, kVar, j);
    xTypes[k] = zq->var_types[j];
  }
  return 0;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------

int ZQ_add_vars(ZQ_context_ptr zq, int nV, int* indexVars) {
  // Variables are only ever appended, so existing indices stay valid. After the checks, the arrays
  // are grown under the lock, the counts are raised, and the new indices are reported last.
  if (int rc = zqCheckEntry(zq, "ZQ_add_vars")) return rc;
  if (zq_api_check(zq, 0, 0, 0, 0, "ZQ_add_vars")) return ZQ_RC_ILLEGAL_CALL;
  ZqModel* model = zq->model;
  if (nV == 0) {
    // Adding zero variables still counts as having added variables, but no array or count changes.
    model->vars_added = 1;
    return 0;
  }
  // The new count, and m + n of the multipliers, must stay 32-bit indices.
  if (nV < 0 || int64_t(model->n) + nV + zq->app_m > INT_MAX) {
    // For example, 2,000,000,000 variables, 100,000,000 constraints and nV = 50,000,000 add up to
    // 2,150,000,000, above the INT_MAX of 2,147,483,647. The sum is formed in 64 bits, since in 32
    // bits it would overflow before the comparison.
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: ZQ_add_vars given a bad problem size.\n");
  }
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    model->vars_added = 1;
    const int n_old = zq->app_n;
    const int n_new = model->n + nV;
    // Kept in 64 bits for the lengths of lambda. Bound multipliers sit at its end, so growing
    // leaves the old entries in place: with m = 2 and variables going from 3 to 5, its length goes
    // from 5 to 7 and the new entries are 5 and 6.
    const int64_t m = zq->app_m;

    // Every per-variable array grows in one step: when memory runs out, the
    // counts and the arrays stay as they were.
    ZqArrayGrowth grow(zq);
    // Each add names an array, its old and new lengths and the value for the new entries. A new
    // per-variable array of the context must be added to this list, or indices of later variables
    // would run past its end.
    grow.add(&zq->app_x, n_old, n_new, 0.0);
    grow.add(&zq->var_types, n_old, n_new, 0);
    grow.add(&zq->x_init_given, n_old, n_new, 0);
    // New variables start free, with both bounds infinite, and the type 0 given above.
    grow.add(&zq->app_xLoBnds, n_old, n_new, -kZqInfBound);
    grow.add(&zq->app_xUpBnds, n_old, n_new, kZqInfBound);
    grow.add(&zq->obj_grad, n_old, n_new, 0.0);
    grow.add(&zq->hess_vec_work, n_old, n_new, 0.0);
    // Constraint multipliers first, then one bound multiplier per variable.
    grow.add(&zq->lambda, m + n_old, m + n_new, 0.0);
    grow.add(&zq->saved_bound_lambda, n_old, n_new, 0.0);
    // The optional arrays grow only once some call has made them.
    if (zq->mip.parent_var_types) grow.add(&zq->mip.parent_var_types, n_old, n_new, 0);
    if (zq->fd_lo_bnds) grow.add(&zq->fd_lo_bnds, n_old, n_new, -kZqInfBound);
    if (zq->fd_up_bnds) grow.add(&zq->fd_up_bnds, n_old, n_new, kZqInfBound);
    if (zq->linear_vars) grow.add(&zq->linear_vars, n_old, n_new, 0);
    if (zq->var_feastols) grow.add(&zq->var_feastols, n_old, n_new, 0.0);
    // The fills repeat those the attribute setters use when they make these arrays, so a variable
    // added later gets the same default as one that was there but never set.
    if (zq->var_scale_factors) grow.add(&zq->var_scale_factors, n_old, n_new, 1.0);
    if (zq->var_scale_centers) grow.add(&zq->var_scale_centers, n_old, n_new, 0.0);
    // The element type is spelled out because nullptr has a type of its own and would not match
    // char* in deduction.
    if (zq->var_names) grow.add<char*>(&zq->var_names, n_old, n_new, nullptr);
    if (zq->var_honorbnds) grow.add(&zq->var_honorbnds, n_old, n_new, 0);
    if (zq->mpec_slack) grow.add(&zq->mpec_slack, n_old, n_new, 0);
    // Filled with -1, as is intvar_strategies below, so that a new variable differs from one
    // holding the value 0.
    if (zq->cc_partner) grow.add(&zq->cc_partner, n_old, n_new, -1);
    if (zq->mip.branch_priorities) grow.add(&zq->mip.branch_priorities, n_old, n_new, 0);
    if (zq->mip.intvar_strategies) grow.add(&zq->mip.intvar_strategies, n_old, n_new, -1);
    if (zq->mip.x_init) grow.add(&zq->mip.x_init, n_old, n_new, 0.0);
    // Arrays a solve made for the variables it saw; the next solve rebuilds
    // them, and until then the new variables read as free, with no status
    // and no incumbent value.
    if (zq->var_bnd_types) grow.add(&zq->var_bnd_types, n_old, n_new, 0);
    if (zq->var_status) grow.add(&zq->var_status, n_old, n_new, 0);
    if (zq->mip.inc_x) grow.add(&zq->mip.inc_x, n_old, n_new, 0.0);
    if (zq->mip.var_marks) grow.add(&zq->mip.var_marks, n_old, n_new, 0);
    // The callbacks' per-variable arrays.
    ZQMODgrowVars(zq, model, n_old, n_new);
    // The counts are raised only after the commit. Raised earlier, a failure to get memory would
    // leave app_n larger than the arrays it describes.
    grow.commit();

    // The model and the context each keep a count, and both are set to the same value here.
    model->n = n_new;
    zq->app_n = n_new;
    if (indexVars) {
      // With three variables present and nV = 2 the host receives 3 and 4. indexVars may be NULL
      // when the host does not need the indices.
      for (int k = 0; k < nV; ++k) indexVars[k] = n_old + k;
    }
    return 0;
  });
}

int ZQ_add_var(ZQ_context_ptr zq, int* indexVar) { return ZQ_add_vars(zq, 1, indexVar); }

int ZQ_get_number_vars(ZQ_context_ptr zq, int* nV) {
  if (zql_magic_check(zq, 0, "ZQ_get_number_vars")) return ZQ_RC_BAD_CONTEXT;
  // A NULL result pointer returns the code alone; no message is recorded here.
  if (!nV) return ZQ_RC_NULL_POINTER;
  *nV = zq->app_n;
  return 0;
}

// ---- Bounds -----------------------------------------------------------------

int ZQ_set_var_lobnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xLoBnds) {
  // All the bound setters go through zqSetBounds or zqSetBoundsAll; the ZqBound value chooses the
  // side, and the last argument is the name of the host's array.
  return zqSetBounds(zq, kVar, "ZQ_set_var_lobnds", ZqBound::kLower, nV, indexVars, xLoBnds, "xLoBnds");
}
int ZQ_set_var_lobnds_all(ZQ_context_ptr zq, const double* xLoBnds) {
  // Two names are passed, that of this all-form and that of the list form it stands for.
  return zqSetBoundsAll(zq, kVar, "ZQ_set_var_lobnds_all", "ZQ_set_var_lobnds", ZqBound::kLower, xLoBnds, "xLoBnds");
}
int ZQ_set_var_lobnd(ZQ_context_ptr zq, int indexVar, double xLoBnd) {
  // Goes straight to the shared setter with a list of one, under the list form's name and its
  // parameter name.
  return zqSetBounds(zq, kVar, "ZQ_set_var_lobnds", ZqBound::kLower, 1, &indexVar, &xLoBnd, "xLoBnds");
}

int ZQ_set_var_upbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xUpBnds) {
  return zqSetBounds(zq, kVar, "ZQ_set_var_upbnds", ZqBound::kUpper, nV, indexVars, xUpBnds, "xUpBnds");
}
int ZQ_set_var_upbnds_all(ZQ_context_ptr zq, const double* xUpBnds) {
  return zqSetBoundsAll(zq, kVar, "ZQ_set_var_upbnds_all", "ZQ_set_var_upbnds", ZqBound::kUpper, xUpBnds, "xUpBnds");
}
int ZQ_set_var_upbnd(ZQ_context_ptr zq, int indexVar, double xUpBnd) {
  return zqSetBounds(zq, kVar, "ZQ_set_var_upbnds", ZqBound::kUpper, 1, &indexVar, &xUpBnd, "xUpBnds");
}

int ZQ_set_var_fxbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xFxBnds) {
  // kBoth applies one value per variable to the lower and the upper bound, which fixes the
  // variable.
  return zqSetBounds(zq, kVar, "ZQ_set_var_fxbnds", ZqBound::kBoth, nV, indexVars, xFxBnds, "xFxBnds");
}
int ZQ_set_var_fxbnds_all(ZQ_context_ptr zq, const double* xFxBnds) {
  return zqSetBoundsAll(zq, kVar, "ZQ_set_var_fxbnds_all", "ZQ_set_var_fxbnds", ZqBound::kBoth, xFxBnds, "xFxBnds");
}
int ZQ_set_var_fxbnd(ZQ_context_ptr zq, int indexVar, double xFxBnd) {
  return zqSetBounds(zq, kVar, "ZQ_set_var_fxbnds", ZqBound::kBoth, 1, &indexVar, &xFxBnd, "xFxBnds");
}

int ZQ_get_var_lobnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds) {
  return zqGetBounds(zq, kVar, "ZQ_get_var_lobnds", ZqBound::kLower, nV, indexVars, bounds, "bounds");
}
int ZQ_get_var_lobnds_all(ZQ_context_ptr zq, double* bounds) {
  return zqGetBoundsAll(zq, kVar, "ZQ_get_var_lobnds_all", "ZQ_get_var_lobnds", ZqBound::kLower, bounds, "bounds");
}
int ZQ_get_var_lobnd(ZQ_context_ptr zq, int indexVar, double* bound) {
  // The single getters have a helper of their own, zqGetBound, which takes the index by value and
  // needs no index list.
  return zqGetBound(zq, kVar, "ZQ_get_var_lobnds", ZqBound::kLower, indexVar, bound, "bounds");
}

int ZQ_get_var_upbnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds) {
  return zqGetBounds(zq, kVar, "ZQ_get_var_upbnds", ZqBound::kUpper, nV, indexVars, bounds, "bounds");
}
int ZQ_get_var_upbnds_all(ZQ_context_ptr zq, double* bounds) {
  return zqGetBoundsAll(zq, kVar, "ZQ_get_var_upbnds_all", "ZQ_get_var_upbnds", ZqBound::kUpper, bounds, "bounds");
}
int ZQ_get_var_upbnd(ZQ_context_ptr zq, int indexVar, double* bound) {
  return zqGetBound(zq, kVar, "ZQ_get_var_upbnds", ZqBound::kUpper, indexVar, bound, "bounds");
}

int ZQ_get_var_fxbnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds) {
  // Takes one output entry per variable, as the other getters do, although kBoth concerns two
  // stored bounds.
  return zqGetBounds(zq, kVar, "ZQ_get_var_fxbnds", ZqBound::kBoth, nV, indexVars, bounds, "bounds");
}
int ZQ_get_var_fxbnds_all(ZQ_context_ptr zq, double* bounds) {
  return zqGetBoundsAll(zq, kVar, "ZQ_get_var_fxbnds_all", "ZQ_get_var_fxbnds", ZqBound::kBoth, bounds, "bounds");
}
int ZQ_get_var_fxbnd(ZQ_context_ptr zq, int indexVar, double* bound) {
  return zqGetBound(zq, kVar, "ZQ_get_var_fxbnds", ZqBound::kBoth, indexVar, bound, "bounds");
}

// ---- Types ------------------------------------------------------------------

int ZQ_set_var_types(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xTypes) {
  constexpr const char* fn = "ZQ_set_var_types";
  bool done = false;
  // The flag done, not rc, decides whether the call ends here, so the checks can also finish a
  // call whose code is 0.
  const int rc = zqItemSetterChecks(zq, kVar, fn, false, nV, indexVars, xTypes, "xTypes", &done);
  if (done) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      // Entries are checked and stored one at a time. If the third entry has a bad index or type,
      // the types of the first two are already set and remain so.
      if (zqBadItemIndex(zq, kVar, j)) return zqRecordItemIndexError(zq, kVar, j);
      const int t = xTypes[k];
      if (t < 0 || t > 2) {
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_TYPE, "ERROR: Bad value %d for variable type (x[%d]).\n", t, j);
      }
      zq->var_types[j] = t;
      // A binary variable lies in [0, 1]; bounds given later replace these.
      if (t == 2) {
        // Bounds meant for a binary variable must be set after its type, because these lines
        // overwrite earlier ones. Types 0 and 1 leave the bounds alone, so a variable changed from
        // 2 to 0 keeps [0, 1] until new bounds are given.
        zq->app_xLoBnds[j] = 0.0;
        zq->app_xUpBnds[j] = 1.0;
      }
    }
    return 0;
  });
}
int ZQ_set_var_types_all(ZQ_context_ptr zq, const int* xTypes) {
  if (int rc = zqItemAllFormChecks(zq, kVar, "ZQ_set_var_types_all", false)) return rc;
  return zqGuard(zq, __func__, [&] {
    // The index list lives until the list form returns. A NULL xTypes is left to the checks of
    // ZQ_set_var_types.
    ZqIndexRange all(zq, zq->app_n);
    return ZQ_set_var_types(zq, zq->app_n, all.data(), xTypes);
  });
}
int ZQ_set_var_type(ZQ_context_ptr zq, int indexVar, int xType) {
  return ZQ_set_var_types(zq, 1, &indexVar, &xType);
}

int ZQ_get_var_types(ZQ_context_ptr zq, int nV, const int* indexVars, int* xTypes) {
  return getTypes(zq, "ZQ_get_var_types", nV, indexVars, xTypes);
}
int ZQ_get_var_types_all(ZQ_context_ptr zq, int* xTypes) {
  // getTypes repeats these checks under the list form's name; this first pass reports a refusal
  // under the name the host called. With no variables, getTypes returns 0 and leaves xTypes
  // untouched.
  if (int rc = typeGetterEntry(zq, "ZQ_get_var_types_all")) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqIndexRange all(zq, zq->app_n);
    return getTypes(zq, "ZQ_get_var_types", zq->app_n, all.data(), xTypes);
  });
}
int ZQ_get_var_type(ZQ_context_ptr zq, int indexVar, int* xType) {
  constexpr const char* fn = "ZQ_get_var_types";
  if (int rc = typeGetterEntry(zq, fn)) return rc;
  // One variable asked of an empty model is the case nV = 1 > app_n = 0 in getTypes, and gives the
  // same error. Testing it before the pointer and the index keeps the order of errors equal to the
  // list form's.
  if (zq->app_n <= 0) return reportTooMany(zq, fn);
  if (!xType) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter xTypes passed to %s() is NULL.\n", fn);
  }
  if (zqBadItemIndex(zq, kVar, indexVar)) return zqReportItemIndexError(zq, kVar, indexVar);
  *xType = zq->var_types[indexVar];
  return 0;
}
