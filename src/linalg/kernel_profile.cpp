// Kernel call counters and time totals.
#include "linalg/kernel_profile.h"

#include <chrono>

#include "core/context.h"

// Counts a kernel call and, if the context has a profile record and the slot is a wall slot, adds
// its time.
void zqKernelProfileAdd(ZQ_context* zq, int slot, double seconds, bool vectorPrimitive) {
  if (slot < 0 || slot >= kZqKernelSlots) return;
  ZqKernelProfile& p = zq->kernel_prof;
  if (zq->profile && slot < kZqWallSlots) {
    float& total = zq->profile->wall_total[slot];
#pragma omp atomic
    total += float(seconds);
  }
  // A vector primitive's time still goes to its slot; just its count is kept apart.
  int64_t& counter = vectorPrimitive ? p.vector_calls : p.calls[slot];
#pragma omp atomic
  counter += 1;
}

double zqKernelClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
