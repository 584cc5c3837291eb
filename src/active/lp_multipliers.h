// Two auxiliary LPs of the active-set method on Clp, apart from the LP
// subproblem of the iteration: the multiplier LP (stationarity in the l1
// sense, each multiplier weighted by its constraint's slack) and the l1
// projection of a step onto the linearised constraints.
#pragma once

struct ZQ_context;

// Row and bound multipliers into the block's lam (rows, then bounds) and the
// rewritten bound marks. Lack of memory unwinds with -503.
void LPsolveForMultipliers2(ZQ_context* zq);
// The step closest in l1 to q from base point p (row values r there) that
// keeps the working bounds and makes no linearised row worse. 0 with the
// step in out, or -1 with a zero step.
int LPsolveProjection(ZQ_context* zq, const double* p, const double* r, const double* q, double* out);
