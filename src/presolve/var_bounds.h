// Variable-bound strengthening: every linear row bounds each of its
// variables through the activity of the others. Bounds that improve by a
// clear margin are taken (and recorded, so that the postsolve can hand the
// multiplier of a bound a row produced back to that row), a variable's own
// bound that a row makes redundant can be dropped, and crossing bounds
// prove the problem infeasible.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVStrengthenVarBnd;

// The number of improvements found, or -205.
int presolveStrengthenVarBound(ZQ_context* zq, ZqPresolve* record, int dropRedundant, int tightMode);
// Records one bound move of var produced by row con (direction -1 lower
// raised, +1 upper lowered) when the record keeps bound moves.
void applyStrengthenVarBound(ZQ_context* zq, ZqPresolve* record, int var, int con, int direction, double bound,
                             double coef);
void postProcessStrengthenVarBnd(ZQ_context* zq, ZqPresolve* record, const PSVStrengthenVarBnd* entry,
                                 double* dualResidual, double* lambda);
PSVStrengthenVarBnd* PSVStrengthenVarBndConstruct(ZQ_context* zq, int count);
void PSVStrengthenVarBndDestruct(PSVStrengthenVarBnd** array);
// Grows the array to max(2, 1.5 x its room), keeping its entries.
void PSVStrengthenVarBndResize(ZQ_context* zq, ZqPresolve* record);
