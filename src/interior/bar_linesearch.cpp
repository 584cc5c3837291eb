// Line searches, second-order correction and watchdog of the barrier
// iteration.
#include "interior/bar_linesearch.h"

#include "core/context.h"
#include "interior/barrier.h"

int barrierLineSearch(ZQ_context* zq) { return backtrackingLineSearch(zq); }
int backtrackingLineSearch(ZQ_context*) { return 0; }
int weakWolfeLineSearch(ZQ_context*) { return 0; }
void barrierTestForSOC(ZQ_context*) {}
void barrierComputeSOC(ZQ_context*) {}
int barrierWatchdogCheck(ZQ_context*) { return 0; }
void barrierWatchdogStore(ZQ_context*) {}
void barrierWatchdogRestore(ZQ_context*) {}
