// The evaluation dispatch: the only road from the algorithms to the host's
// model. Every request routine calls the host's evaluation routines through
// the model record, adds the structured parts (constants, linear, quadratic
// and L2-norm terms), keeps the counters and timers, enforces the
// evaluation limit and the meta-solvers' time limits, tests the values for
// non-finite numbers and turns the host's results into the context's return
// and request codes.
//
// The request routines share one argument order so that each can be handed
// the same set of buffers: context, (function and Hessian requests) one int,
// x, lambda, obj, c (constraints, or residuals of a least-squares model),
// objGrad, jac (Jacobian or residual Jacobian), hess, hessVector, user data.
// A routine touches only what it needs. When a request fails, the code that
// ends the solve is already stored as the context's return code.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZQ_cb;

// The host's buffers an evaluation fills: a least-squares model's residuals
// and their Jacobian, any other model's constraints and theirs.
double* evalValueBuffer(ZQ_context* zq);
double* evalJacobianBuffer(ZQ_context* zq);
// Lengths a caller's own buffers need to hold what an evaluation writes.
int evalValueCount(const ZQ_context* zq);
int64_t evalJacobianCount(const ZQ_context* zq);

// Objective and constraint (or residual) values. addStructures adds the
// structured parts (every caller sets it). 0, or a negative code.
int callbackForFC(ZQ_context* zq, int addStructures, const double* x, const double* lambda, double* obj,
                  double* c, double* objGrad, double* jac, double* hess, double* hessVector, void* user);
// Objective gradient and Jacobian (residual Jacobian). 1 success, 0 failure.
int callbackForGA(ZQ_context* zq, const double* x, const double* lambda, double* obj, double* c,
                  double* objGrad, double* jac, double* hess, double* hessVector, void* user);
// Values, then first derivatives. 1 success, 0 failure.
int callbackForFCGA(ZQ_context* zq, const double* x, const double* lambda, double* obj, double* c,
                    double* objGrad, double* jac, double* hess, double* hessVector, void* user);
// First derivatives with the finite differences of the differenced
// callbacks; bestX, bestObj and bestC (or NULL) are the best-point buffers of
// the active-set algorithm. 0 success, -1 failure.
int evaluateGA(ZQ_context* zq, double* x, double* obj, double* c, double* objGrad, double* jac, double* bestX,
               double* bestObj, double* bestC, void* user);
// The host's new-point routine, handed hostZq. 1 success, 0 failure.
int callbackForNewPoint(ZQ_context* zq, ZQ_context* hostZq, const double* x, const double* lambda);
// Values of one callback for finite differences (allCallbacks: every
// callback with the structured parts). 0, or a negative code.
int callbackForFinDiffFC(ZQ_context* zq, ZQ_cb* cb, int allCallbacks, const double* x, double* obj, double* c,
                         void* user);
// Adds the structured parts to obj and c. 0.
int addFCstructures(ZQ_context* zq, const double* x, double* obj, double* c);
// First evaluation at the start point on the context's own arrays. 0
// success (*requestCode := 2), -2 evaluation error, -1 other failure.
int callbackEvalFCGAatX0(ZQ_context* zq, int* requestCode, int evalValues);

// Hessian of the Lagrangian (EVALH, EVALH_NO_F) or its product with the
// vector in hessVector (EVALHV, EVALHV_NO_F), by the effective hessopt.
// 1 success (also when nothing was to be done), 0 failure.
int callbackForH(ZQ_context* zq, int type, const double* x, const double* lambda, double* obj, double* c,
                 double* objGrad, double* jac, double* hess, double* hessVector, void* user);
// out := x + eps * v with eps = (1 + ||x||_2) 1e-7, returned in *eps.
void setxpv(ZQ_context* zq, int n, const double* x, const double* v, double* out, double* eps);

// ---- Shared by the evaluation layer ----------------------------------------

// Runs a host routine (the result of call()) inside the critical section
// `evals` when concurrent_evals is 0 and the routine may run on several
// threads at once; otherwise directly.
bool zqSerialiseHost(const ZQ_context* zq);
// Adds one timed host call to the profile slot and the counters inside the
// critical section `counts_and_timer`.
void zqCountEval(ZQ_context* zq, int slot, double seconds, int fc, int ga, int h, int hv);
// 1 when the model of zq has integer or binary variables.
bool zqHasIntegerVars(const ZQ_context* zq);
// Runs f() inside the critical section `evals` when zqSerialiseHost says so.
template <class F>
int zqHostCall(const ZQ_context* zq, F&& f);

#include "eval/dispatch_inl.h"

struct EvalWrapperType;
// The wrapper record of a MIP feasibility sub-problem (kind 8 or 9 made as a
// MIP sub-problem, with user data), or NULL when the distance objective
// does not apply.
const EvalWrapperType* zqDistanceWrapper(const ZQ_context* zq, const void* user);
