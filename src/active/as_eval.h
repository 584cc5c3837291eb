// Evaluations of the active-set method in its one-sided row form: the row
// maps, row values, gradient copy and LP Jacobian (column order, 1-based),
// the Hessian of the Lagrangian and its products, and the gradients of the
// l1 model and of the EQP model. Every evaluation maps the presolved point
// to the host, asks the evaluation layer and maps the results back.
#pragma once

#include <cstdint>

struct ZQ_context;

// Row maps from the bound types: conToRow (1-based first row per
// constraint, left alone for a constraint without a row) and rowToCon.
void slqpPermuteC(ZQ_context* zq, int m, int neq, const int* conType, int* conToRow, int* rowToCon);
// Row values from constraint values; complementarity rows from x. Returns
// the index of the last constraint whose value is not finite, else -1.
int slqpFormC(ZQ_context* zq, int m, int neq, const double* cval, const double* cLo, const double* cUp,
              const int* conType, const double* x, double* rows);
// Objective and rows at x: 0 when the values were taken (the point-defined
// flag tells whether they can be used), 1 when the evaluation failed.
int slqpComputeFC(ZQ_context* zq, const double* x, double* f, double* rows);
// Column pointers and row entry counts of the LP Jacobian.
void slqpGetAptrs(ZQ_context* zq, int n, int64_t nnz, const int* jacVars, const int* jacCons, const int* conType,
                  int* colCount);
// Gradient copy, LP Jacobian and gradient norm from presolved derivative
// arrays; 0, or -502 at the first value that is not finite.
int slqpFormGA(ZQ_context* zq, int n, int64_t nnz, const double* jac, const int* jacVars, const int* jacCons,
               const double* grad, const double* x, int outlev);
// Gradient and LP Jacobian at x; 0, or 1 on failure.
int slqpComputeGA(ZQ_context* zq, const double* x);
// Effective hessopt 2, 3 or 6.
bool quasiNewton(const ZQ_context* zq);
// The presolved gradient and Jacobian kept for the next quasi-Newton update.
void slqpSaveDerivsForQN(ZQ_context* zq);
// Hessian of the Lagrangian (or its quasi-Newton update); 0 or 1.
int slqpComputeH(ZQ_context* zq, int mode, int evalType, const double* x);
// y := H v by the effective hessopt; 0, or 1 on failure.
int slqpComputeHv(ZQ_context* zq, int evalType, const double* x, const double* v, double* y);
// The differencing step of the gradient-difference product: y = (pgrad - g
// - sum over the nnz presolved Jacobian entries of (perturbed - stored
// LP-Jacobian value) lam[row]) / eps, with the block's column pointers, fill
// counters (reset here), bound types and row map. 0, or -502 (ZQ_RC_EVAL_ERR)
// at the first perturbed gradient or Jacobian value that is not finite, with
// its message when printLevel > 0; y is then incomplete.
int slqpFiniteDiffHv(ZQ_context* zq, int n, int64_t nnz, const double* pgrad, const double* pjac, const double* g,
                     const double* jval, const double* lam, double eps, int printLevel, double* y);
// The stored-Hessian product alone, without evaluation.
void slqpGetHv(ZQ_context* zq, const double* v, double* y);
// out := H d + g; 0, or 1 when the product failed.
int slqpFormGeqp(ZQ_context* zq, const double* d, const double* g, double* out);
// out := g + A^T w with w from the violation marks and nu.
void slqpForml1G(ZQ_context* zq, double nu, const double* g, const int* marks, double* work, double* out);
