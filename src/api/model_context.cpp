// Current-interface contexts and the checks shared by the definition calls.
#include "api/model_context.h"

#include <cstdio>

#include "api/context_lifecycle.h"
#include "core/entry_checks.h"
#include "model/model.h"

// Works in two separately locked stages: attach the model, then set the starting state. On failure
// only the first stage has run and `zq_initialized` is already 1, so callers must discard the
// context, as ZQ_new and zq_new_puts_subproblem do.
int zq_init(ZQ_context* zq) {
  {
    ZqLock lock(zq);
    zq->zq_initialized = 1;
    // The model must be made before the output routine fields are cleared below, since it is
    // handed the values they hold now.
    zq->model = ZQMODconstruct(zq, zq->puts_fn, zq->puts_user);
    if (!zq->model) return -1;
  }
  ZqLock lock(zq);
  zq->obj_goal = 0;
  zq->obj_type = -1;
  zq->obj_func_type = 0;
  // State 0 means no solve yet: zq_restart_check lets calls through and zq_restart_only refuses
  // them.
  zq->solve_state = 0;
  zq->no_initpt = 1;
  zq->no_initlambda = 1;
  zq->problem_defined = 1;
  zq->obj_scaling_given = 0;
  zq->obj_scale_factor = 1.0;
  // The optional per-item data starts absent (the record is zero-filled, so
  // the arrays are NULL already).
  zq->num_compcons = 0;
  zq->linearvars_given = 0;
  zq->honorbnds_given = 0;
  zq->con_honorbnds_given = 0;
  zq->feastols_given = 0;
  zq->names_given = 0;
  zq->var_scaling_given = 0;
  zq->con_scaling_given = 0;
  // This also drops an output routine that was put in the record at creation, so a sub-problem has
  // to set its own again after this function.
  zq->puts_fn = nullptr;
  zq->puts_user = nullptr;
  zq->zq_newpt_fn = nullptr;
  zq->zq_newpt_user = nullptr;
  zq->zq_mip_node_fn = nullptr;
  zq->zq_mip_node_user = nullptr;
  zq->zq_ms_process_fn = nullptr;
  zq->zq_ms_process_user = nullptr;
  zq->zq_ms_initpt_fn = nullptr;
  zq->zq_ms_initpt_user = nullptr;
  zq->zq_linsolver_fn = nullptr;
  zq->zq_linsolver_user = nullptr;
  return 0;
}

// When no record could be made, the status from zql_new_basic is returned; when only the model is
// missing, the record is released and the result is out of memory.
int ZQ_new(ZQ_context_ptr* handle) {
  if (!handle) return ZQ_RC_NULL_POINTER;
  int status = 0;
  *handle = zql_new_basic(nullptr, nullptr, &status);
  if (!*handle) return status;
  if (zq_init(*handle) == 0) return 0;
  ZQMODdestruct((*handle)->model);
  ZQL_free(handle);
  return ZQ_RC_OUT_OF_MEMORY;
}

// Without a handle there is no context to print through, so the warning goes straight to stdout.
// The model is destroyed before the record because it is reached through the record.
int ZQ_free(ZQ_context_ptr* handle) {
  if (!handle) {
    std::printf("WARNING: ZQ_free() was passed a NULL handle (pointer to pointer).\n");
    std::fflush(stdout);
    return ZQ_RC_BAD_CONTEXT;
  }
  if (zql_magic_check(*handle, 1, "ZQ_free")) return ZQ_RC_BAD_CONTEXT;
  ZQMODdestruct((*handle)->model);
  return ZQL_free(handle);
}

ZQ_context* zq_new_puts_subproblem(ZQ_context* parent, ZQL_puts puts_fn, void* puts_user, void* user,
                                   int kind) {
  ZQ_context* sub = zqNewSubproblemRecord(puts_fn, puts_user, user, kind);
  if (!sub) return nullptr;
  // Taking the parent's root, not the parent itself, gives a sub-problem of a sub-problem the same
  // root as the outermost one.
  sub->root = parent->root;
  bool ok = zq_init(sub) == 0;
  // zq_init has just cleared the routine, so it is installed again here. With a null `puts_fn` the
  // cleared state is kept.
  if (ok && puts_fn) ok = ZQ_set_puts_callback(sub, puts_fn, puts_user) == 0;
  if (!ok) {
    ZQMODdestruct(sub->model);
    ZQL_free(&sub);
    return nullptr;
  }
  return sub;
}

int ZQ_set_puts_callback(ZQ_context_ptr zq, ZQL_puts fn, void* userParams) {
  if (int rc = zqCheckEntry(zq, "ZQ_set_puts_callback")) return rc;
  ZqLock lock(zq);
  zq->puts_fn = fn;
  zq->puts_user = userParams;
  return 0;
}

// Tests run in a fixed order and the first unmet need is the one recorded. The comma expressions
// record the error and then yield 1, whatever zqRecordErrorf returns. The initialized test must
// stay first, because the others read through `model`.
int zq_api_check(ZQ_context* zq, int need_vars, int need_cons, int need_obj, int need_rsds,
                 const char* fn) {
  if (!zq->zq_initialized)
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_new*() must be called before calling %s().\n", fn),
           1;
  const ZqModel* model = zq->model;
  if (need_vars && !model->vars_added)
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_var*() must be called before %s().\n", fn), 1;
  if (need_cons && !model->cons_added)
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_con*() must be called before %s().\n", fn), 1;
  if (need_obj && !model->obj_added)
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_obj*() must be called before %s().\n", fn), 1;
  if (need_rsds && !model->rsds_added)
    return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, "ERROR: ZQ_add_rsd*() must be called before %s().\n", fn), 1;
  return 0;
}

int zq_restart_check(ZQ_context* zq, const char* fn) {
  if (zq->solve_state == 0) return 0;
  zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL,
                 "ERROR: %s() cannot be called to modify the existing problem\n"
                 "       after a solve.\n",
                 fn);
  return 1;
}

int zq_restart_only(ZQ_context* zq, const char* fn) {
  if (zq->solve_state != 0) return 0;
  zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL,
                 "ERROR: %s() can only be called to modify the existing problem\n"
                 "       after an initial solve has been performed.\n",
                 fn);
  return 1;
}
