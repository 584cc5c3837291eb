// Multiplier estimates of the barrier: the least-squares estimate from the
// factorised projection system with its repairs, the blend of a
// least-squares estimate with the primal estimates mu/s, the map of barrier
// multipliers to the presolved problem's multipliers, and small extremes.
//
// Slack pairs: pair t < numIneqRows joins ordinary inequality row
// numEqRows + t with the slack at primal position numBarVars + t; pair
// t >= numIneqRows joins bound row j = t - numIneqRows (row numRows +
// numFixRows + j) with the bound slack at numBarVars + numIneqRows + coneDim
// + j. The multipliers of these pairs are the inequality multipliers. Cone
// blocks: rows numEqRows + numIneqRows on, primal entries numBarVars +
// numIneqRows on, coneDim entries each.
#pragma once

struct ZQ_context;
struct ZqBarrier;

// Row of slack pair t in a multiplier vector.
int barrierSlackRow(const ZqBarrier* b, int t);

// lambdaLS and lambdaWork from the current factorisation (the caller copies
// lambdaLS into lambdaB). Uses wP1, wP2 and wC1 of the block.
void computeLambdaBar(ZQ_context* zq);
// max(0, -min of the inequality multipliers); 0 without slacks.
double barLambdaMaxViol(ZQ_context* zq, const double* lambda);
// Negative inequality multipliers of lambda become 0 and cone blocks outside
// their cone become 0, in place; work is a row vector (numCons).
void replaceNegByZero(ZQ_context* zq, double* lambda, double* work);
// out := blend of the primal estimates mu/s (slacks of the primal vector x)
// and the least-squares estimate lambdaLS, keeping every inequality
// multiplier non-negative. tau is not used with flag 0.
void barLambdaPrimalToLS(ZQ_context* zq, double tau, const double* x, const double* lambdaLS,
                         double* out, int flag);
// Small inequality multipliers and cone blocks of lambda replaced by primal
// estimates from x, in place; work is a row vector (numCons).
void replaceNegByPrimal(ZQ_context* zq, const double* x, double* lambda, double* work);
// Bound multipliers of lambda raised towards the dual residual at xB
// (never lowered); uses wP1.
void resetBndMultipliers(ZQ_context* zq, double* lambda);
// out (pre_m + pre_n) := the presolved constraint multipliers followed by the
// variable-bound multipliers; work is a row vector (numCons). Cone
// multipliers are not mapped.
void barrierLambdaTransformToPre(ZQ_context* zq, const double* lambda, double* out, double* work);
// Smallest multiplier over the ordinary inequality rows and the bound rows,
// 1e99 when there are none; 0 without rows or slacks.
double getMinIneqLambdaVal(ZQ_context* zq, const double* lambda);
// Each inequality multiplier clipped into [b, 1e10], b = value for the
// direct algorithm and 1e-15 otherwise.
void initializeLambdaIneq(ZQ_context* zq, double* lambda, double value);
// v (a row vector, numCons) at the row of each slack pair whose slack,
// multiplier and v entry are all at most 0.01 := mu^0.4 times that entry.
void barrierLambdaScaleWeak(ZQ_context* zq, const double* x, const double* lambda, double* v);
