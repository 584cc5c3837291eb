#include "interior/bar_proximal.h"

#include "core/context.h"
#include "interior/barrier.h"

void proximalityUpdateWv(ZQ_context*, const double*, double*) {}
void proximalityDiagScale(ZQ_context*, int, const double*, const double*, double*, double, double) {}
