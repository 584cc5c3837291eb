// Routines of the evaluation layer that the solve driver calls (declared as their own headers will declare them).
#pragma once

#include <cstdint>

// Declares the calls with which the solve driver evaluates the model, measures infeasibility and
// keeps the best point. They share state through ZQ_context: callbackEvalFCGAatX0 works at the
// context's app_x and calls callbackForFC for the values. The error from getFeaserr is what
// isFeasible compares with the tolerance, and storeBestSolution must have run before
// restoreBestSolution has a point to give back.
struct ZQ_context;

int callbackForFC(ZQ_context* zq, int addStructures, const double* x, const double* lambda, double* obj,
                  double* c, double* objGrad, double* jac, double* hess, double* hessVector, void* user);
int callbackEvalFCGAatX0(ZQ_context* zq, int* requestCode, int evalValues);
// varPart and conPart may be null; the return value is the larger of the two parts.
double getFeaserr(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
                  const double* c, const double* cLo, const double* cUp, double* varPart, double* conPart);
int isFeasible(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
               double feasError, double feasTol, const double* c, const double* cLo, const double* cUp);
void storeBestSolution(ZQ_context* zq, const double* x, const double* lambda, const double* c, const double* objGrad,
                       const double* jac, double feasError, double optError, double obj);
// x needs room for app_n values. Outputs that are not wanted may be null.
void restoreBestSolution(ZQ_context* zq, double* feasError, double* optError, double* obj, double* x, double* lambda,
                         double* c, double* objGrad, double* jac);
int checkDerivsByCallback(ZQ_context* zq, const double* x, const double* lambda, int type, void* user,
                          double absTol, double relTol);
int estimateNoiseLevel(ZQ_context* zq, const double* x, int* evals);
int mpecCheckBounds(ZQ_context* zq, double* xLoBnds);
void scaleX(ZQ_context* zq, int n, const double* factors, const double* centres, double* x);
void unscaleX(ZQ_context* zq, int n, const double* factors, const double* centres, double* x);
const double* zqVarScaleFactors(const ZQ_context* zq);
const double* zqVarScaleCentres(const ZQ_context* zq);
