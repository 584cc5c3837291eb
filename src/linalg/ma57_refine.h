// The 1-norm estimator used by the refinement's condition estimates.
#pragma once

#include <cstdint>

struct ZQ_context;

// Reverse communication: KASE = 0 on the first call; on return KASE = 1 asks
// for X := B X and KASE = 2 for X := B^T X; KASE = 0 means EST holds the
// estimate of ||B||_1 and W a vector for which it is attained. N < 1 returns
// KASE = -1. W (N), IW (N) and KEEP (4) must be kept between the calls.
void mc71ad_(const int64_t* n, int64_t* kase, double* x, double* est, double* w, int64_t* iw,
             int64_t* keep, ZQ_context* zq);
