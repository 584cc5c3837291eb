// Implied-free substitution.
#include "presolve/implied_free.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "eval/feastol.h"
#include "presolve/activities.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "presolve/substitution.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"

namespace {

// Eliminates a variable x_G by solving an equality row for it, where the other rows already imply
// the bounds of x_G. presolveSubstitution lists the eligible rows, shortest first, and sweeps them
// with substituteRow, which checks room and numerical stability before it changes anything. A
// substitution changes the objective gradient, the row store and the column store together, and
// these must stay consistent. The PSVSubstitution item keeps copies of the row and the column for
// the later updates and the postsolve.
constexpr int kSubstitutionTimer = kZqWallPresolveRedFirst + 8;
constexpr double kDoubleEps = 2.220446049250313e-16;

bool liveLinearRow(const ZQ_context* zq, int i) {
  return !zq->con_removed[i] && zq->con_types && zq->con_types[i] == 1;
}

// Number of the live listed variables, other than skipVar, that row lacks.
int missingInRow(const ZQ_context* zq, const SparseStorage* rs, int row, int skipVar, int n, const int* vars) {
  // This is the fill-in one row would suffer: substituting z from a row in x, y and z into a row
  // that has only x and z adds one new entry, for y.
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    const int v = vars[k];
    if (v == skipVar || zq->var_removed[v]) continue;
    if (!storeRowHas(rs, row, v)) ++missing;
  }
  return missing;
}

// Calls fn(row, bound) for every bound that a live linear row of x_j
// implies; side -1 for a bound from the row's upper bound, +1 from its
// lower bound, lower says which bound of x_j it is.
template <class Fn>
void forImpliedBounds(ZQ_context* zq, ZqPresolve* record, int j, Fn&& fn) {
  // Solves each row for x_j with the other variables at their extremes. For 2x + y <= 10 with y >=
  // 4 the rest is at least 4, so x <= (10 - 4) / 2 = 3, reported as an upper bound with side -1.
  const double inf = zq->opt.bndrange;
  const SparseStorage* cs = record->colStore;
  const SparseStorage* rs = record->rowStore;
  for (int64_t p = cs->rows[j].start; p < cs->rows[j].end; ++p) {
    const int d = cs->cols[p];
    const double e = cs->values[p];
    // The coefficient becomes a divisor below, so one that is practically 0 has to be skipped.
    if (!liveLinearRow(zq, d) || equalFloats(e, 0.0, kDoubleEps)) continue;
    const ZqRowActivity* act = record->activities ? &record->activities[d] : nullptr;
    if (zq->daCUpBnd[d] < inf) {
      // The row's minimum activity without x_j: from its record when that
      // is finite or infinite through x_j alone, else computed.
      double h = -DBL_MAX;
      if (act && act->minAct > -inf) {
        // Takes x_j's own share out of the recorded sum. This is right only while the record
        // reflects the current tight bounds and coefficients, hence the recomputation after each
        // pivot.
        h = act->minAct - e * (e > 0 ? zq->app_xLoTight[j] : zq->app_xUpTight[j]);
      } else if (!act || act->minInfVar == j) {
        h = presolveComputeMinActivity(zq, d, j, zq->app_xLoTight, zq->app_xUpTight, rs, nullptr, nullptr);
      }
      if (h > -inf) fn(d, -1, e < 0, (zq->daCUpBnd[d] - h) / e);
    }
    if (zq->daCLoBnd[d] > -inf) {
      // The mirror case: the row's lower bound against the largest activity of the other
      // variables.
      double h = DBL_MAX;
      if (act && act->maxAct < inf) {
        h = act->maxAct - e * (e > 0 ? zq->app_xUpTight[j] : zq->app_xLoTight[j]);
      } else if (!act || act->maxInfVar == j) {
        h = presolveComputeMaxActivity(zq, d, j, zq->app_xLoTight, zq->app_xUpTight, rs, nullptr, nullptr);
      }
      if (h < inf) fn(d, 1, e > 0, (zq->daCLoBnd[d] - h) / e);
    }
  }
}

// The removal reason is checked as well, since the variable may have left the problem through
// another reduction.
bool substEliminated(const ZQ_context* zq, const PSVSubstitution* e) {
  const int j = e->row->indices[e->substiPos];
  return zq->var_removed[j] && zq->var_remove_reason[j] == kRemovedSubst;
}

// Subtracts the substituted row from every other row of x_G.
void pivotIntoRows(ZQ_context* zq, ZqPresolve* record, const PSVSubstitution& e) {
  // Each row q loses aqG / aG times the substituted row. With 2x + y = 6 solved for x, a row 4x +
  // 3y loses it twice: y's coefficient becomes 3 - 2 = 1, and the bounds shift by 4 * 6 / 2 = 12.
  const int dbg = zq->opt.presolve_dbg;
  const double zeroTol = zq->opt.presolveop_substitution_zero_tol;
  const ZqSparseVector* row = e.row;
  const int pos = e.substiPos;
  const double aG = row->values[pos];
  char cname[32];
  char vname[32];
  for (int t = 0; t < e.substiCol->n; ++t) {
    const int q = e.substiCol->indices[t];
    const double aqG = e.substiCol->values[t];
    if (dbg > 1) {
      zql_printf(zq, "      Coefficient increments: %s:", presolveConName(zq, q, cname));
      for (int k = 0; k < row->n; ++k) {
        if (k != pos) zql_printf(zq, " %+g %s", -aqG * row->values[k] / aG, presolveVarName(zq, row->indices[k], vname));
      }
      zql_printf(zq, "\n");
    }
    pivotRowInOtherRow(zq, record->rowStore, q, pos, row->n, row->indices, aqG, zeroTol, row->values);
    // The column store gets the same increments under the same zero tolerance as the row store, or
    // the two would disagree about which entries exist. The entry of x_G is skipped because its
    // whole column is removed afterwards.
    for (int k = 0; k < row->n; ++k) {
      if (k != pos) updateCoeffInRow(zq, record->colStore, row->indices[k], q, -aqG * row->values[k] / aG, zeroTol);
    }
    if (e.rhs != 0.0) substitutionShiftRowBounds(zq, q, aqG * (e.rhs / aG), true);
    record->rowExcluded[q] = 1;
    // The coefficients and possibly the bounds of q have changed, so its activity record is stale
    // until this call.
    presolveComputeRowActivities(zq, record, q);
  }
}

// Tries row t; true when it was used, and sets retry when room is missing.
bool substituteRow(ZQ_context* zq, ZqPresolve* record, int t, int* notImpliedFree, bool* retry) {
  const int dbg = zq->opt.presolve_dbg;
  const double r = substitutionRhs(zq, record->rowStore, t);
  ZqSparseVectorOwner rowOwner(presolveGetRow(zq, record->rowStore, t, -1));
  // vars and coefs point into this private copy, so they stay valid while the stores are changed
  // below, and also after the record has taken over the vector.
  ZqSparseVector* row = rowOwner.get();
  const int n = row->n;
  const int* vars = row->indices;
  const double* coefs = row->values;
  // The result is a position within the row and not a variable number; a negative one means that
  // no variable qualifies.
  const int pos = chooseSubstitutedVar(zq, record, t, n, vars, coefs, record->colStore, 1, 1, notImpliedFree);
  if (pos < 0) return false;
  const int G = vars[pos];
  const double aG = coefs[pos];
  const double cG = record->objGrad[G];
  bool room = checkRWBufferFillInConditions(zq, record, t, G, n, vars, 1) != 0;
  // The loop goes on after a failure so that every column short of room is asked about in the same
  // sweep.
  for (int k = 0; k < n; ++k) {
    if (k != pos && !checkCWBufferConditions(zq, t, vars[k], G, record->colStore, 1)) room = false;
  }
  if (!room) {
    // Only missing buffer room justifies another sweep; without such a request the row is simply
    // passed over.
    if (record->missingColBuffer || record->missingRowBuffer) *retry = true;
    return false;
  }
  if (!checkNumericalStabilityCondition(zq, t, n, vars, coefs, G, aG, record->colStore)) {
    if (dbg >= 2) zql_printf(zq, "    -> Skipped substitution (numerical stability)");
    return false;
  }
  char cname[32];
  char vname[32];
  if (dbg > 1) {
    zql_printf(zq, "    ->Substitution");
    zql_printf(zq, " from %s: %s := (%g", presolveConName(zq, t, cname), presolveVarName(zq, G, vname), r);
    for (int k = 0; k < n; ++k) {
      if (k != pos) zql_printf(zq, " %+g %s", -coefs[k], presolveVarName(zq, vars[k], vname));
    }
    zql_printf(zq, ") / %g (involved constraints=%d)\n", aG, getRowSize(record->colStore, G) - 1);
  }
  const double inf = zq->opt.bndrange;
  const bool loFinite = zq->app_xLoPresolve[G] > -inf;
  const bool upFinite = zq->app_xUpPresolve[G] < inf;
  // The bounds of x_G vanish with it, so whatever implied them must really hold in the reduced
  // problem. The tight bounds that the implying rows rely on are therefore made actual bounds
  // first.
  if (loFinite || upFinite) {
    double impLo = 0.0, impUp = 0.0;
    int loRow = -1, loSide = 0, upRow = -1, upSide = 0;
    getLinVarImpliedBounds(zq, record, G, &impLo, &impUp, &loRow, &loSide, &upRow, &upSide);
    if (loFinite && loRow >= 0) forceImpactingTightBoundOneRow(zq, record, G, loRow, loSide);
    if (upFinite && upRow >= 0) forceImpactingTightBoundOneRow(zq, record, G, upRow, upSide);
  }
  const int k = record->num_substitutions;
  PSVSubstitution& e = record->substitutions[k];
  // The column is copied without row t and before any removal or pivot, so the item keeps the
  // coefficients as they were at the moment of substitution.
  ZqSparseVectorOwner colOwner(presolveGetCol(zq, record->colStore, G, t));
  e = PSVSubstitution{t, pos, cG, r, row, colOwner.get(), 0, nullptr};
  presolveRemoveVariable(zq, G, kRemovedSubst);
  presolveRemoveConstraint(zq, t, kConRemovedSubst);
  if (cG != 0.0) {
    for (int q = 0; q < n; ++q) {
      if (q == pos) continue;
      const int v = vars[q];
      const double old = record->objGrad[v];
      // The cost of x_G passes to the other variables. With cG = 4, aG = 2 and a coefficient of 3
      // for y, y's cost falls by 3 / 2 * 4 = 6.
      record->objGrad[v] -= (coefs[q] / aG) * cG;
      if (dbg > 1 && record->objGrad[v] != old) {
        zql_printf(zq, "      Objective update: %s: %g -> %g\n", presolveVarName(zq, v, vname), old, record->objGrad[v]);
      }
    }
  }
  pivotIntoRows(zq, record, e);
  removeRow(record->colStore, G);
  removeRow(record->rowStore, t);
  if (PSVStackAddOperation(record->opStack, PSV_SUBSTITUTION, k, &e) == 0) {
    // The record owns both vectors from now on.
    record->num_substitutions += 1;
    rowOwner.release();
    colOwner.release();
  } else {
    // After a failed push the local owners still free both vectors, so the record must not keep
    // pointers to them.
    e.row = nullptr;
    e.substiCol = nullptr;
  }
  return true;
}

}  // namespace

PSVSubstitution* PSVSubstitutionConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVSubstitution)) * std::max(count, 1));
  return static_cast<PSVSubstitution*>(block);
}

void PSVSubstitutionDestruct(PSVSubstitution** array, int count) {
  if (!array || !*array) return;
  // Each item's pointers are read, so count must cover only items that have been filled.
  for (int k = 0; k < count; ++k) {
    zqFree(&(*array)[k].jacEntries);
    destructSparseVector(&(*array)[k].row);
    destructSparseVector(&(*array)[k].substiCol);
  }
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

// The capacity is the full row size, which is enough because removed variables and skipVar can
// only shorten the result. The caller owns the vector.
ZqSparseVector* presolveGetRow(ZQ_context* zq, const SparseStorage* rs, int con, int skipVar) {
  ZqSparseVector* v = constructSparseVector(zq, getRowSize(rs, con));
  SparseStorageFillRow(zq, rs, con, v, zq->var_removed, skipVar);
  return v;
}

int getConNbVariables(ZQ_context* zq, const SparseStorage* rs, int con, int skipVar) {
  int count = 0;
  for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
    const int v = rs->cols[p];
    if (v != skipVar && !zq->var_removed[v]) ++count;
  }
  return count;
}

// Asks whether the variable's own bounds could be dropped. With x >= 0, rows that imply x >= 1
// make the bound redundant, while rows that imply only x >= -1 do not; no tolerance is applied.
int isLinVarImpliedFree(ZQ_context* zq, ZqPresolve* record, int j) {
  const double inf = zq->opt.bndrange;
  const double lo = zq->app_xLoPresolve[j];
  const double up = zq->app_xUpPresolve[j];
  if (lo <= -inf && up >= inf) return 1;
  double impLo = -inf;
  double impUp = inf;
  forImpliedBounds(zq, record, j, [&](int, int, bool lower, double f) {
    if (lower) {
      impLo = std::max(impLo, f);
    } else {
      impUp = std::min(impUp, f);
    }
  });
  if (lo > -inf && impLo < lo) return 0;
  if (up < inf && impUp > up) return 0;
  return 1;
}

void getLinVarImpliedBounds(ZQ_context* zq, ZqPresolve* record, int j, double* impLo, double* impUp, int* loRow,
                            int* loSide, int* upRow, int* upSide) {
  const double inf = zq->opt.bndrange;
  *impLo = -inf;
  *impUp = inf;
  *loRow = *upRow = -1;
  *loSide = *upSide = 0;
  // The strict comparison lets the first row win a tie, and a side that no row bounds keeps its
  // row at -1.
  forImpliedBounds(zq, record, j, [&](int row, int side, bool lower, double f) {
    if (lower && f > *impLo) {
      *impLo = f;
      *loRow = row;
      *loSide = side;
    } else if (!lower && f < *impUp) {
      *impUp = f;
      *upRow = row;
      *upSide = side;
    }
  });
}

// Makes the deduced bounds behind one implied bound permanent. The side tells which activity was
// used, and with the sign of d which bound of each variable entered it.
void forceImpactingTightBoundOneRow(ZQ_context* zq, ZqPresolve* record, int j, int row, int side) {
  const SparseStorage* rs = record->rowStore;
  const int dbg = zq->opt.presolve_dbg;
  char vname[32];
  for (int64_t p = rs->rows[row].start; p < rs->rows[row].end; ++p) {
    const int v = rs->cols[p];
    const double d = rs->values[p];
    if (v == j || zq->var_removed[v]) continue;
    // Side -1 comes from the row's upper bound and so from its smallest activity, which uses the
    // lower bound where d > 0 and the upper bound where d < 0.
    const bool lowerUsed = (d > 0 && side == -1) || (d < 0 && side == 1);
    const bool upperUsed = (d > 0 && side == 1) || (d < 0 && side == -1);
    // The presolved bound is replaced only by a tighter one, so a bound is never loosened here.
    if (lowerUsed && zq->app_xLoTight[v] > zq->app_xLoPresolve[v]) {
      if (dbg > 1) {
        zql_printf(zq, "      Inf raised: %s: %g -> %g (from previous deduction)\n", presolveVarName(zq, v, vname),
                   zq->app_xLoPresolve[v], zq->app_xLoTight[v]);
      }
      zq->app_xLoPresolve[v] = zq->app_xLoTight[v];
    }
    if (upperUsed && zq->app_xUpPresolve[v] > zq->app_xUpTight[v]) {
      if (dbg > 1) {
        zql_printf(zq, "      Sup lowered: %s: %g -> %g (from previous deduction)\n", presolveVarName(zq, v, vname),
                   zq->app_xUpPresolve[v], zq->app_xUpTight[v]);
      }
      zq->app_xUpPresolve[v] = zq->app_xUpTight[v];
    }
  }
}

void forceImpactingTightBounds(ZQ_context* zq, ZqPresolve* record, int j) {
  const double inf = zq->opt.bndrange;
  const bool loFinite = zq->app_xLoPresolve[j] > -inf;
  const bool upFinite = zq->app_xUpPresolve[j] < inf;
  // A variable without finite bounds loses nothing when it is eliminated, so no deduction has to
  // be made permanent for it.
  if (!loFinite && !upFinite) return;
  double impLo = 0.0, impUp = 0.0;
  int loRow = -1, loSide = 0, upRow = -1, upSide = 0;
  getLinVarImpliedBounds(zq, record, j, &impLo, &impUp, &loRow, &loSide, &upRow, &upSide);
  if (loFinite && loRow >= 0) forceImpactingTightBoundOneRow(zq, record, j, loRow, loSide);
  if (upFinite && upRow >= 0) forceImpactingTightBoundOneRow(zq, record, j, upRow, upSide);
}

// Adds up the new entries the substitution would create over all the other rows of substVar and
// checks that each row has room for its share.
int checkRWBufferFillInConditions(ZQ_context* zq, ZqPresolve* record, int con, int substVar, int n, const int* vars,
                                  int request) {
  const SparseStorage* cs = record->colStore;
  const SparseStorage* rs = record->rowStore;
  int result = 1;
  int64_t sum = 0;
  for (int64_t p = cs->rows[substVar].start; p < cs->rows[substVar].end; ++p) {
    const int q = cs->cols[p];
    if (q == con || zq->con_removed[q]) continue;
    const int b = missingInRow(zq, rs, q, substVar, n, vars);
    // A shortage is noted and the loop goes on, so one call can request room for several rows.
    if (request && getBufferSize(rs, q) < b) {
      setMissingRowBuffer(zq, record, q, b);
      result = 0;
    }
    sum += b;
    // Beyond the fill limit the substitution is refused at once, however much buffer there is;
    // requests made for earlier rows stay in place.
    if (sum > zq->presolve_fill_limit) return 0;
  }
  return result;
}

int getRowNbOtherVariables(ZQ_context* zq, int con, int skipVar, int n, const int* vars, const SparseStorage* rs) {
  return missingInRow(zq, rs, con, skipVar, n, vars);
}

// The same room test for a single row, without the fill limit; a request goes to the presolve
// record held by the context, if there is one.
int checkRWBufferConditions(ZQ_context* zq, int con, int substVar, int n, const int* vars, const SparseStorage* rs,
                            int request) {
  const int missing = missingInRow(zq, rs, con, substVar, n, vars);
  if (getBufferSize(rs, con) >= missing) return 1;
  if (request && zq->presolve) setMissingRowBuffer(zq, zq->presolve, con, missing);
  return 0;
}

int getVarNbConstraints(ZQ_context* zq, const SparseStorage* cs, int var, int skipRow) {
  int count = 0;
  for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
    // A removed row may still be listed in the column, so the flag has to be tested.
    const int q = cs->cols[p];
    if (q != skipRow && !zq->con_removed[q]) ++count;
  }
  return count;
}

// Counts the rows in which otherVar would be a new entry: if var occurs in rows 1, 4 and 6 and
// otherVar only in row 4, the result is 2, less any row that is removed or skipped.
int getVariableNbOtherRows(ZQ_context* zq, int skipRow, int var, int otherVar, const SparseStorage* cs) {
  int count = 0;
  for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
    const int q = cs->cols[p];
    if (q == skipRow || zq->con_removed[q]) continue;
    if (!storeRowHas(cs, otherVar, q)) ++count;
  }
  return count;
}

// Accepts live linear equality rows whose live variables are all linear and without a
// complementarity partner, and of which there are at least three.
int conSubstitutionApplies(ZQ_context* zq, ZqPresolve* record, int con) {
  if (zq->con_removed[con] || presolveHostConType(zq, con) != 4) return 0;
  if (!zq->con_types || zq->con_types[con] != 1) return 0;
  const SparseStorage* rs = record->rowStore;
  int live = 0;
  bool allGiven = true;
  for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
    const int v = rs->cols[p];
    if (zq->var_removed[v]) continue;
    if (!presolveVarIsLinear(zq, v)) return 0;
    if (zq->num_compcons > 0 && zq->cc_partner && zq->cc_partner[v] >= 0) return 0;
    if (!presolveInitValueGiven(zq, v)) allGiven = false;
    ++live;
  }
  if (live < 3) return 0;
  // When every live variable has a given start, a row that the start misses by more than its
  // feasibility tolerance is left alone. Substituting there would replace the given start of the
  // eliminated variable by a different value computed from the row.
  if (!zq->no_initpt && zq->drv.presolve_initpt == 0 && allGiven) {
    const double gap = std::fabs(evalAppLinearConstraint(zq, record, con) - zq->daCLoBnd[con]);
    if (gap > getConFeasTol(zq, con)) return 0;
  }
  return 1;
}

// Applies the same eligibility test as the sweep but changes nothing, so it reports the rows that
// qualify at the time of the call.
int presolveCountSubstitution(ZQ_context* zq, ZqPresolve* record) {
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 1) zql_printf(zq, "    ->Entering presolveCountSubstitution...\n");
  int count = 0;
  for (int i = 0; i < zq->app_m; ++i) count += conSubstitutionApplies(zq, record, i);
  if (dbg > 1) zql_printf(zq, "    ->Leaving presolveCountSubstitution = %d\n", count);
  return count;
}

int presolveSubstitution(ZQ_context* zq, ZqPresolve* record) {
  const int dbg = zq->opt.presolve_dbg;
  if (!record || !record->substitutions || !record->rowStore) return 0;
  startTimer(zq->profile, kSubstitutionTimer);
  if (dbg > 1) zql_printf(zq, "  ->Entering presolveSubstitution...\n");
  bool anyLinear = false;
  // No row can qualify without a linear variable, so this scan avoids building the activities for
  // nothing.
  for (int j = 0; j < zq->app_n && !anyLinear; ++j) anyLinear = presolveVarIsLinear(zq, j) != 0;
  if (!anyLinear) {
    stopTimer(zq->profile, kSubstitutionTimer);
    return 0;
  }
  // The implied bounds are read from these records, so they have to exist before the first row is
  // tried.
  presolveComputeAllActivities(zq, record);
  ZqWork<int> notImpliedFree(zq, zq->app_n);
  ZqWork<int> rows(zq, zq->app_m);
  ZqWork<int> sizes(zq, zq->app_m);
  int count = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    if (!conSubstitutionApplies(zq, record, i)) continue;
    rows[count] = i;
    sizes[i] = getConNbVariables(zq, record->rowStore, i, -1);
    ++count;
  }
  // Shorter rows go first as they bring less fill-in, and the stable sort keeps equal sizes in row
  // order: sizes 5, 3, 3 for rows 0, 1, 2 give the order 1, 2, 0.
  std::stable_sort(rows.get(), rows.get() + count, [&](int a, int b) { return sizes[a] < sizes[b]; });
  bool retry = true;
  while (retry) {
    // Room requested in one sweep is dealt with here before the next sweep tries the rows again.
    // The call is made even when the list is empty.
    checkMissingBuffers(zq, record);
    if (count == 0) break;
    retry = false;
    for (int c = 0; c < count; ++c) {
      const int t = rows[c];
      // Earlier substitutions may have removed this row or changed its terms, so eligibility is
      // asked again. This also keeps rows already used from being taken twice on a retry.
      if (!conSubstitutionApplies(zq, record, t)) continue;
      substituteRow(zq, record, t, notImpliedFree.get(), &retry);
    }
  }
  // The activity records hold only while this sweep keeps them current.
  void* activities = record->activities;
  zql_free(&activities);
  // With a null pointer forImpliedBounds computes activities afresh and does not read stale
  // records.
  record->activities = nullptr;
  if (dbg > 1) {
    zql_printf(zq, "  ->Leaving presolveSubstitution: No implied-free: %d / Too large fillin: %d \n",
               record->passNoImpliedFree, record->passTooLargeFillin);
  }
  stopTimer(zq->profile, kSubstitutionTimer);
  return 0;
}

// The item stores only the position of x_G within the row, so the variable and its coefficient are
// both looked up through substiPos.
void presolveSubstitutionResetConObjValues(ZQ_context* zq, const PSVSubstitution* e, int remove) {
  const ZqSparseVector* row = e->row;
  presolveResetLinSubstiConObjValues(zq, row->indices[e->substiPos], e->nJacEntries, e->jacEntries, row->n,
                                     row->indices, row->values[e->substiPos], row->values, e->substiCol, remove);
}

int presolveSubstitutionUpdateApp(ZQ_context* zq, const PSVSubstitution* e, int add) {
  const ZqSparseVector* row = e->row;
  const int changed = presolveLinSubstiUpdateApp(zq, row->indices[e->substiPos], row->n, row->indices, row->values,
                                                 row->values[e->substiPos], e->rhs);
  // The stored Jacobian entries are reset after the variable has been given its value from the
  // row, and only when the caller asks for it.
  if (add) presolveSubstitutionResetConObjValues(zq, e, 0);
  return changed;
}

int presolveSubstitutionUpdatePre(ZQ_context* zq, const PSVSubstitution* e, double* grad, double* cvals) {
  const ZqSparseVector* row = e->row;
  return presolveLinSubstiUpdatePre(zq, row->indices[e->substiPos], row->n, row->indices, row->values, e->substiCol,
                                    row->values[e->substiPos], e->substiObjCoef, e->rhs, grad, cvals);
}

void postProcessSubstitution(ZQ_context* zq, void* data, double* dualResidual, double* lambda) {
  const auto* e = static_cast<const PSVSubstitution*>(data);
  if (!e) return;
  const int j = e->row->indices[e->substiPos];
  if (zq->opt.presolve_dbg > 1) {
    char cname[32];
    char vname[32];
    zql_printf(zq, "  ->PostProcess Substitution: %s, substi=%s\n", presolveConName(zq, e->cIndex, cname),
               presolveVarName(zq, j, vname));
  }
  // If the variable is no longer marked as substituted, dualResidual and lambda are left
  // untouched.
  if (!substEliminated(zq, e)) return;
  const ZqSparseVector* S = e->substiCol;
  // Row, column and objective coefficient come from the item, as they stood when the substitution
  // was made; a missing column is passed as one of length 0.
  postProcessSubstitutedVar(zq, dualResidual, lambda, e->cIndex, j, S ? S->n : 0, S ? S->indices : nullptr,
                            S ? S->values : nullptr, e->substiObjCoef, e->row->values[e->substiPos]);
}
