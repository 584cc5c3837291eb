// Implied-free substitution: an equality with three or more live variables
// defines one of them whose bounds the other rows already imply; that
// variable and the row leave the problem, and every other row of the
// variable gets a multiple of the equality subtracted.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;
struct SparseStorage;
struct ZqSparseVector;
struct PSVSubstitution;

PSVSubstitution* PSVSubstitutionConstruct(ZQ_context* zq, int count);
// Frees the position lists and both stored vectors of the first count
// entries, then the array.
void PSVSubstitutionDestruct(PSVSubstitution** array, int count);

// One sweep over the candidate equalities, fewest live variables first.
int presolveSubstitution(ZQ_context* zq, ZqPresolve* record);
int conSubstitutionApplies(ZQ_context* zq, ZqPresolve* record, int con);
int presolveCountSubstitution(ZQ_context* zq, ZqPresolve* record);

// 1 when x_j is free or its rows imply both of its finite presolved bounds.
int isLinVarImpliedFree(ZQ_context* zq, ZqPresolve* record, int j);
// The tightest bounds the rows of x_j imply, with the row and side (-1 the
// row's upper bound, +1 its lower bound) of each; row -1, side 0 when none.
void getLinVarImpliedBounds(ZQ_context* zq, ZqPresolve* record, int j, double* impLo, double* impUp, int* loRow,
                            int* loSide, int* upRow, int* upSide);
// Turns into presolved bounds the tightened bounds of the other variables
// of row on which an implied bound of x_j rests.
void forceImpactingTightBoundOneRow(ZQ_context* zq, ZqPresolve* record, int j, int row, int side);
void forceImpactingTightBounds(ZQ_context* zq, ZqPresolve* record, int j);

// Fill-in and room in the other rows of substVar when row con (vars) is
// subtracted from them; with request the shortages are filed.
int checkRWBufferFillInConditions(ZQ_context* zq, ZqPresolve* record, int con, int substVar, int n, const int* vars,
                                  int request);
int checkRWBufferConditions(ZQ_context* zq, int con, int substVar, int n, const int* vars,
                            const SparseStorage* rowStore, int request);
int getRowNbOtherVariables(ZQ_context* zq, int con, int skipVar, int n, const int* vars, const SparseStorage* rowStore);
int getVarNbConstraints(ZQ_context* zq, const SparseStorage* colStore, int var, int skipRow);
int getVariableNbOtherRows(ZQ_context* zq, int skipRow, int var, int otherVar, const SparseStorage* colStore);
// The live entries of row con other than skipVar (-1 keeps all), a new
// vector; and their number.
ZqSparseVector* presolveGetRow(ZQ_context* zq, const SparseStorage* rowStore, int con, int skipVar);
int getConNbVariables(ZQ_context* zq, const SparseStorage* rowStore, int con, int skipVar);

void presolveSubstitutionResetConObjValues(ZQ_context* zq, const PSVSubstitution* e, int remove);
int presolveSubstitutionUpdateApp(ZQ_context* zq, const PSVSubstitution* e, int add);
int presolveSubstitutionUpdatePre(ZQ_context* zq, const PSVSubstitution* e, double* grad, double* cvals);

void postProcessSubstitution(ZQ_context* zq, void* entry, double* dualResidual, double* lambda);
