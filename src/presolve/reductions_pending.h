// Reductions that the driver calls but that are not built yet: each does
// nothing and reports 0 (nothing found, nothing changed), so that the
// presolve stays exact, only weaker. Their replay and postsolve steps do
// nothing either; the real reductions replace these one by one.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct ZqOpItem;

int presolveImpliedComps(ZQ_context* zq, ZqPresolve* record);

// Postsolve steps of the reductions still to come.
void postProcessImpliedComps(ZQ_context* zq, ZqPresolve* record, void* data, double* work, double* lambda);
