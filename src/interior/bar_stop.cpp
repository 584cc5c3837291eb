// Termination tests of the barrier pass.
#include "interior/bar_stop.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierStopTest(ZQ_context*) {}

void testconvergenceBar(ZQ_context*, double, double, double*, double*, double*, double*, double*, double*, double*,
                        double*) {}

double getBarCompErr(double, ZQ_context*, const double*, const double*, const double*) { return 0.0; }

void nlpGlobalize(ZQ_context*) {}
