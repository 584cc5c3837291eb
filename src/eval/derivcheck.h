// Derivative checker: compares the host's first derivatives (gradient and
// Jacobian) and second derivatives (Hessian of the Lagrangian or its
// products with a vector) with finite differences and reports every
// discrepancy.
#pragma once

struct ZQ_context;

// The check a solve runs before its first evaluation. x is the initial
// point (NULL: a generated one), lambda the initial multipliers, type 1
// forward (else central). 0 nothing to report, 1 first-derivative
// discrepancy, 2 second-derivative discrepancy, 3 both, negative when an
// evaluation stopped the check. On a discrepancy the return code is -523.
int checkDerivsByCallback(ZQ_context* zq, const double* x, const double* lambda, int type, void* user,
                          double absTol, double relTol);
// First derivatives: 1 discrepancy, 0 none, negative on failure. The full
// report puts the absolute tolerance in force.
int checkDer1ByCallback(ZQ_context* zq, double* x, int type, int fullReport, double* maxGradDiff,
                        double* maxJacDiff, double absTol, double relTol, void* user);
// Variable j: 1 when it has a discrepancy. c1/obj1 and c2/obj2 are the
// values at the first and second point; quotients (second - first)/divisor.
int computeAndCompareDer1(ZQ_context* zq, int j, int fullReport, const double* objGrad, const double* c1,
                          const double* c2, double absTol, double relTol, double divisor, double obj1, double obj2,
                          const double* jac, double* maxGradDiff, double* maxJacDiff);
// Second derivatives: 1, 0 or the context's return code.
int checkDer2ByCallback(ZQ_context* zq, double* x, const double* lambda, int type, double* maxHessDiff, void* user,
                        double relTol);
// Column j of the Hessian (kind 3) or the product (kind 7): 1 or 0.
int computeAndCompareDer2(ZQ_context* zq, int j, int kind, const double* g1, const double* g2, const double* values,
                          double relTol, double divisor, double* maxDiff);
