// Singleton rows: a linear row with one live variable becomes bounds on that
// variable (fixing it when they meet), a row with none is checked against
// its bounds; either way the row goes. The postsolve hands the variable's
// bound multiplier to the row when the row made the bound the variable
// sits on.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVSingCon;

// One pass over the linear rows with at most one live term (nTerms [app_m]
// is recounted); the number of rows handled, -204 for a row that cannot be
// met or -205 for bounds that cross.
int presolveSingletonCons(ZQ_context* zq, ZqPresolve* record, int* nTerms, const int* inCallback);
void postProcessSingCon(ZQ_context* zq, const PSVSingCon* entry, double* dualResidual, double* lambda);
