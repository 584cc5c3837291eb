// Stand-ins for ZQ_add_vars and ZQ_add_cons and for the constant loading of
// a solve, for the attribute tests.
#include "attrs_builder_helper.h"

#include <algorithm>

#include "api/model_arrays.h"
#include "runtime/alloc.h"

namespace {

constexpr double kInf = 1.7976931348623157e308;

int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// Optional per-item arrays stay null until something creates them, and a null one is left null
// here. T is deduced from both p and fill, so the fill must have the array's exact element type:
// 0.0 for a double array, 0 for an int array.
template <class T>
void growIfPresent(ZQ_context* zq, T** p, int old_count, int new_count, T fill) {
  if (*p) zqModelGrow(zq, p, old_count, new_count, fill);
}

void growNames(ZQ_context* zq, char*** names, int old_count, int new_count) {
  if (!*names) return;
  // Only the slots from old_count on are cleared, so this call has to keep the names already
  // stored.
  zql_malloc_charptr(zq, names, new_count);
  std::fill(*names + old_count, *names + new_count, nullptr);
}

}  // namespace

AttrsHost::AttrsHost(int n, int m) {
  ZQ_new(&zq);
  // The context holds the address of out, so the object must stay where it was built.
  ZQ_set_puts_callback(zq, collect, &out);
  if (n >= 0) addVars(n);
  if (m >= 0) addCons(m);
}

AttrsHost::~AttrsHost() { ZQ_free(&zq); }

void AttrsHost::addVars(int count) {
  ZqModel* mod = zq->model;
  // Set before the early return, so that a count of 0 still marks the variables as defined.
  mod->vars_added = 1;
  if (count == 0) return;
  const int n_old = zq->app_n;
  const int m = zq->app_m;
  mod->n += count;
  zq->app_n = mod->n;
  const int n = zq->app_n;
  zqModelGrow(zq, &zq->app_x, n_old, n, 0.0);
  zqModelGrow(zq, &zq->var_types, n_old, n, 0);
  zqModelGrow(zq, &zq->x_init_given, n_old, n, 0);
  zqModelGrow(zq, &zq->app_xLoBnds, n_old, n, -kInf);
  zqModelGrow(zq, &zq->app_xUpBnds, n_old, n, kInf);
  // Variables are the last part of lambda, so new ones extend its end and no existing multiplier
  // has to move.
  zqModelGrow(zq, &zq->lambda, m + n_old, m + n, 0.0);
  zqModelGrow(zq, &zq->saved_bound_lambda, n_old, n, 0.0);
  growIfPresent(zq, &zq->linear_vars, n_old, n, 0);
  growIfPresent(zq, &zq->var_feastols, n_old, n, 0.0);
  growIfPresent(zq, &zq->var_scale_factors, n_old, n, 1.0);
  growIfPresent(zq, &zq->var_scale_centers, n_old, n, 0.0);
  growIfPresent(zq, &zq->var_honorbnds, n_old, n, 0);
  growIfPresent(zq, &zq->cc_partner, n_old, n, -1);
  growIfPresent(zq, &zq->mip_branch_priorities, n_old, n, 0);
  growIfPresent(zq, &zq->mip_intvar_strategies, n_old, n, -1);
  growIfPresent(zq, &zq->mip_x_init, n_old, n, 0.0);
  growNames(zq, &zq->var_names, n_old, n);
}

void AttrsHost::addCons(int count) {
  ZqModel* mod = zq->model;
  mod->cons_added = 1;
  if (count == 0) return;
  const int m_old = zq->app_m;
  const int n = zq->app_n;
  mod->m += count;
  ZQMODgrowCons(zq, mod, count);
  zq->app_m = mod->m;
  const int m = zq->app_m;
  zqModelGrow(zq, &zq->con_lo_bnds, m_old, m, -kInf);
  zqModelGrow(zq, &zq->con_up_bnds, m_old, m, kInf);
  zqModelGrow(zq, &zq->con_types, m_old, m, -1);
  zqModelGrow(zq, &zq->con_func_types, m_old, m, 0);
  zqModelGrow(zq, &zq->con_values, m_old, m, 0.0);
  zqModelGrow(zq, &zq->con_constants, m_old, m, 0.0);
  // Multipliers: [constraints | variables]; the variable part moves behind
  // the new constraints, whose entries are 0.
  zqModelGrow(zq, &zq->lambda, m_old + n, m + n, 0.0);
  // Source and target overlap when count is less than n, so the copy runs from the end. With m_old
  // 1, n 3 and count 1, entries 1..3 go to 2..4; a forward copy would overwrite entry 2 before
  // reading it. The fill then clears entry 1, which still holds a variable's old multiplier.
  std::copy_backward(zq->lambda + m_old, zq->lambda + m_old + n, zq->lambda + m + n);
  std::fill(zq->lambda + m_old, zq->lambda + m, 0.0);
  growIfPresent(zq, &zq->con_feastols, m_old, m, 0.0);
  growIfPresent(zq, &zq->con_scale_factors, m_old, m, 1.0);
  growIfPresent(zq, &zq->con_honorbnds, m_old, m, 0);
  growNames(zq, &zq->con_names, m_old, m);
}

void AttrsHost::applyPendingConstants() {
  ZqModel* mod = zq->model;
  for (int i = 0; i < zq->app_m; ++i) {
    // Deletion has to precede the increment: a constant of 5 that was deleted and then given a
    // pending 2 ends as 2, while the other order would give 0.
    if (mod->con_const_deleted && mod->con_const_deleted[i]) zq->con_constants[i] = 0.0;
    if (mod->con_const_pending) zq->con_constants[i] += mod->con_const_pending[i];
  }
  zql_free_double(&mod->con_const_pending);
  zql_free_int(&mod->con_const_deleted);
}

std::string AttrsHost::take() {
  std::string s;
  s.swap(out);
  return s;
}
