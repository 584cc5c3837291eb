// Substitution of a variable through a linear equality: x_D = (r - sum of
// the row's other terms) / a_D. The simple form works on equalities with two
// live variables; the pieces shared with the implied-free form (the choice
// of the variable, the stability and room tests, the copy of a column, the
// replay around an evaluation and the multiplier of the removed row) live
// here too.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;
struct SparseStorage;
struct ZqSparseVector;
struct PSVSimpleSubstitution;

// Zero-filled entries; the destructor frees the position lists and stored
// columns of the first count entries, then the array.
PSVSimpleSubstitution* PSVSimpleSubstitutionConstruct(ZQ_context* zq, int count);
void PSVSimpleSubstitutionDestruct(PSVSimpleSubstitution** array, int count);

// One sweep over the two-variable equalities; 0, or -205 when a bound moved
// onto the kept variable crosses its other bound.
int presolveSimpleSubstitution(ZQ_context* zq, ZqPresolve* record);
// Whether row con is a two-variable equality the reduction may use.
int conSimpleSubstitutionApplies(ZQ_context* zq, ZqPresolve* record, int con);
int presolveCountSimpleSubstitution(ZQ_context* zq, ZqPresolve* record);

// Position in vars of the variable to eliminate from row con, or -1.
// checkImpliedFree asks that it be implied free (failures are marked in
// notImpliedFree [app_n], which may be NULL), checkFillin that it creates
// no more new entries in its other rows than the fill-in limit.
int chooseSubstitutedVar(ZQ_context* zq, ZqPresolve* record, int con, int n, const int* vars, const double* coefs,
                         const SparseStorage* colStore, int checkImpliedFree, int checkFillin, int* notImpliedFree);
int chooseDoubletonSubstitutedVar(ZQ_context* zq, ZqPresolve* record, int firstVar, int secondVar, int con,
                                  const SparseStorage* colStore, double firstCoef, double secondCoef);
// 1 when dividing by pivot (pivotVar's coefficient in row con) keeps the
// rewritten coefficients within bounds.
int checkNumericalStabilityCondition(ZQ_context* zq, int con, int n, const int* vars, const double* coefs,
                                     int pivotVar, double pivot, const SparseStorage* colStore);
int checkDoubletonNumericalStabilityCondition(ZQ_context* zq, int con, int firstVar, int secondVar,
                                              const SparseStorage* colStore, double firstCoef, double secondCoef);
// 1 when column keptVar has room for the rows of substVar (other than con)
// it lacks; otherwise, with request, files a spare-room request.
int checkCWBufferConditions(ZQ_context* zq, int con, int keptVar, int substVar, const SparseStorage* colStore,
                            int request);
// Entries of column var in the live rows other than skipRow, in storage
// order (a new vector).
ZqSparseVector* presolveGetCol(ZQ_context* zq, const SparseStorage* colStore, int var, int skipRow);
// Value of a linear row at the host point: fixed variables at their fixed
// value, live ones at app_x, other removed ones left out.
double evalAppLinearConstraint(ZQ_context* zq, ZqPresolve* record, int con);
// Right-hand side of equality con less its constant and the contributions
// of its fixed variables.
double substitutionRhs(const ZQ_context* zq, const SparseStorage* rowStore, int con);
// Moves the bounds of row q by -shift after a substitution (the lines
// printed with %e when wide, else %g).
void substitutionShiftRowBounds(ZQ_context* zq, int q, double shift, bool wide);
// Whether row (or column) row of the store holds index var.
bool storeRowHas(const SparseStorage* store, int row, int var);
// Bounds moved onto the kept variable E of a_D x_D + a_E x_E = r from the
// bounds lD, uD of x_D (rounded for an integer E).
void computeLowerUpperImpliedBound(ZQ_context* zq, int keptIsInteger, double r, double aD, double aE, double lD,
                                   double uD, double* lo, double* up);

// Replay of a substitution of x_j through kept variables (n of them,
// coefficients keptCoefs, x_j itself skipped when listed), pivot aj,
// right-hand side r and stored column S.
void presolveResetLinSubstiConObjValues(ZQ_context* zq, int j, int nJacEntries, const int64_t* jacEntries, int n,
                                        const int* kept, double aj, const double* keptCoefs, const ZqSparseVector* S,
                                        int remove);
int presolveLinSubstiUpdateApp(ZQ_context* zq, int j, int n, const int* kept, const double* keptCoefs, double aj,
                               double r);
int presolveLinSubstiUpdatePre(ZQ_context* zq, int j, int n, const int* kept, const double* keptCoefs,
                               const ZqSparseVector* S, double aj, double cj, double r, double* grad, double* cvals);

void presolveSimpleSubstitutionResetConObjValues(ZQ_context* zq, const PSVSimpleSubstitution* e, int remove);
int presolveSimpleSubstitutionUpdateApp(ZQ_context* zq, const PSVSimpleSubstitution* e, int add);
int presolveSimpleSubstitutionUpdatePre(ZQ_context* zq, const PSVSimpleSubstitution* e, double* grad, double* cvals);

void postProcessSimpleSubstitution(ZQ_context* zq, void* entry, double* dualResidual, double* lambda);
