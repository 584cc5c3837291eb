// Thread set-up of a solve: the CPU record of the context and the thread
// counts of OpenMP and of the BLAS back end.
#pragma once

struct ZQ_context;
struct ZqOptions;

// The most threads a solve starts; a larger count from the options becomes
// this one, with a warning.
inline constexpr int kZqMaxThreads = 1024;

// Threads of the tree search: its branch-and-bound workers and the
// multistart threads of its root.
struct ZqSearchThreads {
  int branchAndBound = 1;
  int multistart = 1;
  const char* clampedOption = nullptr;  // the option whose count was above kZqMaxThreads
  long long asked = 0;                  // that option's value
};

// The search's thread counts from the options with `processors`
// processors: mip_numthreads when positive; else, under ms_enable 1, one
// branch-and-bound thread and the multistart threads of ms_numthreads,
// numthreads or the processors, at most 8; else numthreads or the
// processors, at most 8. A count above kZqMaxThreads is kZqMaxThreads.
ZqSearchThreads zqSearchThreads(const ZqOptions& o, int processors);

// The warning line of a count lowered to kZqMaxThreads.
void zqWarnThreadsClamped(ZQ_context* zq, const char* option, long long asked);

// Fills the CPU record when it does not exist yet; then, unless *setupFlag
// is 1, sets it to 1 and configures the thread counts for this problem.
void initThreading(ZQ_context* zq, int* setupFlag);
