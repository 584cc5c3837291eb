// The presolve record of a solve: one sub-record per kind of reduction, the
// operation stack that lists every reduction in the order it was made, the
// postsolve tape, the reduction counters and per-pass statistics, the error
// found when the presolve proves the problem infeasible or unbounded, a copy
// of the objective gradient and the row- and column-wise copies of the
// linear part of the Jacobian. The context holds one pointer to it from the
// first presolve until the next presolve or its release.
#pragma once

#include <cstdint>

#include "presolve/op_stack.h"

struct ZQ_context;
struct SparseStorage;
struct PostSolveStorage;
struct ZqRowActivity;

// One fixed variable (host index, value, its entry on the postsolve tape).
struct PSVFixed {
  int var;
  double value;
  int storagePos;
  int spare;
};

// One row removed as a singleton: its variable and coefficient, which of
// the variable's bounds it moved and the bounds it deduced, and whether the
// variable may leave the problem at a value other than its initial one.
struct PSVSingCon {
  int cIndex;
  int xIndex;
  double coef;
  int uselo;
  int useup;
  double lo;
  double up;
  int shiftAllowed;
};
// One row removed by the forcing-row reduction: its kind (2 forcing at its
// lower bound, 3 at its upper bound, 4 implied free) and its entry on the
// postsolve tape (-1 for an implied free row).
struct PSVForcing { int con; int bndType; int storagePos; int spare; };
// A doubleton equality whose singleton variable moved its bounds onto the
// row's other variable (bndInfo: 1 lower, 2 upper, 3 both came from the row).
struct PSVDoubleton {
  int cIndex;
  int xIndexSing;
  int xIndexOther;
  int bndInfo;
  double otherLo;
  double otherUp;
  double otherCoef;
};
// A variable eliminated through its single row (or, for a complementarity
// doubleton, recomputed from it before a solve): the value follows from
// xJacCoef * x = rhs - (rest of the row). jacEntries lists the positions of
// the variable's column in the host Jacobian, in increasing order.
struct PSVSingVar {
  int cIndex;
  int xIndex;
  double xObjCoef;
  double xJacCoef;
  double rhs;
  int doubletonIndex;  // into doubletonCons, -1 for a singleton column
  int nJacEntries;
  int64_t* jacEntries;
};
// One variable bound moved because of a row (direction -1 lower raised, +1
// upper lowered), with the variable's coefficient there and the row's
// entry on the postsolve tape.
struct PSVStrengthenVarBnd {
  int var;
  int direction;
  int con;
  double coef;
  double bound;
  int storagePos;
};
// One strengthened coefficient: its position in the row store, the amount
// the coefficient went down by, the amounts the row's upper and lower bounds
// went down by, the row and the variable.
struct PSVstrengthenVarCoeff {
  int64_t rowPos;
  double coefChange;
  double upShift;
  double loShift;
  int con;
  int var;
};
// A constraint, or one side of it (-1 lower, +1 upper, 0 both), that
// another row implies.
struct PSVRedundantConstraint { int con; int side; };
// A bilinear constraint turned into the complementarity pair of its two
// variables (sign +1 for a positive coefficient bounded above, -1 below).
struct PSVImpliedComp { int con; int firstVar; int secondVar; int sign; };
struct ZqSparseVector;
// A two-variable equality a_D x_D + a_E x_E = rhs that eliminated x_D
// (substi) in favour of x_E (stay), with x_E's bounds after the transfer,
// x_D's objective coefficient and x_D's entries in the other rows at the
// time (substiCol). jacEntries lists x_D's host Jacobian positions.
struct PSVSimpleSubstitution {
  int cIndex;
  int substi;
  int stay;
  double stayLo;
  double stayUp;
  double substiCoef;
  double substiObjCoef;
  double stayCoef;
  double rhs;
  int nJacEntries;
  int64_t* jacEntries;
  ZqSparseVector* substiCol;
};
// An equality with three or more live variables that eliminated the
// implied free variable at substiPos of row (the row's live variables and
// coefficients at the time, the eliminated one included).
struct PSVSubstitution {
  int cIndex;
  int substiPos;
  double substiObjCoef;
  double rhs;
  ZqSparseVector* row;
  ZqSparseVector* substiCol;
  int nJacEntries;
  int64_t* jacEntries;
};
// Two one-sided rows that together make an equality: the one removed, the
// one kept as the equality, their bound kinds (1 lower only, 2 upper only)
// and whether their first live coefficients have the same sign.
struct PSVImpliedEq {
  int droppedCon;
  int keptCon;
  int droppedKind;
  int keptKind;
  int sameSign;
};

struct ZqPresolve {
  PSVFixed* fixedVars;
  PSVSingCon* singletonCons;
  PSVForcing* forcingCons;
  PSVDoubleton* doubletonCons;
  PSVSingVar* singletonVars;
  PSVStrengthenVarBnd* varBndStrengthening;
  PSVstrengthenVarCoeff* coeffStrengthening;
  PSVRedundantConstraint* redundantCons;
  PSVImpliedComp* impliedComps;
  PSVSimpleSubstitution* simpleSubstitutions;
  PSVSubstitution* substitutions;
  ZqOpStack* opStack;
  PSVImpliedEq* impliedEqs;
  PostSolveStorage* postsolveStorage;

  int pass;                      // current pass, from 0

  // Reduction counters (also reported in the solve statistics).
  int num_passes;
  int num_fixed_vars;
  int num_singleton_cons;
  int num_forcing_cons;
  int num_singleton_doubletons;  // doubleton equalities
  int num_singleton_vars;
  int num_other;                 // counted, not reported
  int num_var_bound_strengthenings;
  int num_var_coef_strengthenings;
  int num_redundant_cons;
  int num_implied_compcons;
  int num_simple_substitutions;
  int num_substitutions;         // implied-free substitutions
  int num_duplicate_cons;
  int num_implied_eqs;
  int varBndCapacity;            // room of varBndStrengthening, 0 when absent
  int coeffCapacity;             // room of coeffStrengthening, 0 when absent
  int nTotalOps;                 // sum of the counts, set at the end of the presolve

  // The presolve error: component 1 variable, 3 constraint, 0 none; host
  // index or -1; code -204, -205, -300, -301 or 0; how far the deduced value
  // lies outside its bound (0 for unboundedness).
  int err_component;
  int err_index;
  int err_code;
  double err_violation;

  // Statistics of the current pass.
  int passNoImpliedFree;
  int passTooLargeFillin;
  int passRedundantBnds;
  int passTightenedBnds;

  double* objGrad;               // [n] objective gradient at construction
  double* objGradStart;          // [n] the same, never folded: objGrad - objGradStart is the fold
  SparseStorage* rowStore;       // linear Jacobian by rows (m rows, n columns)
  SparseStorage* colStore;       // and by columns
  int* missingColBuffer;         // spare-room requests, NULL when none
  int* missingRowBuffer;
  int* rowExcluded;              // [m] rows rewritten by a substitution
  ZqRowActivity* activities;     // [m] created on first use

  // L2-norm constraints split in two rows (read by the cone identification).
  int* l2_split;                 // [app_m] or NULL

  // Sizes of the host problem the record was made for.
  int n;
  int m;
  int64_t nnzJ;
};

// A new record for the context's current problem, stored in zq->presolve.
// Out of memory unwinds to the recovery point.
ZqPresolve* PresolveConstruct(ZQ_context* zq);
// The host Jacobian's values (app_nnzJ) as the presolve reads them: an entry
// made of linear terms only holds the model's coefficient, the value every
// evaluation gives it (the same terms added in the same order), so that an
// analysis before any evaluation (the mixed-integer entry) sees the rows;
// any other entry holds the Jacobian's current value.
void presolveHostJacValues(ZQ_context* zq, double* values);
// Frees the record and clears the pointer; NULL does nothing.
void PresolveDestruct(ZQ_context* zq, ZqPresolve** presolve);
// Releases what only the presolve itself needs (both stores, the spare-room
// requests and the activity records).
void presolveAnalyzeClean(ZqPresolve* record);
// Releases the sub-records of the kinds that made no reduction.
void presolveReleaseEmptySubRecords(ZqPresolve* record);
// One line per kind of reduction with its count and time (presolve_dbg >= 1);
// with onlyNonZero only the kinds that made reductions.
void printPresolveStats(ZQ_context* zq, int onlyNonZero);
void resetPresolvePassStats(ZqPresolve* record);
// Releases every array of the presolved problem and the presolve's
// host-indexed arrays (context release and the start of a new presolve).
void presolveReleaseArrays(ZQ_context* zq);
