// The equality-constrained QP of the working set and the searches on the
// l1 quadratic model: the EQP step (direct KKT factorisation with inertia
// shifts, or projected CG), its truncation at the bounds, the backtracking
// and projected model searches, and the step-length rule of the SQP merit
// line search.
#pragma once

#include <cstdint>

struct ZQ_context;

// dEQP, y and the multiplier estimates lamE into the block. 0 on success or
// after a direct solve that found no shift (KKT-failed flag), 1 when the
// solve stopped (evaluation failure or time limit, return code set).
int EQPsolve(ZQ_context* zq);
// Length of the block's projected-CG work array.
int64_t eqpCgWorkLength(int n, int rows);
// tau_eqp and the newly-hit marks for the segment s from dC.
void EQPtruncateStep(ZQ_context* zq, const double* dC, const double* s, const double* x);
// alpha_eqp and qd; 0, or 1 when a Hessian-vector product failed.
int EQPlineSearch(ZQ_context* zq);
// Backtracking on the l1 model along u + alpha p (u NULL: from zero). The
// linear-model value of the accepted trial goes to q_lin. 0 or 1.
int slqpLSmodelBacktrack(ZQ_context* zq, double nu, double qRef, double sigma, double alpha0, const double* p,
                         const double* u, double* alpha, double* q);
// Search over the projections of dC + alpha s onto the bounds. 0 or 1.
int slqpLSmodelProjected(ZQ_context* zq, const double* s, double nu, double qRef, double sigma, double alpha0,
                         const double* dC, double* alpha, double* q);
// LP projection of a short EQP step (segment s from the Cauchy point):
// 1 when the projected step replaced s, else 0 (the EQP state saved before
// a projection is restored when the projection failed or ended worse).
int EQPprojectStep(ZQ_context* zq);
// Extension of the working set along a short EQP step, for problems with
// bounds only. The first EQP of an iteration with alpha_eqp < 0.9 keeps its
// state and the lengths to the boundary along its segment; that and every
// later EQP of the iteration (fewer than 10) that did not lower qd below
// the kept one start again from the kept state and add the members closer
// than a threshold (4.5, times 0.2 before each try, while above 1e-6).
// 1 when the working set was extended (A_W rebuilt, the EQP to be solved
// again); else 0, with the kept state back when it was not worse.
int EQPaddConstraints(ZQ_context* zq);
// Next step length of the SQP merit line search after a rejected trial.
void slqpLSalpha(ZQ_context* zq, int linesearch, int cut, double delta, double dnorm, double dphi0, double phi0,
                 double phiCur, double* firstCut, double* alpha);
