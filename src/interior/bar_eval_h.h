// Second derivatives of the barrier problem: the column structure of the
// barrier Hessian, the problem Hessian at a new iterate with the slack
// diagonal, and products of the barrier Hessian with a vector.
#pragma once

struct ZQ_context;

// Column structure (hessColList, hessColStart) of the barrier Hessian and
// the coordinates the KKT system is assembled from (hessRowB, hessColB,
// hessNnzB); once per pass of the direct variant.
void barrierHessInit(ZQ_context* zq);
// Brings the presolved Hessian up to date at x with multipliers lambda
// (request type ZQ_EVALH or ZQ_EVALH_NO_F) and forms slackSigma,
// slackSigmaInv and slackScratch. 0, or 1 when the pass must stop (return
// code already set).
int barrierComputeH(ZQ_context* zq, int type, const double* x, const double* lambda);
// out (numPrimal) := barrier Hessian times v at x with multipliers lambda.
// 0, or 1 when the pass must stop.
int barrierComputeHv(ZQ_context* zq, const double* x, const double* lambda, const double* v, double* out);
