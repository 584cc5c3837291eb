// Least-squares multipliers of the working set.
#pragma once

struct ZQ_context;

// lam (rows, then bounds) minimising ||A_W^T y - gf||, scattered to the
// working rows and bounds; inequality rows and non-fixed bounds below
// -opttol become 0. Returns ||lam||_inf.
double computeLambdaAS(ZQ_context* zq, const double* gf, double* lam);
