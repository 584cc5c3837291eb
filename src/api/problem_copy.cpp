// The problem copy into a sub-context.
#include "api/problem_copy.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "active/clp_layer.h"
#include "active/lp_library.h"
#include "core/context.h"
#include "core/failure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "options/option_copy.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// The typed allocator and release of an element type.
template <class T>
struct Typed;
template <>
struct Typed<double> {
  static constexpr auto alloc = zql_malloc_double;
  static constexpr auto release = zql_free_double;
};
template <>
struct Typed<int> {
  static constexpr auto alloc = zql_malloc_int;
  static constexpr auto release = zql_free_int;
};
template <>
struct Typed<int64_t> {
  static constexpr auto alloc = zql_malloc_nnzint;
  static constexpr auto release = zql_free_nnzint;
};
template <>
struct Typed<char> {
  static constexpr auto alloc = zql_malloc_char;
  static constexpr auto release = zql_free_char;
};

// Array copies through the source's allocators. copyOf: the target array
// holds the source's first `count` elements, or is NULL when the source has
// none.
template <class T>
void copyOf(ZQ_context* zq, T** dst, const T* src, int64_t count) {
  Typed<T>::release(dst);
  if (!src || count <= 0) return;
  Typed<T>::alloc(zq, dst, count);
  std::memcpy(*dst, src, sizeof(T) * std::size_t(count));
}

// A zero-filled work array of `count` elements when `present`, else NULL.
template <class T>
void fresh(ZQ_context* zq, T** dst, int64_t count, bool present = true) {
  Typed<T>::release(dst);
  if (!present || count <= 0) return;
  Typed<T>::alloc(zq, dst, count);
  std::memset(*dst, 0, sizeof(T) * std::size_t(count));
}

// The presolved form and the bounds that the presolve tightened or deduced.
void copyPresolvedForm(ZQ_context* zq, const ZQ_context* s, ZQ_context* t) {
  const int n = s->app_n, m = s->app_m;
  copyOf(zq, &t->app_xLoTight, s->app_xLoTight, n);
  copyOf(zq, &t->app_xUpTight, s->app_xUpTight, n);
  copyOf(zq, &t->app_xLoPresolve, s->app_xLoPresolve, n);
  copyOf(zq, &t->app_xUpPresolve, s->app_xUpPresolve, n);
  copyOf(zq, &t->var_removed, s->var_removed, n);
  copyOf(zq, &t->app_to_pre_con, s->app_to_pre_con, m);
  copyOf(zq, &t->app_to_pre_con2, s->app_to_pre_con2, m);
  t->pre_n = s->pre_n;
  t->pre_m = s->pre_m;
  t->pre_nnzJ = s->pre_nnzJ;
  t->pre_nnzH = s->pre_nnzH;
  t->presolve_fill_limit = s->presolve_fill_limit;
  t->pclass = s->pclass;
  const int pn = s->pre_n, pm = s->pre_m;
  copyOf(zq, &t->pre_var_types, s->pre_var_types, pn);
  copyOf(zq, &t->pre_xLoBnds, s->pre_xLoBnds, pn);
  copyOf(zq, &t->pre_xUpBnds, s->pre_xUpBnds, pn);
  copyOf(zq, &t->pre_to_app_var, s->pre_to_app_var, pn);
  copyOf(zq, &t->pre_con_types, s->pre_con_types, pm);
  copyOf(zq, &t->pre_con_lo_bnds, s->pre_con_lo_bnds, pm);
  copyOf(zq, &t->pre_con_up_bnds, s->pre_con_up_bnds, pm);
  copyOf(zq, &t->pre_to_app_con, s->pre_to_app_con, pm);
  copyOf(zq, &t->pre_jac, s->pre_jac, s->pre_nnzJ);
  copyOf(zq, &t->pre_jac_index_vars, s->pre_jac_index_vars, s->pre_nnzJ);
  copyOf(zq, &t->pre_jac_index_cons, s->pre_jac_index_cons, s->pre_nnzJ);
  copyOf(zq, &t->pre_hess, s->pre_hess, s->pre_nnzH);
  copyOf(zq, &t->pre_hess_index_cols, s->pre_hess_index_cols, s->pre_nnzH);
  copyOf(zq, &t->pre_hess_index_rows, s->pre_hess_index_rows, s->pre_nnzH);
}

// The list of reference points: the target's own list, if any, is replaced
// by a copy of the source's (n values each).
void copyReferencePoints(ZQ_context* zq, const ZQ_context* s, ZQ_context* t) {
  if (t->mip.guides) {
    for (int p = 0; p < t->mip.num_guides; ++p) zql_free_double(&t->mip.guides[p]);
    zql_free_doubleptr(&t->mip.guides);
  }
  t->mip.num_guides = 0;
  if (!s->mip.guides || s->mip.num_guides <= 0) return;
  // The entries start NULL: an allocation that fails half-way leaves a list
  // that the release of the target frees.
  zql_malloc_doubleptr(zq, &t->mip.guides, s->mip.num_guides);
  t->mip.num_guides = s->mip.num_guides;
  for (int p = 0; p < s->mip.num_guides; ++p)
    copyOf(zq, &t->mip.guides[p], s->mip.guides[p], std::max(s->app_n, 1));
}

}  // namespace

int zq_copy_problem(ZQ_context* source, ZQ_context* target, int copy_integrality, int copy_solve_state) {
  ZQL_reset_params_to_defaults(target);
  copyNondefaultOptions(source, target);
  target->opt.concurrent_evals = source->opt.concurrent_evals;
  target->opt.gradopt = source->opt.gradopt;
  target->opt.hessopt = source->opt.hessopt;
  target->eff.hessopt = source->eff.hessopt;
  zq_init_copy(source, target, copy_integrality, copy_solve_state);
  if (!source->model || source->older_copy) {
    // A problem of the older definition has no model record (a copy of one
    // has a record of its sizes alone): the copy's record only states the
    // sizes, and the routines carried by zq_init_copy evaluate it.
    target->older_copy = 1;
    if (!target->model) return 0;
    target->model->vars_added = 1;
    target->model->cons_added = source->app_m > 0 ? 1 : 0;
    target->model->n = source->app_n;
    target->model->m = source->app_m;
    // Every constraint has an empty row of quadratic terms there: the
    // host's quadratic declarations (constraint type 2) are evaluated by
    // its routines, and the readers of the terms index rows up to m.
    if (ZqQuad* quad = target->model->quad) {
      zql_malloc_nnzint(source, &quad->con_row_ptr, int64_t(source->app_m) + 1);
      std::fill(quad->con_row_ptr, quad->con_row_ptr + source->app_m + 1, int64_t(0));
    }
    target->model->rsds_added = source->lsq ? 1 : 0;
    target->model->nR = source->lsq ? source->lsq_r : 0;
    return 0;
  }
  if (ZQMODcopy(source, source->model, target->model) != 0) throwAllocError(source);
  return 0;
}

int zq_init_copy(ZQ_context* source, ZQ_context* target, int copy_integrality, int copy_solve_state) {
  ZQ_context* zq = source;  // every allocation goes through the source
  const ZQ_context* s = source;
  ZQ_context* t = target;
  const int n = s->app_n, m = s->app_m;
  const int64_t nnzJ = s->app_nnzJ, nnzH = s->app_nnzH;

  // Objective, sizes and the kind of definition.
  t->obj_goal = s->obj_goal;
  t->rand_state = s->rand_state;
  t->app_n = n;
  t->obj_type = s->obj_type;
  t->obj_func_type = s->obj_func_type;
  t->problem_defined = s->problem_defined;

  // Variables.
  if (copy_integrality)
    copyOf(zq, &t->var_types, s->var_types, n);
  else
    fresh(zq, &t->var_types, n, s->var_types != nullptr);
  copyOf(zq, &t->mip.var_marks, s->mip.var_marks, n);
  copyReferencePoints(zq, s, t);
  if (s->point_vecs && s->num_point_vecs > 0) {
    zql_malloc_doubleptr(zq, &t->point_vecs, s->num_point_vecs);
    t->num_point_vecs = s->num_point_vecs;
    for (int k = 0; k < s->num_point_vecs; ++k) copyOf(zq, &t->point_vecs[k], s->point_vecs[k], n);
  }
  copyOf(zq, &t->x_init_given, s->x_init_given, n);
  copyOf(zq, &t->app_xLoBnds, s->app_xLoBnds, n);
  copyOf(zq, &t->app_xUpBnds, s->app_xUpBnds, n);
  fresh(zq, &t->obj_grad, n);

  // Constraints and the Jacobian (values are work arrays: made, not copied).
  t->app_m = m;
  fresh(zq, &t->con_values, m);
  copyOf(zq, &t->con_constants, s->con_constants, m);
  copyOf(zq, &t->con_types, s->con_types, m);
  copyOf(zq, &t->con_func_types, s->con_func_types, m);
  copyOf(zq, &t->con_lo_bnds, s->con_lo_bnds, m);
  copyOf(zq, &t->con_up_bnds, s->con_up_bnds, m);
  t->app_nnzJ = nnzJ;
  copyOf(zq, &t->jac_index_vars, s->jac_index_vars, nnzJ);
  copyOf(zq, &t->jac_index_cons, s->jac_index_cons, nnzJ);
  copyOf(zq, &t->jac_row_starts, s->jac_row_starts, s->jac_row_starts ? int64_t(s->jac_row_starts_m) + 1 : 0);
  t->jac_row_starts_m = s->jac_row_starts_m;
  copyOf(zq, &t->jac_nnz_per_con, s->jac_nnz_per_con, m);
  fresh(zq, &t->jac, nnzJ);
  copyOf(zq, &t->jac_kinds, s->jac_kinds, nnzJ);
  fresh(zq, &t->fcga_obj_grad, n, s->fcga_obj_grad != nullptr);
  fresh(zq, &t->fcga_jac, nnzJ, s->fcga_jac != nullptr);

  // Hessian pattern.
  fresh(zq, &t->hess_vec_work, n, s->hess_vec_work != nullptr);
  t->app_nnzH = nnzH;
  copyOf(zq, &t->hess_index_rows, s->hess_index_rows, nnzH);
  copyOf(zq, &t->hess_index_cols, s->hess_index_cols, nnzH);
  fresh(zq, &t->hess, nnzH);

  // Start point, multipliers, bound types and constraint counts.
  t->no_initpt = s->no_initpt;
  t->no_initlambda = s->no_initlambda;
  copyOf(zq, &t->app_x, s->app_x, n);
  copyOf(zq, &t->lambda, s->lambda, int64_t(m) + n);
  copyOf(zq, &t->saved_bound_lambda, s->saved_bound_lambda, n);
  copyOf(zq, &t->con_bnd_types, s->con_bnd_types, m);
  copyOf(zq, &t->var_bnd_types, s->var_bnd_types, n);
  t->num_range_cons = s->num_range_cons;
  t->num_linear_cons = s->num_linear_cons;
  t->nnzJ_range = s->nnzJ_range;
  t->last_solve_n = s->last_solve_n;
  t->last_solve_m = s->last_solve_m;
  t->last_solve_nnzJ = s->last_solve_nnzJ;

  // Finite differences, statuses, complementarity slacks.
  copyOf(zq, &t->con_range_flags, s->con_range_flags, m);
  copyOf(zq, &t->fd_lo_bnds, s->fd_lo_bnds, n);
  copyOf(zq, &t->fd_up_bnds, s->fd_up_bnds, n);
  copyOf(zq, &t->fd_con_work, s->fd_con_work, m);
  copyOf(zq, &t->fd_con_iwork, s->fd_con_iwork, m);
  copyOf(zq, &t->con_status, s->con_status, m);
  copyOf(zq, &t->var_status, s->var_status, n);
  copyOf(zq, &t->mpec_slack, s->mpec_slack, n);

  // The MIP method 1 solves its nodes without the postsolve.
  if (s->opt.mip_method == optWord("mip_method", "BB")) {
    t->mip.skip_postsolve = s->mip.skip_postsolve;
    t->role[kZqRoleMipSub] = s->role[kZqRoleMipSub];
  }

  // Integrality and the incumbent.
  if (copy_integrality) {
    t->mip.is_mip = s->mip.is_mip;
    t->mip.state = s->mip.state;
    t->mip.inc_obj = s->mip.inc_obj;
    t->mip.inc_bound = s->mip.inc_bound;
    t->mip.inc_found = s->mip.inc_found;
    t->mip.owner = s->mip.owner;
    t->mip.owner_set = s->mip.owner_set;
    copyOf(zq, &t->mip.inc_x, s->mip.inc_x, n);
  } else {
    t->mip.is_mip = 0;
    t->mip.state = 0;
    t->mip.inc_obj = DBL_MAX;
    t->mip.inc_bound = DBL_MAX;
    t->mip.inc_found = 0;
    zql_free_double(&t->mip.inc_x);
  }

  // Least squares.
  t->lsq = s->lsq;
  if (s->lsq) {
    const int r = s->lsq_r;
    t->lsq_n = s->lsq_n;
    t->lsq_r = r;
    t->lsq_nnzJ = s->lsq_nnzJ;
    copyOf(zq, &t->lsq_res, s->lsq_res, r);
    copyOf(zq, &t->lsq_rsd_constants, s->lsq_rsd_constants, r);
    copyOf(zq, &t->lsq_rsd_types, s->lsq_rsd_types, r);
    fresh(zq, &t->lsq_jac, s->lsq_nnzJ, s->lsq_jac != nullptr);
    copyOf(zq, &t->fd_rsd_work, s->fd_rsd_work, r);
    copyOf(zq, &t->fd_rsd_iwork, s->fd_rsd_iwork, r);
    copyOf(zq, &t->lsq_jac_index_rsds, s->lsq_jac_index_rsds, s->lsq_nnzJ);
    copyOf(zq, &t->lsq_jac_index_vars, s->lsq_jac_index_vars, s->lsq_nnzJ);
  }

  // Complementarity.
  t->num_compcons = s->num_compcons;
  t->structure_changed = s->structure_changed;
  if (s->num_compcons > 0) {
    copyOf(zq, &t->ccidx_list1, s->ccidx_list1, s->num_compcons);
    copyOf(zq, &t->ccidx_list2, s->ccidx_list2, s->num_compcons);
    copyOf(zq, &t->cc_partner, s->cc_partner, n);
  }

  // Per-variable and per-constraint properties.
  t->linearvars_given = s->linearvars_given;
  copyOf(zq, &t->linear_vars, s->linear_vars, n);
  t->honorbnds_given = s->honorbnds_given;
  copyOf(zq, &t->var_honorbnds, s->var_honorbnds, n);
  t->con_honorbnds_given = s->con_honorbnds_given;
  copyOf(zq, &t->con_honorbnds, s->con_honorbnds, m);
  copyOf(zq, &t->mip.x_init, s->mip.x_init, n);
  t->feastols_given = s->feastols_given;
  copyOf(zq, &t->con_feastols, s->con_feastols, m);
  copyOf(zq, &t->var_feastols, s->var_feastols, n);
  copyOf(zq, &t->cc_feastols, s->cc_feastols, s->num_compcons);

  // Names are not copied.
  t->names_given = 0;

  // Scalings.
  t->var_scaling_given = s->var_scaling_given;
  t->con_scaling_given = s->con_scaling_given;
  copyOf(zq, &t->var_scale_factors, s->var_scale_factors, n);
  copyOf(zq, &t->var_scale_centers, s->var_scale_centers, n);
  copyOf(zq, &t->con_scale_factors, s->con_scale_factors, m);
  copyOf(zq, &t->cc_scale_factors, s->cc_scale_factors, s->num_compcons);
  t->obj_scaling_given = s->obj_scaling_given;
  t->obj_scale_factor = s->obj_scale_factor;

  // MIP properties of the variables, with their counts.
  copyOf(zq, &t->mip.branch_priorities, s->mip.branch_priorities, n);
  t->mip.num_branch_priorities = s->mip.branch_priorities ? s->mip.num_branch_priorities : 0;
  copyOf(zq, &t->mip.intvar_strategies, s->mip.intvar_strategies, n);
  t->mip.num_relax_intvars = s->mip.intvar_strategies ? s->mip.num_relax_intvars : 0;
  t->mip.num_mpec_intvars = s->mip.intvar_strategies ? s->mip.num_mpec_intvars : 0;
  copyOf(zq, &t->mip.parent_var_types, s->mip.parent_var_types, n);

  // The routines that sub-solves call on the host's behalf. The older
  // evaluation routines keep receiving the host's user pointer, not the
  // target's own user data.
  t->func_fn = s->func_fn;
  t->func_fn64 = s->func_fn64;
  t->grad_fn = s->grad_fn;
  t->grad_fn64 = s->grad_fn64;
  t->hess_fn = s->hess_fn;
  t->hess_fn64 = s->hess_fn64;
  t->lsq_res_fn = s->lsq_res_fn;
  t->lsq_res_fn64 = s->lsq_res_fn64;
  t->lsq_res_nvec_fn = s->lsq_res_nvec_fn;
  t->lsq_jac_fn = s->lsq_jac_fn;
  t->lsq_jac_fn64 = s->lsq_jac_fn64;
  t->lsq_jac_nvec_fn = s->lsq_jac_nvec_fn;
  t->older_user = s->older_user_set ? s->older_user : s->user_params;
  t->older_user_set = 1;
  copyOf(zq, &t->fd_rel_steps, s->fd_rel_steps, s->fd_rel_steps ? s->fd_rel_steps_n : 0);
  t->fd_rel_steps_n = t->fd_rel_steps ? s->fd_rel_steps_n : 0;
  t->zq_newpt_fn = s->zq_newpt_fn;
  t->zq_newpt_user = s->zq_newpt_user;
  t->zq_linsolver_fn = s->zq_linsolver_fn;
  t->zq_linsolver_user = s->zq_linsolver_user;

  if (copy_solve_state) {
    t->solve_state = -1;
    copyPresolvedForm(zq, s, t);
    // The LP models come along: a duplicate of the first Clp model, and a
    // Dravix problem of the target's own holding a copy of the source's.
    // CPLEX problems are never carried over.
    if (s->tail.clp_model) {
      zqClpDelete(static_cast<ZqClpModel*>(t->tail.clp_model));
      t->tail.clp_model = zqClpCopy(static_cast<const ZqClpModel*>(s->tail.clp_model));
      if (!t->tail.clp_model) throwAllocError(zq);
    }
    dravixCopyInto(s, t);
  }
  return 0;
}
