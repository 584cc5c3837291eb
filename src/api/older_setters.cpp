// Setters of the older interface: the host's routines, per-item data between
// the definition and a solve (tolerances, scalings, names, markers), the
// change of variable bounds between solves, and the small setters used on
// sub-problem contexts.
#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "core/entry_checks.h"
#include "api/older_problem.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// Relative tolerance under which two bounds make a fixed variable.
constexpr double kEqualBoundTol = 0x1p-51;

// Stores a routine; NULL clears the slot.
template <class Fn>
int setRoutine(ZQ_context* zq, const char* fn, Fn ZQ_context::*slot, Fn routine) {
  // The template deduces Fn from both the slot and the argument, so a routine whose signature
  // doesn't match its slot fails to compile. A refused context is left untouched. No problem has
  // to be defined first, so routines can be set before or after the definition.
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  zq->*slot = routine;
  return 0;
}

// Stores a routine; NULL leaves the slot as it is.
template <class Fn>
int setRoutineKeep(ZQ_context* zq, const char* fn, Fn ZQ_context::*slot, Fn routine) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  // A NULL routine still returns 0. A routine stored this way can be replaced by another but not
  // cleared through this setter.
  if (routine) zq->*slot = routine;
  return 0;
}

// The head shared by the per-item setters. Its refusals are returned only:
// the context is not put into the error state, so that a later definition or
// call can still succeed.
int perItemHead(ZQ_context* zq, const char* fn) {
  // The magic check has to come first, since the tests after it read fields of the context. A
  // context in the sticky error state is refused without a message; the other two refusals print
  // one.
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (!zq->problem_defined) {
    zql_printf(zq, "ERROR: Cannot call %s before ZQL_init_problem/ZQL_mip_init_problem.\n", fn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  if (zq->solving) {
    zql_printf(zq, "ERROR: Cannot call %s while solving.\n", fn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  return 0;
}

// Runs the change of a per-item setter under the mutex and the recovery
// point.
template <class Body>
int perItemSetter(ZQ_context* zq, const char* fn, Body&& body) {
  // A refused call returns here, before the mutex is taken and before the body can change
  // anything.
  if (int rc = perItemHead(zq, fn)) return rc;
  ZqLock lock(zq);
  // The body has no result of its own, so past the head a setter reports 0 or whatever the guard
  // returns for a failure inside it. The lock is declared outside the guard and is held until the
  // guard has returned.
  return zqGuard(zq, fn, [&] {
    body();
    return 0;
  });
}

// Makes *dst a copy of src [count], or releases it when src is NULL.
void copyOrDrop(ZQ_context* zq, double** dst, const double* src, int64_t count) {
  if (!src) {
    zql_free_double(dst);
    return;
  }
  // The target may still hold the block of an earlier call, so the same setter can be called
  // repeatedly. The source must have at least count elements; its length can't be checked here.
  zql_malloc_double(zq, dst, count);
  for (int64_t k = 0; k < count; ++k) (*dst)[k] = src[k];
}

// The count must not exceed the number of names stored, since each slot up to it is released. The
// single names go before the array that holds their pointers.
void freeNames(char*** names, int count) {
  if (*names)
    for (int i = 0; i < count; ++i) zql_free_char(&(*names)[i]);
  zql_free_charptr(names);
}

// count buffers, all as long as the longest name plus one; a NULL name is
// stored empty.
void copyNames(ZQ_context* zq, char*** dst, const char* const* src, int count) {
  // The names "x", NULL and "flow" give a longest length of 4, so all three buffers get 5
  // characters, the last one for the terminator.
  size_t longest = 0;
  for (int i = 0; i < count; ++i)
    if (src[i]) longest = std::max(longest, std::strlen(src[i]));
  zql_malloc_charptr(zq, dst, count);
  // Each slot must be NULL before its address goes to the allocator below, or leftover bytes would
  // pass for the pointer of an existing block.
  for (int i = 0; i < count; ++i) (*dst)[i] = nullptr;  // growth leaves the block uncleared
  for (int i = 0; i < count; ++i) {
    zql_malloc_char(zq, &(*dst)[i], int64_t(longest) + 1);
    if (src[i]) std::memcpy((*dst)[i], src[i], std::strlen(src[i]) + 1);
  }
}

// The comparisons are strict, so a bound exactly at the infinity limit counts as absent. With lo =
// 0 and up at the limit the result is kZqBndLower; with both at their limits it is kZqBndFree.
int boundTypeFixedLimits(double lo, double up) {
  const bool has_lo = lo > -kZqOlderInfBound;
  const bool has_up = up < kZqOlderInfBound;
  // Bounds 1 and 1 + 2^-52 count as equal and fix the variable, while 1 and 2 give kZqBndBoth.
  // Clearly crossed bounds such as 3 and 2 also give kZqBndBoth; the caller has to test for
  // crossing itself.
  if (has_lo && has_up) return equalFloats(lo, up, kEqualBoundTol) ? kZqBndEqual : kZqBndBoth;
  if (has_lo) return kZqBndLower;
  if (has_up) return kZqBndUpper;
  return kZqBndFree;
}

}  // namespace

// ---- Routine setters ----------------------------------------------------------

int ZQL_set_func_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  // The plain and the 64 variant have separate slots, so setting one doesn't clear the other. A
  // host that switches variants passes NULL to the one it no longer wants.
  return setRoutine(zq, "ZQL_set_func_callback", &ZQ_context::func_fn, fn);
}
int ZQL_set_func_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutine(zq, "ZQL_set_func_callback64", &ZQ_context::func_fn64, fn);
}
int ZQL_set_grad_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  return setRoutine(zq, "ZQL_set_grad_callback", &ZQ_context::grad_fn, fn);
}
int ZQL_set_grad_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutine(zq, "ZQL_set_grad_callback64", &ZQ_context::grad_fn64, fn);
}
int ZQL_set_hess_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  return setRoutine(zq, "ZQL_set_hess_callback", &ZQ_context::hess_fn, fn);
}
int ZQL_set_hess_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutine(zq, "ZQL_set_hess_callback64", &ZQ_context::hess_fn64, fn);
}
int ZQL_lsq_set_res_callback(ZQ_context_ptr zq, ZQL_lsq_callback fn) {
  return setRoutine(zq, "ZQL_lsq_set_res_callback", &ZQ_context::lsq_res_fn, fn);
}
int ZQL_lsq_set_res_callback64(ZQ_context_ptr zq, ZQL_lsq_callback64 fn) {
  return setRoutine(zq, "ZQL_lsq_set_res_callback64", &ZQ_context::lsq_res_fn64, fn);
}
int ZQL_lsq_set_jac_callback(ZQ_context_ptr zq, ZQL_lsq_callback fn) {
  return setRoutine(zq, "ZQL_lsq_set_jac_callback", &ZQ_context::lsq_jac_fn, fn);
}
int ZQL_lsq_set_jac_callback64(ZQ_context_ptr zq, ZQL_lsq_callback64 fn) {
  return setRoutine(zq, "ZQL_lsq_set_jac_callback64", &ZQ_context::lsq_jac_fn64, fn);
}
int ZQL_lsq_set_res_callback_nvec(ZQ_context_ptr zq, ZQL_lsq_callback_nvec fn) {
  return setRoutine(zq, "ZQL_lsq_set_res_callback_nvec", &ZQ_context::lsq_res_nvec_fn, fn);
}
int ZQL_lsq_set_jac_callback_nvec(ZQ_context_ptr zq, ZQL_lsq_callback_nvec fn) {
  return setRoutine(zq, "ZQL_lsq_set_jac_callback_nvec", &ZQ_context::lsq_jac_nvec_fn, fn);
}
int ZQL_set_newpt_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  // From here on the setters use setRoutineKeep, so NULL is accepted but changes nothing, unlike
  // in the setters above.
  return setRoutineKeep(zq, "ZQL_set_newpt_callback", &ZQ_context::newpt_fn, fn);
}
int ZQL_set_newpt_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutineKeep(zq, "ZQL_set_newpt_callback64", &ZQ_context::newpt_fn64, fn);
}
int ZQL_set_newpoint_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  return setRoutineKeep(zq, "ZQL_set_newpoint_callback", &ZQ_context::newpoint_fn, fn);
}
int ZQL_set_ms_process_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  return setRoutineKeep(zq, "ZQL_set_ms_process_callback", &ZQ_context::ms_process_fn, fn);
}
int ZQL_set_ms_process_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutineKeep(zq, "ZQL_set_ms_process_callback64", &ZQ_context::ms_process_fn64, fn);
}
int ZQL_set_ms_initpt_callback(ZQ_context_ptr zq, ZQL_ms_initpt_callback fn) {
  return setRoutineKeep(zq, "ZQL_set_ms_initpt_callback", &ZQ_context::ms_initpt_fn, fn);
}
int ZQL_set_mip_node_callback(ZQ_context_ptr zq, ZQL_callback fn) {
  return setRoutineKeep(zq, "ZQL_set_mip_node_callback", &ZQ_context::mip_node_fn, fn);
}
int ZQL_set_mip_node_callback64(ZQ_context_ptr zq, ZQL_callback64 fn) {
  return setRoutineKeep(zq, "ZQL_set_mip_node_callback64", &ZQ_context::mip_node_fn64, fn);
}

// ---- Per-item data --------------------------------------------------------------

int ZQL_set_feastols(ZQ_context_ptr zq, const double* cFeasTols, const double* xFeasTols,
                     const double* ccFeasTols) {
  return perItemSetter(zq, "ZQL_set_feastols", [&] {
    // The flag is set even when all three arrays are NULL, in which case the stored tolerances are
    // released. Each call replaces all three sets, so a host that changes one must pass the others
    // again.
    zq->feastols_given = 1;
    copyOrDrop(zq, &zq->con_feastols, cFeasTols, zq->app_m);
    copyOrDrop(zq, &zq->var_feastols, xFeasTols, zq->app_n);
    // The length is the number of complementarity constraints at the time of this call, so they
    // must be in place before their tolerances are given.
    copyOrDrop(zq, &zq->cc_feastols, ccFeasTols, zq->num_compcons);
  });
}

int ZQL_set_var_scalings(ZQ_context_ptr zq, const double* xScaleFactors, const double* xScaleCenters) {
  return perItemSetter(zq, "ZQL_set_var_scalings", [&] {
    zq->var_scaling_given = 1;
    // With Hessian-vector products (hessopt 5) no scale factors are kept.
    const double* factors = zq->eff.hessopt == optWord("hessopt", "product") ? nullptr : xScaleFactors;
    // Passing NULL here also releases factors kept from an earlier call. The centers below are
    // stored whatever the Hessian option is.
    copyOrDrop(zq, &zq->var_scale_factors, factors, zq->app_n);
    if (factors)
      for (int j = 0; j < zq->app_n; ++j)
        if (zq->var_scale_factors[j] <= 0.0) zq->var_scale_factors[j] = 1.0;
    copyOrDrop(zq, &zq->var_scale_centers, xScaleCenters, zq->app_n);
  });
}

int ZQL_set_con_scalings(ZQ_context_ptr zq, const double* cScaleFactors, const double* ccScaleFactors) {
  return perItemSetter(zq, "ZQL_set_con_scalings", [&] {
    // These factors are stored exactly as given; the replacement of non-positive values by 1
    // applies to the variable factors alone.
    zq->con_scaling_given = 1;
    copyOrDrop(zq, &zq->con_scale_factors, cScaleFactors, zq->app_m);
    copyOrDrop(zq, &zq->cc_scale_factors, ccScaleFactors, zq->num_compcons);
  });
}

int ZQL_set_obj_scaling(ZQ_context_ptr zq, double objScaleFactor) {
  return perItemSetter(zq, "ZQL_set_obj_scaling", [&] {
    zq->obj_scaling_given = 1;
    zq->obj_scale_factor = objScaleFactor;
  });
}

int ZQL_set_names(ZQ_context_ptr zq, const char* objName, const char* const* varNames,
                  const char* const* conNames) {
  return perItemSetter(zq, "ZQL_set_names", [&] {
    // For names, NULL means "leave as stored", not "release" as in the tolerance and scaling
    // setters. One kind of name can thus be changed without passing the others again.
    if (objName) {
      zql_free_char(&zq->obj_name);
      zql_malloc_char(zq, &zq->obj_name, int64_t(std::strlen(objName)) + 1);
      std::memcpy(zq->obj_name, objName, std::strlen(objName) + 1);
    }
    if (varNames) {
      // The old names must be released before the copy, because copyNames sets every slot to NULL
      // and would lose the pointers to their buffers.
      freeNames(&zq->var_names, zq->app_n);
      copyNames(zq, &zq->var_names, varNames, zq->app_n);
    }
    if (conNames) {
      freeNames(&zq->con_names, zq->app_m);
      copyNames(zq, &zq->con_names, conNames, zq->app_m);
    }
    zq->names_given = 1;
  });
}

int ZQL_set_linearvars(ZQ_context_ptr zq, const int* linearVars) {
  return perItemSetter(zq, "ZQL_set_linearvars", [&] {
    zq->linearvars_given = 1;
    if (!linearVars) {
      zql_free_int(&zq->linear_vars);
      return;
    }
    zql_malloc_int(zq, &zq->linear_vars, zq->app_n);
    for (int j = 0; j < zq->app_n; ++j) {
      int v = linearVars[j];
      // A bad value doesn't fail the call: it is reported, replaced by ZQL_LINEARVAR_NO, and the
      // remaining variables are still processed.
      if (v != ZQL_LINEARVAR_NO && v != ZQL_LINEARVAR_YES) {
        zql_printf(zq, "ERROR: A bad variable type value was specified for variable %d.\n", j);
        zql_printf(zq, "       This variable will be marked as ZQL_LINEARVAR_NO.\n");
        v = ZQL_LINEARVAR_NO;
      }
      // In a least-squares problem no variable is treated as linear.
      zq->linear_vars[j] = zq->lsq ? ZQL_LINEARVAR_NO : v;
    }
  });
}

int ZQL_set_honorbnds(ZQ_context_ptr zq, const int* honorBnds) {
  return perItemSetter(zq, "ZQL_set_honorbnds", [&] {
    zq->honorbnds_given = 1;
    if (!honorBnds) {
      zql_free_int(&zq->var_honorbnds);
      return;
    }
    zql_malloc_int(zq, &zq->var_honorbnds, zq->app_n);
    for (int j = 0; j < zq->app_n; ++j) {
      int v = honorBnds[j];
      // The test accepts the whole range from ZQL_HONORBNDS_AUTO to ZQL_HONORBNDS_INITPT, so it
      // depends on the numeric order of these constants. A value outside is reported and replaced,
      // and the call goes on.
      if (v < ZQL_HONORBNDS_AUTO || v > ZQL_HONORBNDS_INITPT) {
        zql_printf(zq, "ERROR: A bad honorbnds value was specified for variable %d.\n", j);
        zql_printf(zq, "       This variable will be marked as ZQL_HONORBNDS_NO.\n");
        v = ZQL_HONORBNDS_NO;
      }
      zq->var_honorbnds[j] = v;
    }
  });
}

int ZQL_chgvarbnds(ZQ_context_ptr zq, const double* xLoBnds, const double* xUpBnds) {
  if (zql_magic_check(zq, 0, "ZQL_chgvarbnds")) return ZQ_RC_BAD_CONTEXT;
  // These refusals print nothing, unlike those of perItemHead.
  if (zq->sticky_error || !zq->problem_defined) return ZQ_RC_ILLEGAL_CALL;
  ZqLock lock(zq);
  return zqGuard(zq, __func__, [&] {
    openPrintFile(zq);
    if (zq->opt.debug == optWord("debug", "execution")) zql_printf(zq, "--- Debug: entered ZQL_chgvarbnds, status=%d\n", zq->request_code);
    const int n = zq->app_n;
    zql_malloc_double(zq, &zq->app_xLoBnds, n);
    zql_malloc_double(zq, &zq->app_xUpBnds, n);
    int bad = -1;
    for (int j = 0; j < n; ++j) {
      // A NULL array doesn't keep the old bounds: it removes that side for all variables by
      // storing the infinite limit.
      const double lo = xLoBnds ? xLoBnds[j] : -kZqOlderInfBound;
      const double up = xUpBnds ? xUpBnds[j] : kZqOlderInfBound;
      zq->app_xLoBnds[j] = lo;
      zq->app_xUpBnds[j] = up;
      // The bound types are refreshed together with the bounds, since a new pair can fix a
      // variable or free a fixed one.
      if (zq->var_bnd_types) zq->var_bnd_types[j] = boundTypeFixedLimits(lo, up);
      // Just the first crossing is remembered, but the loop goes on and stores all bounds. With
      // lower bounds 0, 3, 5 and upper bounds 1, 2, 4, bad is 1, x[1] is reported, and the bounds
      // of x[2] are stored too.
      if (bad < 0 && lo > up) bad = j;
    }
    int rc = 0;
    if (bad >= 0) {
      zql_printf(zq, "ERROR: Infeasible variable bound specified.\n");
      zql_printf(zq, "       Variable: x[%d]\n", bad);
      zql_printf(zq, "       upper bound = %24.14e is less than\n", zq->app_xUpBnds[bad]);
      zql_printf(zq, "       lower bound = %24.14e\n", zq->app_xLoBnds[bad]);
      rc = ZQ_RC_INFEAS_VAR_BOUNDS;
    }
    // The next solve starts warm from the state the last one left.
    zqClearSolveProgress(zq);
    // This reset also runs when a crossing was found; the error code is returned only after it.
    zq->request_code = 0;
    zq->warm_start = 1;
    // For a MIP the multipliers of the last solve are zeroed; for other problems they stay for the
    // warm start. The array holds app_m + n values, and the sum is formed in 64 bits so that it
    // can't overflow an int.
    if (zq->mip.is_mip && zq->lambda)
      for (int64_t k = 0; k < int64_t(zq->app_m) + n; ++k) zq->lambda[k] = 0.0;
    return rc;
  });
}

// ---- Setters used on sub-problem contexts -------------------------------------------

// The library calls these two on its own sub-contexts; a host that calls
// them with a pointer that is no context gets -516 instead of a crash.
int ZQL_setWarmStart(ZQ_context_ptr zq, int value) {
  if (zql_magic_check(zq, 0, "ZQL_setWarmStart")) return ZQ_RC_BAD_CONTEXT;
  ZqLock lock(zq);
  zq->warm_start = value;
  return 0;
}

int ZQL_setFinDiffBnds(ZQ_context_ptr zq, const double* xLoBnds, const double* xUpBnds) {
  if (zql_magic_check(zq, 0, "ZQL_setFinDiffBnds")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    const int n = zq->app_n;
    // A NULL side keeps the bounds stored earlier, so the two sides can be set in separate calls.
    // This differs from ZQL_chgvarbnds, where NULL means infinite.
    if (xLoBnds) {
      zql_malloc_double(zq, &zq->fd_lo_bnds, n);
      for (int j = 0; j < n; ++j) zq->fd_lo_bnds[j] = xLoBnds[j];
    }
    if (xUpBnds) {
      zql_malloc_double(zq, &zq->fd_up_bnds, n);
      for (int j = 0; j < n; ++j) zq->fd_up_bnds[j] = xUpBnds[j];
    }
    return 0;
  });
}

int ZQL_set_mpecslackvar(ZQ_context_ptr zq, int index, int flag) {
  if (zql_magic_check(zq, 0, "ZQL_set_mpecslackvar")) return ZQ_RC_BAD_CONTEXT;
  // An index out of range is ignored and still returns 0, so the caller can't tell from the result
  // that nothing was marked.
  if (index < 0 || index >= zq->app_n) return 0;
  return zqGuard(zq, __func__, [&] {
    // The array is made at the first marking and then kept, so marks set by earlier calls survive.
    if (!zq->mpec_slack) zql_malloc_int(zq, &zq->mpec_slack, zq->app_n);
    // Without a type array every variable counts as continuous. For an integer or binary variable
    // the flag is dropped silently; otherwise any nonzero flag is stored as 1.
    const bool continuous = !zq->var_types || zq->var_types[index] == ZQL_VARTYPE_CONTINUOUS;
    if (continuous) zq->mpec_slack[index] = flag ? 1 : 0;
    return 0;
  });
}

int ZQL_setConStatus(ZQ_context_ptr zq, int index, int value) {
  if (zql_magic_check(zq, 0, "ZQL_setConStatus")) return ZQ_RC_BAD_CONTEXT;
  // The status is written only when the array exists and the index is in range; otherwise the call
  // does nothing and still returns 0. The value itself isn't checked.
  if (zq->con_status && index >= 0 && index < zq->app_m) zq->con_status[index] = value;
  return 0;
}

int ZQL_setVarStatus(ZQ_context_ptr zq, int index, int value) {
  if (zql_magic_check(zq, 0, "ZQL_setVarStatus")) return ZQ_RC_BAD_CONTEXT;
  // The same rule as for constraints, with app_n as the limit of the index.
  if (zq->var_status && index >= 0 && index < zq->app_n) zq->var_status[index] = value;
  return 0;
}
