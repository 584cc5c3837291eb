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
