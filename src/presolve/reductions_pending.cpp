// Reductions still to come: each finds nothing.
#include "presolve/reductions_pending.h"

int presolveSimpleSubstitution(ZQ_context*, ZqPresolve*) { return 0; }
int presolveSubstitution(ZQ_context*, ZqPresolve*) { return 0; }
int presolveBigM(ZQ_context*, ZqPresolve*) { return 0; }
int presolveLinDependencies(ZQ_context*, ZqPresolve*) { return 0; }
int presolveImpliedComps(ZQ_context*, ZqPresolve*) { return 0; }
void postProcessImpliedComps(ZQ_context*, ZqPresolve*, void*, double*, double*) {}
void postProcessSimpleSubstitution(ZQ_context*, void*, double*, double*) {}
void postProcessSubstitution(ZQ_context*, void*, double*, double*) {}
