// Constraint attributes of the current interface: constants (added at once
// before the first solve, kept as pending changes after one), feasibility
// tolerances, scale factors, names, honour-bounds flags and initial
// multipliers. Each family has a list form that does the work, an `_all`
// form over every constraint and a singular form that is the list form for
// one constraint.
#include "api/attr_common.h"
#include "model/model.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

const ZqItemKind& kCon = kZqConItems;

// Pending constant changes of the model, ready for one more change after a
// solve. The loading of the next solve applies and then discards the
// pending increments and deletion flags; the sum of the additions since the
// last solve is kept beside them so that a change can replace an earlier
// change while the additions stay. It belongs to the pending increments:
// when those are gone (discarded by a solve) it is reset too.
void prepareConstantChanges(ZQ_context* zq, ZqModel* model) {
  const int m = zq->app_m;
  if (!model->con_const_pending) {
    zql_free_double(&model->con_const_added);
    model->con_const_added_len = 0;
  }
  zqEnsureArray(zq, &model->con_const_pending, m, 0.0);
  if (zq->solve_state != 0 && model->con_const_added_len < m) {
    zqModelGrow(zq, &model->con_const_added, model->con_const_added_len, m, 0.0);
    model->con_const_added_len = m;
  }
}

// ZQ_add_con_constants, and the adding step of ZQ_chg_con_constants
// (replace set): before the first solve the value is added to the
// constraint's constant; after a solve an addition is added to the pending
// increment, while a change sets the pending increment to the additions
// made since the solve plus the value, replacing an earlier change.
int addConConstants(ZQ_context* zq, int nC, const int* indexCons, const double* constants, bool replace) {
  constexpr const char* fn = "ZQ_add_con_constants";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{constants, "constants"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    ZqModel* model = zq->model;
    const int m = zq->app_m;
    // Made by ZQ_add_cons; created here only when a context lacks it.
    zqEnsureArray(zq, &zq->con_constants, m, 0.0);
    prepareConstantChanges(zq, model);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, m)) return kCon.index_code;
      const double v = constants[k];
      if (!zqFinite(v))
        return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                              "ERROR: constants[%d] corresponding to constraint %d is undefined.\n", k, i);
      if (zq->solve_state == 0) {
        zq->con_constants[i] += v;
      } else if (replace) {
        model->con_const_pending[i] = model->con_const_added[i] + v;
      } else {
        model->con_const_pending[i] += v;
        model->con_const_added[i] += v;
      }
    }
    return 0;
  });
}

}  // namespace

// ---- Constants -------------------------------------------------------------------

int ZQ_add_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons, const double* constants) {
  return addConConstants(zq, nC, indexCons, constants, false);
}

int ZQ_add_con_constants_all(ZQ_context_ptr zq, const double* constants) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_add_con_constants_all",
                   [&](int m, const int* index) { return ZQ_add_con_constants(zq, m, index, constants); });
}

int ZQ_add_con_constant(ZQ_context_ptr zq, int indexCon, double constant) {
  return ZQ_add_con_constants(zq, 1, &indexCon, &constant);
}

int ZQ_del_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons) {
  constexpr const char* fn = "ZQ_del_con_constants";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kOnly, fn, nC, indexCons, {});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    ZqModel* model = zq->model;
    zqEnsureArray(zq, &model->con_const_deleted, zq->app_m, 0);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, zq->app_m)) return kCon.index_code;
      model->con_const_deleted[i] = 1;
    }
    return 0;
  });
}

int ZQ_del_con_constants_all(ZQ_context_ptr zq) {
  return zqAllForm(zq, kCon, ZqRestart::kOnly, "ZQ_del_con_constants_all",
                   [&](int m, const int* index) { return ZQ_del_con_constants(zq, m, index); });
}

int ZQ_del_con_constant(ZQ_context_ptr zq, int indexCon) { return ZQ_del_con_constants(zq, 1, &indexCon); }

int ZQ_chg_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons, const double* constants) {
  constexpr const char* fn = "ZQ_chg_con_constants";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kOnly, fn, nC, indexCons, {{constants, "constants"}});
  if (rc != kZqProceed) return rc;
  // A change is a deletion followed by an addition; a failed deletion adds
  // nothing.
  if (int del = ZQ_del_con_constants(zq, nC, indexCons)) return del;
  return addConConstants(zq, nC, indexCons, constants, true);
}

int ZQ_chg_con_constants_all(ZQ_context_ptr zq, const double* constants) {
  return zqAllForm(zq, kCon, ZqRestart::kOnly, "ZQ_chg_con_constants_all",
                   [&](int m, const int* index) { return ZQ_chg_con_constants(zq, m, index, constants); });
}

int ZQ_chg_con_constant(ZQ_context_ptr zq, int indexCon, double constant) {
  return ZQ_chg_con_constants(zq, 1, &indexCon, &constant);
}

// ---- Feasibility tolerances ---------------------------------------------------------

int ZQ_set_con_feastols(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cFeasTols) {
  constexpr const char* fn = "ZQ_set_con_feastols";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{cFeasTols, "cFeasTols"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->feastols_given = 1;
    zqEnsureArray(zq, &zq->con_feastols, zq->app_m, 0.0);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, zq->app_m)) return kCon.index_code;
      // Stored as given: a value of 0 or below selects the common tolerance.
      zq->con_feastols[i] = cFeasTols[k];
    }
    return 0;
  });
}

int ZQ_set_con_feastols_all(ZQ_context_ptr zq, const double* cFeasTols) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_set_con_feastols_all",
                   [&](int m, const int* index) { return ZQ_set_con_feastols(zq, m, index, cFeasTols); });
}

int ZQ_set_con_feastol(ZQ_context_ptr zq, int indexCon, double cFeasTol) {
  return ZQ_set_con_feastols(zq, 1, &indexCon, &cFeasTol);
}

// ---- Scale factors -----------------------------------------------------------------

int ZQ_set_con_scalings(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cScaleFactors) {
  constexpr const char* fn = "ZQ_set_con_scalings";
  const int rc =
      zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{cScaleFactors, "cScaleFactors"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->con_scaling_given = 1;
    zqEnsureArray(zq, &zq->con_scale_factors, zq->app_m, 1.0);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, zq->app_m)) return kCon.index_code;
      double f = cScaleFactors[k];
      // NaN and infinity are treated like a non-positive factor.
      if (!(f > 0.0) || !zqFinite(f)) {
        zql_printf(zq,
                   "WARNING: cScaleFactors[%d] corresponding to constraint %d\n"
                   "         is non-positive.  The default scaling will be used.\n",
                   k, i);
        f = 1.0;
      }
      zq->con_scale_factors[i] = f;
    }
    return 0;
  });
}

int ZQ_set_con_scalings_all(ZQ_context_ptr zq, const double* cScaleFactors) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_set_con_scalings_all",
                   [&](int m, const int* index) { return ZQ_set_con_scalings(zq, m, index, cScaleFactors); });
}

int ZQ_set_con_scaling(ZQ_context_ptr zq, int indexCon, double cScaleFactor) {
  return ZQ_set_con_scalings(zq, 1, &indexCon, &cScaleFactor);
}

// ---- Names ---------------------------------------------------------------------------

int ZQ_set_con_names(ZQ_context_ptr zq, int nC, const int* indexCons, const char* const* cNames) {
  constexpr const char* fn = "ZQ_set_con_names";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{cNames, "cNames"}});
  if (rc != kZqProceed) return rc;
  if (!zqNamesPresent(cNames, nC))
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter cNames passed to %s() is NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->names_given = 1;
    return zqStoreNames(zq, kCon, &zq->con_names, nC, indexCons, cNames);
  });
}

int ZQ_set_con_names_all(ZQ_context_ptr zq, const char* const* cNames) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_set_con_names_all",
                   [&](int m, const int* index) { return ZQ_set_con_names(zq, m, index, cNames); });
}

int ZQ_set_con_name(ZQ_context_ptr zq, int indexCon, const char* cName) {
  return ZQ_set_con_names(zq, 1, &indexCon, &cName);
}

namespace {

const ZqNameGetter kConNameGetter = {
    &kZqConItems,
    &ZQ_context::con_names,
    "ERROR: The number of contraints passed to %s() must be non-negative.\n",
    "ERROR: The number of constraints passed to %s() must not exceed %d.\n",
    "cNames",
    "ERROR: Length of constraint name %s is greater than buffer size %d\n",
};

}  // namespace

int ZQ_get_con_names(ZQ_context_ptr zq, int nC, const int* indexCons, int bufferSize, char** cNames) {
  return zqReadNames(zq, kConNameGetter, "ZQ_get_con_names", nC, indexCons, bufferSize, cNames);
}

int ZQ_get_con_names_all(ZQ_context_ptr zq, int bufferSize, char** cNames) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_get_con_names_all", [&](int m, const int* index) {
    return ZQ_get_con_names(zq, m, index, bufferSize, cNames);
  });
}

int ZQ_get_con_name(ZQ_context_ptr zq, int indexCon, int bufferSize, char* cName) {
  return ZQ_get_con_names(zq, 1, &indexCon, bufferSize, &cName);
}

// ---- Honour-bounds flags -----------------------------------------------------------------

int ZQ_set_con_honorbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const int* honorBnds) {
  constexpr const char* fn = "ZQ_set_con_honorbnds";
  const int rc = zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{honorBnds, "honorBnds"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->con_honorbnds_given = 1;
    zqEnsureArray(zq, &zq->con_honorbnds, zq->app_m, 0);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, zq->app_m)) return kCon.index_code;
      int value = honorBnds[k];
      if (value != 0 && value != 1) {
        zql_printf(zq,
                   "ERROR: A bad honorbnds value was specified for honorBnds[%d] corresponding to constraint %d.\n"
                   "       This constraint will be marked as ZQ_HONORBNDS_NO.\n",
                   k, i);
        value = ZQ_HONORBNDS_NO;
      }
      zq->con_honorbnds[i] = value;
    }
    return 0;
  });
}

int ZQ_set_con_honorbnds_all(ZQ_context_ptr zq, const int* honorBnds) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_set_con_honorbnds_all",
                   [&](int m, const int* index) { return ZQ_set_con_honorbnds(zq, m, index, honorBnds); });
}

int ZQ_set_con_honorbnd(ZQ_context_ptr zq, int indexCon, int honorBnd) {
  return ZQ_set_con_honorbnds(zq, 1, &indexCon, &honorBnd);
}

// ---- Initial multipliers -------------------------------------------------------------------

int ZQ_set_con_dual_init_values(ZQ_context_ptr zq, int nC, const int* indexCons, const double* lambdaInitVals) {
  constexpr const char* fn = "ZQ_set_con_dual_init_values";
  const int rc =
      zqListSetterChecks(zq, kCon, ZqRestart::kNone, fn, nC, indexCons, {{lambdaInitVals, "lambdaInitVals"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int m = zq->app_m;
    zqEnsureArray(zq, &zq->lambda, int64_t(m) + zq->app_n, 0.0);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      if (!zqIndexInRange(zq, kCon, i, m)) return kCon.index_code;
      if (!zqFinite(lambdaInitVals[k])) {
        zql_printf(zq,
                   "WARNING: Initial dual value corresponding to constraint c[%d] is undefined.\n"
                   "         Skip initializing this dual variable.\n",
                   i);
        continue;
      }
      zq->lambda[i] = lambdaInitVals[k];
      zq->no_initlambda = 0;
    }
    return 0;
  });
}

int ZQ_set_con_dual_init_values_all(ZQ_context_ptr zq, const double* lambdaInitVals) {
  return zqAllForm(zq, kCon, ZqRestart::kNone, "ZQ_set_con_dual_init_values_all", [&](int m, const int* index) {
    return ZQ_set_con_dual_init_values(zq, m, index, lambdaInitVals);
  });
}

int ZQ_set_con_dual_init_value(ZQ_context_ptr zq, int indexCon, double lambdaInitVal) {
  return ZQ_set_con_dual_init_values(zq, 1, &indexCon, &lambdaInitVal);
}
