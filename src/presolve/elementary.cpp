// Elementary reductions.
#include "presolve/elementary.h"

#include <cfloat>

#include "core/context.h"
#include "core/output.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/postsolve.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "presolve/var_bounds.h"
#include "zoquel.h"

// Carries out the basic presolve steps on the shared context: marking variables and constraints as
// removed, fixing values, moving bounds and reporting infeasibility or unboundedness. Fixing a
// variable sets its removed flag and bounds first, then walks its column to settle rows left
// without live variables, because those rows are evaluated from the stored values. Bound moves
// update the presolve or tight arrays and pass the change on to applyStrengthenVarBound. The
// report functions print a message, fill the error fields of the record and return the code that
// callers hand upwards. Removal helpers lower the live counts on every call, so they must be
// called once per item.
void presolveRemoveVariable(ZQ_context* zq, int var, int reason) {
  zq->var_removed[var] = 1;
  zq->pre_n -= 1;
  zq->var_remove_reason[var] = reason;
}

// Lowers pre_m without looking at the flag, so the constraint must still be live. Since 0 is
// itself a valid reason, only con_removed tells whether a constraint is gone.
void presolveRemoveConstraint(ZQ_context* zq, int con, int reason) {
  zq->con_removed[con] = 1;
  zq->pre_m -= 1;
  zq->con_remove_reason[con] = reason;
}

namespace {

// A row without any stored entries also counts as empty.
bool rowIsEmpty(const ZQ_context* zq, const SparseStorage* rs, int row) {
  for (int64_t p = rs->rows[row].start; p < rs->rows[row].end; ++p) {
    if (!zq->var_removed[rs->cols[p]]) return false;
  }
  return true;
}

// Value of an emptied linear row: its constant plus the fixed variables.
double emptyRowValue(const ZQ_context* zq, const SparseStorage* rs, int row) {
  // The removed flag needs no test here, because callers pass rows whose variables are all
  // removed. Reasons 1 to 3 mark the variables whose value is read from app_xLoPresolve.
  double value = zq->con_constants ? zq->con_constants[row] : 0.0;
  for (int64_t p = rs->rows[row].start; p < rs->rows[row].end; ++p) {
    const int v = rs->cols[p];
    const int reason = zq->var_remove_reason[v];
    if (reason >= kRemovedFixed && reason <= kRemovedForcing) value += rs->values[p] * zq->app_xLoPresolve[v];
  }
  return value;
}

// Removes the emptied row, or reports it infeasible (-204).
int settleEmptyRow(ZQ_context* zq, ZqPresolve* record, int row) {
  const double value = emptyRowValue(zq, record->rowStore, row);
  const double tol = zq->opt.presolve_tol;
  const double inf = zq->opt.bndrange;
  const double lo = zq->daCLoBnd[row];
  const double up = zq->daCUpBnd[row];
  // An infinite side cannot be violated, and a miss of up to tol is accepted. If 2x + 3y >= 7 has
  // x = y = 1, the value 5 lies below 7 - tol and the row is reported.
  const bool belowLo = lo > -inf && value < lo - tol;
  const bool aboveUp = up < inf && value > up + tol;
  // At this point exactly one side has normally failed, so belowLo alone tells the report which
  // bound to print.
  if (belowLo || aboveUp) return presolveReportInfeasibleRow(zq, record, row, value, belowLo);
  char name[32];
  if (zq->opt.presolve_dbg > 1) {
    zql_printf(zq, "      Removing empty constraint %s: %g <= %g <= %g\n", presolveConName(zq, row, name), lo, value,
               up);
  }
  presolveRemoveConstraint(zq, row, kConRemovedEmpty);
  return 0;
}

// The empty-row test over the linear rows of var's column.
int settleEmptyRowsOf(ZQ_context* zq, ZqPresolve* record, int var) {
  const SparseStorage* cs = record->colStore;
  // Without a column store the rows of var cannot be found, and the test reports success without
  // doing anything.
  if (!cs) return 0;
  for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
    const int row = cs->cols[p];
    // Rows already removed are skipped, which keeps pre_m from being lowered twice for the same
    // row.
    if (zq->con_removed[row] || !zq->con_types || zq->con_types[row] != 1) continue;
    if (!rowIsEmpty(zq, record->rowStore, row)) continue;
    const int rc = settleEmptyRow(zq, record, row);
    // The first infeasible row ends the walk; rows settled before it stay removed.
    if (rc) return rc;
  }
  return 0;
}

// Shared by the tight and presolve variants, which differ in the arrays they write. boundKind only
// chooses the LO or UP text of the debug line.
int moveBound(ZQ_context* zq, ZqPresolve* record, int side, int var, int con, int boundKind, double value, double aux,
              bool tight) {
  double* lo = tight ? zq->app_xLoTight : zq->app_xLoPresolve;
  double* up = tight ? zq->app_xUpTight : zq->app_xUpPresolve;
  const double old = side == 1 ? lo[var] : up[var];
  // The improvement must be strict, so an equal value changes nothing and is not passed on. A NaN
  // fails both comparisons and is ignored too.
  const bool improves = side == 1 ? value > old : value < old;
  if (!improves) return 0;
  if (zq->opt.presolve_dbg > 1) {
    char cname[32];
    char vname[32];
    zql_printf(zq, tight ? "    ->From %s %s on %s: tight %s: %g -> %g\n" : "    ->From %s %s on %s: %s: %g -> %g\n",
               presolveConName(zq, con, cname), boundKind == 1 ? "LO" : "UP", presolveVarName(zq, var, vname),
               side == 1 ? "Inf raised" : "Sup lowered", old, value);
  }
  int direction = 0;
  if (side == 1) {
    lo[var] = value;
    // The tight bound must not be left weaker than the presolve bound. With presolve lower 0 and
    // tight lower 1, a new value 3 sets both to 3, while 0.5 changes only the presolve bound.
    if (!tight && value > zq->app_xLoTight[var]) zq->app_xLoTight[var] = value;
    direction = -1;
  } else {
    up[var] = value;
    if (!tight && value < zq->app_xUpTight[var]) zq->app_xUpTight[var] = value;
    direction = 1;
  }
  // Only moves of the tight arrays count towards this pass statistic.
  if (tight) record->passTightenedBnds += 1;
  // Called after the arrays hold the new bound; direction is -1 for a raised lower bound and 1 for
  // a lowered upper bound.
  applyStrengthenVarBound(zq, record, var, con, direction, value, aux);
  return 1;
}

}  // namespace

// The violation is stored as a positive distance: value 5 against lower bound 7 gives 2. Component
// 3 marks the index as a constraint, while the variable reports use 1.
int presolveReportInfeasibleRow(ZQ_context* zq, ZqPresolve* record, int row, double value, bool belowLo) {
  zql_printf(zq, "ERROR: Infeasible constraint deduced from presolve.\n");
  if (zq->con_names && zq->con_names[row]) {
    zql_printf(zq, "       Deduced constraint value: %s = %24.14e\n", zq->con_names[row], value);
  } else {
    zql_printf(zq, "       Deduced constraint value: c[%d] = %24.14e\n", row, value);
  }
  if (belowLo) {
    zql_printf(zq, "       violates the constraint lower bound = %24.14e\n", zq->daCLoBnd[row]);
    record->err_violation = zq->daCLoBnd[row] - value;
  } else {
    zql_printf(zq, "       violates the constraint upper bound = %24.14e\n", zq->daCUpBnd[row]);
    record->err_violation = value - zq->daCUpBnd[row];
  }
  record->err_component = 3;
  record->err_index = row;
  record->err_code = ZQ_RC_INFEAS_CON_BOUNDS;
  return ZQ_RC_INFEAS_CON_BOUNDS;
}


namespace {

void printVariableLine(ZQ_context* zq, int j) {
  if (zq->var_names && zq->var_names[j]) {
    zql_printf(zq, "       Variable: %s\n", zq->var_names[j]);
  } else {
    zql_printf(zq, "       Variable: x[%d]\n", j);
  }
}

}  // namespace

// Anything not below lo is treated as lying above up, so the caller must already know that value
// is outside the interval. Value 0 with lo = 2 gives violation 2.
int presolveReportValueOutsideBounds(ZQ_context* zq, ZqPresolve* record, int var, double value, double lo,
                                     double up) {
  zql_printf(zq, "ERROR: Infeasible variable bound deduced from presolve.\n");
  printVariableLine(zq, var);
  if (value < lo) {
    zql_printf(zq, "       deduced upper bound = %24.14e is less than\n", value);
    zql_printf(zq, "       lower bound = %24.14e\n", lo);
    record->err_violation = lo - value;
  } else {
    zql_printf(zq, "       deduced lower bound = %24.14e is greater than\n", value);
    zql_printf(zq, "       upper bound = %24.14e\n", up);
    record->err_violation = value - up;
  }
  record->err_component = 1;
  record->err_index = var;
  record->err_code = ZQ_RC_INFEAS_VAR_BOUNDS;
  return ZQ_RC_INFEAS_VAR_BOUNDS;
}

int presolveReportUnboundedVar(ZQ_context* zq, ZqPresolve* record, int var, bool ifFeasible) {
  zql_printf(zq, "ERROR: Unbounded variable deduced from presolve.\n");
  if (zq->var_names && zq->var_names[var]) {
    zql_printf(zq, "       Variable %s", zq->var_names[var]);
  } else {
    zql_printf(zq, "       Variable x[%d]", var);
  }
  zql_printf(zq, " appearing linearly in the objective is unbounded.\n");
  if (ifFeasible) zql_printf(zq, "       Problem is unbounded if feasible.\n");
  record->err_component = 1;
  record->err_index = var;
  // There is no bound distance to measure here, so the violation is set to zero rather than left
  // at an earlier value.
  record->err_violation = 0.0;
  record->err_code = ifFeasible ? ZQ_RC_UNBOUNDED_OR_INFEAS : ZQ_RC_UNBOUNDED;
  return record->err_code;
}

int presolveReportCrossingBounds(ZQ_context* zq, ZqPresolve* record, int j, double newLo, double newUp) {
  zql_printf(zq, "ERROR: Infeasible variable bound deduced from presolve.\n");
  printVariableLine(zq, j);
  zql_printf(zq, "       deduced upper bound = %24.14e is less than\n", newUp);
  zql_printf(zq, "       deduced lower bound = %24.14e\n", newLo);
  record->err_component = 1;
  record->err_index = j;
  record->err_code = ZQ_RC_INFEAS_VAR_BOUNDS;
  // Crossing bounds have newLo above newUp, so the distance is positive: 5 and 3 give 2.
  record->err_violation = newLo - newUp;
  return ZQ_RC_INFEAS_VAR_BOUNDS;
}

// The reason should be one of 1 to 3, since emptied rows add the value of var only for those.
int presolveFixVariable(ZQ_context* zq, ZqPresolve* record, int var, int reason, double value) {
  // The flag has to be set before the row check, or no row containing var would look empty.
  presolveRemoveVariable(zq, var, reason);
  // The row check below reads this value, so it must be written first.
  zq->app_xLoPresolve[var] = zq->app_xUpPresolve[var] = value;
  zq->app_xLoTight[var] = zq->app_xUpTight[var] = value;
  const int rc = settleEmptyRowsOf(zq, record, var);
  if (rc) return rc;
  // The column is stored only once all its rows have passed. On an infeasible row the function
  // returns with var already marked removed.
  postSolveStoreCol(zq, record, var);
  return 0;
}

// Does not test that the row is empty; that is up to the caller.
int presolveRemoveEmptyConstraint(ZQ_context* zq, ZqPresolve* record, int con) {
  return settleEmptyRow(zq, record, con);
}

int presolveCheckForEmptyConstraint(ZQ_context* zq, ZqPresolve* record, int var) {
  return settleEmptyRowsOf(zq, record, var);
}

int presolveUpdateTightVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con, int boundKind,
                                     double value, double aux) {
  return moveBound(zq, record, side, var, con, boundKind, value, aux, true);
}

int presolveUpdatePreVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con, int boundKind,
                                   double value, double aux) {
  return moveBound(zq, record, side, var, con, boundKind, value, aux, false);
}

// Turns one presolve bound into an infinite one and records the change in the status arrays. The
// tight bounds stay as they are, so the two sets of arrays may differ for var afterwards.
int presolveDropRedundantVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con,
                                       int boundKind, const int* bndKindOfVar) {
  // Read before the bound is overwritten, because the debug line prints it.
  const double old = side == 1 ? zq->app_xLoPresolve[var] : zq->app_xUpPresolve[var];
  if (zq->opt.presolve_dbg > 1) {
    char cname[32];
    char vname[32];
    zql_printf(zq, "    ->From %s %s on %s: Drop redundant %s bound: %g -> %cinf\n", presolveConName(zq, con, cname),
               boundKind == 1 ? "LO" : "UP", presolveVarName(zq, var, vname), side == 1 ? "lower" : "upper", old,
               side == 1 ? '-' : '+');
  }
  record->passRedundantBnds += 1;
  if (side == 1) {
    zq->app_xLoPresolve[var] = -DBL_MAX;
    zq->var_lo_status[var] = -1;
  } else {
    zq->app_xUpPresolve[var] = DBL_MAX;
    zq->var_up_status[var] = -1;
  }
  const SparseStorage* rs = record->rowStore;
  if (bndKindOfVar && rs) {
    for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
      const int v = rs->cols[p];
      // var had its own status set to -1 above, so it is left out. For the other variables of the
      // row, kind 1 marks the lower bound and kind 2 the upper one.
      if (v == var) continue;
      if (bndKindOfVar[v] == 1) zq->var_lo_status[v] = 1;
      if (bndKindOfVar[v] == 2) zq->var_up_status[v] = 1;
    }
  }
  return 1;
}
