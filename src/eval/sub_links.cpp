// Sub-solve links and the meta-solvers' time limits.
#include "eval/sub_links.h"

#include "core/context.h"
#include "runtime/profile.h"
#include "zoquel.h"

// Carries the text of sub-solves to their log files and stops them when the parent's time limits
// are reached. The output routines find the parent through the link passed as user data and drop
// text that its options suppress. The time-limit tests compare the parent's timers with its
// limits, raise meta_stop for the other threads and choose the return code by the feasible flag.
// Flags are accessed with relaxed atomics, so seeing one raised gives no ordering for other data.
int zqMetaFlag(const int* flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED); }
void zqSetMetaFlag(int* flag, int value) { __atomic_store_n(flag, value, __ATOMIC_RELAXED); }

namespace {

void writeLog(FILE* log, const char* text) {
  std::fputs(text, log);
  // Flushing each piece keeps the log current while the sub-solve still runs.
  std::fflush(log);
}

// The member pointer outsub selects the option that enables output, so one body serves three
// meta-solvers. The level tested is the parent's current outlev, not the copy in the link.
int metaPuts(const char* text, void* user, int ZqOptions::*outsub) {
  auto* link = static_cast<ZqSubSolveLink*>(user);
  if (!link || !link->parent) return 0;
  const ZQ_context* parent = link->parent;
  if (__atomic_load_n(&(const_cast<ZQ_context*>(parent)->opt.*outsub), __ATOMIC_RELAXED) != 0 && link->log && parent->opt.outlev != 0) writeLog(link->log, text);
  return 0;
}

int nestedPuts(const char* text, void* user) {
  auto* link = static_cast<ZqNestedLink*>(user);
  if (!link || link->outmode == 0 || !link->parent) return 0;
  if (link->log && link->parent->opt.outlev != 0) writeLog(link->log, text);
  return 0;
}

// Elapsed CPU time against the CPU limit, then wall-clock time against the
// real limit; both stop when the elapsed time has reached the limit.
int timeLimit(ZQ_context* parent, int cpuSlot, int wallSlot, double cpuLimit, double realLimit,
              const int* feasibleFlag) {
  const double cpu = getElapsedTimeCPU(parent->profile, cpuSlot);
  // The wall clock is read only while CPU time is below its limit. A limit of 0 stops at the first
  // test, since 0 < 0 is false.
  if (cpu < cpuLimit) {
    const double wall = getElapsedTime(parent->profile, wallSlot);
    if (wall < realLimit) return 0;
  }
  // Raised before returning so that other threads can see the stop; several threads may do this,
  // as each stores the same 1.
  zqSetMetaFlag(&parent->meta_stop, 1);
  return zqMetaFlag(feasibleFlag) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
}

}  // namespace

int msPuts(const char* text, void* user) { return metaPuts(text, user, &ZqOptions::ms_outsub); }
int maPuts(const char* text, void* user) { return metaPuts(text, user, &ZqOptions::ma_outsub); }
int tunerPuts(const char* text, void* user) { return metaPuts(text, user, &ZqOptions::tuner_outsub); }
int cvxRelaxPuts(const char* text, void* user) { return nestedPuts(text, user); }
int MSTrainingPuts(const char* text, void* user) { return nestedPuts(text, user); }

int checkTimeLimitMS(ZQ_context* parent) {
  return timeLimit(parent, kZqCpuMultistart, kZqWallMultistart, parent->opt.ms_maxtime_cpu,
                   parent->opt.ms_maxtime_real, &parent->ms_feasible);
}

int checkTimeLimitMA(ZQ_context* parent) {
  return timeLimit(parent, kZqCpuMultiAlgorithm, kZqWallMultiAlgorithm, parent->opt.ma_maxtime_cpu,
                   parent->opt.ma_maxtime_real, &parent->ma_feasible);
}

int checkTimeLimitTuner(ZQ_context* parent) {
  return timeLimit(parent, kZqCpuTuner, kZqWallTuner, parent->opt.tuner_maxtime_cpu,
                   parent->opt.tuner_maxtime_real, &parent->tuner_feasible);
}
