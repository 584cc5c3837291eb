// Preconditioner of the projected conjugate gradient of the tangential
// step: an incomplete Cholesky factor L of B = H + A_I' Lambda S^-1 A_I over
// the barrier variables (A_I the inequality and bound rows), with the
// equality rows A_E treated exactly through the dense G = W'W, W = L^-1 A_E',
// factorised by QR with column pivoting.
#pragma once

struct ZQ_context;

// Allocates the preconditioner arrays when cg_precond is 1 and the
// algorithm is direct or cg (and the feasibility phase does not run).
void zqlMallocForPrecond(ZQ_context* zq);
// Structures of A_I, A_I' A_I and B, room for L. 0, or the status of a
// structure kernel.
int precondInitialize(ZQ_context* zq);
// Values, the incomplete factor and, with equality rows, W, G and G's QR.
// A failed dense QR prints its message and leaves through the recovery
// point with -522.
void formAndFactorPrecond(ZQ_context* zq);
// v (mq) := minimum-norm least-squares solution of G z = v.
void barrierAWsolveQR(ZQ_context* zq, double* v);
void barrierPrecondFree(ZQ_context* zq);
