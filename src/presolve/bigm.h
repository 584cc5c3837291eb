// Big-M coefficients: a binary b that switches off non-negative variables
// (x <= u b) and a row g(x) + M b <= M over only those variables: with b = 0
// every x is 0, so M need only be g(0). The coefficient of b and the row's
// bound become g(0) when smaller; the change is kept as a coefficient
// strengthening.
#pragma once

struct ZQ_context;
struct ZqPresolve;

void presolveStructuredBigMCoefficients(ZQ_context* zq, ZqPresolve* record);
// Marks of the switch-off rows (varMark: k > 0 a binary switching off k
// variables, -1 - b a variable switched off by b; rowMark -2 for a used or
// rejected row); the number of binaries that switch something off.
int mark_positive_vars_upbounded_by_binary(ZQ_context* zq, ZqPresolve* record, int* varMark, int* rowMark,
                                           const int* kind, const double* upper, const double* lower,
                                           const double* xLower);
// Rewrites the marked big-M rows (rowMark b >= 0); the number changed.
int compute_bigM_for_marked_constraints(ZQ_context* zq, ZqPresolve* record, const int* varMark, const int* rowMark,
                                        const int* kind);
