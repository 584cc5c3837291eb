// Replays of the eliminated variables.
#include "presolve/replay.h"

#include "core/context.h"
#include "presolve/elementary.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "presolve/implied_free.h"
#include "presolve/singleton_vars.h"
#include "presolve/sparse_storage.h"
#include "presolve/substitution.h"

namespace {

// The singleton variable of a type 5 item that is still eliminated.
const PSVSingVar* liveSingVar(const ZQ_context* zq, const ZqOpItem* item) {
  if (item->type != PSV_SINGLETON_VAR || !item->data) return nullptr;
  const auto* e = static_cast<const PSVSingVar*>(item->data);
  const int j = e->xIndex;
  // A record can outlast its elimination: postProcessSubstitutedVar clears var_removed when it
  // restores the variable, and from then on the entry must not be replayed. The range test comes
  // first because j indexes both arrays.
  if (j < 0 || j >= zq->app_n || !zq->var_removed[j] || zq->var_remove_reason[j] != kRemovedSingletonVar) {
    return nullptr;
  }
  return e;
}

// The substitution entries of type 13 and 14 items whose variable is still
// eliminated by them.
const PSVSimpleSubstitution* liveSimple(const ZQ_context* zq, const ZqOpItem* item) {
  if (item->type != PSV_SIMPLE_SUBSTITUTION || !item->data) return nullptr;
  const auto* e = static_cast<const PSVSimpleSubstitution*>(item->data);
  const int j = e->substi;
  return zq->var_removed[j] && zq->var_remove_reason[j] == kRemovedSimpleSubst ? e : nullptr;
}

const PSVSubstitution* liveSubst(const ZQ_context* zq, const ZqOpItem* item) {
  if (item->type != PSV_SUBSTITUTION || !item->data) return nullptr;
  const auto* e = static_cast<const PSVSubstitution*>(item->data);
  // The variable is found through the stored row, at position substiPos, so the row's index array
  // must still be in place when the entry is replayed.
  const int j = e->row->indices[e->substiPos];
  return zq->var_removed[j] && zq->var_remove_reason[j] == kRemovedSubst ? e : nullptr;
}

}  // namespace

void presolveReplayReset(ZQ_context* zq, ZqPresolve*, const ZqOpItem* item) {
  // The three helpers each require a different item type, so at most one of these calls runs. The
  // argument 1 subtracts the variable's old contribution, which must happen before its value
  // changes.
  if (const PSVSingVar* e = liveSingVar(zq, item)) presolveSingletonVarResetConObjValues(zq, e, 1);
  if (const PSVSimpleSubstitution* e = liveSimple(zq, item)) presolveSimpleSubstitutionResetConObjValues(zq, e, 1);
  if (const PSVSubstitution* e = liveSubst(zq, item)) presolveSubstitutionResetConObjValues(zq, e, 1);
}

int presolveReplayUpdateApp(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, int direction) {
  if (const PSVSimpleSubstitution* e = liveSimple(zq, item)) return presolveSimpleSubstitutionUpdateApp(zq, e, direction);
  if (const PSVSubstitution* e = liveSubst(zq, item)) return presolveSubstitutionUpdateApp(zq, e, direction);
  const PSVSingVar* e = liveSingVar(zq, item);
  // For a singleton variable direction 0 means no work; the substitutions above receive the
  // direction and decide for themselves.
  if (!e || direction == 0) return 0;
  // No clamping and no margin: the variable takes exactly the value the row gives, and its
  // contribution is then added back to the objective and constraint values.
  return presolveSingVarUpdateApp(zq, record, e, 0, 1, 0.0);
}

void presolveReplayUpdatePre(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, double* objGrad, double* c) {
  if (const PSVSingVar* e = liveSingVar(zq, item)) {
    // A singleton variable corrects the gradient alone; the constraint copy c is passed on just
    // for the two substitution kinds.
    presolveSingVarUpdatePreObjGrad(zq, record, e->xObjCoef, e->xJacCoef, e->xIndex, e->cIndex, objGrad);
  }
  if (const PSVSimpleSubstitution* e = liveSimple(zq, item)) presolveSimpleSubstitutionUpdatePre(zq, e, objGrad, c);
  if (const PSVSubstitution* e = liveSubst(zq, item)) presolveSubstitutionUpdatePre(zq, e, objGrad, c);
}

void presolveSingVarGetLambda(ZQ_context* zq, ZqPresolve* record) {
  presolveSingVarGetLambdaFor(zq, record, zq->request_code, zq->lambda);
}
