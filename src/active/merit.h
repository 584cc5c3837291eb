// The l1 merit function of the active-set method and its model: row
// violation, model values, predicted and actual reductions, directional
// derivative, acceptance of a trial point and the penalty update.
#pragma once

#include <cstdint>

struct ZQ_context;

// theta(c) = sum |c| over equality rows + sum max(0, -c) over inequality rows.
double slqpGetFeasErr1(const ZQ_context* zq, const double* c);
// The l1 model at step d (f(x) left out); 0, or 1 when H d failed.
int quadl1(ZQ_context* zq, const double* d, double nu, double* qLin, double* qQuad, double* thetaLin);
// Predicted reduction of the merit model for d; 0, or 1 when H d failed.
int slqpMeritPred(ZQ_context* zq, const double* d, double nu, double* pred);
double slqpMeritAred(const ZQ_context* zq, double nu, double f, double ft, const double* c, const double* ct);
// Directional derivative of the merit function at x along d.
double meritDirectDeriv(ZQ_context* zq, const double* d, double* work, double nu);
// Makes the trial point current.
void slqpStepAccept(ZQ_context* zq);
// 1 when nu was changed.
int penaltyUpdate(ZQ_context* zq);
// Returns the merit value it is given.
double slqpMeritCompute(ZQ_context* zq, double merit);

// out := the projection of v (n entries) onto the null space of the
// working-set Jacobian: by the dense QR factors of the working set (solver
// code 3), else by the factored augmented system with right-hand side
// [v; 0] of the given order (its first n entries).
void l1proj(ZQ_context* zq, int n, int order, const double* v, double* out);
// A projected-gradient Cauchy step; it has no effect.
void gradientProjCauchy();

// Piecewise-linear approximation record of the LP model: its context, the
// pieces per variable (the active-set block has none) and one value per
// host variable.
struct ZqPla {
  ZQ_context* zq;
  int reserved;
  int pieces;
  double* values;  // [app_n]
};
// Out of memory unwinds to the recovery point.
ZqPla* PLAconstruct(ZQ_context* zq);
// NULL is ignored.
void PLAdestruct(ZqPla* pla);
// *out := x k / (k + 1).
void PLAupdateInterval(ZQ_context* zq, int k, double* out, double x);
// Diagonal Hessian approximation of the piecewise-linear LP model: at the
// first minor iteration every entry of diag (pre_n of them) is 1; after it,
// with hessopt exact, bfgs, sr1 or gauss_newton, each diagonal Hessian
// entry h_ii gives diag[i] = min(max(|h_ii|, 1e-5), 1e5) and the others
// keep their value. 0; any other hessopt prints "ERROR: PLA not
// implemented for this Hessian option." and returns -600, diag untouched.
int PLAupdateHessApprox(ZQ_context* zq, int64_t nnzH, const int* rows, const int* cols, const double* values,
                        double* diag);
