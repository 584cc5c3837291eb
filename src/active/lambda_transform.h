// Conversions between the active-set multipliers (one per one-sided row and
// one per variable bound, inequality rows and bounds non-negative at a
// solution) and the presolved multipliers (one per constraint, then one per
// variable, negative at a lower bound, positive at an upper bound).
#pragma once

struct ZQ_context;

// Presolved multipliers from the block's multipliers (penalty flag 1:
// violated rows report +-nu), together with the same without the penalty
// substitution (lamNoPen) and those from the LP duals (lamLP). `x` decides
// the nearer bound of a two-sided variable without a working bound.
void slqpLambdaTransformToPre(ZQ_context* zq, const double* x, int penaltyFlag);
// The block's row multipliers from the presolved ones (bounds untouched).
void slqpLambdaTransformFromPre(ZQ_context* zq, const double* preLambda, double* lam);
