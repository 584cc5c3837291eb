// Factorisation and solve of the KKT system of the barrier's direct steps,
// the dense reduced Hessian of the dense path, and the registration of the
// solve for the evaluation layer.
//
// Protocol of a direct step: barrierKKTform(1), barrierKKTfactor(expected),
// compare zq->bar->negPivots with the expected count, on a larger count
// raise pertH and repeat; then barrierKKTsolve. A failed analysis or a
// failure no repair cured leaves a count of N + 1 and factors marked
// unusable (a solve on them returns a zero step and counts N replaced
// entries); factors cut short by the negative-pivot limit are refactorised
// with limit N + 1 before a solve uses them.
#pragma once

struct ZQ_context;

void barrierKKTfactor(ZQ_context* zq, int limit);
// v (numPrimal + numCons): the full right-hand side on entry, the full
// solution on return; x (numPrimal) and lambda (numCons) receive the primal
// part and the multipliers (lambda = -multiplier part). q, b, w: work
// vectors of N entries. The count of non-finite solution entries replaced by
// 0 is left in zq->bar->kktx.replaced.
void barrierKKTsolve(ZQ_context* zq, double* spare, double* x, double* lambda, double* v, double* q,
                     double* b, double* w, int refinement, int fromLimitedMemory);
// Compact right-hand side of the current form from the full one, and the
// inverse expansion of a compact solution (the full right-hand side given).
void formCompactRHS(ZQ_context* zq, const double* full, double* compact);
void recoverFullSolution(ZQ_context* zq, double* work, const double* fullRhs, double* solution);
// r := rhs - K x with the assembled values (mode 0 only).
void computeResidual(ZQ_context* zq, int mode, int n, const double* rhs, const double* x,
                     double* r);
// Dense null-space solve of the dense path; x (ntot) and lambda (m).
void solveKKTnullSpace(ZQ_context* zq, int ntot, int m, int rank, double* work1, double* work2,
                       const double* Y, const double* Z, const double* R, const double* L,
                       const double* bx, const double* bc, double* x, double* lambda);

// Dense reduced Hessian Z' H Z of the dense path.
void formReducedHess(ZQ_context* zq, const double* Z, double* M);
void updateReducedHess(ZQ_context* zq, int k, double* M, double shift);
// Cholesky of L in place; 0 success, else the first non-positive pivot.
int factorReducedHess(ZQ_context* zq, int k, double* L);

// Registers the KKT solve on the context for the evaluation layer's
// limited-memory correction (zq->routines.kkt_solve).
void barrierRegisterKKTsolve(ZQ_context* zq);
