// Reductions still to come: each finds nothing.
#include "presolve/reductions_pending.h"

int presolveImpliedComps(ZQ_context*, ZqPresolve*) { return 0; }
void postProcessImpliedComps(ZQ_context*, ZqPresolve*, void*, double*, double*) {}
