// Wall-clock and CPU timers of a context and its profile record, the profile
// report blocks and the resident-memory queries.
#include "runtime/profile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "core/context.h"
#include "runtime/cpu_record.h"
#include "core/output.h"

namespace {

// Times numbered phases of a solve and prints the results. Starting a slot stores a stamp, reading
// it subtracts that stamp from the current time, and stopping adds the difference to the slot's
// total, so a start must come before the reads and stops. Wall and CPU timers share one
// subtraction, zqElapsedSeconds. The timing report sets accumulated totals against a live reading
// of the solve slot, while the memory queries ask the system afresh on each call.
bool wallSlotOk(const ZqProfile* p, int slot) { return p && slot >= 0 && slot < kZqWallSlots; }
// The null test must stay ahead of the cpu_clock_off read. With the clock off, a slot counts as
// invalid, which turns the CPU timers into no-ops that read 0.
bool cpuSlotOk(const ZqProfile* p, int slot) { return p && !p->cpu_clock_off && slot >= 0 && slot < kZqCpuSlots; }

// Wall time from the monotonic clock, with microsecond resolution, so that
// changes of the system date never make an elapsed time negative.
struct timeval wallNow() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  struct timeval tv;
  tv.tv_sec = ts.tv_sec;
  // Truncates to whole microseconds and keeps tv_usec below 1,000,000, which the single borrow in
  // zqElapsedSeconds relies on.
  tv.tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return tv;
}

// User plus system time of the process.
ZqCpuStamp cpuNow() {
  // The usage covers all threads of the process, so CPU time can grow faster than wall time.
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return ZqCpuStamp{0, 0};
  return zqCpuStampFromUsage(ru.ru_utime.tv_sec, ru.ru_utime.tv_usec, ru.ru_stime.tv_sec,
                             ru.ru_stime.tv_usec);
}

// Writes into the report stream, or through the context's output routine
// when there is none.
__attribute__((format(printf, 3, 4))) void out(ZQ_context* zq, FILE* stream, const char* fmt,
                                               ...) {
  va_list ap;
  va_start(ap, fmt);
  if (stream) {
    std::vfprintf(stream, fmt, ap);
  } else {
    char buf[1024];
    // Text longer than 1023 characters is cut off on this path, but not when it goes to a stream.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    // The text is passed as an argument to "%s" because a percent sign left in it, such as the one
    // in "% real time", would otherwise be read as a new conversion.
    zql_printf(zq, "%s", buf);
  }
  va_end(ap);
}

}  // namespace

// Zero filling sets the totals to 0 and leaves cpu_clock_off at 0, so the CPU timers are active.
// The memory comes from calloc and must go back through zqProfileFree.
ZqProfile* zqProfileCreate() { return static_cast<ZqProfile*>(std::calloc(1, sizeof(ZqProfile))); }

// Takes the address of the caller's pointer so that it can be cleared: a second call then does
// nothing, and timer calls with the cleared pointer are ignored.
void zqProfileFree(ZqProfile** p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
}

float zqElapsedSeconds(int64_t s0, int64_t us0, int64_t s1, int64_t us1) {
  int64_t ds = s1 - s0;
  int64_t dus = us1 - us0;
  // One borrow is enough because the microsecond parts differ by at most a second. From (5,
  // 900000) to (7, 100000) the differences 2 and -800000 become 1 and 200000, which gives 1.2 s.
  if (us1 < us0) {
    ds -= 1;
    dus += 1000000;
  }
  // The float conversions are exact for spans below 2^24 seconds; the sum is formed in double and
  // rounded once on return.
  const double sum = double(float(ds)) + double(float(dus)) * 1e-6;
  return float(sum);
}

ZqCpuStamp zqCpuStampFromUsage(int64_t user_sec, int64_t user_usec, int64_t sys_sec,
                               int64_t sys_usec) {
  int64_t sec = user_sec + sys_sec;
  int64_t usec = user_usec + sys_usec;
  // Each input part is below one second, so one carry suffices: 1.7 s user plus 2.6 s system gives
  // 3 s and 1,300,000 us, stored as (4, 300000). A sum of exactly 1,000,000 is kept uncarried and
  // still stands for the same time.
  if (usec > 1000000) {
    sec += 1;
    usec -= 1000000;
  }
  return ZqCpuStamp{sec, int32_t(usec)};
}

void startTimer(ZqProfile* profile, int slot) {
  if (!wallSlotOk(profile, slot)) return;
  profile->wall_start[slot] = wallNow();
}

float getElapsedTime(const ZqProfile* profile, int slot) {
  if (!wallSlotOk(profile, slot)) return 0.0f;
  const struct timeval now = wallNow();
  const struct timeval& t0 = profile->wall_start[slot];
  return zqElapsedSeconds(t0.tv_sec, t0.tv_usec, now.tv_sec, now.tv_usec);
}

void stopTimer(ZqProfile* profile, int slot) {
  if (!wallSlotOk(profile, slot)) return;
  // The start stamp is left in place, so each stop needs its own start. Started at 0 s and stopped
  // at 2 s and again at 5 s, the slot would total 7 s.
  profile->wall_total[slot] += getElapsedTime(profile, slot);
}

void startTimerCPU(ZqProfile* profile, int slot) {
  if (!cpuSlotOk(profile, slot)) return;
  profile->cpu_start[slot] = cpuNow();
}

float getElapsedTimeCPU(const ZqProfile* profile, int slot) {
  if (!cpuSlotOk(profile, slot)) return 0.0f;
  const ZqCpuStamp now = cpuNow();
  const ZqCpuStamp& t0 = profile->cpu_start[slot];
  return zqElapsedSeconds(t0.sec, t0.usec, now.sec, now.usec);
}

bool cpuTimeReached(const ZqProfile* profile, int slot, double limit) {
  // The limit is compared first so that a limit of kZqCpuNoLimit or more skips the system call.
  // With the CPU clock off the reading is 0, so no positive limit is ever reached.
  return limit < kZqCpuNoLimit && double(getElapsedTimeCPU(profile, slot)) >= limit;
}

void stopTimerCPU(ZqProfile* profile, int slot) {
  if (!cpuSlotOk(profile, slot)) return;
  profile->cpu_total[slot] += getElapsedTimeCPU(profile, slot);
}

void printProfileCommonTimes(ZQ_context* zq, FILE* stream) {
  ZqProfile* p = zq->profile;
  if (!p) return;
  const float* w = p->wall_total;
  // Read live because the solve slot may still be running; the other wall times below are totals
  // and hold only intervals that were already stopped.
  const double T = getElapsedTime(p, kZqWallSolve);
  // Share of the solve's wall time; 0 while no time has passed on slot 0.
  auto pct = [T](double t) { return T > 0.0 ? 100.0 * t / T : 0.0; };

  out(zq, stream, "Total solution time (real) ............ %12.5f  (CPU time = %8.3f)\n", T,
      double(getElapsedTimeCPU(p, kZqCpuSolve)));
  out(zq, stream, "Total evaluation time ................. %12.5f           (%4.1f%% real time)\n",
      double(w[kZqWallEvalTotal]), pct(w[kZqWallEvalTotal]));
  out(zq, stream, "  Function/constraint eval time/count . %12.5f /%7d  (%4.1f%% )\n",
      double(w[kZqWallEvalFC]), zq->num_fc_evals, pct(w[kZqWallEvalFC]));
  out(zq, stream, "  Gradient/Jacobian eval time/count ... %12.5f / %6d  (%4.1f%% )\n",
      double(w[kZqWallEvalGA]), zq->num_ga_evals, pct(w[kZqWallEvalGA]));
  // Slot 4 times Hessians and Hessian-vector products alike: each line shows
  // it only when its own count says that kind was evaluated.
  const double h = zq->num_h_evals > 0 ? double(w[kZqWallEvalH]) : 0.0;
  out(zq, stream, "  Hessian evaluation time/count ....... %12.5f / %6d  (%4.1f%% )\n", h,
      zq->num_h_evals, zq->num_h_evals > 0 ? pct(h) : 0.0);
  const double hv = zq->num_hv_evals > 0 ? double(w[kZqWallEvalH]) : 0.0;
  out(zq, stream, "  Hessian-vector eval time/count ...... %12.5f / %6d  (%4.1f%% )\n", hv,
      zq->num_hv_evals, zq->num_hv_evals > 0 ? pct(hv) : 0.0);
  out(zq, stream, "Internal evaluation time .............. %12.5f\n",
      double(w[kZqWallInternalEval]));
  out(zq, stream, "Total BLAS time ....................... %12.5f           (%4.1f%% )\n",
      double(w[kZqWallBlas]), pct(w[kZqWallBlas]));
  out(zq, stream, "Total LAPACK calls time/count . ....... %12.5f /%7d  (%4.1f%% )\n",
      double(w[kZqWallLapack]), int(zq->kernel_prof.calls[kZqWallLapack]), pct(w[kZqWallLapack]));
  out(zq, stream, "Presolve time ......................... %12.5f           (%4.1f%% )\n",
      double(w[kZqWallPresolve]), pct(w[kZqWallPresolve]));
  out(zq, stream, "Load time ............................. %12.5f\n", double(w[kZqWallLoad]));
  out(zq, stream, "Setup time ............................ %12.5f\n", double(w[kZqWallSetup]));
  // Only a caller's stream needs flushing here, since zql_printf flushes its own output.
  if (stream) std::fflush(stream);
}

void printProfileCPUinfo(ZQ_context* zq, const ZqCpuRecord* cpu, FILE* stream) {
  if (!cpu) return;
  out(zq, stream, "CPU information\n");
  out(zq, stream, "---------------------------------------\n");
  out(zq, stream, "vendor: %s\n", cpu->vendor);
  out(zq, stream, "model:  %s\n", cpu->model);
  if (cpu->is_intel) out(zq, stream, "isIntel: %d\n", cpu->is_intel);
  if (cpu->is_amd) out(zq, stream, "isAMD:   %d\n", cpu->is_amd);
  out(zq, stream, "Number of processors = %d\n", cpu->processors);
  out(zq, stream, "Hyper threaded: %d\n", cpu->hyper_threaded);
  out(zq, stream, "SSE:    %d\n", cpu->sse);
  out(zq, stream, "SSE2:   %d\n", cpu->sse2);
  out(zq, stream, "SSE3:   %d\n", cpu->sse3);
  out(zq, stream, "SSE41:  %d\n", cpu->sse41);
  out(zq, stream, "SSE42:  %d\n", cpu->sse42);
  out(zq, stream, "AVX:    %d\n", cpu->avx);
  out(zq, stream, "AVX2:   %d\n", cpu->avx2);
  // Indexed directly by the branch number; entry 0 is a null placeholder that must not reach "%s".
  static const char* const kBranchNames[] = {
      nullptr,  "off",  "auto",  "compatible", "SSE2",       "SSE3",          "SSSE3", "SSE41",
      "SSE42",  "AVX",  "AVX2",  "AVX512_MIC", "AVX512",     "AVX512_MIC_E1", "AVX512_E1"};
  const int b = cpu->branch;
  // The range must match the 15 entries of the table: 10 prints "branch: AVX2 (10)", while 0 or 15
  // prints the bare number.
  if (b >= 1 && b <= 14) {
    out(zq, stream, "branch: %s (%d)\n", kBranchNames[b], b);
  } else {
    out(zq, stream, "branch: %d\n", b);
  }
  out(zq, stream, "\n");
}

size_t MemoryUsageGetPeakRSS() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0 || ru.ru_maxrss < 0) return 0;
  return size_t(ru.ru_maxrss) * 1024;  // reported in KiB
}

size_t MemoryUsageGetCurrentRSS() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0;
  long resident = 0;
  // The first two fields of statm are the total and the resident size, both in pages.
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  // Checked after the stream is closed, so a failed read leaks nothing. sysconf returns -1 on
  // error, which would turn into a huge size_t. With 4096-byte pages, 25600 resident pages give
  // 104,857,600 bytes.
  if (got != 2 || resident < 0 || page <= 0) return 0;
  return size_t(resident) * size_t(page);
}

// Divides by 10^6, not 2^20: 153,600,000 bytes read as 153.
size_t MemoryUsageGetPeakRSS_Mb() { return MemoryUsageGetPeakRSS() / 1000000; }
size_t MemoryUsageGetCurrentRSS_Mb() { return MemoryUsageGetCurrentRSS() / 1000000; }
