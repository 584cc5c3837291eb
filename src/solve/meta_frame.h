// What the multi-algorithm mode and the tuner share: the per-thread
// sub-context with its link record and buffers, the preparation of a
// sub-solve, its per-solve log, the best result with its copy into the
// solving context, and the counters summed over the sub-solves.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/context.h"

struct ZqSubSolveLink;

// Sizes of the result vectors of a context (least-squares variables and
// residuals for a residual model).
struct ZqMetaSizes {
  int n;
  int m;
  int nlambda;  // n + m, or n for a residual model
};
ZqMetaSizes zqMetaSizes(const ZQ_context* zq);

// Whether the host's model has integer or binary variables.
bool zqMetaHasIntegers(const ZQ_context* zq);

// One thread's resources.
struct ZqMetaThread {
  ZqSubSolveLink* link = nullptr;
  ZQ_context* sub = nullptr;
  double* x = nullptr;
  double* lambda = nullptr;
  double* c = nullptr;
  int solves = 0;
};

// Makes the link record, the sub-context of the given kind (output routine
// puts) with a copy of the problem, and the buffers. False when the link
// record or the sub-context cannot be made: the context's return code is
// then -600. copyLock serialises the problem copies of the threads.
bool zqMetaMakeThread(ZQ_context* zq, ZqMetaThread* t, int (*puts)(const char*, void*), int kind, int asMip,
                      std::mutex* copyLock);
void zqMetaReleaseThread(ZqMetaThread* t);

// Clocks and limits of one meta-solver.
struct ZqMetaClock {
  int cpu_slot;
  int wall_slot;
  double cpu_limit;
  double real_limit;
};
bool zqMetaTimeUp(const ZQ_context* zq, const ZqMetaClock& clock);

// Options of the sub-context for the next sub-solve: defaults, the
// parent's non-default options, thread counts, the limits that remain of
// the run, and the options a sub-solve never uses switched off.
void zqMetaPrepareOptions(ZQ_context* zq, ZQ_context* sub, const ZqMetaClock& clock);

// The start data of the solving context (x0 as the initial point) into the
// sub-context, so that every sub-solve starts alike. False when the
// sub-context refused them.
bool zqMetaSetStartData(ZQ_context* zq, ZQ_context* sub, const double* x0);

// Opens the per-solve log `name` when *outsub (read and switched off
// atomically) is at least minOutsub and outlev >= 1. When it cannot be
// opened, prints "*** Could not open '<failName>' for output." once per
// run under printLock and switches *outsub off.
void zqMetaOpenLog(ZQ_context* zq, ZqMetaThread* t, const char* name, int* outsub, int minOutsub,
                   const char* failName, std::mutex* printLock);
void zqMetaCloseLog(ZqMetaThread* t);
// Closes the log and releases the sub-context's per-solve work memory.
void zqMetaAfterSolve(ZqMetaThread* t);

// Final errors of a sub-solve.
struct ZqMetaErrors {
  double abs_feas = 0, rel_feas = 0, abs_opt = 0, rel_opt = 0;
};
ZqMetaErrors zqMetaSubErrors(const ZQ_context* sub);

// Counters summed over the sub-solves.
struct ZqMetaCounts {
  int iters = 0, minor_iters = 0, cg_iters = 0;
  int fc_evals = 0, ga_evals = 0, h_evals = 0, hv_evals = 0;
};
void zqMetaAddCounts(ZqMetaCounts* counts, const ZQ_context* sub);
void zqMetaStoreCounts(ZQ_context* zq, const ZqMetaCounts& counts);

// The best result of a run.
struct ZqMetaBest {
  ZqMetaSizes size{};
  double obj = 0;
  double* x = nullptr;
  double* lambda = nullptr;
  double* c = nullptr;
  double* obj_grad = nullptr;
  double abs_feas = 0, feas_scale = 1, abs_opt = 0, opt_scale = 1;
  int status = 0;
};
// Allocates the vectors (zeros) and sets the initial values: objective
// objrange (negated when maximising), errors the largest double, status -200.
void zqMetaBestInit(ZQ_context* zq, ZqMetaBest* best);
void zqMetaBestFree(ZqMetaBest* best);
// Keeps the result of a sub-solve as the best one.
void zqMetaBestTake(ZqMetaBest* best, const ZQ_context* sub, double obj, const double* x, const double* lambda,
                    const double* c, const ZqMetaErrors& e);
// Writes the best result into the solving context (return code included).
void zqMetaBestStore(ZQ_context* zq, const ZqMetaBest& best);

// Whether a result is feasible by its return code or its error.
bool zqMetaFeasibleCode(int rc);
double zqMetaScale(double abs, double rel);

// The replacement rule shared by the meta-solvers: first result; least
// infeasible while nothing is feasible; optimal or better objective while
// nothing is optimal; among optimal results `fasterOrBetter` decides.
bool zqMetaIsNewBest(bool first, bool feasibleFound, bool optimumFound, bool feasible, bool optimal, double absFeas,
                     double bestAbsFeas, double obj, double bestObj, int objGoal, bool optimalWins);
