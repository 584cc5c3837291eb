// Extremes of the barrier iterate read by the linear systems' refinement
// rule and the debug tables.
#pragma once

struct ZQ_context;

// Largest |lambda_i| over the numCons multipliers; 0 without rows.
double getMaxLambdaVal(ZQ_context* zq, const double* lambda);
// Largest entry of the slack segment (slacks and cone variables, starting
// at index numBarVars of a primal vector), never below 0; 0 without slacks.
double getMaxSlackVal(ZQ_context* zq, const double* s);
// Smallest of the ordinary inequality slacks, the bound slacks (after the
// cone segment) and the head of each cone, over a slack segment as above;
// 0 without slacks and cones.
double getMinSlackVal(ZQ_context* zq, const double* s);
