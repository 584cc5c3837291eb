// Result getters of the solution: status, objective, the primal point and
// the multipliers of variables and constraints.
#include "core/entry_checks.h"
#include "api/result_getters.h"

namespace {

// Answers scalar queries straight from the context and array queries through three constant family
// records. Each record pairs a length function with one that finds the source array, and the
// shared zqGetValues functions take the record as their first argument, so a getter differs from
// its siblings just in the record and the call form. Both dual families read the single lambda
// array, split at app_m.
int numVars(const ZQ_context* zq) { return zq->app_n; }
int numCons(const ZQ_context* zq) { return zq->app_m; }

const double* primalValues(const ZQ_context* zq) { return zq->app_x; }
// The multiplier of variable j sits behind the m constraint multipliers.
const double* varDuals(const ZQ_context* zq) { return zq->lambda ? zq->lambda + zq->app_m : nullptr; }
const double* conDuals(const ZQ_context* zq) { return zq->lambda; }

// The first brace triple holds the needs of the list and single forms, the second those of the
// whole-array form; the slots stand for variables, constraints and residuals.
const ZqValueFamily kVarPrimal = {
    "ZQ_get_var_primal_values", "ZQ_get_var_primal_values_all", &kZqVarIndex, "values",
    {1, 0, 0}, {1, 0, 0}, numVars, primalValues,
};
// With app_m = 3 and app_n = 2 this family reads lambda[3] and lambda[4]; a null lambda stays null
// instead of being offset.
const ZqValueFamily kVarDual = {
    "ZQ_get_var_dual_values", "ZQ_get_var_dual_values_all", &kZqVarIndex, "values",
    {1, 0, 0}, {1, 0, 0}, numVars, varDuals,
};
const ZqValueFamily kConDual = {
    "ZQ_get_con_dual_values", "ZQ_get_con_dual_values_all", &kZqConIndex, "values",
    {0, 1, 0}, {0, 1, 0}, numCons, conDuals,
};

}  // namespace

int ZQ_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x, double* lambda) {
  return ZQL_get_solution(zq, status, obj, x, lambda);
}

int ZQ_get_obj_value(ZQ_context_ptr zq, double* obj) {
  // The context check comes before the pointer test, so its code wins when obj is null too.
  if (int rc = zqCheckEntry(zq, "ZQ_get_obj_value")) return rc;
  if (!obj) return ZQ_RC_NULL_POINTER;
  *obj = zq->obj_value;
  return 0;
}

// Tests just the context pointer, without the zqCheckEntry call that ZQ_get_obj_value makes.
int ZQ_get_obj_type(ZQ_context_ptr zq, int* objType) {
  if (zql_magic_check(zq, 0, "ZQ_get_obj_type")) return ZQ_RC_BAD_CONTEXT;
  if (!objType) return ZQ_RC_NULL_POINTER;
  *objType = zq->obj_type;
  return 0;
}

int ZQ_get_var_primal_values_all(ZQ_context_ptr zq, double* values) {
  return zqGetValuesAll(kVarPrimal, zq, values);
}
int ZQ_get_var_primal_values(ZQ_context_ptr zq, int nV, const int* indexVars, double* values) {
  return zqGetValuesList(kVarPrimal, zq, nV, indexVars, values);
}
int ZQ_get_var_primal_value(ZQ_context_ptr zq, int indexVar, double* value) {
  return zqGetValueOne(kVarPrimal, zq, indexVar, value);
}

int ZQ_get_var_dual_values_all(ZQ_context_ptr zq, double* values) {
  return zqGetValuesAll(kVarDual, zq, values);
}
int ZQ_get_var_dual_values(ZQ_context_ptr zq, int nV, const int* indexVars, double* values) {
  return zqGetValuesList(kVarDual, zq, nV, indexVars, values);
}
int ZQ_get_var_dual_value(ZQ_context_ptr zq, int indexVar, double* value) {
  return zqGetValueOne(kVarDual, zq, indexVar, value);
}

int ZQ_get_con_dual_values_all(ZQ_context_ptr zq, double* values) {
  return zqGetValuesAll(kConDual, zq, values);
}
int ZQ_get_con_dual_values(ZQ_context_ptr zq, int nC, const int* indexCons, double* values) {
  return zqGetValuesList(kConDual, zq, nC, indexCons, values);
}
int ZQ_get_con_dual_value(ZQ_context_ptr zq, int indexCon, double* value) {
  return zqGetValueOne(kConDual, zq, indexCon, value);
}
