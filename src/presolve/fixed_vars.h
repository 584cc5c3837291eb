// Removal of the variables whose presolved bounds coincide, the
// complementarity consequence of a positive fixing (the partner must be 0),
// and the postsolve step that gives a fixed variable its bound multiplier.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVFixed;

// mode -1 before the passes (exact equality), else a pass index or 1 after
// the final operations (equality within the pass tolerance). inCallback
// marks the variables that occur in a host evaluation callback. 0, or the
// negative code of an infeasibility.
int presolveFixedVars(ZQ_context* zq, ZqPresolve* record, int mode, const int* inCallback);
// Removes one variable {var, value}, pushes its item and runs the
// complementarity cascade.
int presolveApplyFixedVars(ZQ_context* zq, ZqPresolve* record, PSVFixed* item);
void postProcessFixedVars(ZQ_context* zq, ZqPresolve* record, PSVFixed* item, double* dualResidual, double* lambda);
// The partner k of a positively fixed variable must be 0: 0, or -205 with
// the error when 0 lies outside k's bounds.
int presolvePartnerZeroInfeasible(ZQ_context* zq, ZqPresolve* record, int k);
PSVFixed* PSVFixedConstruct(ZQ_context* zq, int count);
void PSVFixedDestruct(PSVFixed** array);
