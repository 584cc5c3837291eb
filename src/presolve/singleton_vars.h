// Singleton variables and doubleton equalities: a linear variable that
// occurs in one live row, which the objective drives onto one of the row's
// bounds, leaves the problem with that row and is recomputed from the row
// whenever the host point is needed; a variable in no row is fixed at the
// bound its objective coefficient drives it to; a doubleton equality moves
// its singleton variable's bounds onto the other variable; a doubleton
// equality with a complementarity variable is recorded so that the variable
// can be recomputed from the row before a solve.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;
struct PSVSingVar;
struct PSVDoubleton;

PSVSingVar* PSVSingVarConstruct(ZQ_context* zq, int count);
// Frees the position lists of the first count entries, then the array.
void PSVSingVarDestruct(PSVSingVar** array, int count);

// Linear variables in no constraint, plus linear variables with exactly one
// Jacobian entry (0 with integer variables).
int presolveCountSingletonVars(ZQ_context* zq, ZqPresolve* record);
// One pass (pass from 1): doubleton equalities, then free and singleton
// columns. 0, -205 (crossing bounds) or -301 (unbounded column).
int presolveSingletonVars(ZQ_context* zq, ZqPresolve* record, int pass, const int* inCallback);
// The complementarity doubletons alone (first pass, level below 2).
int presolveCompSingletonVars(ZQ_context* zq, ZqPresolve* record, const int* inCallback);
// Column data of the live part of the linear rows: live-row count, the
// single row (-1 when more), its coefficient and the objective entry (0
// when more than one row).
void setColumnCountsForSingletonVariables(ZQ_context* zq, ZqPresolve* record, int* colCount, int* colRow,
                                          double* colCoef, double* colObj);
// Bounds on x_var implied by row con with coefficient a (status [app_n]
// receives the bound each other variable contributed); the output is left
// unchanged for a = 0.
void singletonVarImpliedLoBnd(ZQ_context* zq, ZqPresolve* record, int var, int con, int* status, double* out,
                              double a);
void singletonVarImpliedUpBnd(ZQ_context* zq, ZqPresolve* record, int var, int con, int* status, double* out,
                              double a);
// Fills the Jacobian position lists of the eliminated variables.
void presolveFinalizeSingletonVars(ZQ_context* zq, ZqPresolve* record);

// Replay around an evaluation.
void presolveSingletonVarResetConObjValues(ZQ_context* zq, const PSVSingVar* entry, int remove);
int presolveSingVarUpdateApp(ZQ_context* zq, ZqPresolve* record, const PSVSingVar* entry, int clamp, int add,
                             double margin);
int presolveSingVarUpdatePreObjGrad(ZQ_context* zq, ZqPresolve* record, double objCoef, double jacCoef, int var,
                                    int con, double* grad);

// Multipliers of the rows removed with singleton variables, for the
// request code being served, into lambda [app_m + app_n].
void presolveSingVarGetLambdaFor(ZQ_context* zq, ZqPresolve* record, int requestCode, double* lambda);
// Recomputes the complementarity doubleton variables (marked as slacks)
// from their rows at x; clamp moves them into their host bounds by margin.
// Returns how many changed.
int presolveResetMPECSingletonVar(ZQ_context* zq, ZqPresolve* record, int mode, int clamp, const double* cLo,
                                  const double* cUp, double margin, double* objGrad, double* c, double* obj,
                                  double* x);

// Postsolve.
void postProcessSingVar(ZQ_context* zq, ZqPresolve* record, void* entry, double* dualResidual, double* lambda);
// The shared step of every substituted variable: the row's multiplier from
// the variable's dual equation (storedRows/storedCoefs: the variable's
// other rows, may be empty).
void postProcessSubstitutedVar(ZQ_context* zq, double* dualResidual, double* lambda, int con, int var,
                               int nStored, const int* storedRows, const double* storedCoefs, double objCoef,
                               double coef);
// dualResidual[k] += delta * a_k over the entries of host row con: the
// residual after the row's multiplier moved by delta.
void presolveAddRowToResidual(ZQ_context* zq, int con, double delta, double* dualResidual);
void postProcessDoubletonEquality(ZQ_context* zq, double* dualResidual, double* lambda, int con, int other, int sing,
                                  double singCoef, double otherCoef, int bndInfo);
void postProcessDoubleton(ZQ_context* zq, ZqPresolve* record, const PSVDoubleton* entry, double* dualResidual,
                          double* lambda);
