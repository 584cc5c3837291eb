// Result getters of constraint and residual values and of the violations of
// variable bounds, integrality and constraint bounds at the current point.
#include <algorithm>
#include <cmath>

#include "core/entry_checks.h"
#include "api/result_getters.h"
#include "api/model_context.h"

namespace {

// Copies constraint and residual values through the shared zqGetValues functions, and works out
// violations on demand from the arrays the context holds at the time of the call. For violations,
// a constant family record supplies the names, the length, a test that the arrays exist and a
// function for one item. The drivers violsList, violsAll and violOne check the context pointer
// before they read through it, then the model's needs and the count, and test each index just
// before computing it. Constraint violations use con_values as stored, with no new evaluation.
int numVars(const ZQ_context* zq) { return zq->app_n; }
int numCons(const ZQ_context* zq) { return zq->app_m; }
int numRsds(const ZQ_context* zq) { return zq->lsq_r; }

const double* conValues(const ZQ_context* zq) { return zq->con_values; }
const double* rsdValues(const ZQ_context* zq) { return zq->lsq_res; }

// The constraint-value list and singular forms need nothing: on a model
// without constraints they report the count against m = 0.
const ZqValueFamily kConValues = {
    "ZQ_get_con_values", "ZQ_get_con_values_all", &kZqConIndex, "c",
    {0, 0, 0}, {0, 1, 0}, numCons, conValues,
};
const ZqValueFamily kRsdValues = {
    "ZQ_get_rsd_values", "ZQ_get_rsd_values_all", &kZqRsdIndex, "r",
    {0, 0, 1}, {0, 0, 1}, numRsds, rsdValues,
};

// ---- Violations -------------------------------------------------------------

// Output arrays of a violation getter, each may be NULL. Constraints have no
// integrality side.
struct ViolOut {
  int* side;
  // Direction of the nearest integer: -1 down, 1 up, 0 when within mip_integer_tol or not an
  // integer variable.
  int* int_side;
  double* viol;
  bool none() const { return !side && !int_side && !viol; }
};

// Violation of the bounds [lo, up] by v: distances beyond finite bounds
// (|bound| < bndrange), the side beyond the item's tolerance, and the
// larger distance.
struct BoundViol {
  // -1 below the lower bound, 1 above the upper one, 0 when within tolerance.
  int side;
  double viol;
};

// With v = 1.5, bounds [0, 1] and tol = 1e-6, below is 0 and above is 0.5, which gives side 1 and
// viol 0.5.
BoundViol boundViolation(double v, double lo, double up, double bndrange, double tol) {
  const double below = (lo > -bndrange && lo - v > 0.0) ? lo - v : 0.0;
  const double above = (up < bndrange && v - up > 0.0) ? v - up : 0.0;
  const int side = below > tol ? -1 : (above > tol ? 1 : 0);
  // The distance is not cut off by tol: an excess of 1e-8 under a tolerance of 1e-6 gives side 0
  // but viol 1e-8.
  return {side, std::max(below, above)};
}

struct ViolFamily {
  const char* list_name;
  const char* all_name;
  const ZqIndexKind* kind;
  ZqGetterNeeds needs;
  int (*length)(const ZQ_context* zq);
  bool (*ready)(const ZQ_context* zq);  // the point and bound arrays exist
  // Item j is read from the model and its result is written to slot k of the outputs.
  void (*compute)(ZQ_context* zq, int j, ViolOut out, int k);
};

bool varArraysReady(const ZQ_context* zq) { return zq->app_x && zq->app_xLoBnds && zq->app_xUpBnds; }

void varViolation(ZQ_context* zq, int j, ViolOut out, int k) {
  const double x = zq->app_x[j];
  BoundViol b = boundViolation(x, zq->app_xLoBnds[j], zq->app_xUpBnds[j], zq->opt.bndrange,
                               getVarFeasTol(zq, j));
  int int_side = 0;
  // Without a type array every variable counts as continuous.
  const int type = zq->var_types ? zq->var_types[j] : 0;
  if (type == 1 || type == 2) {
    const double d_down = x - std::floor(x);
    const double d_up = std::ceil(x) - x;
    const double d = std::min(d_down, d_up);
    // The one viol output covers bounds and integrality: x = 2.3 inside [0, 5] reports 0.3
    // although its bound side is 0.
    b.viol = std::max(b.viol, d);
    // For x = 2.3 the distances are 0.3 down and 0.7 up, so the side is -1; a tie such as 2.5
    // gives 1.
    if (d > zq->opt.mip_integer_tol) int_side = d_down < d_up ? -1 : 1;
  }
  if (out.side) out.side[k] = b.side;
  if (out.int_side) out.int_side[k] = int_side;
  if (out.viol) out.viol[k] = b.viol;
}

bool conArraysReady(const ZQ_context* zq) { return zq->con_values && zq->con_lo_bnds && zq->con_up_bnds; }

// Leaves out.int_side alone; the constraint getters pass null there.
void conViolation(ZQ_context* zq, int i, ViolOut out, int k) {
  const BoundViol b = boundViolation(zq->con_values[i], zq->con_lo_bnds[i], zq->con_up_bnds[i],
                                     zq->opt.bndrange, getConFeasTol(zq, i));
  if (out.side) out.side[k] = b.side;
  if (out.viol) out.viol[k] = b.viol;
}

const ViolFamily kVarViols = {
    "ZQ_get_var_viols", "ZQ_get_var_viols_all", &kZqVarIndex, {1, 0, 0},
    numVars, varArraysReady, varViolation,
};
const ViolFamily kConViols = {
    "ZQ_get_con_viols", "ZQ_get_con_viols_all", &kZqConIndex, {0, 1, 0},
    numCons, conArraysReady, conViolation,
};

int apiCheck(ZQ_context* zq, const ZqGetterNeeds& needs, const char* fn) {
  return zq_api_check(zq, needs.vars, needs.cons, 0, needs.rsds, fn);
}

// The list form after its context check; with `all` the positions are their
// own indices.
int violsListChecked(const ViolFamily& fam, ZQ_context* zq, int count, const int* index,
                     ViolOut out, bool all) {
  const char* fn = fam.list_name;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (apiCheck(zq, fam.needs, fn)) return ZQ_RC_ILLEGAL_CALL;
  // Comes before the list test, so a zero count succeeds even with a null index list.
  if (count == 0) return 0;
  if (count < 0) return zqGetterNegativeCount(zq, *fam.kind, fn);
  const int n = fam.length(zq);
  // The limit is on the number of entries, not on distinct ones: repeated indices are accepted as
  // long as count stays within n.
  if (count > n) return zqGetterCountTooLarge(zq, *fam.kind, fn, n);
  if (!all && !index) return zqGetterNullList(zq, *fam.kind, fn);
  // Succeeds without writing anything, and the indices are not looked at in this case.
  if (!fam.ready(zq) || out.none()) return 0;
  for (int k = 0; k < count; ++k) {
    const int j = all ? k : index[k];
    // Indices are tested as the loop reaches them, so a bad one at position 2 leaves slots 0 and 1
    // already written.
    if (j < 0 || j >= n) return zqGetterBadIndex(zq, *fam.kind, j, n);
    fam.compute(zq, j, out, k);
  }
  return 0;
}

int violsList(const ViolFamily& fam, ZQ_context* zq, int count, const int* index, ViolOut out) {
  if (zql_magic_check(zq, 0, fam.list_name)) return ZQ_RC_BAD_CONTEXT;
  return violsListChecked(fam, zq, count, index, out, false);
}

int violsAll(const ViolFamily& fam, ZQ_context* zq, ViolOut out) {
  if (zql_magic_check(zq, 0, fam.all_name)) return ZQ_RC_BAD_CONTEXT;
  // Checked here under the name of the whole-array form; violsListChecked repeats the check under
  // the list name.
  if (apiCheck(zq, fam.needs, fam.all_name)) return ZQ_RC_ILLEGAL_CALL;
  // Passing true lets the null index list through, and a length of 0 returns 0.
  return violsListChecked(fam, zq, fam.length(zq), nullptr, out, true);
}

int violOne(const ViolFamily& fam, ZQ_context* zq, int index, ViolOut out) {
  const char* fn = fam.list_name;
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (apiCheck(zq, fam.needs, fn)) return ZQ_RC_ILLEGAL_CALL;
  const int n = fam.length(zq);
  // An empty model is reported as a count error, before the index is considered.
  if (n <= 0) return zqGetterCountTooLarge(zq, *fam.kind, fn, n);
  // Precedes the index test, so a bad index goes unreported when there is nothing to read or to
  // write.
  if (!fam.ready(zq) || out.none()) return 0;
  if (index < 0 || index >= n) return zqGetterBadIndex(zq, *fam.kind, index, n);
  // Slot 0, because the caller's pointers refer to single values.
  fam.compute(zq, index, out, 0);
  return 0;
}

}  // namespace

int ZQ_get_con_values_all(ZQ_context_ptr zq, double* c) { return zqGetValuesAll(kConValues, zq, c); }
int ZQ_get_con_values(ZQ_context_ptr zq, int nC, const int* indexCons, double* c) {
  return zqGetValuesList(kConValues, zq, nC, indexCons, c);
}
int ZQ_get_con_value(ZQ_context_ptr zq, int indexCon, double* c) {
  return zqGetValueOne(kConValues, zq, indexCon, c);
}

int ZQ_get_rsd_values_all(ZQ_context_ptr zq, double* r) { return zqGetValuesAll(kRsdValues, zq, r); }
int ZQ_get_rsd_values(ZQ_context_ptr zq, int nR, const int* indexRsds, double* r) {
  return zqGetValuesList(kRsdValues, zq, nR, indexRsds, r);
}
int ZQ_get_rsd_value(ZQ_context_ptr zq, int indexRsd, double* r) {
  return zqGetValueOne(kRsdValues, zq, indexRsd, r);
}

// The braces fill ViolOut in member order: bound side, integer side, violation.
int ZQ_get_var_viols_all(ZQ_context_ptr zq, int* bndInfeas, int* intInfeas, double* viols) {
  return violsAll(kVarViols, zq, {bndInfeas, intInfeas, viols});
}
int ZQ_get_var_viols(ZQ_context_ptr zq, int nV, const int* indexVars, int* bndInfeas, int* intInfeas,
                     double* viols) {
  return violsList(kVarViols, zq, nV, indexVars, {bndInfeas, intInfeas, viols});
}
int ZQ_get_var_viol(ZQ_context_ptr zq, int indexVar, int* bndInfeas, int* intInfeas, double* viol) {
  return violOne(kVarViols, zq, indexVar, {bndInfeas, intInfeas, viol});
}

// The null in the middle is the integer side, which constraints lack.
int ZQ_get_con_viols_all(ZQ_context_ptr zq, int* infeas, double* viols) {
  return violsAll(kConViols, zq, {infeas, nullptr, viols});
}
int ZQ_get_con_viols(ZQ_context_ptr zq, int nC, const int* indexCons, int* infeas, double* viols) {
  return violsList(kConViols, zq, nC, indexCons, {infeas, nullptr, viols});
}
int ZQ_get_con_viol(ZQ_context_ptr zq, int indexCon, int* infeas, double* viol) {
  return violOne(kConViols, zq, indexCon, {infeas, nullptr, viol});
}
