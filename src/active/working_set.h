// The working set of the active-set method: rows and bounds treated as
// equalities by the EQP phase, chosen from the LP (or QP) solution, with
// its Jacobian A_W and the violation marks of the other rows.
#pragma once

struct ZQ_context;

// Chooses W from the LP step and statuses in the block, builds A_W.
void workingset(ZQ_context* zq);
// Rebuilds A_W from the current marks.
void updateAwork(ZQ_context* zq);
// Violation marks of the rows outside W at the linearised values v.
void violatedSetCompute(ZQ_context* zq, const double* v, double tol, int* marks);
// Rows outside W whose mark would change at v.
int violatedSetDiff(ZQ_context* zq, const int* marks, const double* v);

// Lengths along the direction s from the Cauchy point x + alphaC dLP to
// the boundary of every row and variable bound: ext_len[k] for row k and
// ext_len[rows + i] for variable i, and in ext_idx these indices in the
// order of increasing length (ties: rows before bounds, lower indices
// first).
//   row: the length at which its linearisation reaches its boundary, never
//        below 0, for an inequality row whose value falls along s or an
//        equality row that moves off 0; else 1;
//   bound: the length to the finite bound that s points at, at most 1;
//        1 without one.
void steplengthsToBoundary(ZQ_context* zq, const double* dLP, const double* s, double alphaC);
// Walks the lengths in increasing order while they are below `threshold`
// and the working set has fewer than n members, adding each row that is
// neither working nor marked violated (at its place in row order; later
// rows move up one place) and each bound that s points at of a variable
// without a working bound (+-2 for a fixed variable). A_W is not rebuilt.
// Returns the number of members added.
int addActivities(ZQ_context* zq, double threshold, const double* s);
