// Construction and release of the presolve record, its statistics lines
// and the release of the presolve's arrays on the context.
#include "presolve/presolve.h"

#include <algorithm>
#include <numeric>

#include "core/context.h"
#include "core/output.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "presolve/activities.h"
#include "presolve/coeff_strengthening.h"
#include "presolve/fixed_vars.h"
#include "presolve/implied_comps.h"
#include "presolve/implied_eqs.h"
#include "presolve/implied_free.h"
#include "presolve/postsolve.h"
#include "presolve/redundant_cons.h"
#include "presolve/singleton_vars.h"
#include "presolve/substitution.h"
#include "presolve/var_bounds.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"

namespace {

// Builds the presolve record from the host problem, attaches it to the context and later takes it
// apart in stages. Construction turns the host Jacobian into a store by rows, transposes it into
// one by columns, and gives the enabled reductions sub-records sized from the problem's
// dimensions. Release can happen piecemeal: the matrix stores go once analysis is over,
// sub-records with no entries can go early, and the final release takes whatever is left. The
// presolve arrays that live on the context are freed separately from the record. Counters kept in
// the record feed the printed statistics.
template <class T>
T* subRecord(ZQ_context* zq, int count) {
  void* block = nullptr;
  // A count of 0 still allocates one element. No constructor runs on the block, so an entry has to
  // be written before it is read.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(T)) * std::max(count, 1));
  return static_cast<T*>(block);
}

// Clearing the pointer matters because the early release and PresolveDestruct both pass through
// the same fields; the second call must not see a freed block.
template <class T>
void freeSubRecord(T** p) {
  void* block = *p;
  zql_free(&block);
  *p = nullptr;
}

// The row store from the host Jacobian (presolveHostJacValues), its entries
// ordered by row and by variable inside a row.
SparseStorage* buildRowStore(ZQ_context* zq) {
  // Without Jacobian index arrays the count is taken as 0, which yields a store with no entries.
  const int64_t nnz = zq->jac_index_cons ? zq->app_nnzJ : 0;
  ZqWork<double> host(zq, nnz);
  presolveHostJacValues(zq, host.get());
  ZqWork<int64_t> order(zq, nnz);
  std::iota(order.get(), order.get() + nnz, int64_t(0));
  // Sorts positions instead of the three arrays, so that values, variables and rows can be
  // gathered by one permutation. Entries with rows [1, 0, 0] and variables [0, 2, 1] give the
  // order [2, 1, 0], hence rows [0, 0, 1] and variables [1, 2, 0].
  std::sort(order.get(), order.get() + nnz, [&](int64_t a, int64_t b) {
    if (zq->jac_index_cons[a] != zq->jac_index_cons[b]) return zq->jac_index_cons[a] < zq->jac_index_cons[b];
    return zq->jac_index_vars[a] < zq->jac_index_vars[b];
  });
  ZqWork<double> vals(zq, nnz);
  ZqWork<int> cols(zq, nnz);
  ZqWork<int> rows(zq, nnz);
  for (int64_t k = 0; k < nnz; ++k) {
    vals[k] = host[order[k]];
    cols[k] = zq->jac_index_vars[order[k]];
    rows[k] = zq->jac_index_cons[order[k]];
  }
  return SparseStorageConstruct(zq, zq->app_m, zq->app_n, nnz, vals.get(), cols.get(), 2.0, rows.get(), 4);
}

}  // namespace

// Starts from the current Jacobian, or zeros if there is none, then replaces the entries marked
// linear with coefficients evaluated from the model's linear part. The array must hold app_nnzJ
// values when the index arrays exist.
void presolveHostJacValues(ZQ_context* zq, double* values) {
  const int64_t nnz = zq->jac_index_cons ? zq->app_nnzJ : 0;
  for (int64_t k = 0; k < nnz; ++k) values[k] = zq->jac ? zq->jac[k] : 0.0;
  const ZqLinear* lin = zq->model ? zq->model->lin : nullptr;
  // Without a linear part or entry kinds, the values copied above stand as they are.
  if (!lin || !zq->jac_kinds || nnz == 0) return;
  ZqWork<double> linear(zq, nnz, 0.0);
  ZQLINevalGA(lin, zq->app_x, nullptr, linear.get());
  for (int64_t k = 0; k < nnz; ++k) {
    // Entries of another kind keep the value from zq->jac, even where the linear evaluation
    // produced a number for them.
    if (zq->jac_kinds[k] == kEntryLinear) values[k] = linear[k];
  }
}

ZqPresolve* PresolveConstruct(ZQ_context* zq) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(ZqPresolve));
  auto* p = static_cast<ZqPresolve*>(block);
  *p = ZqPresolve{};
  // Index 0 is a valid position, so -1 stands for no error.
  p->err_index = -1;
  zq->presolve = p;  // attached first: a failure below leaves it for the release
  // Negative dimensions are treated as 0, so the sizes derived below cannot be negative.
  const int n = std::max(zq->app_n, 0);
  const int m = std::max(zq->app_m, 0);
  p->n = n;
  p->m = m;
  p->nnzJ = zq->app_nnzJ;
  // Small problems get two slots per variable and constraint: 30 variables and 20 constraints give
  // 100. Larger ones start at 1000, and the stack grows when a push finds it full.
  p->opStack = PSVStackConstruct(zq, std::min(2 * (n + m), 1000));
  p->postsolveStorage = PostSolveStorageConstruct(zq);
  p->fixedVars = PSVFixedConstruct(zq, n);
  p->singletonCons = subRecord<PSVSingCon>(zq, m);
  p->forcingCons = subRecord<PSVForcing>(zq, m);
  p->doubletonCons = subRecord<PSVDoubleton>(zq, m);
  p->singletonVars = PSVSingVarConstruct(zq, n);
  const int tighten = zq->drv.presolveop_tighten;
  // Modes 1, 3 and 4 set up bound strengthening and modes 2 and 3 coefficient strengthening, so 3
  // gets both. The big-M option requests the coefficient record whatever the mode.
  if (tighten == 1 || tighten == 3 || tighten == 4) {
    p->varBndStrengthening = PSVStrengthenVarBndConstruct(zq, 2 * n);
    p->varBndCapacity = 2 * n;
  }
  if (tighten == 2 || tighten == 3 || zq->opt.presolveop_bigm == 1) {
    int64_t room = zq->app_nnzJ;
    // The linear part can hold fewer entries than the whole Jacobian; with 500 Jacobian entries
    // and 120 linear ones the room is 120.
    if (zq->model && zq->model->lin) room = std::min<int64_t>(room, zq->model->lin->con_nnz);
    p->coeffStrengthening = PSVstrengthenVarCoeffConstruct(zq, static_cast<int>(room));
    p->coeffCapacity = static_cast<int>(room);
  }
  if (zq->opt.presolveop_redundant > 0) p->redundantCons = PSVRedundantConstraintConstruct(zq, m);
  p->impliedComps = PSVImpliedCompConstruct(zq, m);
  p->simpleSubstitutions = PSVSimpleSubstitutionConstruct(zq, m);
  p->substitutions = PSVSubstitutionConstruct(zq, m);
  zqAlloc(zq, &p->objGrad, std::max(n, 1));
  if (zq->obj_grad) std::copy(zq->obj_grad, zq->obj_grad + n, p->objGrad);
  zqAlloc(zq, &p->objGradStart, std::max(n, 1));
  // This copy stays at the starting gradient while reductions fold terms into objGrad. The
  // postsolve tape stores the difference of the two for variables that are nonlinear in the
  // objective, so updating both would lose the folded terms.
  std::copy(p->objGrad, p->objGrad + n, p->objGradStart);
  zqAlloc(zq, &p->rowExcluded, std::max(m, 1));
  p->rowStore = buildRowStore(zq);
  // Must follow the row store, which it is transposed from.
  p->colStore = TransposeConstruct(zq, p->rowStore);
  return p;
}

// Drops what only the analysis needs and keeps the stack, the tape and the sub-records for the
// postsolve. No row may be put on the tape afterwards, because postSolveStoreLinearRow reads the
// row store.
void presolveAnalyzeClean(ZqPresolve* record) {
  if (!record) return;
  SparseStorageDestruct(&record->rowStore);
  SparseStorageDestruct(&record->colStore);
  zqFree(&record->missingColBuffer);
  zqFree(&record->missingRowBuffer);
  freeSubRecord(&record->activities);
}

// Stack items point into the sub-records without owning them, so a sub-record with a nonzero count
// must survive until the postsolve has run. Call this once the reductions are finished, since a
// later one would find its sub-record gone.
void presolveReleaseEmptySubRecords(ZqPresolve* p) {
  if (p->num_fixed_vars == 0) PSVFixedDestruct(&p->fixedVars);
  if (p->num_singleton_cons == 0) freeSubRecord(&p->singletonCons);
  if (p->num_forcing_cons == 0) freeSubRecord(&p->forcingCons);
  if (p->num_singleton_doubletons == 0) freeSubRecord(&p->doubletonCons);
  if (p->num_singleton_vars == 0) PSVSingVarDestruct(&p->singletonVars, 0);
  if (p->num_var_bound_strengthenings == 0) {
    PSVStrengthenVarBndDestruct(&p->varBndStrengthening);
    // The capacity is cleared with the array so that it does not promise room that no longer
    // exists.
    p->varBndCapacity = 0;
  }
  if (p->num_var_coef_strengthenings == 0) {
    PSVStrengthenVarCoeffDestruct(p, &p->coeffStrengthening);
    p->coeffCapacity = 0;
  }
  if (p->num_implied_compcons == 0) PSVImpliedCompDestruct(&p->impliedComps);
  if (p->num_simple_substitutions == 0) PSVSimpleSubstitutionDestruct(&p->simpleSubstitutions, 0);
  if (p->num_substitutions == 0) PSVSubstitutionDestruct(&p->substitutions, 0);
}

// Accepts a record that construction left half built or that was already partly released. Only the
// pointer passed in is cleared, so a caller holding another copy has to reset it.
void PresolveDestruct(ZQ_context*, ZqPresolve** presolve) {
  if (!presolve || !*presolve) return;
  ZqPresolve* p = *presolve;
  // Frees the items but not the entries they point to; those go with the sub-records below.
  PSVStackDestruct(&p->opStack);
  PSVFixedDestruct(&p->fixedVars);
  freeSubRecord(&p->singletonCons);
  freeSubRecord(&p->forcingCons);
  freeSubRecord(&p->doubletonCons);
  // The count tells the release how many entries were filled, so it must still be intact here.
  PSVSingVarDestruct(&p->singletonVars, p->num_singleton_vars);
  PSVStrengthenVarBndDestruct(&p->varBndStrengthening);
  PSVStrengthenVarCoeffDestruct(p, &p->coeffStrengthening);
  // Freed whenever it exists: the option that created it may have changed.
  PSVRedundantConstraintDestruct(p, &p->redundantCons);
  PSVImpliedCompDestruct(&p->impliedComps);
  PSVSimpleSubstitutionDestruct(&p->simpleSubstitutions, p->num_simple_substitutions);
  PSVSubstitutionDestruct(&p->substitutions, p->num_substitutions);
  PSVImpliedEq_destruct(p);
  zqFree(&p->objGrad);
  zqFree(&p->objGradStart);
  PostSolveStorageDestruct(&p->postsolveStorage);
  zqFree(&p->rowExcluded);
  zqFree(&p->l2_split);
  // Takes the stores and activities if they were not released after the analysis; it reads fields
  // of p and so has to come before the record's own block is freed.
  presolveAnalyzeClean(p);
  void* block = p;
  zql_free(&block);
  *presolve = nullptr;
}

// Clears the per-pass counters and leaves the num_ totals, which run on across passes.
void resetPresolvePassStats(ZqPresolve* record) {
  record->passNoImpliedFree = 0;
  record->passTooLargeFillin = 0;
  record->passRedundantBnds = 0;
  record->passTightenedBnds = 0;
}

void printPresolveStats(ZQ_context* zq, int onlyNonZero) {
  const ZqPresolve* p = zq->presolve;
  if (!p || zq->opt.presolve_dbg < 1) return;
  // Accumulated time of each kind; a kind that never ran shows 0.
  auto t = [&](int slot) {
    return zq->profile ? static_cast<double>(zq->profile->wall_total[kZqWallPresolveRedFirst + slot]) : 0.0;
  };
  // With onlyNonZero set, a line appears only for a positive count; otherwise zero counts are
  // printed too.
  auto show = [&](int count) { return !onlyNonZero || count > 0; };
  if (show(p->num_fixed_vars)) zql_printf(zq, "  Fixed variables:         %d (%.2fs)\n", p->num_fixed_vars, t(0));
  if (show(p->num_singleton_cons)) {
    zql_printf(zq, "  Singleton constraints:   %d (%.2fs)\n", p->num_singleton_cons, t(1));
  }
  if (show(p->num_forcing_cons)) zql_printf(zq, "  Forcing:                 %d (%.2fs)\n", p->num_forcing_cons, t(2));
  // Tests the sum, so 0 singleton variables with 3 doubletons still prints the line.
  if (show(p->num_singleton_vars + p->num_singleton_doubletons)) {
    zql_printf(zq, "  Singleton variables:     %d (%.2fs) (doubleton: %d)\n", p->num_singleton_vars, t(3),
               p->num_singleton_doubletons);
  }
  if (show(p->num_var_bound_strengthenings)) {
    zql_printf(zq, "  Var bound strengthening: %d (%.2fs) (Redundant: %d / Tightened: %d)\n",
               p->num_var_bound_strengthenings, t(4), p->passRedundantBnds, p->passTightenedBnds);
  }
  if (show(p->num_var_coef_strengthenings)) {
    zql_printf(zq, "  Var coeff strengthening: %d (%.2fs)\n", p->num_var_coef_strengthenings, t(5));
  }
  if (show(p->num_implied_compcons)) {
    zql_printf(zq, "  Implied comp:            %d (%.2fs)\n", p->num_implied_compcons, t(6));
  }
  if (show(p->num_simple_substitutions)) {
    zql_printf(zq, "  Simple substitution:     %d (%.2fs)\n", p->num_simple_substitutions, t(7));
  }
  // The rejection counters do not affect this test: with onlyNonZero set and no substitution made,
  // they are not printed even when they are positive.
  if (show(p->num_substitutions)) {
    zql_printf(zq, "  N-ary substitution:      %d (%.2fs) (No implied-free: %d / Too large fillin: %d)\n",
               p->num_substitutions, t(8), p->passNoImpliedFree, p->passTooLargeFillin);
  }
  if (show(p->num_duplicate_cons)) {
    zql_printf(zq, "  Duplicate constraints:   %d (%.2fs)\n", p->num_duplicate_cons, t(9));
  }
  if (show(p->num_implied_eqs)) zql_printf(zq, "  Implied equalities:      %d (%.2fs)\n", p->num_implied_eqs, t(10));
}

// Works on the context only; the record in zq->presolve is left for PresolveDestruct.
void presolveReleaseArrays(ZQ_context* zq) {
  zqFree(&zq->pre_x);
  zqFree(&zq->pre_c);
  zqFree(&zq->pre_obj_grad);
  zqFree(&zq->pre_lambda);
  zqFree(&zq->pre_hessVector);
  zqFree(&zq->app_hessVector);
  zqFree(&zq->con_removed);
  zqFree(&zq->var_remove_reason);
  zqFree(&zq->con_remove_reason);
  zqFree(&zq->app_to_pre_var);
  zqFree(&zq->app_varShift);
  zqFree(&zq->app_conShift);
  zqFree(&zq->pre_twin);
  
  zqFree(&zq->app_to_pre_jac);
  zqFree(&zq->pre_to_app_jac);
  zqFree(&zq->pre_twin_jac);
  zqFree(&zq->pre_hess_row_starts);
  zqFree(&zq->pre_hess_cols64);
  zqFree(&zq->pre_cc_list1);
  zqFree(&zq->pre_cc_list2);
  zqFree(&zq->pre_cc_partner);
  zqFree(&zq->cc_pair_removed);
  zqFree(&zq->cc_pair_resolved);
  zqFree(&zq->pre_lsq_jac);
  zqFree(&zq->pre_lsq_row_starts);
  zqFree(&zq->pre_lsq_cols);
  zqFree(&zq->daCLoBnd);
  zqFree(&zq->daCUpBnd);
  zqFree(&zq->cLoImplied);
  zqFree(&zq->cUpImplied);
  zqFree(&zq->var_lo_status);
  zqFree(&zq->var_up_status);
  zqFree(&zq->var_max_func_type);
  zqFree(&zq->var_linear_only);
  zqFree(&zq->pre_linear_vars);
  zqFree(&zq->scale_factors);
  zqFree(&zq->pre_var_scale_factors);
  zqFree(&zq->pre_var_scale_centers);
  // Reset along with the factors, so the flag does not report a scaling whose arrays are gone.
  zq->scaling_done = 0;
  zqFree(&zq->varBndType);
  zqFree(&zq->conType);
  zqFree(&zq->pre_conv_work);
  zqFree(&zq->savedUserLambda);
}
