// The small operations out of which every reduction is built: removing a
// variable or a constraint, fixing a variable at a value (removing the
// linear rows it leaves empty, or proving one infeasible), moving a variable
// bound because of a constraint and dropping a redundant bound. They work
// in host indices and only mark what they remove; the presolved problem is
// renumbered once, at the end of the presolve.
#pragma once

struct ZQ_context;
struct ZqPresolve;

// Variable removal reasons.
inline constexpr int kRemovedFixed = 1;
inline constexpr int kRemovedDoubleton = 2;
inline constexpr int kRemovedForcing = 3;
inline constexpr int kRemovedSingletonVar = 5;
inline constexpr int kRemovedSimpleSubst = 10;
inline constexpr int kRemovedSubst = 11;
// Constraint removal reasons.
inline constexpr int kConRemovedFree = 0;
inline constexpr int kConRemovedSingleton = 1;
inline constexpr int kConRemovedEmpty = 5;
inline constexpr int kConRemovedWithSingletonVar = 6;
inline constexpr int kConRemovedSimpleSubst = 11;
inline constexpr int kConRemovedSubst = 12;
inline constexpr int kConRemovedImpliedEqDropped = 13;
inline constexpr int kConRemovedImpliedEqKept = 14;  // set on the kept row, which stays

void presolveRemoveVariable(ZQ_context* zq, int var, int reason);
void presolveRemoveConstraint(ZQ_context* zq, int con, int reason);
// Fixes var at value: removes it, sets its four bound arrays to value,
// removes the linear rows it leaves empty and stores its column for the
// postsolve. 0, or -204 when an emptied row violates its bounds.
int presolveFixVariable(ZQ_context* zq, ZqPresolve* record, int var, int reason, double value);
// A linear row whose variables are all removed: removed (0) or proved
// infeasible (-204).
int presolveRemoveEmptyConstraint(ZQ_context* zq, ZqPresolve* record, int con);
// Reports a row whose fixed value lies below its lower bound (belowLo) or
// above its upper bound, fills the presolve error and returns -204.
int presolveReportInfeasibleRow(ZQ_context* zq, ZqPresolve* record, int row, double value, bool belowLo);
// Reports deduced bounds of var that cross, fills the presolve error and
// returns -205.
int presolveReportCrossingBounds(ZQ_context* zq, ZqPresolve* record, int var, double lo, double up);
// Reports a variable whose deduced value lies below lo (or above up), fills
// the presolve error and returns -205.
int presolveReportValueOutsideBounds(ZQ_context* zq, ZqPresolve* record, int var, double value, double lo,
                                     double up);
// Reports a linear variable that the objective drives to an infinite bound,
// fills the presolve error and returns -301 (ifFeasible, with the line that
// says so) or -300.
int presolveReportUnboundedVar(ZQ_context* zq, ZqPresolve* record, int var, bool ifFeasible);
// The empty-row test over the rows of one column, without fixing anything.
int presolveCheckForEmptyConstraint(ZQ_context* zq, ZqPresolve* record, int var);
// Bound moves (side 1 lower, 2 upper): 1 when the bound strictly improved.
int presolveUpdateTightVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con, int boundKind,
                                     double value, double aux);
int presolveUpdatePreVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con, int boundKind,
                                   double value, double aux);
int presolveDropRedundantVarBndFromCon(ZQ_context* zq, ZqPresolve* record, int side, int var, int con,
                                       int boundKind, const int* bndKindOfVar);
