// The barrier's AUG system K = [I + E, J'; J, -D] for least-squares and
// projection solves: set-up of its own storage per form and solver code,
// assembly with its regularisation, change of form and release (this file's
// .cpp); factorisation with its repairs and the solve with refinement
// (aug_solve.cpp). With shared storage the KKT storage holds the system and
// the own storage stays empty.
#pragma once

struct ZQ_context;

void barrierAUGalloc(ZQ_context* zq);
void barrierAUGinit(ZQ_context* zq);
void barrierAUGform(ZQ_context* zq, int flag);
void barrierAUGswitchForm(ZQ_context* zq, int form);
void barrierAUGfree(ZQ_context* zq);

void barrierAUGformAndFactor(ZQ_context* zq);
// Analysis when needed, factorisation, repairs. A failure no repair cures
// prints "ERROR: Linear solver failed on the augmented system (status %d).\n"
// and leaves through the recovery point with -522.
void barrierAUGfactor(ZQ_context* zq);
// x (numPrimal), y (numCons) from rp (numPrimal) and rc (numCons); work of
// numBarVars + numCons (numPrimal + numCons with shared storage), w1..w3 of
// the system's order; refine: largest number of refinement steps.
void barrierAUGsolve(ZQ_context* zq, double* x, double* y, const double* rp, const double* rc,
                     double* work, double* w1, double* w2, double* w3, int refine);
void formCompactRHS(ZQ_context* zq, const double* rp, const double* rc, double* work);
void recoverFullSolution(ZQ_context* zq, double* work, const double* rp, double* x, double* y);
