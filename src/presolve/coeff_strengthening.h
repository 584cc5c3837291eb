// Coefficient strengthening: the coefficient of an integer variable in a
// one-sided linear row (and the row's bound with it) moves to the tightest
// value that keeps every integer point of the row. The record keeps each
// change; the presolved problem holds the strengthened row, the host keeps
// evaluating its own, and the transform corrects the evaluated values.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;
struct SparseStorage;
struct PSVstrengthenVarCoeff;

PSVstrengthenVarCoeff* PSVstrengthenVarCoeffConstruct(ZQ_context* zq, int count);
void PSVStrengthenVarCoeffDestruct(ZqPresolve* record, PSVstrengthenVarCoeff** array);

// Appends one change when the record has room; false when it is full.
bool appendCoeffStrengthening(ZqPresolve* record, const PSVstrengthenVarCoeff& entry);

// Every integer entry of every one-sided linear row, on both sides; the
// number of entries appended. No solve runs it: the changed coefficients
// and bounds go only into its own work copies.
int presolveStrengthenVarCoeff(ZQ_context* zq, ZqPresolve* record);
// One attempt on the entry at row-store position pos of row con, on side
// (+1 the upper bound, -1 the lower bound, with the row negated): 1 when an
// entry was appended, -1 when the gap is below the tolerance, else 0.
// minAct, maxAct and rhs are the caller's work copies of the row's
// activities and of the side's bound, updated on a change.
int addCoeffImprovement(ZQ_context* zq, ZqPresolve* record, const SparseStorage* rowStore, double* minAct,
                        double* maxAct, double* rhs, int con, int64_t pos, int side);
