// The meta-solvers of a continuous solve (the tuner, the multi-algorithm
// mode, multistart) and the start point of non-convex QCQPs from a convex
// relaxation. Each meta-solver leaves its best result in the context and
// returns the return code of the run.
#pragma once

struct ZQ_context;

int tunerSolve(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c, double* objGrad,
               double* jac, double* hess, double* hessVector);
int multiAlgSolve(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c, double* objGrad,
                  double* jac, double* hess, double* hessVector);
int parallelMultiStart(ZQ_context* zq, double* x, double* lambda, int status, double* obj, double* c,
                       double* objGrad, double* jac, double* hess, double* hessVector);
// Replaces x by the start point of the strategy ncvx_qcqp_init; non-zero
// when it did.
int ncvxqp_solveRelaxation(ZQ_context* zq, double* x);
