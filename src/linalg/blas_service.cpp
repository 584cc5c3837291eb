// Thread and code-path services of the linked BLAS back end.
#include "linalg/blas_service.h"

#include <cblas.h>

#include <atomic>

namespace {

std::atomic<int> gPardisoThreads{0};
std::atomic<int> gDynamic{1};
std::atomic<int> gBranch{2};

}  // namespace

int zqBlasGetMaxThreads() { return openblas_get_num_threads(); }

void zqBlasSetNumThreads(int n) {
  // Setting the count the library already has is left out: the call would
  // start the library's thread pool again in a forked child, to no end.
  if (n > 0 && n != openblas_get_num_threads()) openblas_set_num_threads(n);
}

int zqBlasDomainGetMaxThreads(int domain) {
  if (domain == kZqBlasDomainPardiso) {
    const int t = gPardisoThreads.load();
    return t > 0 ? t : openblas_get_num_threads();
  }
  return openblas_get_num_threads();
}

int zqBlasDomainSetNumThreads(int n, int domain) {
  if (n <= 0) return 0;
  switch (domain) {
    case kZqBlasDomainAll:
      openblas_set_num_threads(n);
      gPardisoThreads = n;
      return 1;
    case kZqBlasDomainBlas:
      openblas_set_num_threads(n);
      return 1;
    case kZqBlasDomainPardiso:
      gPardisoThreads = n;
      return 1;
    default:
      return 0;
  }
}

void zqBlasSetDynamic(int on) { gDynamic = on ? 1 : 0; }
int zqBlasGetDynamic() { return gDynamic.load(); }

int zqBlasCbwrGetAuto() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 12;
  if (__builtin_cpu_supports("avx2")) return 10;
  if (__builtin_cpu_supports("avx")) return 9;
  if (__builtin_cpu_supports("sse4.2")) return 8;
  if (__builtin_cpu_supports("sse4.1")) return 7;
  if (__builtin_cpu_supports("ssse3")) return 6;
  if (__builtin_cpu_supports("sse3")) return 5;
  if (__builtin_cpu_supports("sse2")) return 4;
  return 3;
}

int zqBlasCbwrSet(int branch) {
  if (branch < 1 || branch > 14) return -1;
  gBranch = branch;
  return 0;
}

int zqBlasCbwrGet() { return gBranch.load(); }
