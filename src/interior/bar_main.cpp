// The barrier main loop: one pass from the initialisation to the end of the
// pass, through the phases of one iteration.
#include "interior/bar_main.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierMainInterim(ZQ_context* zq);

void barrierMain(ZQ_context* zq) { barrierMainInterim(zq); }

int barrierNewpoint(ZQ_context*) { return 0; }

void barrierFinished(ZQ_context* zq) { zq->request_code = 5; }

int barrierRestartCheck(ZQ_context*) { return 0; }
