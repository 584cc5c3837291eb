// The proximal term of the feasibility phase in the products of the
// barrier-form evaluations.
#pragma once

struct ZQ_context;

// Hv += the proximal Hessian times v over the user variables (only with the
// effective hessopt exact, product or gauss_newton, and only while the
// feasibility phase runs).
void proximalityUpdateWv(ZQ_context* zq, const double* v, double* Hv);
// y := alpha D o x + beta y over n entries (D a diagonal given as a vector).
void proximalityDiagScale(ZQ_context* zq, int n, const double* D, const double* x, double* y,
                          double alpha, double beta);
