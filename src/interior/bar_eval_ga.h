// Barrier-form first derivatives: the gradient of the barrier objective over
// the primal vector and the values of the barrier Jacobian in its fixed
// coordinate order, with the structures that order is defined by.
#pragma once

struct ZQ_context;

// Coordinate structure (jacRowB, jacColB) and column index (jacColList,
// jacColStart) of the barrier Jacobian; once per pass.
void barrierJacInit(ZQ_context* zq);
// Column counts and starts of the equality part over the barrier variables
// (evalx.precEqColCount, evalx.precEqColStart) for the preconditioner.
void barrierJacInitPrEq(ZQ_context* zq);
// Forms grad (numPrimal) and jacVal (jacNnz) at x from the presolved
// gradient and Jacobian for barrier parameter mu; *gradMax := max |preGrad|.
// 0, or -502 when a presolved entry is not finite (the caller stores it).
int barrierFormGA(ZQ_context* zq, double mu, const double* x, const double* preGrad, const double* preJac,
                  double* grad, double* jacVal, double* gradMax);
// Evaluates the first derivatives at x through the presolve maps and forms
// them; jacVal and rowNorm2 may be NULL (unconstrained line searches). 0 on
// success (return code 0, rowNorm2 the squared row norms), 1 when the pass
// must stop (return code already set).
int barrierComputeGA(ZQ_context* zq, const double* x, double* grad, double* gradMax, double* jacVal,
                     double* rowNorm2);
