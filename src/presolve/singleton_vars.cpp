// Singleton variables and doubleton equalities.
#include "presolve/singleton_vars.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "model/jac_rows.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "presolve/activities.h"
#include "presolve/elementary.h"
#include "presolve/fixed_vars.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/printers.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kMachEps = 4.440892098500626e-16;
constexpr int kSingletonVarTimer = kZqWallPresolveRedFirst + 3;
// Marks a variable tied to a complementarity doubleton. The reason alone does not mean that the
// variable left the problem: presolveResetMPECSingletonVar looks for entries with this reason
// whose var_removed is still 0.
constexpr int kRemovedCompDoubleton = 7;
constexpr int kConRemovedCompDoubleton = 8;

bool isInteger(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }
// A negative partner index means that the variable belongs to no complementarity pair.
bool hasPartner(const ZQ_context* zq, int j) { return zq->num_compcons > 0 && zq->cc_partner && zq->cc_partner[j] >= 0; }
bool isLinearRow(const ZQ_context* zq, int i) { return zq->con_types && zq->con_types[i] == 1; }
bool excluded(const ZqPresolve* record, int i) { return record->rowExcluded && record->rowExcluded[i]; }
double rowConstant(const ZQ_context* zq, int i) { return zq->con_constants ? zq->con_constants[i] : 0.0; }
// The presolve tolerance held between kMachEps and 1e-6, so that neither a zero nor a coarse
// setting decides when two bounds count as equal.
double fixTolerance(const ZQ_context* zq) { return std::min(1e-6, std::max(kMachEps, zq->opt.presolve_tol)); }


// Without a Jacobian value array the coefficients read as zero, so callers that divide by one use
// the coefficient saved in the record.
double jacValue(const ZQ_context* zq, int64_t p) { return zq->jac ? zq->jac[p] : 0.0; }

// Entry k of the record's singleton-variable array is still an eliminated
// singleton variable.
bool eliminated(const ZQ_context* zq, const PSVSingVar* e) {
  return e->xIndex >= 0 && e->xIndex < zq->app_n && zq->var_removed && zq->var_removed[e->xIndex] &&
         zq->var_remove_reason[e->xIndex] == kRemovedSingletonVar;
}

// value moved into the host bounds of j by margin; the middle of bounds
// closer than margin.
double clampIntoHostBounds(const ZQ_context* zq, int j, double value, double margin) {
  const double inf = zq->opt.bndrange;
  const double lo = zq->app_xLoBnds[j];
  const double up = zq->app_xUpBnds[j];
  // With bounds [0, 1] and margin 0.1 a value of 1.5 becomes 0.9. When the bounds lie no further
  // apart than the margin, the two shifts would pass each other, so the middle is taken instead.
  if (lo > -inf && up < inf && up - lo <= margin) return 0.5 * (lo + up);
  if (lo > -inf) value = std::max(value, lo + margin);
  if (up < inf) value = std::min(value, up - margin);
  return value;
}

// Snapshot of the live columns, filled by setColumnCountsForSingletonVariables and not updated
// while reductions run. A row index of -1 means that the column does not have exactly one entry in
// the live rows. Users must recheck that the variable and the row are still present.
struct ColumnData {
  ZqWork<int> count;
  ZqWork<int> row;
  ZqWork<double> coef;
  ZqWork<double> obj;
  explicit ColumnData(ZQ_context* zq)
      : count(zq, zq->app_n), row(zq, zq->app_n), coef(zq, zq->app_n), obj(zq, zq->app_n) {}
};

// Folds the objective term c*x_j of the variable eliminated through row i
// (coefficient a) into the other variables' objective coefficients.
void foldObjective(ZqPresolve* record, int j, int i, double c, double a) {
  if (c == 0.0) return;
  const SparseStorage* rs = record->rowStore;
  // Solving the row for x_j gives x_j = (rhs - rest) / a. For an objective term 3*x and the row
  // 2*x + 4*z = 10, x is 5 - 2*z, so the coefficient of z drops by 4 * (3 / 2) = 6. The constant
  // part does not enter the gradient.
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    if (rs->cols[p] != j) record->objGrad[rs->cols[p]] -= rs->values[p] * (c / a);
  }
}

int pushSingVar(ZqPresolve* record, const PSVSingVar& entry, int type) {
  const int k = record->num_singleton_vars;
  // The entry is copied into the array first because the stack keeps a pointer to the slot. If the
  // push fails, the count stays and the slot is reused.
  record->singletonVars[k] = entry;
  const int rc = PSVStackAddOperation(record->opStack, type, k, &record->singletonVars[k]);
  if (rc == 0) record->num_singleton_vars += 1;
  return rc;
}

// The right-hand side a removed row is held at.
double rowRhs(const ZQ_context* zq, int i) {
  // Type 2 rows are held at their upper bound; type 1 rows and equalities use the lower one. This
  // matches the side that rowQualifies accepts.
  return presolveHostConType(zq, i) == 2 ? zq->daCUpBnd[i] : zq->daCLoBnd[i];
}

// Complementarity doubleton: v (coefficient d) paired, other entry o with
// coefficient exactly 1; t is the row's right-hand side less its constant
// and its fixed entries.
int compDoubleton(ZQ_context* zq, ZqPresolve* record, int i, int v, double d, int o, double t, const double* colObj) {
  const int dbg = zq->opt.presolve_dbg;
  const double tol = zq->opt.presolve_tol;
  char vn[32], on[32], cn[32];
  if (dbg > 1) {
    zql_printf(zq, "      Found a singleton comp variable %s in doubleton equality %s: ", presolveVarName(zq, v, vn),
               presolveConName(zq, i, cn));
    zql_printf(zq, "%g*%s + %g*%s + %g = %g\n", d, vn, 1.0, presolveVarName(zq, o, on), rowConstant(zq, i),
               zq->daCLoBnd[i]);
    zql_printf(zq, "        (%s in [%g, %g], objcoeff=%g) \t (%s in [%g, %g])\n", vn, zq->app_xLoBnds[v],
               zq->app_xUpBnds[v], colObj[v], on, zq->app_xLoBnds[o], zq->app_xUpBnds[o]);
  }
  const double inf = zq->opt.bndrange;
  // K and U become the range of v = (t - o) / d, starting from the host bounds of v. An infinite
  // side starts at the largest double so that a finite limit from the row replaces it.
  double K = zq->app_xLoBnds[v] > -inf ? zq->app_xLoBnds[v] : -DBL_MAX;
  double U = zq->app_xUpBnds[v] < inf ? zq->app_xUpBnds[v] : DBL_MAX;
  const double oLo = zq->app_xLoBnds[o];
  const double oUp = zq->app_xUpBnds[o];
  // The sign of d decides which bound of o limits which side. For 2*v + o = 10 with o in [0, 4],
  // the upper bound 4 gives K = 3 and the lower bound 0 gives U = 5.
  const bool sameSign = 1.0 / d >= 0.0;
  const double forK = sameSign ? oUp : oLo;
  const double forU = sameSign ? oLo : oUp;
  if (std::fabs(forK) < inf) K = std::max(K, (t - forK) / d);
  if (std::fabs(forU) < inf) U = std::min(U, (t - forU) / d);
  if (isInteger(zq, v)) {
    U = std::floor(U + tol);
    K = std::ceil(K - tol);
  }
  // The row and the bounds leave v a single value, up to the tolerance. That value is checked
  // against the host bounds before v is fixed at it.
  if (equalFloats(K, U, fixTolerance(zq))) {
    const double M = std::max(K, U);
    if (zq->app_xLoBnds[v] - tol > M) return presolveReportValueOutsideBounds(zq, record, v, M, zq->app_xLoBnds[v], zq->app_xUpBnds[v]);
    if (K > zq->app_xUpBnds[v] + tol) return presolveReportValueOutsideBounds(zq, record, v, K, zq->app_xLoBnds[v], zq->app_xUpBnds[v]);
    presolveRemoveVariable(zq, v, kRemovedDoubleton);
    zq->app_xLoPresolve[v] = K;
    zq->app_xUpPresolve[v] = M;
    // Uses the smaller of the absolute and the scaled relative feasibility tolerance, but never
    // less than 1e-6, to decide whether v counts as positive.
    const double feasScale = std::max(1.0, zq->drv.feas_divisor);
    const double threshold = std::max(1e-6, std::min(zq->opt.feastolabs, zq->opt.feastol * feasScale));
    if (K > threshold) {
      // The partner must be 0: it has to allow it.
      const int k = zq->cc_partner[v];
      const int rc = presolvePartnerZeroInfeasible(zq, record, k);
      if (rc) return rc;
      zq->app_xLoPresolve[k] = zq->app_xUpPresolve[k] = 0.0;
    }
  }
  // Setting the reasons does not remove v or the row. The entry pushed below keeps the row, the
  // coefficient and the right-hand side, from which v can be recomputed when it is still in the
  // problem.
  zq->var_remove_reason[v] = kRemovedCompDoubleton;
  zq->con_remove_reason[i] = kConRemovedCompDoubleton;
  pushSingVar(record, PSVSingVar{i, v, record->objGrad[v], d, zq->daCLoBnd[i], -1, 0, nullptr}, PSV_MPEC_DOUBLETON);
  return 0;
}

// Doubleton with the bounded singleton variable v (coefficient a) and the
// other variable f (coefficient b): v's bounds move onto f, v leaves.
int boundedDoubleton(ZQ_context* zq, ZqPresolve* record, int i, int v, double a, int f, double b, double t,
                     const double* colObj, const double* colCoef) {
  const int dbg = zq->opt.presolve_dbg;
  const double tol = zq->opt.presolve_tol;
  const double inf = zq->opt.bndrange;
  char cn[32], vn[32], fn[32];
  presolveVarName(zq, f, fn);
  if (dbg > 1) {
    zql_printf(zq, "  Constraint %s (%d) is doubleton equality row containing singleton var %s (%d)\n",
               presolveConName(zq, i, cn), i, presolveVarName(zq, v, vn), v);
    zql_printf(zq, "    OLD bounds on %s: Lo=%e Up=%e\n", fn, zq->app_xLoPresolve[f], zq->app_xUpPresolve[f]);
  }
  // From f = (t - a*v) / b: with equal signs f falls as v rises, so the lower bound of v limits f
  // from above. For 2*v + 4*f = 12 and v in [0, 4], J = 3 is the new upper limit of f and M = 1
  // the new lower one.
  const bool same = a * b > 0.0;
  // The starting values stand for no limit: an infinite bound of v leaves a candidate that cannot
  // beat any bound of f.
  double J = same ? DBL_MAX : -DBL_MAX;
  double M = same ? -DBL_MAX : DBL_MAX;
  if (zq->app_xLoPresolve[v] > -inf) {
    J = (t - a * zq->app_xLoPresolve[v]) / b;
    if (isInteger(zq, f)) J = std::ceil(J - tol);
  }
  if (zq->app_xUpPresolve[v] < inf) {
    M = (t - a * zq->app_xUpPresolve[v]) / b;
    if (isInteger(zq, f)) M = std::floor(M + tol);
  }
  const double candLo = same ? M : J;
  const double candUp = same ? J : M;
  // Adds 1 for a lower bound and 2 for an upper bound that the row tightened, so 3 means both.
  // postProcessDoubletonEquality uses it to decide whether a multiplier of f belongs to the row.
  int bndInfo = 0;
  if (candLo > zq->app_xLoPresolve[f]) {
    zq->app_xLoPresolve[f] = candLo;
    bndInfo += 1;
  }
  if (candUp < zq->app_xUpPresolve[f]) {
    zq->app_xUpPresolve[f] = candUp;
    bndInfo += 2;
  }
  if (dbg > 1) {
    zql_printf(zq, "    NEW bounds on %s: Lo=%e Up=%e (bndInfo=%d)\n", fn, zq->app_xLoPresolve[f],
               zq->app_xUpPresolve[f], bndInfo);
  }
  double& lo = zq->app_xLoPresolve[f];
  double& up = zq->app_xUpPresolve[f];
  if (up < lo - tol) return presolveReportCrossingBounds(zq, record, f, lo, up);
  // A crossing within the tolerance becomes one point, moved into the host bounds of f.
  if (up < lo) lo = up = std::min(std::max(up, zq->app_xLoBnds[f]), zq->app_xUpBnds[f]);
  if (equalFloats(lo, up, fixTolerance(zq)) && zq->pre_n > 1) {
    if (dbg > 1) zql_printf(zq, "Non-singleton variable in doubleton equality fixed!\n");
    presolveRemoveVariable(zq, f, kRemovedDoubleton);
  }
  // The bounds of v now act through f, and v itself follows from the row. Leaving them in place
  // would state the same restriction twice.
  zq->app_xLoPresolve[v] = -DBL_MAX;
  zq->app_xUpPresolve[v] = DBL_MAX;
  const int d = record->num_singleton_doubletons;
  // Written after the bounds of f are final, because lo and up refer to the live bound arrays.
  // Index d links this record to the singleton entry pushed below.
  record->doubletonCons[d] = PSVDoubleton{i, v, f, bndInfo, lo, up, b};
  presolveRemoveVariable(zq, v, kRemovedSingletonVar);
  presolveRemoveConstraint(zq, i, kConRemovedWithSingletonVar);
  // The objective term of v must move to f, or the reduced problem would lose the cost of v. The
  // row data used for this stays readable after the removals above.
  foldObjective(record, v, i, colObj[v], colCoef[v]);
  const int rc = pushSingVar(record, PSVSingVar{i, v, colObj[v], colCoef[v], rowRhs(zq, i), d, 0, nullptr},
                             PSV_SINGLETON_VAR);
  // The doubleton slot is claimed only when the singleton entry that points to it was recorded.
  if (rc == 0) record->num_singleton_doubletons += 1;
  return 0;
}

int doubletonCons(ZQ_context* zq, ZqPresolve* record, int pass, const int* inCallback, const ColumnData& col) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "    ->Entering presolveDoubletonCons...\n");
  if (!record->doubletonCons || !record->singletonVars || zq->num_linear_cons == 0) return 0;
  const SparseStorage* rs = record->rowStore;
  const double inf = zq->opt.bndrange;
  int examined = 0;
  int found = 0;
  char cn[32];
  for (int i = 0; i < zq->app_m; ++i) {
    // Only linear equalities qualify: the type must be 4 and the two bounds must agree almost to
    // machine precision, since one of them serves as the right-hand side.
    if (excluded(record, i) || !isLinearRow(zq, i) || presolveHostConType(zq, i) != 4 || zq->con_removed[i] ||
        !equalFloats(zq->daCLoBnd[i], zq->daCUpBnd[i], kMachEps)) {
      continue;
    }
    ++examined;
    int live = 0;
    bool callback = false;
    int64_t pv = -1;
    int64_t po = -1;
    double fixedPart = 0.0;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int k = rs->cols[p];
      if (zq->var_removed[k]) {
        // Removed variables enter at their presolve lower bound, and their sum is taken off the
        // right-hand side. For x + y + 2*w = 10 with w fixed at 3, the remaining pair is held at
        // 4.
        fixedPart += rs->values[p] * zq->app_xLoPresolve[k];
        continue;
      }
      if (rs->values[p] == 0.0) continue;
      ++live;
      callback = callback || (inCallback && inCallback[k]);
      // The first live linear variable with no other live row becomes the one to eliminate, and
      // any other live entry goes to po. If both variables qualify, storage order decides.
      if (pv < 0 && presolveVarIsLinear(zq, k) && col.row[k] >= 0) {
        pv = p;
      } else {
        po = p;
      }
    }
    if (live <= 1) {
      if (dbg >= 2) zql_printf(zq, "TBD: CONSTRAINT %s IS SINGLETON OR EMPTY EQUALITY ROW!\n", presolveConName(zq, i, cn));
      continue;
    }
    // Exactly two live entries are needed, one of them a singleton, and neither may be used in a
    // host callback.
    if (live > 2 || pv < 0 || callback) continue;
    const int v = rs->cols[pv];
    const int o = rs->cols[po];
    const double t = zq->daCLoBnd[i] - rowConstant(zq, i) - fixedPart;
    if (hasPartner(zq, v)) {
      // Complementarity doubletons are taken up in the first pass alone, so later passes do not
      // record them again. The other variable needs coefficient exactly 1, which compDoubleton
      // relies on, and no removal reason yet.
      if (pass > 1 || rs->values[po] != 1.0 || zq->var_remove_reason[o] != 0) continue;
      const int rc = compDoubleton(zq, record, i, v, rs->values[pv], o, t, col.obj.get());
      if (rc) return rc;
      continue;
    }
    // The elimination below belongs to presolve setting 1; the complementarity case above also
    // runs under other settings.
    if (zq->opt.presolve != 1) continue;
    // A variable with no finite bound has nothing to move onto its neighbour. It is left to
    // singletonColumn, which can eliminate it without a doubleton record.
    if (!(zq->app_xLoPresolve[v] > -inf || zq->app_xUpPresolve[v] < inf)) continue;
    if (zq->pre_n < 2) continue;
    const int rc = boundedDoubleton(zq, record, i, v, rs->values[pv], o, rs->values[po], t, col.obj.get(),
                                    col.coef.get());
    if (rc) return rc;
    ++found;
  }
  for (int p = 0; p < zq->num_compcons; ++p) {
    // A pair counts as resolved as soon as either member has been removed, whichever reduction
    // removed it.
    if (zq->cc_pair_resolved && !zq->cc_pair_resolved[p] &&
        (zq->var_removed[zq->ccidx_list1[p]] || zq->var_removed[zq->ccidx_list2[p]])) {
      zq->cc_pair_resolved[p] = 1;
    }
  }
  if (examined > 0 && found > 0 && dbg > 1) {
    zql_printf(zq, "      Found %d doubleton rows with bounded singleton vars.\n", found);
  }
  return 0;
}

// Handles a linear variable that occurs in no live row, so the objective alone decides its value.
// The variable is not marked removed here; its presolve bounds are made to meet. A zero cost
// leaves it untouched.
int freeColumn(ZQ_context* zq, ZqPresolve* record, int j) {
  const double inf = zq->opt.bndrange;
  const double c = record->objGrad[j];
  if (c == 0.0) return 0;
  const bool maximise = zq->obj_goal == 1;
  // Minimising with a positive cost pushes the variable down, and maximising reverses the test.
  // With cost 2 and bounds [1, 5], minimising puts it at 1.
  const bool toLower = maximise ? c < 0.0 : c > 0.0;
  const double lo = zq->app_xLoTight[j];
  const double up = zq->app_xUpTight[j];
  // With no finite tight bound in the improving direction the objective has no limit, so the
  // problem is reported before any bound is changed.
  if ((toLower && lo <= -inf) || (!toLower && up >= inf)) return presolveReportUnboundedVar(zq, record, j, true);
  char name[32];
  if (toLower) {
    zq->app_xLoPresolve[j] = zq->app_xUpPresolve[j] = zq->app_xUpTight[j] = lo;
    if (zq->opt.presolve_dbg > 1) {
      zql_printf(zq, "    Fixing unconstrained linear variable at lower bound %s=%e\n", presolveVarName(zq, j, name), lo);
    }
  } else {
    zq->app_xUpPresolve[j] = zq->app_xLoPresolve[j] = zq->app_xLoTight[j] = up;
    if (zq->opt.presolve_dbg > 1) zql_printf(zq, "    Fixing unconstrained linear variable at upper bound x[%d]=%e\n", j, up);
  }
  return 0;
}

// The objective drives x_j (coefficient a in row i, objective c) onto the
// row's single finite bound, or the row is an equality.
bool rowQualifies(const ZQ_context* zq, int i, double c, double a) {
  // For min x subject to 2*x + y >= 4, cost and coefficient are both positive: x falls until the
  // row reaches its lower bound, so type 1 is needed. Opposite signs push the row to its upper
  // bound and need type 2. With zero cost nothing holds an inequality at its bound.
  const int type = presolveHostConType(zq, i);
  if (type == 4) return true;
  if (c == 0.0 || (type != 1 && type != 2)) return false;
  const double s = zq->obj_goal == 1 ? -1.0 : 1.0;
  const bool sameSign = (s * c > 0.0) == (a > 0.0);
  return sameSign ? type == 1 : type == 2;
}

void singletonColumn(ZQ_context* zq, ZqPresolve* record, int j, const ColumnData& col, int* status) {
  const int i = col.row[j];
  const double a = col.coef[j];
  // The cost from the snapshot is still current here. Folding through a row changes the costs of
  // that row's columns, and a column whose sole live row was that one is turned away below because
  // the row is removed.
  const double c = col.obj[j];
  if (i < 0 || excluded(record, i) || !presolveVarIsLinear(zq, j) || hasPartner(zq, j) || zq->var_removed[j] ||
      zq->con_removed[i] || a == 0.0) {
    return;
  }
  const double inf = zq->opt.bndrange;
  // Integer variables, and those whose bounds the host wants honoured, keep their bounds even when
  // the row implies them.
  const bool droppable = !(zq->var_honorbnds && zq->var_honorbnds[j] == 1) && !isInteger(zq, j);
  const double hadLo = zq->app_xLoPresolve[j];
  const double hadUp = zq->app_xUpPresolve[j];
  double L = -inf;
  double U = inf;
  bool loImplied = false;
  bool upImplied = false;
  if (isLinearRow(zq, i)) {
    if (zq->app_xLoPresolve[j] > -inf) {
      singletonVarImpliedLoBnd(zq, record, j, i, status, &L, a);
      // The row already keeps x_j at or above its own bound, so that bound is redundant and can be
      // opened. This is done only while var_lo_status is 0.
      if (L >= zq->app_xLoPresolve[j] && L > -inf) {
        if (droppable && zq->var_lo_status[j] == 0) zq->app_xLoPresolve[j] = -DBL_MAX;
      }
      // True after the bound was opened, or when the row is strictly tighter. An equal bound that
      // had to stay is not counted as implied.
      if (L > zq->app_xLoPresolve[j]) {
        loImplied = true;
        // The tight bound keeps the limit that the opened presolve bound no longer shows;
        // freeColumn reads these tight bounds.
        zq->app_xLoTight[j] = std::max(zq->app_xLoTight[j], L);
        updateBndStatus(zq, record->rowStore, i, j, status);
      }
    }
    // Mirror of the lower side: an upper bound at or above U is redundant, and U replaces the
    // tight upper bound if smaller.
    if (zq->app_xUpPresolve[j] < inf) {
      singletonVarImpliedUpBnd(zq, record, j, i, status, &U, a);
      if (U <= zq->app_xUpPresolve[j] && U < inf) {
        if (droppable && zq->var_up_status[j] == 0) zq->app_xUpPresolve[j] = DBL_MAX;
      }
      if (U < zq->app_xUpPresolve[j]) {
        upImplied = true;
        zq->app_xUpTight[j] = std::min(zq->app_xUpTight[j], U);
        updateBndStatus(zq, record->rowStore, i, j, status);
      }
    }
  }
  // Each side must be infinite or implied by the row. Then dropping x_j together with the row
  // loses no restriction on x_j.
  const bool impliedFree = (zq->app_xLoPresolve[j] <= -inf || loImplied) && (zq->app_xUpPresolve[j] >= inf || upImplied);
  const int dbg = zq->opt.presolve_dbg;
  char vn[32], cn[32];
  if (impliedFree && dbg > 1 && (hadLo > -inf || hadUp < inf)) {
    zql_printf(zq, "SINGLETON linear column %s: ", presolveVarName(zq, j, vn));
    zql_printf(zq, "implied free (dImpliedLo=%e, dImpliedUp=%e)\n", L, U);
    zql_printf(zq, "             (xLoPresolve=%e,   xUpPresolve=%e)\n", zq->app_xLoPresolve[j], zq->app_xUpPresolve[j]);
  }
  // The implied bounds found above remain in force even if the elimination stops here. At least
  // two presolved variables must be left, so that removing one does not empty the problem.
  if (!rowQualifies(zq, i, c, a) || !impliedFree || zq->pre_n < 2) return;
  presolveRemoveVariable(zq, j, kRemovedSingletonVar);
  presolveRemoveConstraint(zq, i, kConRemovedWithSingletonVar);
  // No doubleton index is stored, since no bound moved to another variable. The postsolve then
  // needs to recover just the row's multiplier.
  pushSingVar(record, PSVSingVar{i, j, c, a, rowRhs(zq, i), -1, 0, nullptr}, PSV_SINGLETON_VAR);
  foldObjective(record, j, i, c, a);
  if (dbg > 1) {
    zql_printf(zq, "    Substituting SINGLETON linear column %s ", presolveVarName(zq, j, vn));
    zql_printf(zq, "in constraint %s (type %s)\n", presolveConName(zq, i, cn),
               getConTypeString(presolveHostConType(zq, i)));
  }
}

// Sum over the other entries of row i for one implied bound: lower side
// when useMax is false (c > 0 takes the lower bound), upper side otherwise.
double otherActivity(ZQ_context* zq, ZqPresolve* record, int j, int i, int* status, bool useMax, double start) {
  const SparseStorage* rs = record->rowStore;
  const double inf = zq->opt.bndrange;
  double s = start;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int k = rs->cols[p];
    if (k == j) continue;
    // Cleared for each other entry, including those skipped below, so marks from an earlier row do
    // not survive. Afterwards 1 means the lower bound was used and 2 the upper.
    status[k] = 0;
    const double c = rs->values[p];
    // Once the sum has become infinite no finite bound can result, and further terms must not
    // bring it back.
    if (c == 0.0 || !(std::fabs(s) < inf)) continue;
    const bool takeUp = (c > 0.0) == useMax;
    s -= c * (takeUp ? zq->app_xUpPresolve[k] : zq->app_xLoPresolve[k]);
    status[k] = takeUp ? 2 : 1;
  }
  return s;
}

void impliedBound(ZQ_context* zq, ZqPresolve* record, int j, int i, int* status, double* out, double a, bool lower) {
  if (a == 0.0) return;
  const double inf = zq->opt.bndrange;
  // A lower bound on x_j from a > 0 uses the row's lower bound and the
  // largest rest; every other case follows by the sign.
  const bool fromLower = lower == (a > 0.0);
  // For 2*x + 3*y - z >= 4 with y <= 1 and z >= 0, the rest is at most 3, so 2*x >= 1 and x >=
  // 0.5. With a negative coefficient on x the same row bound limits x from above.
  const double bound = fromLower ? zq->daCLoBnd[i] : zq->daCUpBnd[i];
  *out = lower ? -inf : inf;
  // An infinite row bound implies nothing, and the result keeps the infinite value just set. With
  // a zero coefficient the function returned earlier and left the result as the caller had it.
  if (fromLower ? !(bound > -inf) : !(bound < inf)) return;
  const double s = otherActivity(zq, record, j, i, status, fromLower, bound - rowConstant(zq, i));
  if (!(std::fabs(s) < inf)) return;
  double value = s / a;
  // Rounds inward for integer variables, with the tolerance guarding values that are whole up to
  // noise: a lower limit of 1.2 becomes 2.
  if (isInteger(zq, j)) value = lower ? std::ceil(value - zq->opt.presolve_tol) : std::floor(value + zq->opt.presolve_tol);
  *out = value;
}

}  // namespace

PSVSingVar* PSVSingVarConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  // Room for at least one entry is requested, so a count of zero still asks for a block of nonzero
  // size.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVSingVar)) * std::max(count, 1));
  return static_cast<PSVSingVar*>(block);
}

void PSVSingVarDestruct(PSVSingVar** array, int count) {
  if (!*array) return;
  // Entries own their position lists, which go before the array itself. The first count entries
  // must have been written, because each list pointer is handed to zqFree; pushSingVar stores null
  // there.
  for (int k = 0; k < count; ++k) zqFree(&(*array)[k].jacEntries);
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

void singletonVarImpliedLoBnd(ZQ_context* zq, ZqPresolve* record, int var, int con, int* status, double* out,
                              double a) {
  impliedBound(zq, record, var, con, status, out, a, true);
}

void singletonVarImpliedUpBnd(ZQ_context* zq, ZqPresolve* record, int var, int con, int* status, double* out,
                              double a) {
  impliedBound(zq, record, var, con, status, out, a, false);
}

void setColumnCountsForSingletonVariables(ZQ_context* zq, ZqPresolve* record, int* colCount, int* colRow,
                                          double* colCoef, double* colObj) {
  const SparseStorage* rs = record->rowStore;
  std::fill(colCount, colCount + zq->app_n, 0);
  std::fill(colRow, colRow + zq->app_n, -1);
  std::fill(colCoef, colCoef + zq->app_n, 0.0);
  std::fill(colObj, colObj + zq->app_n, 0.0);
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed[i]) continue;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int j = rs->cols[p];
      if (zq->var_removed[j]) continue;
      // The first entry seen supplies row, coefficient and cost; a second one resets them for
      // good. A stored zero coefficient counts as an entry too, which is why singletonColumn tests
      // for a == 0.
      if (++colCount[j] == 1) {
        colRow[j] = i;
        colCoef[j] = rs->values[p];
        colObj[j] = record->objGrad[j];
      } else {
        colRow[j] = -1;
        colCoef[j] = 0.0;
        colObj[j] = 0.0;
      }
    }
  }
}

int presolveCountSingletonVars(ZQ_context* zq, ZqPresolve*) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "  ->Entering presolveCountSingletonVars...\n");
  const int n = zq->app_n;
  for (int j = 0; j < n; ++j) {
    // One integer variable is enough to report no singleton variables for the whole model.
    if (isInteger(zq, j)) return 0;
  }
  ZqWork<int> entries(zq, n);
  const int64_t nnz = zq->jac_index_vars ? zq->app_nnzJ : 0;
  for (int64_t p = 0; p < nnz; ++p) entries[zq->jac_index_vars[p]] += 1;
  int count = 0;
  // Works on the host Jacobian structure, before any removal is considered. A column without
  // entries counts whatever its type, while a column with one entry must also be linear.
  for (int j = 0; j < n; ++j) count += entries[j] == 0 || (entries[j] == 1 && presolveVarIsLinear(zq, j)) ? 1 : 0;
  if (dbg > 1 && count > 0) zql_printf(zq, "numSingletonVars=%d\n", count);
  return count;
}

int presolveSingletonVars(ZQ_context* zq, ZqPresolve* record, int pass, const int* inCallback) {
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "  ->Entering presolveSingletonVars...\n");
  if (!record || !record->singletonVars) return 0;
  bool anyLinear = false;
  for (int j = 0; j < zq->app_n && !anyLinear; ++j) anyLinear = presolveVarIsLinear(zq, j) != 0;
  if (!anyLinear) return 0;
  startTimer(zq->profile, kSingletonVarTimer);
  ColumnData col(zq);
  // One snapshot serves both stages. The doubleton rows go first and may remove variables and
  // rows, so the column loop below rechecks the removal flags before it acts.
  setColumnCountsForSingletonVariables(zq, record, col.count.get(), col.row.get(), col.coef.get(), col.obj.get());
  int rc = doubletonCons(zq, record, pass, inCallback, col);
  ZqWork<int> status(zq, zq->app_n);
  // The first nonzero code ends the loop, and columns after it are not examined.
  for (int j = 0; j < zq->app_n && rc == 0; ++j) {
    if (inCallback && inCallback[j]) continue;
    if (col.count[j] == 0) {
      if (!zq->var_removed[j] && presolveVarIsLinear(zq, j) && !hasPartner(zq, j)) rc = freeColumn(zq, record, j);
    } else if (col.count[j] == 1) {
      singletonColumn(zq, record, j, col, status.get());
    }
  }
  stopTimer(zq->profile, kSingletonVarTimer);
  return rc;
}

int presolveCompSingletonVars(ZQ_context* zq, ZqPresolve* record, const int* inCallback) {
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "Entering detectMpecSingletonVars...\n");
  if (!record || !record->singletonVars) return 0;
  ColumnData col(zq);
  setColumnCountsForSingletonVariables(zq, record, col.count.get(), col.row.get(), col.coef.get(), col.obj.get());
  // Runs the doubleton search alone, as a first pass, so that complementarity doubletons are
  // accepted. Columns that are free or implied free are not treated here.
  return doubletonCons(zq, record, 1, inCallback, col);
}

void presolveFinalizeSingletonVars(ZQ_context* zq, ZqPresolve* record) {
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "Entering presolveFinalizeSingletonVars...\n");
  if (!record) return;
  const int nSing = record->singletonVars ? record->num_singleton_vars : 0;
  if (nSing == 0 && record->num_simple_substitutions == 0 && record->num_substitutions == 0) return;
  // Every eliminated variable's position list, held by the last record of
  // the variable: owners are numbered over the singleton-variable entries,
  // then the simple substitutions, then the implied-free ones.
  const int nSimple = record->simpleSubstitutions ? record->num_simple_substitutions : 0;
  const int nSubst = record->substitutions ? record->num_substitutions : 0;
  auto slot = [&](int owner, int** count, int64_t*** list) {
    if (owner < nSing) {
      *count = &record->singletonVars[owner].nJacEntries;
      *list = &record->singletonVars[owner].jacEntries;
    } else if (owner < nSing + nSimple) {
      *count = &record->simpleSubstitutions[owner - nSing].nJacEntries;
      *list = &record->simpleSubstitutions[owner - nSing].jacEntries;
    } else {
      *count = &record->substitutions[owner - nSing - nSimple].nJacEntries;
      *list = &record->substitutions[owner - nSing - nSimple].jacEntries;
    }
  };
  auto varOf = [&](int owner) {
    if (owner < nSing) return record->singletonVars[owner].xIndex;
    if (owner < nSing + nSimple) return record->simpleSubstitutions[owner - nSing].substi;
    const PSVSubstitution& e = record->substitutions[owner - nSing - nSimple];
    return e.row->indices[e.substiPos];
  };
  const int n = zq->app_n;
  const int owners = nSing + nSimple + nSubst;
  ZqWork<int> ownerOf(zq, n, -1);
  for (int o = 0; o < owners; ++o) {
    int* count = nullptr;
    int64_t** list = nullptr;
    slot(o, &count, &list);
    // Lists from an earlier run are released and the counts cleared, so the function can be run
    // again on the same records.
    zqFree(list);
    *count = 0;
    // A later record of the same variable overwrites an earlier one, which then keeps an empty
    // list. Otherwise the variable's contribution would be held twice.
    ownerOf[varOf(o)] = o;
  }
  const int64_t nnz = zq->jac_index_vars ? zq->app_nnzJ : 0;
  int* count = nullptr;
  int64_t** list = nullptr;
  // The first sweep over the Jacobian counts the entries of each owner, so that each list can be
  // allocated at its exact size.
  for (int64_t p = 0; p < nnz; ++p) {
    const int o = ownerOf[zq->jac_index_vars[p]];
    if (o < 0) continue;
    slot(o, &count, &list);
    *count += 1;
  }
  for (int j = 0; j < n; ++j) {
    if (ownerOf[j] < 0) continue;
    slot(ownerOf[j], &count, &list);
    if (*count > 0) zqAlloc(zq, list, *count);
    *count = 0;
  }
  // The second sweep uses the count, reset to zero above, as write position. It ends at the list
  // length again, with the positions in increasing order.
  for (int64_t p = 0; p < nnz; ++p) {
    const int o = ownerOf[zq->jac_index_vars[p]];
    if (o < 0) continue;
    slot(o, &count, &list);
    (*list)[(*count)++] = p;
  }
}

// Takes the term of x_j out of the objective and constraint values, or puts it in when remove is
// 0. It uses the current app_x, so the removal must come before the value changes and the addition
// after it.
void presolveSingletonVarResetConObjValues(ZQ_context* zq, const PSVSingVar* e, int remove) {
  const int j = e->xIndex;
  const double v = zq->app_x[j];
  const double s = remove ? -1.0 : 1.0;
  if (zq->obj_grad) zq->obj_value += s * v * zq->obj_grad[j];
  if (!zq->con_values || !zq->jac) return;
  for (int q = 0; q < e->nJacEntries; ++q) {
    const int64_t p = e->jacEntries[q];
    zq->con_values[zq->jac_index_cons[p]] += s * v * zq->jac[p];
  }
}

int presolveSingVarUpdateApp(ZQ_context* zq, ZqPresolve*, const PSVSingVar* e, int clamp, int add, double margin) {
  const int j = e->xIndex;
  if (!zq->con_values) return 0;
  // The constraint value must not contain the variable's own term, or x would be counted twice.
  // For 2*x + y = 10 with y = 4, the stored value 4 gives x = 3, and adding the term back brings
  // the row to 10.
  double x = (e->rhs - zq->con_values[e->cIndex]) / e->xJacCoef;
  if (clamp) x = clampIntoHostBounds(zq, j, x, margin);
  int changed = 0;
  if (x != zq->app_x[j]) {
    zq->app_x[j] = x;
    changed = 1;
  }
  if (add) presolveSingletonVarResetConObjValues(zq, e, 0);
  return changed;
}

int presolveSingVarUpdatePreObjGrad(ZQ_context* zq, ZqPresolve*, double objCoef, double jacCoef, int var, int con,
                                    double* grad) {
  if (!grad) return 0;
  forHostRow(zq, con, [&](int64_t p, int k) {
    // Chain rule for x_var as a function of the row's other variables: each gradient entry loses
    // its coefficient times objCoef / jacCoef, the same correction that foldObjective makes. The
    // entries are indexed by host variable.
    if (k != var) grad[k] -= jacValue(zq, p) * (objCoef / jacCoef);
  });
  return 1;
}

void presolveSingVarGetLambdaFor(ZQ_context* zq, ZqPresolve* record, int requestCode, double* lambda) {
  if (!record || !lambda) return;
  const int h = zq->eff.hessopt;
  // For these request and Hessian combinations the multipliers are set to zero, which leaves the
  // objective's part out.
  const bool noObjective = (requestCode == 8 && (h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton"))) ||
                           (requestCode == 9 && h == optWord("hessopt", "product"));
  for (int k = record->singletonVars ? record->num_singleton_vars - 1 : -1; k >= 0; --k) {
    const PSVSingVar& e = record->singletonVars[k];
    if (!eliminated(zq, &e)) continue;
    lambda[zq->app_m + e.xIndex] = 0.0;
    // The variable has no bound multiplier and no other live row, so stationarity reads c + a *
    // lambda = 0. Cost 3 and coefficient 2 give -1.5.
    lambda[e.cIndex] = noObjective ? 0.0 : -e.xObjCoef / e.xJacCoef;
  }
  for (int k = 0; record->simpleSubstitutions && k < record->num_simple_substitutions; ++k) {
    const PSVSimpleSubstitution& e = record->simpleSubstitutions[k];
    if (!zq->var_removed[e.substi] || zq->var_remove_reason[e.substi] != kRemovedSimpleSubst) continue;
    lambda[zq->app_m + e.substi] = 0.0;
    lambda[e.cIndex] = noObjective ? 0.0 : -e.substiObjCoef / e.substiCoef;
  }
}

int presolveResetMPECSingletonVar(ZQ_context* zq, ZqPresolve* record, int mode, int clamp, const double* cLo,
                                  const double*, double margin, double*, double*, double*, double* x) {
  const bool active = zq->opt.presolve == 1 || (zq->num_compcons > 0 && zq->num_linear_cons > 0);
  if (!active || !record || !record->singletonVars || mode != 1 || !x || !cLo) return 0;
  if (record->n != zq->app_n || record->m != zq->app_m || !zq->mpec_slack || !zq->var_remove_reason) return 0;
  int changed = 0;
  for (int k = record->num_singleton_vars - 1; k >= 0; --k) {
    const PSVSingVar& e = record->singletonVars[k];
    const int j = e.xIndex;
    // Skips entries whose variable has been removed, has another reason, or is not flagged as a
    // slack. The array also holds ordinary singleton variables, which are filtered out here.
    if (zq->var_removed[j] || zq->var_remove_reason[j] != kRemovedCompDoubleton || zq->mpec_slack[j] != 1) continue;
    // The row's other entries with their own coefficients; fixed ones at
    // their fixed values.
    double rest = rowConstant(zq, e.cIndex);
    forHostRow(zq, e.cIndex, [&](int64_t p, int v) {
      if (v == j) return;
      const int reason = zq->var_remove_reason[v];
      const bool fixed = zq->var_removed[v] && reason >= kRemovedFixed && reason <= kRemovedForcing;
      rest += jacValue(zq, p) * (fixed ? zq->app_xLoPresolve[v] : x[v]);
    });
    // Solves the row for x_j at the current point. With a row bound of 10, a rest of 4 and
    // coefficient 2 the value is 3. Later iterations read x as updated here.
    double value = (cLo[e.cIndex] - rest) / e.xJacCoef;
    if (value == x[j]) continue;
    if (clamp) value = clampIntoHostBounds(zq, j, value, margin);
    x[j] = value;
    ++changed;
  }
  return changed;
}

void postProcessSubstitutedVar(ZQ_context* zq, double* dualResidual, double* lambda, int con, int var, int nStored,
                               const int* storedRows, const double* storedCoefs, double objCoef, double coef) {
  const int m = zq->app_m;
  // The row takes over the whole stationarity condition of the variable, so its bound multiplier
  // is first removed from both the residual and the multipliers.
  dualResidual[var] -= lambda[m + var];
  lambda[m + var] = 0.0;
  double mu = -objCoef;
  // The stored rows are the others that contained the variable, and their multipliers must be
  // final by now. With cost 3, coefficient 2 and one stored coefficient 4 at multiplier 1, mu is
  // -(3 + 4) / 2 = -3.5.
  for (int q = 0; q < nStored; ++q) mu -= storedCoefs[q] * lambda[storedRows[q]];
  mu /= coef;
  // Must precede the assignment below, since the residual changes by the difference between the
  // new and the old multiplier.
  presolveAddRowToResidual(zq, con, mu - lambda[con], dualResidual);
  lambda[con] = mu;
  // Marks the variable as restored. The elimination test in postProcessSingVar then fails, so the
  // same entry is not processed a second time.
  zq->var_removed[var] = 0;
}

void presolveAddRowToResidual(ZQ_context* zq, int con, double delta, double* dualResidual) {
  if (delta == 0.0) return;
  // Keeps the residual equal to gradient plus multiplier terms after the multiplier of one row
  // changes by delta. Each entry of the row is affected.
  forHostRow(zq, con, [&](int64_t p, int k) { dualResidual[k] += delta * jacValue(zq, p); });
}

void postProcessDoubletonEquality(ZQ_context* zq, double* dualResidual, double* lambda, int con, int other, int sing,
                                  double singCoef, double otherCoef, int bndInfo) {
  const int m = zq->app_m;
  // A partner the doubleton fixed had no multiplier in the solve: it takes
  // the whole of its dual residual, then the rule below splits it.
  if (zq->var_removed[other] && zq->var_remove_reason[other] == kRemovedDoubleton) {
    zq->var_removed[other] = 0;
    lambda[m + other] -= dualResidual[other];
    dualResidual[other] = 0.0;
  }
  // The other variable's bound multiplier moves to the row when it has the
  // sign of a bound the row gave (moved from the singleton variable); with
  // the other at both bounds the sign alone tells which bound holds.
  const double z = (zq->obj_goal == 1 ? -1.0 : 1.0) * lambda[m + other];
  const bool lowerFromRow = bndInfo == 1 || bndInfo == 3;
  const bool upperFromRow = bndInfo == 2 || bndInfo == 3;
  const bool takeOver = (lowerFromRow && z < 0.0) || (upperFromRow && z > 0.0);
  // The multiplier belongs to the variable's own bound, or is zero, so the current split is
  // already right.
  if (!takeOver) return;
  // Strips the row's term and both bound multipliers from the residual, leaving what the objective
  // and the other rows contribute. The new multipliers are then solved from that remainder.
  forHostRow(zq, con, [&](int64_t p, int k) { dualResidual[k] -= lambda[con] * jacValue(zq, p); });
  dualResidual[other] -= lambda[m + other];
  dualResidual[sing] -= lambda[m + sing];
  lambda[m + other] = 0.0;
  // With no bound multiplier left on the other variable, the row must cancel its remainder alone,
  // and the singleton variable's bound multiplier takes what is left over. Remainders 6 and 5 with
  // coefficients 2 and 1 give the row -3 and the singleton bound -5 + 3 = -2.
  lambda[con] = -dualResidual[other] / otherCoef;
  lambda[m + sing] = -dualResidual[sing] - lambda[con] * singCoef;
  // Puts the new multipliers back into the residual, which makes it zero for both variables up to
  // rounding and updates any other entry of the row.
  forHostRow(zq, con, [&](int64_t p, int k) { dualResidual[k] += lambda[con] * jacValue(zq, p); });
  dualResidual[other] += lambda[m + other];
  dualResidual[sing] += lambda[m + sing];
}

void postProcessDoubleton(ZQ_context* zq, ZqPresolve*, const PSVDoubleton* d, double* dualResidual, double* lambda) {
  if (!d) return;
  if (zq->opt.presolve_dbg > 1) {
    zql_printf(zq, "->pDoubleton: cIndex=%d, xIndexSing=%d xIndexOther=%d, bndInfo=%d\n", d->cIndex, d->xIndexSing,
               d->xIndexOther, d->bndInfo);
  }
  double singCoef = 0.0;
  // The record holds the other variable's coefficient but not that of the singleton variable, so
  // it is read from the host row.
  forHostRow(zq, d->cIndex, [&](int64_t p, int k) {
    if (k == d->xIndexSing) singCoef = jacValue(zq, p);
  });
  postProcessDoubletonEquality(zq, dualResidual, lambda, d->cIndex, d->xIndexOther, d->xIndexSing, singCoef,
                               d->otherCoef, d->bndInfo);
}

void postProcessSingVar(ZQ_context* zq, ZqPresolve* record, void* data, double* dualResidual, double* lambda) {
  const auto* e = static_cast<const PSVSingVar*>(data);
  if (!e) return;
  if (zq->opt.presolve_dbg > 1) {
    zql_printf(zq, "  ->pSingVar: cIndex=%d, xIndex=%d xObjCoef=%e, xJacCoef=%e\n", e->cIndex, e->xIndex, e->xObjCoef,
               e->xJacCoef);
  }
  if (!eliminated(zq, e)) return;
  // Restores the row's multiplier first, as if the variable had no bounds. No stored rows are
  // passed, because a singleton variable has no further live row to account for.
  postProcessSubstitutedVar(zq, dualResidual, lambda, e->cIndex, e->xIndex, 0, nullptr, nullptr, e->xObjCoef,
                            e->xJacCoef);
  // A negative index marks an implied-free variable, for which the step above is the whole
  // postsolve. For a doubleton, the multiplier just computed is the starting point that the split
  // below corrects.
  if (e->doubletonIndex < 0 || !record || !record->doubletonCons) return;
  const PSVDoubleton* d = &record->doubletonCons[e->doubletonIndex];
  if (zq->opt.presolve_dbg > 1) {
    zql_printf(zq, "->pDoubleton: cIndex=%d, xIndexSing=%d xIndexOther=%d, bndInfo=%d\n", d->cIndex, d->xIndexSing,
               d->xIndexOther, d->bndInfo);
  }
  postProcessDoubletonEquality(zq, dualResidual, lambda, d->cIndex, d->xIndexOther, d->xIndexSing, e->xJacCoef,
                               d->otherCoef, d->bndInfo);
}
