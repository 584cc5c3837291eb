// The loop's measures that the merit function and the line searches read,
// kept by the termination tests and the main loop: one accessor each, so
// that the judging of a step names what it reads.
#pragma once

#include "core/context.h"
#include "interior/barrier.h"

// Feasibility and optimality errors of the current point.
inline double barFeaserr(const ZQ_context* zq) { return zq->bar->feasErr; }
inline double barOpterr(const ZQ_context* zq) { return zq->bar->optErr; }
// Scales of the two tolerances of the stop test.
inline double barFeasScale(const ZQ_context* zq) { return zq->drv.feas_divisor > 0.0 ? zq->drv.feas_divisor : 1.0; }
inline double barOptScale(const ZQ_context* zq) { return zq->drv.opt_divisor > 0.0 ? zq->drv.opt_divisor : 1.0; }
// Feasibility tolerance in force.
inline double barFeastolEff(const ZQ_context* zq) { return zq->drv.feas_tol; }
// Feasibility error of the pass's initial point.
inline double barFeasErrStart(const ZQ_context* zq) { return zq->drv.x0_feas_error; }
// Objective of the current iterate (presolved form).
inline double barObjAtIterate(const ZQ_context* zq) { return zq->bar->objAtIterate; }
// Temporary monotone mode of the globalisation tests.
inline int barTempMonotone(const ZQ_context*) { return 0; }
inline int barTempMonotoneIters(const ZQ_context*) { return 0; }
// A feasible point was found in this solve.
inline int barEverFeasible(const ZQ_context*) { return 0; }
// Feasibility phase: entries in this solve, barrier mode, main-phase
// iterations of this pass.
inline int barFeasPhaseEntries(const ZQ_context*) { return 0; }
inline int barBarrierMode(const ZQ_context* zq) { return zq->bar->barrierMode; }
inline int barMode2Iters(const ZQ_context* zq) { return zq->bev.main_iters; }
