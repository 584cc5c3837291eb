// The presolved problem on which every algorithm iterates: first an
// identity copy of the host's problem, then, after the reductions, the
// compressed problem of the kept variables and constraints with the index
// maps that the transform maps use. A range constraint (both bounds finite)
// is always two presolved rows: the row keeps its lower bound, and a twin
// row, appended after all kept rows, takes its upper bound.
#pragma once

#include <cstdint>

struct ZQ_context;
struct SparseStorage;

// Bound code of a pair of bounds: 0 free, 1 lower only, 2 upper only, 3
// both, 4 equal within 2^-51; a bound at or beyond +-inf is absent.
int presolveBoundCode(double lo, double up, double inf);
// Bound code of a host constraint from its bounds (0 free, 1 lower, 2 upper,
// 3 range, 4 equality).
int presolveHostConType(const ZQ_context* zq, int con);

void presolveInitialize(ZQ_context* zq, int newRows);
void initializePresolveArrays(ZQ_context* zq, int newRows);
int presolveUpdateVarInfo(ZQ_context* zq);
void presolveSetStructure(ZQ_context* zq, int* varShift, int* conShift, const double* cLo, const double* cUp);
void initPreJacFromPresolvingJac(ZQ_context* zq, int* varShift, int* conShift);
void initPreJacFromAppJac(ZQ_context* zq, int* varShift, int* conShift);
void initPreJacRangeIndexMapping(ZQ_context* zq, int64_t count);
void presolveHess(ZQ_context* zq);
int64_t countNbJacobianNNZ(ZQ_context* zq, const SparseStorage* store);
void presolveLSQ(ZQ_context* zq);
