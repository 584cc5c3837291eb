// Reductions still to come: each finds nothing.
#include "presolve/reductions_pending.h"

int presolveSingletonVars(ZQ_context*, ZqPresolve*, int) { return 0; }
int presolveCompSingletonVars(ZQ_context*, ZqPresolve*) { return 0; }
int presolveCountSingletonVars(ZQ_context*, ZqPresolve*) { return 0; }
void presolveFinalizeSingletonVars(ZQ_context*, ZqPresolve*) {}
int presolveStrengthenVarBounds(ZQ_context*, ZqPresolve*, int, int) { return 0; }
int presolveSimpleSubstitution(ZQ_context*, ZqPresolve*) { return 0; }
int presolveSubstitution(ZQ_context*, ZqPresolve*) { return 0; }
int presolveBigM(ZQ_context*, ZqPresolve*) { return 0; }
int presolveDuplicateCons(ZQ_context*, ZqPresolve*) { return 0; }
int presolveImpliedEqs(ZQ_context*, ZqPresolve*) { return 0; }
int presolveLinDependencies(ZQ_context*, ZqPresolve*) { return 0; }
int presolveImpliedComps(ZQ_context*, ZqPresolve*) { return 0; }
void presolveSingVarGetLambda(ZQ_context*, ZqPresolve*) {}
int presolveResetMPECSingletonVar(ZQ_context*, ZqPresolve*, int, int, const double*, const double*, double, double*,
                                  double*, double*, double*) {
  return 0;
}

void presolveReplayReset(ZQ_context*, ZqPresolve*, const ZqOpItem*) {}
int presolveReplayUpdateApp(ZQ_context*, ZqPresolve*, const ZqOpItem*, int) { return 0; }
void presolveReplayUpdatePre(ZQ_context*, ZqPresolve*, const ZqOpItem*, double*, double*) {}

void postProcessSingVar(ZQ_context*, ZqPresolve*, void*, double*, double*) {}
void postProcessStrengthenVarBnd(ZQ_context*, ZqPresolve*, void*, double*, double*) {}
void postProcessImpliedComps(ZQ_context*, ZqPresolve*, void*, double*, double*) {}
void postProcessSimpleSubstitution(ZQ_context*, void*, double*, double*) {}
void postProcessSubstitution(ZQ_context*, void*, double*, double*) {}
void postProcessImpliedEqs(ZQ_context*, void*, double*, double*) {}
