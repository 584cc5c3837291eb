// Call counters and time totals of the linear-algebra kernels, kept in the
// context when the option `debug` is 1. Each call measures its own elapsed
// time on the calling thread and adds it atomically, so kernels timed from
// several OpenMP threads at once keep consistent totals.
#pragma once

#include <cstdint>

inline constexpr int kZqKernelSlots = 62;

// Profile slots used by the kernels (same numbering as the profile record).
inline constexpr int kSlotBlas = 8;        // dense BLAS layer and vector primitives
inline constexpr int kSlotLapack = 9;      // dense LAPACK/LINPACK-style routines
inline constexpr int kSlotAv = 34;         // A x products
inline constexpr int kSlotATv = 35;        // A^T x products
inline constexpr int kSlotHv = 36;         // H x products
inline constexpr int kSlotATA = 40;        // A^T A values
inline constexpr int kSlotATAPattern = 41; // A^T A counts and patterns

// Call counts of the kernels; their times go to the wall slots of the
// context's profile record.
struct ZqKernelProfile {
  int64_t calls[kZqKernelSlots];   // calls counted per slot
  int64_t vector_calls;            // copy, fill and scale primitives
};

struct ZQ_context;

// Adds `seconds` to the profile's wall slot and counts one call of the slot, or one
// vector-primitive call when vectorPrimitive is set (thread-safe).
void zqKernelProfileAdd(ZQ_context* zq, int slot, double seconds, bool vectorPrimitive = false);

// Seconds since an arbitrary fixed origin (monotonic wall clock).
double zqKernelClock();
