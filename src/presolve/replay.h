// Replays of the reductions whose eliminated variables follow the kept ones
// (singleton variables, substitutions) around every evaluation: reset of the
// values they saved, update of the host point (returns the number of
// variables changed), update of the presolved gradient and constraint
// copies; and the multipliers of the rows they removed.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct ZqOpItem;

void presolveReplayReset(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item);
int presolveReplayUpdateApp(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, int direction);
void presolveReplayUpdatePre(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, double* objGrad, double* c);
// Multipliers of the rows removed with eliminated variables, for the
// request being served, into the host multipliers.
void presolveSingVarGetLambda(ZQ_context* zq, ZqPresolve* record);
