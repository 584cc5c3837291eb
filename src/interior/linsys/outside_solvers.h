// The outside sparse solvers of codes 6, 7 and 8, each with its own calling
// sequence, storage, option values and messages, all running on the one
// solver adapter (mumps_adapter.h). The workspace of the system carries the
// records; the matrix is the lower triangle by columns, 1-based.
#pragma once

#include <cstdint>

#include "linalg/linsys_work.h"

struct ZQ_context;

// ---- code 6: phases 11 (analysis), 22 (factorisation), 33 (solve), -1
// (release). error: 0 success, -4 zero pivots, other negatives fatal.
// Afterwards iparm(19) holds the forecast (MFLOP), iparm(23) the negative
// eigenvalues, iparm(30) the zero pivots.
void pardisoSetDefaults(ZQ_context* zq, ZqLinSysWork* ws, int kktSystem);
int64_t pardisoCall(ZQ_context* zq, ZqLinSysWork* ws, int64_t phase, int n,
                    const int64_t* rowStart, const int64_t* cols, const double* values,
                    double* rhs);
// Positive semidefiniteness of a symmetric matrix (0-based row pointers and
// columns of one triangle) by the negative eigenvalues of its factorisation;
// rows without a diagonal entry receive one of 1e-8. 1 semidefinite, 0 not or
// on failure (with the convexity warning).
int pardisoPosSemiDef(ZQ_context* zq, int n, const int64_t* rowPtr, const int* cols,
                      const double* vals);

// ---- code 7: control defaults and the library's settings; analyse,
// factor, solve, finalise. info.flag < 0 is a failure.
void ma97SetControl(ZQ_context* zq, ZqSparseControl* c);
void ma97Analyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row);
void ma97Factor(ZQ_context* zq, ZqLinSysWork* ws, const double* val);
void ma97Solve(ZQ_context* zq, ZqLinSysWork* ws, double* x);
void ma97Finalise(ZqLinSysWork* ws);

// ---- code 8: ordering and analysis (one call), factor, solve, finalise.
void ma86SetControl(ZQ_context* zq, ZqSparseControl* c);
void ma86Analyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row);
void ma86Factor(ZQ_context* zq, ZqLinSysWork* ws, const double* val);
void ma86Solve(ZQ_context* zq, ZqLinSysWork* ws, double* x);
void ma86Finalise(ZqLinSysWork* ws);

// Releases whatever outside-solver state the workspace holds (the barrier
// clean-up and a form switch).
void outsideSolverRelease(ZqLinSysWork* ws);
