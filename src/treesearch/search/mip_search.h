// The parallel tree search of mip_method 1, run on the caller's context
// while the MIP entry holds its lock. It stores the best solution and the
// MIP result fields in the context and prints its own exit lines and
// statistics.
#pragma once

struct ZQ_context;

int ZQ_mip_solve(ZQ_context* zq);
