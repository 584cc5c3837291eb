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
