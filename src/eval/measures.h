// Measures of a point: feasibility error (infinity norm and 1-norm), the
// feasibility test with per-item tolerances, the gradient of the Lagrangian,
// the optimality error (which also corrects the bound multipliers), the
// complementarity error, the sign projection of multipliers and the count of
// sign violations, the sign transforms of a maximisation and the
// best-solution store. All measures are absolute and unscaled.
#pragma once

#include <cstdint>

struct ZQ_context;

double getFeaserr(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
                  const double* c, const double* cLo, const double* cUp, double* varPart, double* conPart);
double getFeaserr1(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
                   const double* c, const double* cLo, const double* cUp, double* varSum, double* conSum);
int isFeasible(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
               double feasError, double feasTol, const double* c, const double* cLo, const double* cUp);
// out := objGrad + J^T lambda(0..m-1) + lambda(m..m+n-1); returns ||out||_inf.
double getDualFeas(ZQ_context* zq, int n, int m, int64_t nnzJ, const int* jacCons, const int* jacVars,
                   const double* jac, const double* objGrad, const double* lambda, const void* unused, double* out);
double getOpterr(ZQ_context* zq, int objGoal, int n, int m, int64_t nnzJ, double* lambda, const double* jac,
                 const int* jacVars, const int* jacCons, const double* objGrad, const int* conBndTypes,
                 const double* cLo, const double* cUp, const int* varBndTypes, const double* xLo, const double* xUp,
                 const double* x, const double* c, double* work, double* dualInfeas, double* compError);
double getCompError(ZQ_context* zq, int n, int m, const double* lambda, const int* conBndTypes, const double* cLo,
                    const double* cUp, const int* varBndTypes, const double* xLo, const double* xUp, const double* x,
                    const double* c);
double getAppCompErr(ZQ_context* zq);
void checkLambdaSign(ZQ_context* zq, int m, const int* conBndTypes, const double* cLo, const double* cUp,
                     const double* c, int n, const int* varBndTypes, const double* xLo, const double* xUp,
                     const double* x, double* lambda);
int getAppNbViolatedDualsSigns(ZQ_context* zq);
void transformMaximizeToMinimize(ZQ_context* zq, int m, int n, double* obj, double* objGrad, int64_t nnzH,
                                 double* hess, double* lambda, double* hessVector);
void transformMinimizeToMaximize(ZQ_context* zq, int m, int n, double* lambda);
void storeBestSolution(ZQ_context* zq, const double* x, const double* lambda, const double* c, const double* objGrad,
                       const double* jac, double feasError, double optError, double obj);
void restoreBestSolution(ZQ_context* zq, double* feasError, double* optError, double* obj, double* x, double* lambda,
                         double* c, double* objGrad, double* jac);
