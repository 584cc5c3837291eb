// Variable attributes of the current interface: linear-variable properties,
// feasibility tolerances, scale factors and centres, names, honour-bounds
// values, initial values and initial bound multipliers. Each family has a
// list form that does the work, an `_all` form over every variable and a
// singular form that is the list form for one variable.
#include <cstring>

#include "api/attr_common.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// An alias for the shared description of variable items. The checks, index tests and all-forms
// below take it as an argument, and its index_code is the value the list setters return for an
// index out of range.
const ZqItemKind& kVar = kZqVarItems;

}  // namespace

// ---- Properties ------------------------------------------------------------

int ZQ_set_var_properties(ZQ_context_ptr zq, int nV, const int* indexVars, const int* varProperties) {
  // The name handed to the checks. The singular form calls this function, so its calls are checked
  // under the list form's name too.
  constexpr const char* fn = "ZQ_set_var_properties";
  // Properties are the one family here that asks for ZqRestart::kCheck; the others pass kNone. The
  // all-form passes the same value, and the two must stay in step. The last argument pairs each
  // array that must not be NULL with the name used for it.
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kCheck, fn, nV, indexVars,
                                    {{varProperties, "varProperties"}});
  // Anything other than kZqProceed ends the call with that value, before the lock is taken and
  // before any field changes.
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->linearvars_given = 1;
    // Made on first use with 0 for each variable, so variables not named in the call read as 0.
    // ZQ_add_vars grows the array with the same fill, and the two fills must stay equal.
    zqEnsureArray(zq, &zq->linear_vars, zq->app_n, 0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      // An index out of range stops the call here. Entries handled before it stay stored: with
      // indices {0, 99, 1} and three variables, variable 0 is set and variable 1 is not reached.
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      int value = varProperties[k];
      if (value != 0 && value != 1) {
        zql_printf(zq,
                   "ERROR: A bad varProperties value was specified for variable %d.\n"
                   "       This variable will use default properties.\n",
                   j);
        // A bad value is not fatal: {1, 7} stores 1 and 0, prints one message, and the call still
        // returns 0.
        value = 0;
      }
      zq->linear_vars[j] = value;
    }
    return 0;
  });
}

int ZQ_set_var_properties_all(ZQ_context_ptr zq, const int* varProperties) {
  // zqAllForm supplies the count and the index list, and the list form does the storing. A NULL
  // varProperties is left to the list form's own pointer check.
  return zqAllForm(zq, kVar, ZqRestart::kCheck, "ZQ_set_var_properties_all",
                   [&](int n, const int* index) { return ZQ_set_var_properties(zq, n, index, varProperties); });
}

int ZQ_set_var_property(ZQ_context_ptr zq, int indexVar, int varProperty) {
  // The addresses of the two parameters serve as arrays of length one, valid until the call
  // returns.
  return ZQ_set_var_properties(zq, 1, &indexVar, &varProperty);
}

// ---- Feasibility tolerances --------------------------------------------------

int ZQ_set_var_feastols(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xFeasTols) {
  constexpr const char* fn = "ZQ_set_var_feastols";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xFeasTols, "xFeasTols"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->feastols_given = 1;
    // The fill 0.0 falls under the rule noted in the loop, so variables without a tolerance of
    // their own use the common one. ZQ_add_vars gives new variables the same 0.0.
    zqEnsureArray(zq, &zq->var_feastols, zq->app_n, 0.0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      // Stored as given: a value of 0 or below selects the common tolerance.
      zq->var_feastols[j] = xFeasTols[k];
    }
    return 0;
  });
}

int ZQ_set_var_feastols_all(ZQ_context_ptr zq, const double* xFeasTols) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_feastols_all",
                   [&](int n, const int* index) { return ZQ_set_var_feastols(zq, n, index, xFeasTols); });
}

int ZQ_set_var_feastol(ZQ_context_ptr zq, int indexVar, double xFeasTol) {
  return ZQ_set_var_feastols(zq, 1, &indexVar, &xFeasTol);
}

// ---- Scale factors and centres -----------------------------------------------

int ZQ_set_var_scalings(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xScaleFactors,
                        const double* xScaleCenters) {
  // The list of required arrays is empty because either array alone may be NULL. The test that
  // follows the checks refuses only the call in which both are missing.
  constexpr const char* fn = "ZQ_set_var_scalings";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {});
  if (rc != kZqProceed) return rc;
  // With one array NULL, the block for it is skipped and the stored factors or centres of that
  // kind stay as they are.
  if (!xScaleFactors && !xScaleCenters)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER,
                          "ERROR: Both parameters xScaleFactors and xScaleCenters passed to %s() are NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->var_scaling_given = 1;
    // Every factor of the call is handled before the first centre, so an
    // index error stores none of the call's centres.
    if (xScaleFactors) {
      // Factor 1.0 and centre 0.0 are the neutral scaling, so variables not named in the call are
      // unaffected by it.
      zqEnsureArray(zq, &zq->var_scale_factors, zq->app_n, 1.0);
      for (int k = 0; k < nV; ++k) {
        const int j = indexVars[k];
        if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
        // The factor must be finite and strictly positive. Factors 0.0, -2.0, NaN and infinity all
        // end up as 1.0 with a warning, while 0.5 is stored unchanged.
        double f = xScaleFactors[k];
        // NaN and infinity would corrupt the scaled problem: they are
        // treated like a non-positive factor.
        if (!(f > 0.0) || !zqFinite(f)) {
          zql_printf(zq,
                     "WARNING: xScaleFactors[%d] corresponding to variable %d\n"
                     "         is non-positive.  The default scaling will be used.\n",
                     k, j);
          f = 1.0;
        }
        zq->var_scale_factors[j] = f;
      }
    }
    if (xScaleCenters) {
      zqEnsureArray(zq, &zq->var_scale_centers, zq->app_n, 0.0);
      for (int k = 0; k < nV; ++k) {
        const int j = indexVars[k];
        // The centre loop tests the indices again because xScaleFactors may have been NULL, in
        // which case the factor loop never looked at them.
        if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
        double c = xScaleCenters[k];
        // A centre that is not a finite number would make every scaled value
        // of the variable NaN or infinite.
        if (!zqFinite(c)) {
          zql_printf(zq,
                     "WARNING: xScaleCenters[%d] corresponding to variable %d\n"
                     "         is not finite.  The default centre 0 will be used.\n",
                     k, j);
          c = 0.0;
        }
        zq->var_scale_centers[j] = c;
      }
    }
    return 0;
  });
}

int ZQ_set_var_scalings_all(ZQ_context_ptr zq, const double* xScaleFactors, const double* xScaleCenters) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_scalings_all", [&](int n, const int* index) {
    return ZQ_set_var_scalings(zq, n, index, xScaleFactors, xScaleCenters);
  });
}

int ZQ_set_var_scaling(ZQ_context_ptr zq, int indexVar, double xScaleFactor, double xScaleCenter) {
  // Both addresses are non-NULL here, so this form always sets the factor and the centre together.
  // To change only one of them, use the list form with NULL for the other.
  return ZQ_set_var_scalings(zq, 1, &indexVar, &xScaleFactor, &xScaleCenter);
}

// ---- Names ---------------------------------------------------------------------

int ZQ_set_var_names(ZQ_context_ptr zq, int nV, const int* indexVars, const char* const* xNames) {
  constexpr const char* fn = "ZQ_set_var_names";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xNames, "xNames"}});
  if (rc != kZqProceed) return rc;
  // This runs before the guarded block, so a call refused for its names leaves names_given and the
  // stored names untouched.
  if (!zqNamesPresent(xNames, nV))
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter xNames passed to %s() is NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->names_given = 1;
    // The index checks and the storing are left to zqStoreNames, whose return code becomes the
    // result of the call.
    return zqStoreNames(zq, kVar, &zq->var_names, nV, indexVars, xNames);
  });
}

int ZQ_set_var_names_all(ZQ_context_ptr zq, const char* const* xNames) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_names_all",
                   [&](int n, const int* index) { return ZQ_set_var_names(zq, n, index, xNames); });
}

int ZQ_set_var_name(ZQ_context_ptr zq, int indexVar, const char* xName) {
  // The address of xName is never NULL, so a NULL name passes the pointer check on the array and
  // is left to zqNamesPresent.
  return ZQ_set_var_names(zq, 1, &indexVar, &xName);
}

namespace {

// Tells the shared reader zqReadNames which items to read, which context field holds their names
// and which messages to use. The strings are printf formats, so their conversions must keep
// matching the arguments the reader passes.
const ZqNameGetter kVarNameGetter = {
    &kZqVarItems,
    &ZQ_context::var_names,
    "ERROR: The number of variables passed to %s() must be non-negative.\n",
    "ERROR: The number of variables passed to %s() must not exceed %d.\n",
    "xNames",
    "ERROR: Length of variable name %s is greater than buffer size %d\n",
};

}  // namespace

int ZQ_get_var_names(ZQ_context_ptr zq, int nV, const int* indexVars, int bufferSize, char** xNames) {
  return zqReadNames(zq, kVarNameGetter, "ZQ_get_var_names", nV, indexVars, bufferSize, xNames);
}

int ZQ_get_var_names_all(ZQ_context_ptr zq, int bufferSize, char** xNames) {
  // The same bufferSize applies to every buffer in xNames, which must therefore hold one buffer
  // for each variable of the model.
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_get_var_names_all", [&](int n, const int* index) {
    return ZQ_get_var_names(zq, n, index, bufferSize, xNames);
  });
}

int ZQ_get_var_name(ZQ_context_ptr zq, int indexVar, int bufferSize, char* xName) {
  // The address of xName turns the single buffer into an array of one buffer, as the list form
  // expects.
  return ZQ_get_var_names(zq, 1, &indexVar, bufferSize, &xName);
}

// ---- Honour-bounds values ---------------------------------------------------------

int ZQ_set_var_honorbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const int* honorBnds) {
  constexpr const char* fn = "ZQ_set_var_honorbnds";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{honorBnds, "honorBnds"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->honorbnds_given = 1;
    zqEnsureArray(zq, &zq->var_honorbnds, zq->app_n, 0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      int value = honorBnds[k];
      // Only 0, 1 and 2 are accepted. A value such as 3 or -1 is replaced with a message, and the
      // loop goes on to the next entry.
      if (value < 0 || value > 2) {
        zql_printf(zq,
                   "ERROR: A bad honorbnds value was specified for honorBnds[%d] corresponding to variable %d.\n"
                   "       This variable will be marked as ZQ_HONORBNDS_NO.\n",
                   k, j);
        value = ZQ_HONORBNDS_NO;
      }
      zq->var_honorbnds[j] = value;
    }
    return 0;
  });
}

int ZQ_set_var_honorbnds_all(ZQ_context_ptr zq, const int* honorBnds) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_honorbnds_all",
                   [&](int n, const int* index) { return ZQ_set_var_honorbnds(zq, n, index, honorBnds); });
}

int ZQ_set_var_honorbnd(ZQ_context_ptr zq, int indexVar, int honorBnd) {
  return ZQ_set_var_honorbnds(zq, 1, &indexVar, &honorBnd);
}

// ---- Initial values --------------------------------------------------------------

int ZQ_set_var_primal_init_values(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xInitVals) {
  constexpr const char* fn = "ZQ_set_var_primal_init_values";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xInitVals, "xInitVals"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int n = zq->app_n;
    // Made by ZQ_add_vars; created here only when a context lacks them.
    zqEnsureArray(zq, &zq->app_x, n, 0.0);
    zqEnsureArray(zq, &zq->x_init_given, n, 0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, n)) return kVar.index_code;
      if (!zqFinite(xInitVals[k])) {
        zql_printf(zq,
                   "WARNING: Initial primal value x[%d] is undefined.\n"
                   "         Skip initializing this variable.\n",
                   j);
        // Skipping leaves the variable's earlier value and its x_init_given mark as they were. An
        // index error ends the call, but an undefined value does not.
        continue;
      }
      zq->app_x[j] = xInitVals[k];
      zq->x_init_given[j] = 1;
      // Cleared only when a finite value has been stored. A call whose values are all NaN leaves
      // no_initpt as it was.
      zq->no_initpt = 0;
    }
    return 0;
  });
}

int ZQ_set_var_primal_init_values_all(ZQ_context_ptr zq, const double* xInitVals) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_primal_init_values_all", [&](int n, const int* index) {
    return ZQ_set_var_primal_init_values(zq, n, index, xInitVals);
  });
}

int ZQ_set_var_primal_init_value(ZQ_context_ptr zq, int indexVar, double xInitVal) {
  return ZQ_set_var_primal_init_values(zq, 1, &indexVar, &xInitVal);
}

int ZQ_set_var_dual_init_values(ZQ_context_ptr zq, int nV, const int* indexVars, const double* lambdaInitVals) {
  constexpr const char* fn = "ZQ_set_var_dual_init_values";
  // The restart argument is kNone, as for the primal values, so the two kinds of initial value
  // pass through the same checks.
  const int rc =
      zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{lambdaInitVals, "lambdaInitVals"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int n = zq->app_n;
    const int m = zq->app_m;
    // One array holds the m constraint multipliers followed by the n bound multipliers. The length
    // is computed in 64 bits so that the sum cannot overflow an int.
    zqEnsureArray(zq, &zq->lambda, int64_t(m) + n, 0.0);
    zqEnsureArray(zq, &zq->saved_bound_lambda, n, 0.0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, n)) return kVar.index_code;
      if (!zqFinite(lambdaInitVals[k])) {
        zql_printf(zq,
                   "WARNING: Initial dual value corresponding to variable x[%d] is undefined.\n"
                   "         Skip initializing this dual variable.\n",
                   j);
        continue;
      }
      // The offset m skips the constraint multipliers: with m = 3 and j = 2 the value goes to
      // lambda[5] and to saved_bound_lambda[2]. The second copy is indexed by the variable alone,
      // so its positions do not depend on m.
      zq->lambda[int64_t(m) + j] = lambdaInitVals[k];
      zq->saved_bound_lambda[j] = lambdaInitVals[k];
      // As with no_initpt, the flag changes only once a finite multiplier has been stored.
      zq->no_initlambda = 0;
    }
    return 0;
  });
}

int ZQ_set_var_dual_init_values_all(ZQ_context_ptr zq, const double* lambdaInitVals) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_var_dual_init_values_all", [&](int n, const int* index) {
    return ZQ_set_var_dual_init_values(zq, n, index, lambdaInitVals);
  });
}

int ZQ_set_var_dual_init_value(ZQ_context_ptr zq, int indexVar, double lambdaInitVal) {
  // A NaN or infinite lambdaInitVal is skipped with a warning, and this call then returns 0
  // without storing anything.
  return ZQ_set_var_dual_init_values(zq, 1, &indexVar, &lambdaInitVal);
}
