#include "interior/bar_update_fg.h"

#include "core/context.h"
#include "interior/barrier.h"

void barrierUpdateFG(ZQ_context* zq) { (void)zq; }
