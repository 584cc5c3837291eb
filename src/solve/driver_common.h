// Steps that the solve entry, the solve internals and the initialisation
// share: evaluating the functions at the current point and measuring it.
#pragma once

#include <cstdint>

struct ZQ_context;

// The constraint values of the model: the residuals of a least-squares
// model, else the constraint values.
double* zqConValues(ZQ_context* zq);
// Evaluates objective and constraints (or residuals) at app_x into the
// context's arrays. 0, or the negative code of the evaluation.
int zqEvalFunctions(ZQ_context* zq);
// Feasibility error of app_x against the host's bounds.
double zqFeasError(ZQ_context* zq);
// Feasibility error, its divisor max(1, error), the tolerance in use
// min(feastol * divisor, feastolabs) and the feasible flag of app_x.
void zqMeasurePoint(ZQ_context* zq);
// The best-solution store of the context, with the current point.
void zqStoreBest(ZQ_context* zq);
// Copies the point, the multipliers (when lambda is given) and the
// objective of the context to the caller's arrays.
void zqCopyResult(ZQ_context* zq, double* x, double* lambda, double* obj);
// dst := src for n doubles; nothing when n < 1, either array is missing or
// both are the same.
void zqCopyDoubles(double* dst, const double* src, int64_t n);
