// Substitution through linear equalities: the simple form and the shared
// machinery.
#include "presolve/substitution.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/feastol.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/implied_free.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"

namespace {

// Names the one profile slot this reduction books its time under; every exit after startTimer has
// to stop this same slot.
constexpr int kSimpleSubstitutionTimer = kZqWallPresolveRedFirst + 7;
// Largest magnitude that stableFigures accepts for a pivot, for the other coefficients of its row
// and column, and for the estimated size of the entries an elimination creates.
constexpr double kStabilityLimit = 1e8;

// Without var_types every variable counts as continuous; types 1 and 2 both count as integer.
bool isInteger(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }
double rowConstant(const ZQ_context* zq, int i) { return zq->con_constants ? zq->con_constants[i] : 0.0; }

// Largest |coefficient| of column var over the live rows other than con,
// and the number of those rows.
double columnMax(const ZQ_context* zq, const SparseStorage* cs, int var, int con, int* count) {
  double most = 0.0;
  int rows = 0;
  for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
    const int q = cs->cols[p];
    // Removing a row does not clear its entries from the column store, so a walk over a column has
    // to filter by con_removed. The row that supplies the equation is left out as well, because it
    // disappears with the substitution.
    if (q == con || zq->con_removed[q]) continue;
    most = std::max(most, std::fabs(cs->values[p]));
    ++rows;
  }
  if (count) *count = rows;
  return most;
}

// Largest |coefficient| in the list other than at position skip.
double listMax(int n, const double* coefs, int skip) {
  double most = 0.0;
  for (int k = 0; k < n; ++k) {
    if (k != skip) most = std::max(most, std::fabs(coefs[k]));
  }
  return most;
}

// The quotient rowMax * colMax / pivot bounds the entries the elimination can add to other rows,
// since each is a product of a column entry and a row coefficient divided by the pivot. With
// rowMax 1e3, colMax 1e4 and pivot 1e-2 it is 1e9, so the pivot is refused although each figure
// alone is within the limit.
bool stableFigures(const ZQ_context* zq, double pivot, double rowMax, double colMax) {
  const double p = std::fabs(pivot);
  if (p > kStabilityLimit || rowMax > kStabilityLimit || colMax > kStabilityLimit) return false;
  if (std::fabs(rowMax * colMax / pivot) > kStabilityLimit) return false;
  const double tol = zq->opt.presolveop_substitution_tol;
  // The pivot need not be the largest entry: it is enough that it is not too small relative to
  // either its row or its column.
  return p >= rowMax * tol || p >= colMax * tol;
}

// The new entries that eliminating vars[pos] brings into its other rows
// stay within the fill-in limit.
bool fillinWithinLimit(const ZQ_context* zq, const ZqPresolve* record, int con, int n, const int* vars, int pos) {
  const SparseStorage* cs = record->colStore;
  const int limit = zq->presolve_fill_limit;
  const int j = vars[pos];
  // Sums over all rows that hold x_j, so the limit applies to the whole elimination and not to a
  // single row. A position that is already occupied costs nothing, and the scan stops as soon as
  // the limit is passed.
  int64_t sum = 0;
  for (int64_t p = cs->rows[j].start; p < cs->rows[j].end; ++p) {
    const int q = cs->cols[p];
    if (q == con || zq->con_removed[q]) continue;
    for (int k = 0; k < n; ++k) {
      if (k == pos || zq->var_removed[vars[k]]) continue;
      // The lookup is a binary search in row q, which relies on the columns of the row store being
      // in increasing order.
      if (!storeRowHas(record->rowStore, q, vars[k]) && ++sum > limit) return false;
    }
  }
  return true;
}

// Whether the challenger at position b beats the current choice at a.
bool challengerWins(const ZQ_context* zq, const ZqPresolve* record, int con, int n, const int* vars,
                    const double* coefs, const SparseStorage* cs, int a, int b) {
  const bool intA = isInteger(zq, vars[a]);
  const bool intB = isInteger(zq, vars[b]);
  // When just one of the two is integer, the continuous one is eliminated: the challenger wins
  // exactly when the current choice is the integer one.
  if (intA != intB) return intA;
  int rowsA = 0;
  int rowsB = 0;
  const double colA = columnMax(zq, cs, vars[a], con, &rowsA);
  const double colB = columnMax(zq, cs, vars[b], con, &rowsB);
  if (intA) {
    const double ma = std::fabs(coefs[a]);
    const double mb = std::fabs(coefs[b]);
    // Between two integers the smaller |coefficient| wins, so for 3 x + 1 y the variable y is
    // eliminated, which avoids dividing by 3. Numerical stability is not compared in this branch.
    if (ma != mb) return mb < ma;
  } else {
    const bool stableA = stableFigures(zq, coefs[a], listMax(n, coefs, a), colA);
    const bool stableB = stableFigures(zq, coefs[b], listMax(n, coefs, b), colB);
    // For continuous variables a stable pivot beats an unstable one; if both or neither are
    // stable, the decision falls through to the column lengths.
    if (stableA != stableB) return stableB;
  }
  // The shorter column wins, because fewer rows have to be rewritten.
  if (rowsA != rowsB) return rowsB < rowsA;
  // Last tie-break: a challenger without an objective coefficient beats a choice that has one, as
  // its elimination leaves the objective alone. On a complete tie the answer is false and the
  // earlier choice stays.
  return record->objGrad[vars[a]] != 0.0 && record->objGrad[vars[b]] == 0.0;
}

// The two live variables of row i with their coefficients, in storage
// order; false unless there are exactly two.
bool twoLiveVars(const ZQ_context* zq, const SparseStorage* rs, int i, int* vars, double* coefs) {
  int count = 0;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
    const int v = rs->cols[p];
    if (zq->var_removed[v]) continue;
    // A third live variable ends the scan at once; vars and coefs have been written by then, so
    // their contents count only when the result is true.
    if (count == 2) return false;
    vars[count] = v;
    coefs[count] = rs->values[p];
    ++count;
  }
  return count == 2;
}

double bigSigned(bool positive) { return positive ? DBL_MAX : -DBL_MAX; }

// Moves the bounds the row implies for x_E onto it; -205 when they cross.
int transferBounds(ZQ_context* zq, ZqPresolve* record, int i, int D, int E, double r, double aD, double aE) {
  // Once x_D is gone nothing else enforces its bounds, so they are turned into bounds on x_E
  // through the equation. Only a bound tighter than the present one is passed on.
  double lo = 0.0;
  double up = 0.0;
  computeLowerUpperImpliedBound(zq, isInteger(zq, E), r, aD, aE, zq->app_xLoPresolve[D], zq->app_xUpPresolve[D], &lo,
                                &up);
  if (lo > zq->app_xLoPresolve[E]) presolveUpdatePreVarBndFromCon(zq, record, 1, E, i, aE > 0 ? 1 : 2, lo, aE);
  if (up < zq->app_xUpPresolve[E]) presolveUpdatePreVarBndFromCon(zq, record, 2, E, i, aE > 0 ? 2 : 1, up, aE);
  // Read again after the updates, so the crossing test sees the bounds now in force. Bounds that
  // cross by no more than presolve_tol are accepted.
  const double newLo = zq->app_xLoPresolve[E];
  const double newUp = zq->app_xUpPresolve[E];
  if (newUp < newLo - zq->opt.presolve_tol) return presolveReportCrossingBounds(zq, record, E, newLo, newUp);
  return 0;
}

// Rewrites every other row of x_D with x_E in its place.
void substituteInRows(ZQ_context* zq, ZqPresolve* record, int D, int E, double r, double aD, double aE,
                      const ZqSparseVector* col) {
  const int dbg = zq->opt.presolve_dbg;
  const double zeroTol = zq->opt.presolveop_substitution_zero_tol;
  char cname[32];
  char vname[32];
  for (int t = 0; t < col->n; ++t) {
    const int q = col->indices[t];
    const double aqD = col->values[t];
    // Putting x_D = (r - aE * x_E) / aD into a row with entry aqD gives a constant aqD * r / aD
    // and a change of x_E's coefficient by -aqD * aE / aD. With r = 10, aD = 2, aE = 4 and aqD = 6
    // the term 6 x_D becomes 30 - 12 x_E: delta is -12 and the row bounds move down by 30.
    const double delta = -(aE / aD) * aqD;
    if (dbg > 1) {
      zql_printf(zq, "      Coefficient increment: %s: %s -> %g\n", presolveConName(zq, q, cname),
                 presolveVarName(zq, E, vname), delta);
    }
    // The row cannot outgrow its span, as x_E at most takes the place of x_D. The column of x_E
    // can grow, which is why checkCWBufferConditions must have passed before. Both stores get the
    // same delta and zeroTol, to keep the row and column copies in step.
    replace2ColsInRow(zq, record->rowStore, q, D, E, delta, zeroTol);
    updateCoeffInRow(zq, record->colStore, E, q, delta, zeroTol);
    if (r != 0.0) substitutionShiftRowBounds(zq, q, aqD * (r / aD), false);
    record->rowExcluded[q] = 1;
  }
}

// Tells whether x_D is still marked as removed by this very reduction; postprocessing does nothing
// otherwise.
bool simpleEliminated(const ZQ_context* zq, const PSVSimpleSubstitution* e) {
  return zq->var_removed[e->substi] && zq->var_remove_reason[e->substi] == kRemovedSimpleSubst;
}

}  // namespace

// Works on either store, with row and var swapped for the column store. The binary search needs
// the indices in increasing order within the row.
bool storeRowHas(const SparseStorage* store, int row, int var) {
  const int* first = store->cols + store->rows[row].start;
  const int* last = store->cols + store->rows[row].end;
  return std::binary_search(first, last, var);
}

// Right-hand side left for the live variables of an equality: its bound, less the row constant and
// less the terms of variables fixed at a value. The lower bound stands for both sides, so con has
// to be an equality. Variables removed for a reason outside the range kRemovedFixed to
// kRemovedForcing contribute nothing.
double substitutionRhs(const ZQ_context* zq, const SparseStorage* rs, int con) {
  double r = zq->daCLoBnd[con] - rowConstant(zq, con);
  for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
    const int v = rs->cols[p];
    const int reason = zq->var_remove_reason[v];
    if (zq->var_removed[v] && reason >= kRemovedFixed && reason <= kRemovedForcing) {
      r -= rs->values[p] * zq->app_xLoPresolve[v];
    }
  }
  return r;
}

// Moves the constant part of a row to its bounds: a term +shift in the row lowers each finite side
// by shift. Types 1, 3 and 4 have a lower side and types 2, 3 and 4 an upper one; a side the type
// lacks is left untouched. The flag wide only changes the number format of the trace.
void substitutionShiftRowBounds(ZQ_context* zq, int q, double shift, bool wide) {
  const bool print = zq->opt.presolve_dbg > 1;
  const int type = presolveHostConType(zq, q);
  char cname[32];
  if (type == 1 || type == 3 || type == 4) {
    const double old = zq->daCLoBnd[q];
    zq->daCLoBnd[q] -= shift;
    if (print) {
      zql_printf(zq, wide ? "      LHS update: %s: %e -> %e\n" : "      LHS update: %s: %g -> %g\n",
                 presolveConName(zq, q, cname), old, zq->daCLoBnd[q]);
    }
  }
  if (type == 2 || type == 3 || type == 4) {
    const double old = zq->daCUpBnd[q];
    zq->daCUpBnd[q] -= shift;
    if (print) {
      zql_printf(zq, wide ? "      RHS update: %s: %e -> %e\n" : "      RHS update: %s: %g -> %g\n",
                 presolveConName(zq, q, cname), old, zq->daCUpBnd[q]);
    }
  }
}

// Asks for at least one record, so a count of 0 still requests a block of nonzero size. No field
// is set here; a record becomes meaningful when the reduction fills it.
PSVSimpleSubstitution* PSVSimpleSubstitutionConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVSimpleSubstitution)) * std::max(count, 1));
  return static_cast<PSVSimpleSubstitution*>(block);
}

// Frees the Jacobian index list and the saved column of the first count records, then the array
// itself. The count must therefore cover only filled records. A null array is accepted, and the
// caller's pointer is cleared.
void PSVSimpleSubstitutionDestruct(PSVSimpleSubstitution** array, int count) {
  if (!array || !*array) return;
  for (int k = 0; k < count; ++k) {
    zqFree(&(*array)[k].jacEntries);
    destructSparseVector(&(*array)[k].substiCol);
  }
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

// Activity of the row at app_x, including its constant. Variables fixed by presolve enter with
// their lower presolve bound instead of app_x; variables removed in another way are left out.
double evalAppLinearConstraint(ZQ_context* zq, ZqPresolve* record, int con) {
  const SparseStorage* rs = record->rowStore;
  double value = rowConstant(zq, con);
  for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
    const int v = rs->cols[p];
    if (!zq->var_removed[v]) {
      value += rs->values[p] * zq->app_x[v];
    } else if (zq->var_remove_reason[v] >= kRemovedFixed && zq->var_remove_reason[v] <= kRemovedForcing) {
      value += rs->values[p] * zq->app_xLoPresolve[v];
    }
  }
  return value;
}

// Copies the column of var without removed rows and without skipRow. The caller owns the result.
// The stored length is used as the room, an upper bound because entries may be filtered out.
ZqSparseVector* presolveGetCol(ZQ_context* zq, const SparseStorage* cs, int var, int skipRow) {
  ZqSparseVector* v = constructSparseVector(zq, getRowSize(cs, var));
  SparseStorageFillRow(zq, cs, var, v, zq->con_removed, skipRow);
  return v;
}

// Tests a single pivot, given by variable and not by position, so the order of vars does not
// matter. An oversized pivot is refused before the column is scanned.
int checkNumericalStabilityCondition(ZQ_context* zq, int con, int n, const int* vars, const double* coefs,
                                     int pivotVar, double pivot, const SparseStorage* cs) {
  if (std::fabs(pivot) > kStabilityLimit) return 0;
  double rowMax = 0.0;
  for (int k = 0; k < n; ++k) {
    if (vars[k] != pivotVar) rowMax = std::max(rowMax, std::fabs(coefs[k]));
  }
  const double colMax = columnMax(zq, cs, pivotVar, con, nullptr);
  return stableFigures(zq, pivot, rowMax, colMax) ? 1 : 0;
}

int checkDoubletonNumericalStabilityCondition(ZQ_context* zq, int con, int firstVar, int secondVar,
                                              const SparseStorage* cs, double firstCoef, double secondCoef) {
  const int vars[2] = {firstVar, secondVar};
  const double coefs[2] = {firstCoef, secondCoef};
  return checkNumericalStabilityCondition(zq, con, 2, vars, coefs, firstVar, firstCoef, cs);
}

// Counts the rows the kept column would gain and compares them with its free places. If x_D occurs
// in rows 2, 5 and 7 and x_E in 2 and 9, rows 5 and 7 are new and two places are needed. Entries
// that may cancel are not deducted, so the count is on the safe side. Nothing is changed apart
// from the optional room request.
int checkCWBufferConditions(ZQ_context* zq, int con, int keptVar, int substVar, const SparseStorage* cs, int request) {
  int missing = 0;
  // Both columns are sorted by row, so this cursor only moves forward and the comparison takes one
  // pass over each.
  int64_t a = cs->rows[keptVar].start;
  const int64_t aEnd = cs->rows[keptVar].end;
  for (int64_t p = cs->rows[substVar].start; p < cs->rows[substVar].end; ++p) {
    const int q = cs->cols[p];
    if (q == con || zq->con_removed[q]) continue;
    while (a < aEnd && cs->cols[a] < q) ++a;
    if (a < aEnd && cs->cols[a] == q) continue;
    ++missing;
  }
  if (getBufferSize(cs, keptVar) >= missing) return 1;
  if (request && zq->presolve) setMissingColBuffer(zq, zq->presolve, keptVar, missing);
  return 0;
}

// Returns a position in vars, not a variable index, or -1 if no candidate is acceptable. It is a
// single sweep in which each acceptable candidate challenges the best so far, so on a tie the
// earlier position stays.
int chooseSubstitutedVar(ZQ_context* zq, ZqPresolve* record, int con, int n, const int* vars, const double* coefs,
                         const SparseStorage* cs, int checkImpliedFree, int checkFillin, int* notImpliedFree) {
  if (n < 1) {
    record->passNoImpliedFree += 1;
    return -1;
  }
  bool someImpliedFree = false;
  auto acceptable = [&](int k) {
    const int v = vars[k];
    if (checkImpliedFree) {
      // The optional array remembers variables found not to be implied free, which spares
      // repeating the test for them on later calls with the same array.
      if (notImpliedFree && notImpliedFree[v]) return false;
      if (!isLinVarImpliedFree(zq, record, v)) {
        if (notImpliedFree) notImpliedFree[v] = 1;
        return false;
      }
      someImpliedFree = true;
    }
    return !checkFillin || fillinWithinLimit(zq, record, con, n, vars, k);
  };
  int choice = -1;
  for (int k = 0; k < n; ++k) {
    if (!acceptable(k)) continue;
    if (choice < 0 || challengerWins(zq, record, con, n, vars, coefs, cs, choice, k)) choice = k;
  }
  if (choice < 0) {
    // The two counters separate the reasons for failure: an implied free candidate that was turned
    // down points to fill-in.
    if (someImpliedFree) {
      record->passTooLargeFillin += 1;
    } else {
      record->passNoImpliedFree += 1;
    }
  }
  return choice;
}

// With both checks switched off each of the two positions is acceptable, so the comparison alone
// decides. Unlike chooseSubstitutedVar this returns the variable index.
int chooseDoubletonSubstitutedVar(ZQ_context* zq, ZqPresolve* record, int firstVar, int secondVar, int con,
                                  const SparseStorage* cs, double firstCoef, double secondCoef) {
  const int vars[2] = {firstVar, secondVar};
  const double coefs[2] = {firstCoef, secondCoef};
  const int pos = chooseSubstitutedVar(zq, record, con, 2, vars, coefs, cs, 0, 0, nullptr);
  return pos < 0 ? -1 : vars[pos];
}

void computeLowerUpperImpliedBound(ZQ_context* zq, int keptIsInteger, double r, double aD, double aE, double lD,
                                   double uD, double* lo, double* up) {
  const double inf = zq->opt.bndrange;
  const double tol = zq->opt.presolve_tol;
  // The sign of aE * aD decides which bound of x_D limits x_E from which side. For 2 x_D + 4 x_E =
  // 10 with x_D in [1, 3], the lower bound gives (10 - 2) / 4 = 2 and the upper bound (10 - 6) / 4
  // = 1, so x_E lies in [1, 2] and the roles are swapped. With aE = -4 they are not: the results
  // -2 and -1 are lower and upper.
  const bool positive = aE * aD > 0;
  // An infinite bound of x_D implies nothing, so its side starts at the DBL_MAX value of the sign
  // that can never tighten x_E.
  double fromLo = bigSigned(positive);
  double fromUp = bigSigned(!positive);
  if (lD > -inf) {
    fromLo = (r - aD * lD) / aE;
    if (keptIsInteger) fromLo = std::ceil(fromLo - tol);
  }
  if (uD < inf) {
    fromUp = (r - aD * uD) / aE;
    if (keptIsInteger) fromUp = std::floor(fromUp + tol);
  }
  *lo = positive ? fromUp : fromLo;
  *up = positive ? fromLo : fromUp;
}

int conSimpleSubstitutionApplies(ZQ_context* zq, ZqPresolve* record, int con) {
  if (zq->con_removed[con] || presolveHostConType(zq, con) != 4) return 0;
  if (!zq->con_types || zq->con_types[con] != 1) return 0;
  int vars[2];
  double coefs[2];
  if (!twoLiveVars(zq, record->rowStore, con, vars, coefs)) return 0;
  for (int v : vars) {
    if (!presolveVarIsLinear(zq, v)) return 0;
    if (zq->num_compcons > 0 && zq->cc_partner && zq->cc_partner[v] >= 0) return 0;
  }
  const bool bothGiven = presolveInitValueGiven(zq, vars[0]) && presolveInitValueGiven(zq, vars[1]);
  // The elimination recomputes x_D from x_E. If both start values are given and are to be kept,
  // the row is used only when they already satisfy it within its tolerance; otherwise the given
  // start would be altered.
  if (bothGiven && zq->drv.presolve_initpt == 0 && !zq->no_initpt) {
    const double gap = std::fabs(evalAppLinearConstraint(zq, record, con) - zq->daCLoBnd[con]);
    if (gap > getConFeasTol(zq, con)) return 0;
  }
  return 1;
}

int presolveCountSimpleSubstitution(ZQ_context* zq, ZqPresolve* record) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "    ->Entering presolveCountSimpleSubstitution...\n");
  int count = 0;
  // The test returns 0 or 1, so the sum is the number of rows that qualify at this moment.
  for (int i = 0; i < zq->app_m; ++i) count += conSimpleSubstitutionApplies(zq, record, i);
  if (dbg > 1) zql_printf(zq, "    ->Leaving presolveCountSimpleSubstitution = %d\n", count);
  return count;
}

int presolveSimpleSubstitution(ZQ_context* zq, ZqPresolve* record) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "  ->Entering presolveSimpleSubstitution...\n");
  if (!record || !record->simpleSubstitutions || !record->rowStore) return 0;
  bool anyLinear = false;
  // Without a linear variable no row can qualify; leaving here, before the timer starts, needs no
  // matching stop.
  for (int j = 0; j < zq->app_n && !anyLinear; ++j) anyLinear = presolveVarIsLinear(zq, j) != 0;
  if (!anyLinear) return 0;
  startTimer(zq->profile, kSimpleSubstitutionTimer);
  char cname[32];
  char dname[32];
  char ename[32];
  bool retry = true;
  while (retry) {
    // Rebuilding the stores happens only between sweeps. Rows skipped for lack of room file their
    // requests during a sweep, so one rebuild serves them all.
    checkMissingBuffers(zq, record);
    retry = false;
    for (int i = 0; i < zq->app_m; ++i) {
      if (!conSimpleSubstitutionApplies(zq, record, i)) continue;
      const SparseStorage* rs = record->rowStore;
      const double r = substitutionRhs(zq, rs, i);
      int live[2];
      double a[2];
      twoLiveVars(zq, rs, i, live, a);
      // The second live variable is listed first on purpose: a challenger must be strictly better,
      // so on a complete tie the variable stored later in the row is eliminated.
      const int vars[2] = {live[1], live[0]};
      const double coefs[2] = {a[1], a[0]};
      const int pos = chooseSubstitutedVar(zq, record, i, 2, vars, coefs, record->colStore, 0, 0, nullptr);
      if (pos < 0) continue;
      const int D = vars[pos];
      const int E = vars[1 - pos];
      const double aD = coefs[pos];
      const double aE = coefs[1 - pos];
      const double cD = record->objGrad[D];
      // Room and stability are both tested before anything is modified, so a skipped row leaves
      // the problem as it was.
      if (!checkCWBufferConditions(zq, i, E, D, record->colStore, 1)) {
        if (dbg > 1) {
          zql_printf(zq, "    -> Impossible to apply simple substitution from %s: %s := (%g - %g * %s) / %g\n",
                     presolveConName(zq, i, cname), presolveVarName(zq, D, dname), r, aE,
                     presolveVarName(zq, E, ename), aD);
        }
        // Another sweep is worthwhile only if a request for room was really filed. A row refused
        // for stability does not cause one.
        retry = record->missingColBuffer != nullptr;
        continue;
      }
      const int pair[2] = {E, D};
      const double pairCoefs[2] = {aE, aD};
      if (!checkNumericalStabilityCondition(zq, i, 2, pair, pairCoefs, D, aD, record->colStore)) {
        if (dbg >= 2) {
          zql_printf(zq, "    -> Skipped simple substitution (numerical stability): %s: %s := (%g - %g * %s) / %g\n",
                     presolveConName(zq, i, cname), presolveVarName(zq, D, dname), r, aE,
                     presolveVarName(zq, E, ename), aD);
        }
        continue;
      }
      if (dbg > 1) {
        zql_printf(zq, "    ->Substitution from %s: %s := (%g - %g * %s) / %g\n", presolveConName(zq, i, cname),
                   presolveVarName(zq, D, dname), r, aE, presolveVarName(zq, E, ename), aD);
      }
      // Has to come before the record is filled, because the record stores the bounds of x_E after
      // they were tightened. A negative code ends the whole reduction, with the timer stopped
      // first.
      const int rc = transferBounds(zq, record, i, D, E, r, aD, aE);
      if (rc < 0) {
        stopTimer(zq->profile, kSimpleSubstitutionTimer);
        return rc;
      }
      const int k = record->num_simple_substitutions;
      PSVSimpleSubstitution& e = record->simpleSubstitutions[k];
      // The column of x_D is saved while the store still holds it; it drives the row updates below
      // and the recovery of x_D later. Row i is not marked as removed yet, hence it is skipped
      // explicitly.
      ZqSparseVectorOwner colOwner(presolveGetCol(zq, record->colStore, D, i));
      e = PSVSimpleSubstitution{i, D, E, zq->app_xLoPresolve[E], zq->app_xUpPresolve[E], aD, cD, aE, r, 0, nullptr,
                                colOwner.get()};
      presolveRemoveVariable(zq, D, kRemovedSimpleSubst);
      presolveRemoveConstraint(zq, i, kConRemovedSimpleSubst);
      const double old = record->objGrad[E];
      // The objective term cD * x_D turns into -cD * aE / aD for x_E. With cD = 3, aE = 4 and aD =
      // 2 the gradient of x_E drops by 6.
      record->objGrad[E] -= cD * (aE / aD);
      if (dbg > 1 && record->objGrad[E] != old) {
        zql_printf(zq, "      Objective update: %s: %g -> %g\n", presolveVarName(zq, E, ename), old,
                   record->objGrad[E]);
      }
      substituteInRows(zq, record, D, E, r, aD, aE, e.substiCol);
      // Only the column of x_D and row i are emptied. The entry of row i in the column of x_E
      // stays behind and is passed over through con_removed.
      removeRow(record->colStore, D);
      removeRow(record->rowStore, i);
      if (PSVStackAddOperation(record->opStack, PSV_SIMPLE_SUBSTITUTION, k, &e) == 0) {
        // The record owns the column from now on.
        record->num_simple_substitutions += 1;
        colOwner.release();
      } else {
        // Without a stack entry the owner frees the column at the end of this iteration, so the
        // slot must not keep a pointer to it.
        e.substiCol = nullptr;
      }
    }
  }
  stopTimer(zq->profile, kSimpleSubstitutionTimer);
  return 0;
}

// Books the part of x_j in the objective and constraint values, or takes it out when remove is
// set. The reduced rows contain kept coefficients changed by the substitution and bounds shifted
// by a constant; the loop over S undoes that change. With aj = 2, kept coefficient 4, r = 10 and
// x_k = 1, x_j is 3. For a column entry 5 the Jacobian part adds 15 and the correction 1 * (4 / 2)
// * 5 = 10, together 25, which is the shifted constant 5 * 10 / 2.
void presolveResetLinSubstiConObjValues(ZQ_context* zq, int j, int nJacEntries, const int64_t* jacEntries, int n,
                                        const int* kept, double aj, const double* keptCoefs, const ZqSparseVector* S,
                                        int remove) {
  const double sign = remove ? -1.0 : 1.0;
  const double v = zq->app_x[j];
  if (zq->obj_grad) zq->obj_value += sign * v * zq->obj_grad[j];
  if (!zq->con_values) return;
  if (zq->jac) {
    for (int q = 0; q < nJacEntries; ++q) {
      const int64_t p = jacEntries[q];
      zq->con_values[zq->jac_index_cons[p]] += sign * v * zq->jac[p];
    }
  }
  if (!S) return;
  for (int t = 0; t < n; ++t) {
    const int k = kept[t];
    // The list may contain x_j itself, whose part is already booked above.
    if (k == j || zq->var_removed[k]) continue;
    const double factor = zq->app_x[k] * (keptCoefs[t] / aj);
    for (int q = 0; q < S->n; ++q) zq->con_values[S->indices[q]] += sign * factor * S->values[q];
  }
}

// Solves the equation for x_j from the kept values in app_x, which must therefore be up to date
// before the call. Returns 1 only if x_j changed, so a caller can tell whether dependent values
// are stale.
int presolveLinSubstiUpdateApp(ZQ_context* zq, int j, int n, const int* kept, const double* keptCoefs, double aj,
                               double r) {
  double rest = r;
  for (int t = 0; t < n; ++t) {
    if (kept[t] != j) rest -= keptCoefs[t] * zq->app_x[kept[t]];
  }
  const double x = rest / aj;
  if (x == zq->app_x[j]) return 0;
  zq->app_x[j] = x;
  return 1;
}

// Repeats on freshly evaluated data what the reduction did to the problem: the gradient of x_j is
// spread over the kept variables, and the constant r / aj times the column is taken off the
// constraint values. Without grad nothing is done, not even to cvals.
int presolveLinSubstiUpdatePre(ZQ_context*, int j, int n, const int* kept, const double* keptCoefs,
                               const ZqSparseVector* S, double aj, double cj, double r, double* grad, double* cvals) {
  if (!grad) return 0;
  for (int t = 0; t < n; ++t) {
    if (kept[t] != j) grad[kept[t]] -= (cj / aj) * keptCoefs[t];
  }
  if (cvals && S) {
    for (int q = 0; q < S->n; ++q) cvals[S->indices[q]] -= (r / aj) * S->values[q];
  }
  return 1;
}

// The general routine expects lists, so the single kept variable is passed by address with length
// 1.
void presolveSimpleSubstitutionResetConObjValues(ZQ_context* zq, const PSVSimpleSubstitution* e, int remove) {
  presolveResetLinSubstiConObjValues(zq, e->substi, e->nJacEntries, e->jacEntries, 1, &e->stay, e->substiCoef,
                                     &e->stayCoef, e->substiCol, remove);
}

int presolveSimpleSubstitutionUpdateApp(ZQ_context* zq, const PSVSimpleSubstitution* e, int add) {
  const int changed = presolveLinSubstiUpdateApp(zq, e->substi, 1, &e->stay, &e->stayCoef, e->substiCoef, e->rhs);
  // Must follow the update of x_D, as the contribution is computed from the value now in app_x.
  // Contributions booked for an older value have to be taken out beforehand with remove set.
  if (add) presolveSimpleSubstitutionResetConObjValues(zq, e, 0);
  return changed;
}

int presolveSimpleSubstitutionUpdatePre(ZQ_context* zq, const PSVSimpleSubstitution* e, double* grad, double* cvals) {
  return presolveLinSubstiUpdatePre(zq, e->substi, 1, &e->stay, &e->stayCoef, e->substiCol, e->substiCoef,
                                    e->substiObjCoef, e->rhs, grad, cvals);
}

void postProcessSimpleSubstitution(ZQ_context* zq, void* data, double* dualResidual, double* lambda) {
  const auto* e = static_cast<const PSVSimpleSubstitution*>(data);
  if (!e) return;
  if (zq->opt.presolve_dbg > 1) {
    char cname[32];
    char dname[32];
    char ename[32];
    zql_printf(zq, "  ->PostProcess SimpleSubstitution: %s, substi=%s stay=%s\n", presolveConName(zq, e->cIndex, cname),
               presolveVarName(zq, e->substi, dname), presolveVarName(zq, e->stay, ename));
  }
  // Skips the multiplier recovery when x_D is no longer marked as eliminated by this reduction.
  if (!simpleEliminated(zq, e)) return;
  const ZqSparseVector* S = e->substiCol;
  // The saved column leaves out the equation itself, so its index and the pivot coefficient are
  // handed over separately. A record without a column is passed as an empty one.
  postProcessSubstitutedVar(zq, dualResidual, lambda, e->cIndex, e->substi, S ? S->n : 0, S ? S->indices : nullptr,
                            S ? S->values : nullptr, e->substiObjCoef, e->substiCoef);
}
