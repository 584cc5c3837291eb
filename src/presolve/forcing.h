// Forcing rows: a linear row whose activity range meets one of its bounds
// can only be met with every variable at the bound that pushes the activity
// that way, so those variables are fixed and the row goes; a row whose range
// lies inside its bounds loses the redundant sides and, with both gone, the
// row itself; a row whose range misses its bounds proves the problem
// infeasible. The postsolve recovers the row's multiplier and the bound
// multipliers of the variables it fixed.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVForcing;

// Row kinds of a removed row.
inline constexpr int kForcingAtLower = 2;
inline constexpr int kForcingAtUpper = 3;
inline constexpr int kForcingImpliedFree = 4;

// One pass over the linear rows. actMin/actMax [app_m] receive each row's
// activity range (-DBL_MAX/DBL_MAX for rows that are removed or not linear);
// nTerms [app_m] is recounted when a row was forcing. Returns the number of
// rows removed, or -204 when a row cannot be satisfied.
int presolveForcingCons(ZQ_context* zq, ZqPresolve* record, const int* inCallback, int* nTerms, double* actMin,
                        double* actMax);
// Removes the row of item (con, bndType) and, for a forcing row, fixes its
// variables; 0 or the fix's negative code.
int presolveApplyForcingCons(ZQ_context* zq, ZqPresolve* record, const PSVForcing* item);
void postProcessForcing(ZQ_context* zq, ZqPresolve* record, const PSVForcing* item, double* dualResidual,
                        double* lambda);
