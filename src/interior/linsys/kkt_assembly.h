// Assembly of the KKT values for the current barrier iterate into the
// structure built at set-up, with the primal perturbation pertH on the
// Hessian block and the dual regularisation of the constraint rows; with
// shared storage the same walk assembles the AUG system.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqBarrier;

// update 1 decides the regularisation anew; 0 reuses the last one.
void barrierKKTform(ZQ_context* zq, int update);
// D (one value per eliminated row, stored in the barrier block) and the
// values of A_E^T D A_E on the pattern prepared at set-up. Returns 0.
int getAgDAg(ZQ_context* zq, double* out);
// Form 3: the Jacobian entry of each entry of the eliminated rows, in the
// order of the set-up's coordinate list (agPos indexes it); made once per
// structure in the Newton record.
const int64_t* barrierElimJacPositions(ZQ_context* zq);
// Form 3: the values of A_E^T A_E on the set-up's pattern (ataRow, ataCol)
// from the eliminated rows' values in agVal, summed in the order of the
// sparse product that made the pattern; nothing when A_E is empty.
// Allocates nothing once the structure's lists are made.
void barrierAtaValues(ZQ_context* zq, double* out);
// Form 2: the Jacobian coefficient of bound row j on its variable, as the
// last assembly found it (1 when the row has none).
double barrierBoundCoef(const ZqBarrier* b, int j);
// Proximal term of the feasibility phase on the model variables' diagonals.
void proximalityUpdateKKT(ZQ_context* zq);
// Complementarity pairs: their penalty term on the Hessian block of the KKT
// values just assembled (exact, quasi-Newton and Gauss-Newton Hessians).
void mpecUpdateKKT(ZQ_context* zq);

// Multiplier rows of the current form: m, less the bound rows (form 2) or
// the eliminated rows (form 3), plus two per cone in the expanded form. The
// direct step's negative-pivot limit.
int barrierKKTexpectedNeg(const ZQ_context* zq);
// The barrier has inequality or bound slacks or cone rows.
bool barrierHasSlacks(const ZqBarrier* b);
// Position of slack t (inequality slacks, then bound slacks) in a primal
// vector, and of the single Jacobian entry of a slack or cone column.
int barrierSlackPos(const ZqBarrier* b, int t);
int64_t barrierSlackJacPos(const ZqBarrier* b, int t);
