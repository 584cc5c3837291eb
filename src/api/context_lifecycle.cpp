// Creation and release of solver contexts, the per-solve reset and the
// honour-bounds resolution.
#include "api/context_lifecycle.h"

#include "eval/quasi_newton.h"

#include <cstdio>
#include <cstdlib>

#include "api/model_context.h"
#include "api/problem_copy.h"
#include "active/lp_library.h"
#include "core/entry_checks.h"
#include "cuts/gomory.h"
#include "interior/linsys/kkt_system.h"
#include "interior/routines.h"
#include "mip/bnb/seq_bnb.h"
#include "linalg/blas_table.h"
#include "linalg/lsq_structure.h"
#include "presolve/presolve.h"
#include "presolve/routines.h"
#include "treesearch/search/routines.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "solve/release.h"

namespace {

// Creates, resets and destroys ZQ_context records. Both creation paths run allocRecord and
// setInitialOptions, and on failure end in reportCreateFailure, after discardRecord when a record
// exists. Host contexts are then marked as such, while sub-problem records receive their kind and
// role before their options. allocRecord also fills the routine table, through which the solve
// driver reaches zql_zero_all_but_params and setHonorBnds. ZQL_free releases the contents under
// the mutex, and only then destroys the mutex and the record itself.
constexpr const char* kNoMemoryMessage = "Out of memory -- cannot create Zoquel solver instance.";

// Reports that a context record could not be made: to the creator's output
// routine when there is one, else to standard output.
void reportCreateFailure(ZQL_puts puts_fn, void* user) {
  if (puts_fn) {
    // The message has 54 characters, so with the newline and the terminator it takes 56 of the 80
    // bytes. A text of more than 78 characters would be cut and lose its newline.
    char text[80];
    std::snprintf(text, sizeof text, "%s\n", kNoMemoryMessage);
    puts_fn(text, user);
  } else {
    std::printf("%s\n", kNoMemoryMessage);
    std::fflush(stdout);
  }
}

// A zero-filled record with the magic number, the output routine, the
// older interface's user pointer, an initialised mutex and a profile record;
// NULL when memory runs out.
ZQ_context* allocRecord(ZQL_puts puts_fn, void* user) {
  if (zqAllocSeamFails()) return nullptr;
  // The zero fill is what lets later code test csv_file, point_vecs or var_honorbnds for null
  // before anything has stored them.
  auto* zq = static_cast<ZQ_context*>(std::calloc(1, sizeof(ZQ_context)));
  if (!zq) return nullptr;
  zq->profile = zqProfileCreate();
  if (!zq->profile) {
    // Plain free is right here: the mutex is not initialised yet, so discardRecord, which destroys
    // it, must not be used.
    std::free(zq);
    return nullptr;
  }
  zq->puts_fn = puts_fn;
  zq->user_params = user;
  zq->magic = kZqMagic;
  // No noise estimate yet: finite differences use their default steps.
  zq->fd_noise = 0x1p-52;
  zq->fd_curv = 1.0;
  zq->obj_convex = -1;
  // Every room that owns a service of the routine table registers it here,
  // on host contexts and sub-contexts alike.
  zqApiRegisterRoutines(zq);
  // These calls run before the mutex is initialised, so a registration routine must not lock the
  // context.
  zqInteriorRegisterRoutines(zq);
  zqPresolveRegisterRoutines(zq);
  zqTreeSearchRegisterRoutines(zq);
  zqMipRegisterRoutines(zq);
  // No failure exit follows this line, so allocRecord itself never has to destroy the mutex.
  pthread_mutex_init(&zq->mutex, nullptr);
  return zq;
}

// Undoes allocRecord for a record whose set-up failed.
void discardRecord(ZQ_context* zq) {
  // zqSetDefaultOptions may have thrown halfway, with some string options already stored, so they
  // are released while the record can still be read.
  zqFreeStringOptions(zq);
  zqProfileFree(&zq->profile);
  pthread_mutex_destroy(&zq->mutex);
  zq->magic = 0;
  std::free(zq);
}

// Options to their defaults, then under the mutex the effective copies and
// the request code. False when the defaults could not be set.
bool setInitialOptions(ZQ_context* zq) {
  // An exception must not leave the creation calls; it becomes false, and both callers then
  // discard the record and return NULL.
  try {
    zqSetDefaultOptions(zq);
  } catch (...) {
    return false;
  }
  // The lock ends with this function, so callers must not hold the mutex when they call it, and
  // may take it again afterwards.
  ZqLock lock(zq);
  reset_nonuser_params_to_defaults(zq);
  zq->request_code = 0;
  return true;
}

// Turns the kind of a sub-problem into one role flag. Three kinds share the MIP sub-problem role;
// a kind without a case sets no flag, which leaves role as the zero fill made it.
void setRoleOfKind(ZQ_context* zq, int kind) {
  switch (kind) {
    case kZqKindMipNode:
    case kZqKindFeasPump:
    case kZqKindElastic:
      zq->role[kZqRoleMipSub] = 1;
      break;
    case kZqKindMultistart:
      zq->role[kZqRoleMultistart] = 1;
      break;
    case kZqKindMultiAlg:
      zq->role[kZqRoleMultiAlg] = 1;
      break;
    case kZqKindTuner:
      zq->role[kZqRoleTuner] = 1;
      break;
    case kZqKindSqpQp:
      zq->role[kZqRoleSqpQp] = 1;
      break;
    case kZqKindMipCopy:
      zq->role[kZqRoleMipCopy] = 1;
      break;
    case kZqKindQcqpRelax:
      zq->role[kZqRoleQcqpRelax] = 1;
      break;
    default:
      break;
  }
}

// Clearing the pointer makes a repeated call do nothing instead of closing the same stream twice.
void closeCsvFile(ZQ_context* zq) {
  if (zq->csv_file) {
    std::fclose(zq->csv_file);
    zq->csv_file = nullptr;
  }
}

// Frees the strings only; the caller frees the pointer array afterwards. count must not exceed the
// length of the array, since each slot below it is visited.
void freeStrings(char** names, int count) {
  if (!names) return;
  for (int i = 0; i < count; ++i) zql_free_char(&names[i]);
}

// Every array of the problem in the host's form and of the MIP incumbent.
void freeHostProblem(ZQ_context* zq) {
  zql_free_double(&zq->app_x);
  zql_free_int(&zq->var_types);
  zql_free_int(&zq->x_init_given);
  zql_free_double(&zq->app_xLoBnds);
  zql_free_double(&zq->app_xUpBnds);
  zql_free_double(&zq->obj_grad);
  zql_free_double(&zq->con_values);
  zql_free_double(&zq->con_lo_bnds);
  zql_free_double(&zq->con_up_bnds);
  zql_free_int(&zq->con_types);
  zql_free_int(&zq->con_func_types);
  zql_free_double(&zq->jac);
  zql_free_int(&zq->jac_index_vars);
  zql_free_int(&zq->jac_index_cons);
  // The release helper has to follow the element type of the field: row starts go through
  // zql_free_nnzint, while the index arrays around them use zql_free_int.
  zql_free_nnzint(&zq->jac_row_starts);
  zql_free_double(&zq->lambda);
  zql_free_double(&zq->hess);
  zql_free_int(&zq->hess_index_cols);
  zql_free_int(&zq->hess_index_rows);
  zql_free_int(&zq->ccidx_list1);
  zql_free_int(&zq->ccidx_list2);
  zql_free_int(&zq->cc_partner);
  zql_free_int(&zq->mpec_slack);
  zql_free_double(&zq->con_feastols);
  zql_free_double(&zq->var_feastols);
  zql_free_double(&zq->cc_feastols);
  zql_free_int(&zq->con_bnd_types);
  zql_free_int(&zq->var_bnd_types);
  zql_free_int(&zq->con_status);
  zql_free_int(&zq->var_status);
  // Solve bridge and model load.
  zql_free_int(&zq->jac_nnz_per_con);
  zql_free_char(&zq->jac_kinds);
  zql_free_double(&zq->fcga_obj_grad);
  zql_free_double(&zq->fcga_jac);
  zql_free_int(&zq->linear_vars);
  zql_free_int(&zq->var_honorbnds);
  zql_free_int(&zq->con_honorbnds);
  zql_free_double(&zq->fd_lo_bnds);
  zql_free_double(&zq->fd_up_bnds);
  zql_free_double(&zq->var_scale_factors);
  zql_free_double(&zq->var_scale_centers);
  zql_free_double(&zq->con_scale_factors);
  zql_free_double(&zq->cc_scale_factors);
  zql_free_int(&zq->mip.var_marks);
  zql_free_double(&zq->mip.inc_x);
  // Per-item data of the current interface's definition calls.
  zql_free_double(&zq->con_constants);
  zql_free_double(&zq->saved_bound_lambda);
  zql_free_double(&zq->hess_vec_work);
  zql_free_int(&zq->con_range_flags);
  // Mixed-integer state.
  zql_free_int(&zq->mip.parent_var_types);
  zql_free_int(&zq->mip.branch_priorities);
  zql_free_int(&zq->mip.intvar_strategies);
  zql_free_double(&zq->mip.x_init);
  zql_free_double(&zq->mip.ggmi_cuts.rhs);
  zql_free_double(&zq->mip.ggmi_cuts.coefs);
  zql_free_double(&zq->mip.liftproject_cuts.rhs);
  zql_free_double(&zq->mip.liftproject_cuts.coefs);
}

// The meta-solvers' per-solve arrays, the solve driver's best-solution
// store, the finite-difference work and the presolved form.
void freeAlgorithmArrays(ZQ_context* zq) {
  zql_free_double(&zq->tail.ms_best_x);
  zql_free_double(&zq->tail.ms_best_lambda);
  zql_free_int(&zq->tail.ms_solve_status);
  zql_free_double(&zq->best_x);
  zql_free_double(&zq->best_lambda);
  zql_free_double(&zq->best_c);
  zql_free_double(&zq->best_obj_grad);
  zql_free_double(&zq->best_jac);
  zql_free_double(&zq->fd_con_work);
  zql_free_int(&zq->fd_con_iwork);
  zql_free_double(&zq->fd_rsd_work);
  zql_free_int(&zq->fd_rsd_iwork);
  zql_free_double(&zq->fd_lag_table);
  zql_free_double(&zq->fd_step_table);
  zql_free_double(&zq->fd_base_x);
  zql_free_double(&zq->fd_base_lambda);
  zql_free_double(&zq->fd_err_bounds);
  zql_free_double(&zq->fd_rel_steps);
  zql_free_double(&zq->dc_con);
  zql_free_double(&zq->dc_grad);
  zql_free_double(&zq->dc_jac);
  zql_free_nnzint(&zq->pre_to_app_jac);
  zql_free_int(&zq->pre_linear_vars);
  zql_free_int(&zq->con_removed);
  zql_free_int(&zq->pre_cc_list1);
  zql_free_int(&zq->pre_cc_list2);
  zql_free_double(&zq->pre_lambda);
  zql_free_double(&zq->pre_obj_grad);
  zql_free_double(&zq->pre_obj_grad_prev);
  zql_free_double(&zq->pre_jac_prev);
  zql_free_double(&zq->scale_factors);
  zql_free_double(&zq->pre_var_scale_factors);
  zql_free_double(&zq->pre_var_scale_centers);
  zql_free_int(&zq->pre_to_app_con_names);
  zql_free_int(&zq->con_convex);
  zql_free_int(&zq->lm_pivots);
  zql_free_nnzint(&zq->bev.cc_hess_pos);
  zql_free_int(&zq->bev.hess_pair);
  zqQuasiNewtonFree(zq);
  zql_free_int(&zq->pre_var_types);
  zql_free_double(&zq->pre_xLoBnds);
  zql_free_double(&zq->pre_xUpBnds);
  zql_free_int(&zq->pre_con_types);
  zql_free_double(&zq->pre_con_lo_bnds);
  zql_free_double(&zq->pre_con_up_bnds);
  zql_free_double(&zq->pre_jac);
  zql_free_int(&zq->pre_jac_index_vars);
  zql_free_int(&zq->pre_jac_index_cons);
  zql_free_double(&zq->pre_hess);
  zql_free_int(&zq->pre_hess_index_cols);
  zql_free_int(&zq->pre_hess_index_rows);
  zql_free_int(&zq->pre_to_app_var);
  zql_free_int(&zq->pre_to_app_con);
  zql_free_int(&zq->app_to_pre_con);
  zql_free_int(&zq->app_to_pre_con2);
  zql_free_int(&zq->var_removed);
  zql_free_double(&zq->app_xLoTight);
  zql_free_double(&zq->app_xUpTight);
  zql_free_double(&zq->app_xLoPresolve);
  zql_free_double(&zq->app_xUpPresolve);
}

// Releases the residual data. The residual Jacobian keeps its indices in long arrays, unlike the
// constraint Jacobian with its int indices, hence zql_free_long.
void freeLeastSquares(ZQ_context* zq) {
  zql_free_double(&zq->lsq_res);
  zql_free_double(&zq->lsq_jac);
  zql_free_long(&zq->lsq_jac_index_rsds);
  zql_free_long(&zq->lsq_jac_index_vars);
  zql_free_double(&zq->lsq_fd_work);
  zql_free_int(&zq->lsq_fd_iwork);
  zql_free_double(&zq->lsq_rsd_constants);
  zql_free_int(&zq->lsq_rsd_types);
  LSQfree(zq);
}

}  // namespace

void zqApiRegisterRoutines(ZQ_context* zq) {
  ZqRoutines& r = zq->routines;
  r.new_subproblem = zq_new_puts_subproblem;
  r.copy_problem = zq_copy_problem;
  r.zero_all_but_params = zql_zero_all_but_params;
  r.honor_bounds = setHonorBnds;
  r.simplex_ggmi = simplexPostprocess_GGMI;
}

// Writes the effective copies only and leaves the host's choices in opt alone. It takes no lock
// itself; setInitialOptions calls it with the mutex held. eff.honorbnds is not touched, because
// setHonorBnds resolves it separately.
void reset_nonuser_params_to_defaults(ZQ_context* zq) {
  zq->eff.algorithm = 0;
  zq->eff.bar_murule = 0;
  zq->eff.bar_initpt = 0;
  zq->eff.initpenalty = 10.0;
}

ZQ_context* zql_new_basic(ZQL_puts puts_fn, void* user, int* status) {
  ZQ_context* zq = allocRecord(puts_fn, user);
  if (!zq || !setInitialOptions(zq)) {
    // When allocRecord failed, zq is null and nothing is left to undo; only a record whose options
    // could not be set needs discarding.
    if (zq) discardRecord(zq);
    reportCreateFailure(puts_fn, user);
    // Every creation failure gets this one code, because setInitialOptions returns a bare false
    // whatever was thrown.
    if (status) *status = ZQ_RC_OUT_OF_MEMORY;
    return nullptr;
  }
  if (status) *status = 0;
  ZqLock lock(zq);
  zq->host_created = 1;
  // A host context is its own root. zqNewSubproblemRecord itself sets neither root nor
  // host_created.
  zq->root = zq;
  return zq;
}

// The caller learns of a failure only from the NULL result and the line on standard output, as
// there is neither an output routine nor a status.
ZQ_context_ptr ZQL_new(void) { return zql_new_basic(nullptr, nullptr, nullptr); }

// One pointer serves both purposes here: it is stored for the evaluations and handed to puts_fn if
// creation fails.
ZQ_context_ptr ZQL_new_puts_subproblem(ZQL_puts puts_fn, void* userParams, int kind) {
  return zqNewSubproblemRecord(puts_fn, userParams, userParams, kind);
}

ZQ_context* zqNewSubproblemRecord(ZQL_puts puts_fn, void* puts_user, void* userParams, int kind) {
  // Only userParams is stored in the record; puts_user is used just for the failure message and is
  // forgotten afterwards.
  ZQ_context* zq = allocRecord(puts_fn, userParams);
  if (!zq) {
    reportCreateFailure(puts_fn, puts_user);
    return nullptr;
  }
  {
    // The inner scope gives the mutex up before setInitialOptions takes it again. The mutex is not
    // recursive, so holding it longer would deadlock.
    ZqLock lock(zq);
    zq->sub_kind = kind;
    setRoleOfKind(zq, kind);
  }
  if (!setInitialOptions(zq)) {
    discardRecord(zq);
    reportCreateFailure(puts_fn, puts_user);
    return nullptr;
  }
  return zq;
}

// Replaces the routine only; the user pointer stored at creation stays in place. A null fn is
// accepted and stored as given.
int ZQL_set_puts_callback(ZQ_context_ptr zq, ZQL_puts fn) {
  if (zql_magic_check(zq, 0, "ZQL_set_puts_callback")) return ZQ_RC_BAD_CONTEXT;
  zq->puts_fn = fn;
  return 0;
}

void zql_zero_all_but_params(ZQ_context* zq) {
  // Only the two codes are cleared here: sticky_error, the options and their effective copies keep
  // their values.
  zq->return_code = 0;
  zq->request_code = 0;
  zqLpHandlesRelease(zq);
  zq->tail = ZqSolveTail{};
}

void setHonorBnds(ZQ_context* zq) {
  int mode = zq->opt.honorbnds;
  // A value outside -1 to 2 counts as 0, so an option of 3 resolves as if it were 0.
  if (mode < -1 || mode > 2) mode = 0;
  zq->eff.honorbnds = mode;
  const int n = zq->app_n;
  if (zq->honorbnds_given && zq->var_honorbnds) {
    // 1 (always) wins over 2 (initial point only), which wins over 0 (no),
    // which wins over -1 (automatic).
    for (int i = 0; i < n && mode != 1; ++i) {
      // Raises mode to the strongest request found. With the option at -1 and values 0, 2, 1 it
      // goes to 0, then 2, then 1, where the loop stops because nothing outranks 1. Values outside
      // 0 to 2 never change it.
      const int h = zq->var_honorbnds[i];
      if ((mode == -1 && h >= 0 && h <= 2) || (mode == 0 && (h == 1 || h == 2)) || (mode == 2 && h == 1))
        mode = h;
    }
    // The solve gets the merged mode, while the host's per-variable values stay as they were
    // given.
    zq->eff.honorbnds = mode;
    return;
  }
  // Reached when the host gave no values, or when the flag is set but the array is null. Each
  // variable then repeats the mode already stored in eff.honorbnds.
  zql_malloc_int(zq, &zq->var_honorbnds, n);
  for (int i = 0; i < n; ++i) zq->var_honorbnds[i] = mode;
}

// Takes the address of the handle so that the caller's pointer can be cleared. Returns 0 on
// success, and ZQ_RC_BAD_CONTEXT without releasing anything when the handle or the context fails
// its check.
int ZQL_free(ZQ_context_ptr* handle) {
  if (!handle) {
    std::printf("WARNING: ZQ_free()/ZQL_free() was passed a NULL handle (pointer to pointer).\n");
    std::fflush(stdout);
    return ZQ_RC_BAD_CONTEXT;
  }
  ZQ_context* zq = *handle;
  // With quiet at 1 a null context gives no message, though the call still returns the error code;
  // a wrong magic number is still reported.
  if (zql_magic_check(zq, 1, "ZQL_free")) return ZQ_RC_BAD_CONTEXT;
  {
    ZqLock lock(zq);
    zql_free_tempwork_locked(zq);
    closeCsvFile(zq);
    closePrintFile(zq);
    zql_free_char(&zq->opt.cplexlibname);
    zql_free_char(&zq->opt.dravixlibname);
    endBlasLapack(&zq->blas_initialized, &zq->blas_table);
    zql_free_char(&zq->opt.blasoptionlib);
    zql_free_char(&zq->opt.tuner_optionsfile);
    zql_free(reinterpret_cast<void**>(&zq->tuner_table));
    zqLpHandlesRelease(zq);
    freeAlgorithmArrays(zq);
    for (int kind = 1; kind <= 4; ++kind) linsysReleaseWorkspace(zq, kind);
    PresolveDestruct(zq, &zq->presolve);
    presolveReleaseArrays(zq);
    freeHostProblem(zq);
    if (zq->point_vecs) {
      // The vectors go before the array that holds their addresses, and num_point_vecs must still
      // have its old value here.
      for (int i = 0; i < zq->num_point_vecs; ++i) zql_free_double(&zq->point_vecs[i]);
      zql_free_doubleptr(&zq->point_vecs);
    }
    zq->num_point_vecs = 0;
    if (zq->mip.guides) {
      for (int i = 0; i < zq->mip.num_guides; ++i) zql_free_double(&zq->mip.guides[i]);
      zql_free_doubleptr(&zq->mip.guides);
    }
    zq->mip.num_guides = 0;
    zql_free_char(&zq->obj_name);
    // The name arrays are sized by app_n, app_m and num_compcons, so these counts must stay
    // unchanged until the strings are freed.
    freeStrings(zq->var_names, zq->app_n);
    zql_free_charptr(&zq->var_names);
    freeStrings(zq->con_names, zq->app_m);
    zql_free_charptr(&zq->con_names);
    freeStrings(zq->compcon_names, zq->num_compcons);
    zql_free_charptr(&zq->compcon_names);
    freeLeastSquares(zq);
    zqProfileFree(&zq->profile);
    // Released with the C library's free, so whatever fills cpu must allocate it with malloc or
    // calloc.
    std::free(zq->cpu);
    zq->cpu = nullptr;
    zql_free_char(&zq->opt.outname);
    zql_free_char(&zq->opt.outdir);
    zql_free_char(&zq->opt.out_csvname);
    zql_free_char(&zq->opt.out_jsonname);
    zql_free_char(&zq->opt.debugoptionsname);
    zqFreeStringOptions(zq);  // any string option not named above
  }
  // The scope above has already released the lock; destroying a mutex that is still held is
  // undefined.
  pthread_mutex_destroy(&zq->mutex);
  zq->magic = 0;
  // The handle is cleared right after this, so a second ZQL_free through it stops at the magic
  // check. Other copies of the pointer are left dangling.
  std::free(zq);
  *handle = nullptr;
  return 0;
}
