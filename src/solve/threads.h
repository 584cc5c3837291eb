// Thread set-up of a solve: the CPU record of the context and the thread
// counts of OpenMP and of the BLAS back end.
#pragma once

struct ZQ_context;

// Fills the CPU record when it does not exist yet; then, unless *setupFlag
// is 1, sets it to 1 and configures the thread counts for this problem.
void initThreading(ZQ_context* zq, int* setupFlag);
