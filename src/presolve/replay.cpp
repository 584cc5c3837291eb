// Replays of the eliminated variables.
#include "presolve/replay.h"

#include "core/context.h"
#include "presolve/elementary.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/singleton_vars.h"

namespace {

// The singleton variable of a type 5 item that is still eliminated.
const PSVSingVar* liveSingVar(const ZQ_context* zq, const ZqOpItem* item) {
  if (item->type != PSV_SINGLETON_VAR || !item->data) return nullptr;
  const auto* e = static_cast<const PSVSingVar*>(item->data);
  const int j = e->xIndex;
  if (j < 0 || j >= zq->app_n || !zq->var_removed[j] || zq->var_remove_reason[j] != kRemovedSingletonVar) {
    return nullptr;
  }
  return e;
}

}  // namespace

void presolveReplayReset(ZQ_context* zq, ZqPresolve*, const ZqOpItem* item) {
  if (const PSVSingVar* e = liveSingVar(zq, item)) presolveSingletonVarResetConObjValues(zq, e, 1);
}

int presolveReplayUpdateApp(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, int direction) {
  const PSVSingVar* e = liveSingVar(zq, item);
  if (!e || direction == 0) return 0;
  return presolveSingVarUpdateApp(zq, record, e, 0, 1, 0.0);
}

void presolveReplayUpdatePre(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, double* objGrad, double*) {
  if (const PSVSingVar* e = liveSingVar(zq, item)) {
    presolveSingVarUpdatePreObjGrad(zq, record, e->xObjCoef, e->xJacCoef, e->xIndex, e->cIndex, objGrad);
  }
}

void presolveSingVarGetLambda(ZQ_context* zq, ZqPresolve* record) {
  presolveSingVarGetLambdaFor(zq, record, zq->request_code, zq->lambda);
}
