// Thread and code-path services of the linked BLAS back end: overall and
// per-domain thread counts, dynamic adjustment, and the conditional
// reproducibility branch (branch codes: 1 off, 2 auto, 3 compatible, 4 SSE2,
// 5 SSE3, 6 SSSE3, 7 SSE4.1, 8 SSE4.2, 9 AVX, 10 AVX2, 12 AVX-512). The
// settings are process-wide. The back end is multi-threaded as a whole; the
// domain counts other than the BLAS domain are kept here for the callers that
// size their own parallel work by them.
#pragma once

inline constexpr int kZqBlasDomainAll = 0;
inline constexpr int kZqBlasDomainBlas = 1;
inline constexpr int kZqBlasDomainPardiso = 4;

int zqBlasGetMaxThreads();
void zqBlasSetNumThreads(int n);
int zqBlasDomainGetMaxThreads(int domain);
// Returns 1 when the domain is known (its count is stored), else 0.
int zqBlasDomainSetNumThreads(int n, int domain);
void zqBlasSetDynamic(int on);
int zqBlasGetDynamic();
// Branch the back end would choose for this processor.
int zqBlasCbwrGetAuto();
// Fixes the branch; 0 on success, -1 for an unknown code.
int zqBlasCbwrSet(int branch);
int zqBlasCbwrGet();
