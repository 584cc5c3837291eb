// Bound and integrality check of a mixed-integer SQP point.
#pragma once

struct ZQ_context;

// -1 when some x[i] lies outside [lo[i], up[i]] or an integer or binary x[i]
// (types 1 and 2) is not integral, else 0. With move non-zero x is repaired:
// moved into its bounds, then integer values rounded to the nearer integer
// (ties to floor) that stays inside them where one does.
int misqpCheckVars(ZQ_context* zq, int move, int n, const int* types, const double* lo, const double* up,
                   double* x);
