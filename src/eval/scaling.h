// Scaling of the presolved problem: the factors of the constraints s_i, of
// the objective s_f (the last entry of the factor array) and of the
// variables d_j with their centres z_j, and the conversions between the
// scaled and the unscaled form:
//   x~ = (x - z)/d,  c~_i = s_i c_i,  f~ = s_f f,  grad f~_j = s_f d_j grad f_j,
//   J~_k = s_row d_col J_k,  H~_k = s_f d_row d_col H_k,
//   constraint multipliers s_f lambda_i / s_i, bound multipliers s_f lambda_j.
#pragma once

#include <cstdint>

struct ZQ_context;

void computeScalingMatrix(ZQ_context* zq, double hostObjFactor, double* factors, int m, int64_t nnzJ,
                          const double* jac, const int* jacRows, int n, const double* objGrad,
                          const double* hostConFactors);
// Scales in place what the current request holds.
void scaleAll(ZQ_context* zq, double* factors, int m, int n, double* obj, double* x, double* c, double* cLo,
              double* cUp, int64_t nnzJ, double* jac, const int* jacRows, int64_t nnzH, double* hess,
              double* lambda, double* hessVector, double* objGrad);
void unscaleAll(ZQ_context* zq, const double* factors, int m, int n, double* x, double* lambda);
void scaleX(ZQ_context* zq, int n, const double* factors, const double* centres, double* x);
void unscaleX(ZQ_context* zq, int n, const double* factors, const double* centres, double* x);
void scaleVariableBounds(ZQ_context* zq, int n, const double* factors, const double* centres, double* lo,
                         double* up);
void scaleH(ZQ_context* zq, const double* factors, int m, const double* conObjFactors, int64_t nnzH, double* hess,
            const int* rows, const int* cols);
// The variable factors and centres in force (NULL when there are none).
const double* zqVarScaleFactors(const ZQ_context* zq);
const double* zqVarScaleCentres(const ZQ_context* zq);
