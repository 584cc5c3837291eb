// The mixed-integer solve entry (ZQL_mip_solve, declared in zoquel.h) and
// the steps of it that tests reach on their own.
#pragma once

struct ZQ_context;

// 1 when the model is to be rewritten (relaxed integer variables or
// binaries turned into complementarity pairs) and solved on a sub-context,
// else 0. A least-squares model with mip_intvar_strategy 2 is not: the
// option is then set to 0 after a warning.
int modelIsModified(ZQ_context* zq);
// Moves the components of app_x that lie outside their finite bounds onto
// them, with one line counting the moved variables.
void makeInitialXHonorBnds(ZQ_context* zq);
// The same shift of x (reported for the MISQP solver), then integer and
// binary variables rounded to the nearer integer that stays within bounds.
void misqpInitialX(ZQ_context* zq, double* x);
// The warnings for a model that is, or appears, not convex.
void printNonConvexWarning(ZQ_context* zq);
// The linear and convex flags of the model before the presolve.
void mipProblemFlags(const ZQ_context* zq, int* linear, int* convex);
// The final "Bound" and "Solution" entries of the statistics document, from
// the MIP result fields (brought up to date first when a tree exists).
void mipFinalHistory(ZQ_context* zq);
