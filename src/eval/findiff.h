// Finite-difference first derivatives of the callbacks that the library
// differentiates (forward or central, serial or on a team of threads), the
// step rule shared with the derivative checker, the noise estimate of the
// objective and the stop test on the estimated error of forward differences.
#pragma once

struct ZQ_context;
struct ZQ_cb;

// Adds the difference quotients of every pattern entry of cb to the
// (zero-filled) entries of objGrad and jac; x is unchanged on return.
// bestX / bestObj / bestC are the best-point buffers (or NULL). 1 done, 0
// failed (request code 5; return code -502 after an evaluation error).
int computeFinDiffGACallback(ZQ_context* zq, ZQ_cb* cb, double* x, double* objGrad, double* jac, double* bestX,
                             double* bestObj, double* bestC, void* user);
// The signed step for variable j at x (point 1 or 2 of a central
// difference); cb may be NULL.
double getFinDiffDelta(ZQ_context* zq, const ZQ_cb* cb, int j, const double* x, int point, int forward);
// Relative noise level and curvature factor of the objective along one
// direction. 1 found (or none needed), 0 or -1 not found; *evals receives
// the function evaluations spent.
int estimateNoiseLevel(ZQ_context* zq, const double* x, int* evals);
// 1 when the solve should stop because the optimality error is within the
// estimated error of the forward differences, else 0.
int terminateOnFDError(ZQ_context* zq, double optTol, double compError);
// Error bound of variable j's forward-difference component: 0 success, 1 a
// consistency condition failed, else the evaluation's result.
int computeFDErrorBoundOne(ZQ_context* zq, const double* baseX, const double* baseLambda, const double* baseLag,
                           int j, int numCb);
// All error bounds: the first non-zero result of computeFDErrorBoundOne, else 0.
int computeFDErrorBounds(ZQ_context* zq, const double* baseX, const double* baseLambda);
