// Reductions that the driver calls but that are not built yet: each does
// nothing and reports 0 (nothing found, nothing changed), so that the
// presolve stays exact, only weaker. Their replay and postsolve steps do
// nothing either; the real reductions replace these one by one.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct ZqOpItem;

int presolveSingletonVars(ZQ_context* zq, ZqPresolve* record, int pass);
int presolveCompSingletonVars(ZQ_context* zq, ZqPresolve* record);
int presolveCountSingletonVars(ZQ_context* zq, ZqPresolve* record);
void presolveFinalizeSingletonVars(ZQ_context* zq, ZqPresolve* record);
int presolveStrengthenVarBounds(ZQ_context* zq, ZqPresolve* record, int dropRedundant, int tight);
int presolveSimpleSubstitution(ZQ_context* zq, ZqPresolve* record);
int presolveSubstitution(ZQ_context* zq, ZqPresolve* record);
int presolveBigM(ZQ_context* zq, ZqPresolve* record);
int presolveDuplicateCons(ZQ_context* zq, ZqPresolve* record);
int presolveImpliedEqs(ZQ_context* zq, ZqPresolve* record);
int presolveLinDependencies(ZQ_context* zq, ZqPresolve* record);
int presolveImpliedComps(ZQ_context* zq, ZqPresolve* record);
// Multipliers of the constraints removed with singleton variables.
void presolveSingVarGetLambda(ZQ_context* zq, ZqPresolve* record);
// Recomputes the variables eliminated as complementarity singletons from
// their constraints; returns how many it changed.
int presolveResetMPECSingletonVar(ZQ_context* zq, ZqPresolve* record, int mode, int clamp, const double* cLo,
                                  const double* cUp, double margin, double* objGrad, double* c, double* obj,
                                  double* x);

// Replays of the singleton-variable and substitution reductions (types 5,
// 13 and 14) around the maps: reset of the saved values, update of the host
// point (returns the number of variables changed), update of the presolved
// gradient and constraint copies.
void presolveReplayReset(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item);
int presolveReplayUpdateApp(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, int direction);
void presolveReplayUpdatePre(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, double* objGrad, double* c);

// Postsolve steps of the reductions still to come.
void postProcessSingVar(ZQ_context* zq, ZqPresolve* record, void* data, double* work, double* lambda);
void postProcessStrengthenVarBnd(ZQ_context* zq, ZqPresolve* record, void* data, double* work, double* lambda);
void postProcessImpliedComps(ZQ_context* zq, ZqPresolve* record, void* data, double* work, double* lambda);
void postProcessSimpleSubstitution(ZQ_context* zq, void* data, double* work, double* lambda);
void postProcessSubstitution(ZQ_context* zq, void* data, double* work, double* lambda);
void postProcessImpliedEqs(ZQ_context* zq, void* data, double* work, double* lambda);
