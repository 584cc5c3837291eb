// Linear dependencies among the linear equalities: with M = [A | b] over
// the live equality rows (b their right-hand sides less constants and fixed
// variables), the symmetric matrix [0, M'; M, 0] is factorised, and the rows
// whose pivots lie beyond its rank are combinations of the others, right-hand
// sides included: they leave the problem.
#pragma once

struct ZQ_context;
struct ZqPresolve;

// Number of rows removed; removedOut [app_m] (may be NULL) is zeroed and
// flags them when the matrix is rank deficient. Removes nothing when the
// previous solve's effective linear solver is above 5.
int detectLinearDependenciesViaLDL(ZQ_context* zq, ZqPresolve* record, int* removedOut);
// Entry points of a sparse QR detector that this build does not have: 0.
int detectLinearDependenciesViaSparseQR();
int detectLinearDependenciesViaSparseQR_MKL();
