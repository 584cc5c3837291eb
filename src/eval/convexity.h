// Convexity test of quadratic models (QP and QCQP classes of the presolve's
// classification) by the inertia of an LDL^T factorisation.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqQuad;

// 1 when the model was found convex, else 0; *decided is 1 when the answer
// is definite, 0 when the test cannot decide.
int convexCheck(ZQ_context* zq, int consOnly, int* decided);
// 1 when the symmetric matrix given by one triangle (negated when negate is
// 1) is positive semidefinite within a shift of 1e-8 on its diagonal. With
// rowPtr given (a QP Hessian) the indices are used as they stand; otherwise
// the matrix is compressed to the variables that occur in it. iw1 and iw2
// hold at least n ints.
int isPosSemiDef(ZQ_context* zq, int negate, int n, int64_t nnz, const double* values, const int64_t* rowPtr,
                 const int* rows, const int* cols, int* iw1, int* iw2);
// isPosSemiDef on the terms [first, end) of the quadratic-structure record
// (removed terms, with a negative index, left out).
int quadTermsPosSemiDef(ZQ_context* zq, const ZqQuad* quad, int64_t first, int64_t end, int negate, int* iw1,
                        int* iw2);
