// Postsolve tape and driver.
#include "presolve/postsolve.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/measures.h"
#include "core/output.h"
#include "model/model.h"
#include "presolve/fixed_vars.h"
#include "presolve/forcing.h"
#include "presolve/singleton_cons.h"
#include "presolve/host_facts.h"
#include "presolve/presolve.h"
#include "presolve/implied_free.h"
#include "presolve/implied_comps.h"
#include "presolve/substitution.h"
#include "presolve/implied_eqs.h"
#include "presolve/singleton_vars.h"
#include "presolve/var_bounds.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"

namespace {

// The reductions write the rows and columns they will need later onto a pair of parallel tapes,
// and a driver replays the operation stack backwards to recover multipliers from them. A writer
// reserves room, pushes entries and patches its counts, and postSolveFinalizeOp then marks where
// the operation ends. On the way back, a column is read in exactly the order it was written, so
// the storing and reading functions must change together. The driver works on the multipliers in
// zq->lambda and a work array holding the Lagrangian gradient, and it puts the removed flags of
// the context back when it is done.
void reserve(ZQ_context* zq, PostSolveStorage* s, int64_t extra) {
  if (s->length + extra <= s->capacity) return;
  // Doubling keeps repeated appends cheap, and the other bound covers one large request. With
  // capacity 16 and length 10, an extra of 40 gives max(50, 48) = 50; an empty tape asked for 5
  // gets 16.
  const int64_t cap = std::max<int64_t>(s->length + extra, 2 * s->capacity + 16);
  ZqArrayGrowth grow(zq);
  grow.add(&s->ints, s->capacity, cap, 0);
  grow.add(&s->values, s->capacity, cap, ZValue{});
  grow.commit();
  // Set after the commit, so a growth that throws does not leave a capacity larger than the
  // arrays.
  s->capacity = cap;
}

// Does no bounds check: the caller must have reserved the slot. Both tapes advance together, so
// one index addresses an integer and its value.
void pushInt(PostSolveStorage* s, int i, ZValue v) {
  s->ints[s->length] = i;
  s->values[s->length] = v;
  ++s->length;
}

// The slot carries no tag saying which member was set; the reader has to know from the position in
// the layout whether to read d or i.
ZValue dval(double d) {
  ZValue v;
  v.d = d;
  return v;
}

ZValue ival(int64_t i) {
  ZValue v;
  v.i = i;
  return v;
}

}  // namespace

PostSolveStorage* PostSolveStorageConstruct(ZQ_context* zq) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(PostSolveStorage));
  auto* s = static_cast<PostSolveStorage*>(block);
  *s = PostSolveStorage{};
  // Room is counted in operations, while opStarts needs one element more because it also holds the
  // end of the last one. The two tapes stay unallocated until the first reserve.
  s->opCapacity = 16;
  try {
    zqAlloc(zq, &s->opStarts, s->opCapacity + 1);
  } catch (...) {  // out of memory: nothing half-built stays behind
    PostSolveStorageDestruct(&s);
    throw;
  }
  s->opStarts[0] = 0;
  return s;
}

void PostSolveStorageDestruct(PostSolveStorage** storage) {
  if (!storage || !*storage) return;
  zqFree(&(*storage)->ints);
  zqFree(&(*storage)->values);
  zqFree(&(*storage)->opStarts);
  void* block = *storage;
  zql_free(&block);
  *storage = nullptr;
}

void postSolveStoreLinearRow(ZQ_context* zq, ZqPresolve* record, int row, bool skipZeros) {
  PostSolveStorage* s = record->postsolveStorage;
  const SparseStorage* rs = record->rowStore;
  const int64_t len = rs->rows[row].end - rs->rows[row].start;
  // One slot for the header plus the full row length is an upper bound, since removed variables
  // are skipped below.
  reserve(zq, s, len + 1);
  const int64_t head = s->length;
  // The count is not known yet, so a zero goes in and is overwritten after the loop. For row 3
  // with coefficients 2, 5, -1 on variables 0, 4, 7 and variable 4 removed, the tapes end up as
  // ints [3, 0, 7] and values [2, 2.0, -1.0].
  pushInt(s, row, ival(0));
  int64_t count = 0;
  for (int64_t p = rs->rows[row].start; p < rs->rows[row].end; ++p) {
    if (zq->var_removed[rs->cols[p]] || (skipZeros && rs->values[p] == 0.0)) continue;
    pushInt(s, rs->cols[p], dval(rs->values[p]));
    ++count;
  }
  s->values[head] = ival(count);
}

void postSolveStoreCol(ZQ_context* zq, ZqPresolve* record, int var) {
  PostSolveStorage* s = record->postsolveStorage;
  const SparseStorage* cs = record->colStore;
  const int64_t len = cs ? cs->rows[var].end - cs->rows[var].start : 0;
  reserve(zq, s, 2 * len + 2);
  // For a linear variable every remaining entry counts as a constant coefficient, so the per-entry
  // nonlinearity test and the second loop are skipped.
  const bool linearVar = presolveVarIsLinear(zq, var);
  if (linearVar || presolveObjLinearIn(zq, var)) {
    // Tag 1 means the stored number is the complete objective gradient component, which does not
    // depend on the final point.
    pushInt(s, 1, dval(record->objGrad[var]));
  } else {
    // The host gradient is read at the end; the rows already eliminated
    // through substitutions live on only in the fold of the gradient.
    pushInt(s, -1, dval(record->objGrad[var] - record->objGradStart[var]));
  }
  const int64_t counts = s->length;
  pushInt(s, 0, ival(0));
  int lin = 0;
  int64_t nonlin = 0;
  if (cs) {
    // Linear entries first, then the nonlinear ones by Jacobian position.
    for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
      const int row = cs->cols[p];
      if (zq->con_removed[row]) continue;
      if (!linearVar && presolveEntryIsNonlinear(zq, row, var)) continue;
      pushInt(s, row, dval(cs->values[p]));
      ++lin;
    }
    if (!linearVar) {
      for (int64_t p = cs->rows[var].start; p < cs->rows[var].end; ++p) {
        const int row = cs->cols[p];
        if (zq->con_removed[row] || !presolveEntryIsNonlinear(zq, row, var)) continue;
        // Stores where the derivative sits, not its value, because the value must come from the
        // Jacobian at the final point. The reader skips a negative position.
        pushInt(s, row, ival(presolveFindJacPos(zq, row, var)));
        ++nonlin;
      }
    }
  }
  s->ints[counts] = lin;
  s->values[counts] = ival(nonlin);
}

int postSolveFinalizeOp(ZQ_context* zq, PostSolveStorage* s) {
  // With opCapacity 16 the array has 17 elements, so the 17th operation triggers growth to 33
  // elements and a capacity of 32.
  if (s->numOps + 1 > s->opCapacity) {
    ZqArrayGrowth grow(zq);
    grow.add(&s->opStarts, int64_t(s->opCapacity) + 1, 2 * int64_t(s->opCapacity) + 1, int64_t(0));
    grow.commit();
    s->opCapacity *= 2;
  }
  ++s->numOps;
  // The end of this operation is also the start of the next, so operation k covers opStarts[k] up
  // to, but not including, opStarts[k + 1].
  s->opStarts[s->numOps] = s->length;
  return s->numOps - 1;
}

int64_t postSolveOpStart(const PostSolveStorage* s, int k) { return s->opStarts[k]; }

double postsolveGetStoredColGradLag(ZQ_context* zq, ZqPresolve* record, int var, int64_t* position,
                                    const double* lambda) {
  const PostSolveStorage* s = record->postsolveStorage;
  int64_t p = *position;
  // Tag -1 reads zq->obj_grad, which must then exist and hold the gradient at the final point.
  double sum = s->ints[p] == 1 ? s->values[p].d : zq->obj_grad[var] + s->values[p].d;
  ++p;
  const int lin = s->ints[p];
  const int64_t nonlin = s->values[p].i;
  ++p;
  // A stored gradient of 3 with one coefficient 2 on a row whose multiplier is -1 gives 3 + 2 *
  // (-1) = 1.
  for (int k = 0; k < lin; ++k, ++p) sum += s->values[p].d * lambda[s->ints[p]];
  for (int64_t k = 0; k < nonlin; ++k, ++p) {
    const int64_t pos = s->values[p].i;
    if (pos >= 0) sum += zq->jac[pos] * lambda[s->ints[p]];
  }
  *position = p;
  return sum;
}

int64_t postsolveFixedVariable(ZQ_context* zq, ZqPresolve* record, int var, int64_t position, double* work,
                               double* lambda) {
  const double g = postsolveGetStoredColGradLag(zq, record, var, &position, lambda);
  // Constraint multipliers fill the first app_m places and bound multipliers follow. Minus the sum
  // makes the stationarity condition of var hold exactly, so the multipliers of the rows in the
  // stored column must be final by now; popping last in first out restores rows removed after the
  // fixing first.
  lambda[zq->app_m + var] = -g;
  work[var] = 0.0;
  return position;
}

namespace {

// The host problem's Lagrangian gradient at the current point and
// multipliers into work [app_n]; its largest magnitude.
double hostDualFeas(ZQ_context* zq, double* work) {
  const int n = zq->app_n;
  // Without multipliers the result is 0 and work is left unwritten.
  if (!zq->lambda) return 0.0;
  ZqWork<double> grad(zq, n);
  if (zq->obj_grad) std::copy(zq->obj_grad, zq->obj_grad + n, grad.get());
  const int64_t nnzJ = zq->jac ? zq->app_nnzJ : 0;
  return getDualFeas(zq, n, zq->app_m, nnzJ, zq->jac_index_cons, zq->jac_index_vars, zq->jac, grad.get(), zq->lambda,
                     nullptr, work);
}

// The type alone decides how the untyped data pointer is cast, so it must match the entry the
// reduction pushed.
void runStep(ZQ_context* zq, ZqPresolve* record, const ZqOpItem* item, double* work, double* lambda) {
  switch (item->type) {
    case PSV_FIXED_VARS:
      postProcessFixedVars(zq, record, static_cast<PSVFixed*>(item->data), work, lambda);
      break;
    case PSV_SINGLETON_CON:
      postProcessSingCon(zq, static_cast<const PSVSingCon*>(item->data), work, lambda);
      break;
    case PSV_FORCING_CON:
      postProcessForcing(zq, record, static_cast<const PSVForcing*>(item->data), work, lambda);
      break;
    case PSV_SINGLETON_VAR:
      postProcessSingVar(zq, record, item->data, work, lambda);
      break;
    case PSV_STRENGTHEN_VARBND:
      postProcessStrengthenVarBnd(zq, record, static_cast<const PSVStrengthenVarBnd*>(item->data), work, lambda);
      break;
    case PSV_IMPLIED_COMP:
      postProcessImpliedComps(zq, record, item->data, work, lambda);
      break;
    case PSV_SIMPLE_SUBSTITUTION:
      postProcessSimpleSubstitution(zq, item->data, work, lambda);
      break;
    case PSV_SUBSTITUTION:
      postProcessSubstitution(zq, item->data, work, lambda);
      break;
    case PSV_IMPLIED_EQ:
      postProcessImpliedEqs(zq, static_cast<const PSVImpliedEq*>(item->data), work, lambda);
      break;
    default:
      break;  // no step for this type
  }
}

}  // namespace

void presolvePostProcess(ZQ_context* zq, ZqPresolve* record) {
  // Branch-and-bound node relaxations and MIP subproblems return here with their operation stack
  // untouched.
  if (zq->mip.node_relax || zq->role[kZqRoleMipSub]) return;
  const int n = zq->app_n;
  const int m = zq->app_m;
  ZqWork<int> savedVar(zq, n);
  ZqWork<int> savedCon(zq, m);
  // The flags are saved so that changes the steps make to them do not outlast the replay.
  if (zq->var_removed) std::copy(zq->var_removed, zq->var_removed + n, savedVar.get());
  if (zq->con_removed) std::copy(zq->con_removed, zq->con_removed + m, savedCon.get());
  ZqWork<double> work(zq, n);
  const int dbg = zq->opt.presolve_dbg;
  if (dbg > 0) zql_printf(zq, "Enter Presolve Post-Process phase...\n");
  // Besides the printed measure, this fills work with the Lagrangian gradient that the steps start
  // from and update.
  const double before = hostDualFeas(zq, work.get());
  if (dbg > 0) zql_printf(zq, "->BEFORE: dualFeas=%e\n", before);
  int popped = 0;
  if (record && record->opStack) {
    ZqOpStack* stack = record->opStack;
    while (stack->top >= 0) {
      const ZqOpItem* item = stack->items[stack->top];
      // Popping leaves the item allocated, so the pointer stays usable during the step. The loop
      // ends with top at -1, and a second call would find nothing to replay.
      --stack->top;
      ++popped;
      if (dbg > 1) zql_printf(zq, "  PSV ID=%d: type=%d; type_index=%d\n", item->id, item->type, item->type_index);
      runStep(zq, record, item, work.get(), zq->lambda);
    }
  }
  if (popped > 0) {
    ZqWork<double> after(zq, n);
    // Recomputed from the final multipliers into its own array, so the figure does not rely on the
    // updates the steps made to work.
    const double dualFeas = hostDualFeas(zq, after.get());
    const double compErr = getAppCompErr(zq);
    const int signErr = getAppNbViolatedDualsSigns(zq);
    if (dbg > 0) {
      zql_printf(zq, "->AFTER POST-SOLVE UPDATES: dualFeas=%e compErr=%e dualSignErr=%d\n", dualFeas, compErr,
                 signErr);
    }
  }
  if (zq->var_removed) std::copy(savedVar.get(), savedVar.get() + n, zq->var_removed);
  if (zq->con_removed) std::copy(savedCon.get(), savedCon.get() + m, zq->con_removed);
}
