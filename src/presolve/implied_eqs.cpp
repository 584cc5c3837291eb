// Implied equalities.
#include "presolve/implied_eqs.h"

#include <algorithm>

#include "core/context.h"
#include "core/output.h"
#include "presolve/duplicate_rows.h"
#include "presolve/elementary.h"
#include "presolve/host_facts.h"
#include "presolve/op_stack.h"
#include "presolve/presolve.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Turns pairs of opposite one-sided rows into one equality. detectImpliedLinearEqs builds the row
// classes and groups parallel rows under a common label; pairRows then drops one row of each pair,
// closes the bounds of the other and pushes an item. postProcessImpliedEqs uses the kinds and the
// sign noted in that item to decide which of the two rows owns the multiplier.
constexpr int kImpliedEqTimer = kZqWallPresolveRedFirst + 10;

int pairRows(ZQ_context* zq, ZqPresolve* record, ZqRowClassSet& s, int labels) {
  const int dbg = zq->opt.presolve_dbg;
  ZqWork<int> size(zq, labels);
  // Labels of 0 or less stand for rows without a class and are not counted.
  for (int r = 0; r < s.R; ++r) {
    if (s.label[r] > 0) size[s.label[r]] += 1;
  }
  void* block = nullptr;
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVImpliedEq)) * std::max(s.R, 1));
  // The earlier array is released before the new one takes its place in the record.
  PSVImpliedEq_destruct(record);
  record->impliedEqs = static_cast<PSVImpliedEq*>(block);
  int count = 0;
  char dn[32], kn[32];
  for (int j = 0; j < s.R; ++j) {
    const int L = s.label[j];
    if (L <= 0 || size[L] <= 1) continue;
    int k = -1;
    // The class still holds at least two labelled rows at this point, so a partner other than j is
    // found.
    for (int q = 0; q < s.R && k < 0; ++q) {
      if (q != j && s.label[q] == L) k = q;
    }
    const int dropped = s.appRowOf[j];
    const int kept = s.appRowOf[k];
    if (dbg > 1) {
      zql_printf(zq, "    ->Grouping implied equality: drop %s, set %s as equality\n", presolveConName(zq, dropped, dn),
                 presolveConName(zq, kept, kn));
    }
    presolveRemoveConstraint(zq, dropped, kConRemovedImpliedEqDropped);
    // Both rows leave the class at once, so neither can be paired again. In a class of three the
    // size falls to 1 and the third row stays as it is.
    s.label[j] = s.label[k] = -1;
    size[L] -= 2;
    zq->con_remove_reason[kept] = kConRemovedImpliedEqKept;
    // kind is indexed by the problem's row number, while label uses the position within the class
    // set.
    const int keptKind = s.kind[kept];
    // The finite side is copied over the open one: a kept row with lower bound 4 becomes the
    // equality at 4.
    if (keptKind == kRowKindLower) zq->daCUpBnd[kept] = zq->daCLoBnd[kept];
    if (keptKind == kRowKindUpper) zq->daCLoBnd[kept] = zq->daCUpBnd[kept];
    // Live coefficients of 2 and -4 have a negative product, so sameSign is 0 and the postsolve
    // will negate the multiplier when it moves it to the dropped row.
    const int sameSign = firstLiveCoef(zq, record, dropped) * firstLiveCoef(zq, record, kept) >= 0.0 ? 1 : 0;
    PSVImpliedEq* item = &record->impliedEqs[count];
    *item = PSVImpliedEq{dropped, kept, s.kind[dropped], keptKind, sameSign};
    if (PSVStackAddOperation(record->opStack, PSV_IMPLIED_EQ, count, item) == 0) {
      ++count;
      record->num_implied_eqs += 1;
    } else if (dbg > 1) {
      zql_printf(zq, "    !ERROR in adding detected implied equalities to the presolve stack");
    }
  }
  return count;
}

}  // namespace

void PSVImpliedEq_destruct(ZqPresolve* record) {
  void* block = record->impliedEqs;
  zql_free(&block);
  record->impliedEqs = nullptr;
}

int detectImpliedLinearEqs(ZQ_context* zq, ZqPresolve* record) {
  const int dbg = zq->opt.presolve_dbg;
  if (!record || !record->rowStore) return 0;
  startTimer(zq->profile, kImpliedEqTimer);
  if (dbg > 1) zql_printf(zq, "  ->Entering implied equalities check.\n");
  int count = 0;
  {
    ZqRowClassSet s(zq, record, 0, 1);
    if (s.R >= 2 && s.Q >= 2) {
      int bad = -1;
      const int labels = groupDuplicateLinearRows(zq, s, 0, 2, &bad);
      // A negative label count means two parallel rows contradict each other; the record then
      // names the row that grouping reported in bad.
      if (labels < 0) {
        record->err_component = 3;
        record->err_index = bad;
        record->err_code = ZQ_RC_INFEAS_CON_BOUNDS;
        record->err_violation = 0.0;
        stopTimer(zq->profile, kImpliedEqTimer);
        return ZQ_RC_INFEAS_CON_BOUNDS;
      }
      count = pairRows(zq, record, s, labels);
    }
  }
  if (dbg > 1) zql_printf(zq, "    ->Number of implied (linear) equalities = %d\n", count);
  stopTimer(zq->profile, kImpliedEqTimer);
  return count;
}

// The kept row was solved as an equality, so its multiplier may have either sign. When minimising,
// a kept upper row may own only x >= 0; with x = -3 the multiplier goes to the dropped row, as -3
// for equal signs or 3 for opposite ones, and the kept row gets 0.
void postProcessImpliedEqs(ZQ_context* zq, const PSVImpliedEq* e, double*, double* lambda) {
  if (!e) return;
  const double x = lambda[e->keptCon];
  bool allowed = false;
  if (zq->obj_goal == 0 && e->keptKind == kRowKindUpper) allowed = x >= 0.0;
  else if (zq->obj_goal == 0 && e->keptKind == kRowKindLower) allowed = x <= 0.0;
  else if (zq->obj_goal == 1 && e->keptKind == kRowKindLower) allowed = x >= 0.0;
  else if (zq->obj_goal == 1 && e->keptKind == kRowKindUpper) allowed = x <= 0.0;
  else return;
  if (allowed) {
    lambda[e->droppedCon] = 0.0;
    return;
  }
  lambda[e->droppedCon] = e->sameSign ? x : -x;
  lambda[e->keptCon] = 0.0;
}
