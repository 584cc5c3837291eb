// Wall-clock and CPU timers of a context and its profile record, the two
// shared blocks of the profile report, and the resident-memory queries.
//
// A phase starts a numbered slot's timer and stops it, which adds the elapsed
// time to the slot's total; a running slot can also be read (time limits,
// total times). Slot numbers are fixed per phase across the library.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ZQ_context;
struct ZqCpuRecord;

inline constexpr int kZqCpuSlots = 6;
inline constexpr int kZqWallSlots = 61;

// Wall-clock slots.
enum : int {
  kZqWallSolve = 0,            // the whole solve (read while running)
  kZqWallMultistart = 1,       // a multistart run (read while running)
  kZqWallEvalFC = 2,           // objective and constraint evaluations
  kZqWallEvalGA = 3,           // gradient and Jacobian evaluations
  kZqWallEvalH = 4,            // Hessian and Hessian-vector evaluations
  kZqWallEvalTotal = 5,        // all evaluations (sum of 2, 3 and 4)
  kZqWallMsLocalSolve = 6,     // one multistart local solve
  kZqWallBlas = 8,             // BLAS calls and vector primitives (debug 1)
  kZqWallLapack = 9,           // dense factorisations and solves
  kZqWallSetup = 10,           // solve initialisation to end of algorithm set-up
  kZqWallNormal = 11,          // normal subproblems
  kZqWallTangential = 12,      // tangential subproblems
  kZqWallLsMultipliers = 13,   // least-squares multipliers
  kZqWallAugAnalyze = 14,
  kZqWallAugFactor = 15,
  kZqWallAugSolve = 16,
  kZqWallKktAnalyze = 17,
  kZqWallKktFactor = 18,
  kZqWallKktSolve = 19,
  kZqWallLp = 20,              // LP subproblems
  kZqWallEqp = 21,             // EQP subproblems
  kZqWallLineSearch = 22,
  kZqWallMip = 23,             // the whole MIP solve (read while running)
  kZqWallMipPhaseFirst = 24,   // 24 ... 32: phases of the MIP methods
  kZqWallMipPhaseLast = 32,
  kZqWallMultiAlgorithm = 33,  // a multi-algorithm run (read while running)
  kZqWallAv = 34,              // products A v
  kZqWallATv = 35,             // products A^T v
  kZqWallHv = 36,              // Hessian-vector products
  kZqWallTuner = 37,           // a tuner run (read while running)
  kZqWallIqp = 38,             // IQP subproblems
  kZqWallPresolve = 39,
  kZqWallATAProduct = 40,
  kZqWallATAStructure = 41,
  kZqWallEqPrecondFirst = 42,  // 42 ... 44: barrier equality preconditioner
  kZqWallEqPrecondLast = 44,
  kZqWallLoad = 45,            // loading the model into the solver arrays
  kZqWallInternalEval = 46,    // the library's own work around evaluations
  kZqWallConvexity = 47,       // the convexity check
  kZqWallAugForm = 48,
  kZqWallKktForm = 49,
  kZqWallPresolveRedFirst = 50,  // 50 ... 60: presolve reductions
  kZqWallPresolveRedLast = 60,
};

// CPU-time slots.
enum : int {
  kZqCpuSolve = 0,
  kZqCpuMultistart = 1,
  kZqCpuMip = 2,
  kZqCpuMultiAlgorithm = 3,
  kZqCpuTuner = 4,
};

// A CPU-time stamp: user plus system time of the process.
struct ZqCpuStamp {
  int64_t sec;
  int32_t usec;  // 0 ... 1,000,000
};

// Profile record of a context: start stamps and single-precision totals.
struct ZqProfile {
  ZqCpuStamp cpu_start[kZqCpuSlots];
  struct timeval wall_start[kZqWallSlots];
  float cpu_total[kZqCpuSlots];
  float wall_total[kZqWallSlots];
  // Set on a context that has no CPU limit and whose CPU times nobody reads
  // (a node sub-problem of the tree search): its CPU timers read no clock
  // and stay at 0.
  int cpu_clock_off;
};

// A zero-filled profile record, or nullptr when memory runs out.
ZqProfile* zqProfileCreate();
void zqProfileFree(ZqProfile** p);

// Wall-clock timers. A null profile or a slot outside 0 ... 60 does nothing
// (and reads 0). Starting a running slot again only moves its start stamp.
void startTimer(ZqProfile* profile, int slot);
float getElapsedTime(const ZqProfile* profile, int slot);
void stopTimer(ZqProfile* profile, int slot);

// A CPU-time limit of kZqCpuNoLimit seconds or more (the options' default)
// is never reached: a test against it reads no CPU clock (a system call that
// sums the times of every thread of the process, costly in a search that
// tests its limits at every sub-solve on several threads).
inline constexpr double kZqCpuNoLimit = 1e8;
// The slot's CPU seconds have reached `limit`; false without reading the
// clock for a limit of kZqCpuNoLimit or more.
bool cpuTimeReached(const ZqProfile* profile, int slot, double limit);

// CPU-time timers on slots 0 ... 5, the same way; on a record with
// cpu_clock_off they do nothing and read 0.
void startTimerCPU(ZqProfile* profile, int slot);
float getElapsedTimeCPU(const ZqProfile* profile, int slot);
void stopTimerCPU(ZqProfile* profile, int slot);

// Seconds from the stamp (s0, us0) to (s1, us1), borrowing one second when
// us1 < us0; each part is taken in single precision and the sum is rounded to
// single precision.
float zqElapsedSeconds(int64_t s0, int64_t us0, int64_t s1, int64_t us1);
// CPU stamp of user + system time, one second carried when the microsecond
// sum exceeds 1,000,000.
ZqCpuStamp zqCpuStampFromUsage(int64_t user_sec, int64_t user_usec, int64_t sys_sec,
                               int64_t sys_usec);

// The shared blocks of the profile report: timing lines and CPU information.
// They write into stream; with a null stream they print through zql_printf.
void printProfileCommonTimes(ZQ_context* zq, FILE* stream);
void printProfileCPUinfo(ZQ_context* zq, const ZqCpuRecord* cpu, FILE* stream);

// Resident memory of the process in bytes (0 when the query fails), and in
// megabytes (bytes / 1,000,000, truncated).
size_t MemoryUsageGetPeakRSS();
size_t MemoryUsageGetCurrentRSS();
size_t MemoryUsageGetPeakRSS_Mb();
size_t MemoryUsageGetCurrentRSS_Mb();
