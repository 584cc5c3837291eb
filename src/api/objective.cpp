// The objective as a whole: goal, convexity property, constant (added
// directly before the first solve, kept pending after one and applied when
// the model is next loaded), scale factor and name.
#include <cstdint>
#include <cstring>

#include "core/context.h"
#include "api/definition_util.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "api/model_context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// Context, sticky error flag, a context of the current interface.
int entryChecks(ZQ_context* zq, const char* fn) {
  // The code from zqCheckEntry is passed on unchanged, while a failure of zq_api_check becomes
  // ZQ_RC_ILLEGAL_CALL. The setters run these checks before they take the lock.
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 0, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

int undefinedConstant(ZQ_context* zq, const char* fn) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE, "ERROR: Objective constant passed to %s() is undefined.\n", fn);
}

}  // namespace

int ZQ_set_obj_goal(ZQ_context_ptr zq, int goal) {
  if (int rc = entryChecks(zq, "ZQ_set_obj_goal")) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    if (goal != 0 && goal != 1)
      return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE, "ERROR: Bad value for objective goal.\n");
    // 1 means maximize: writeModel emits an OBJSENSE MAX section for it and nothing for 0.
    zq->obj_goal = goal;
    return 0;
  });
}

int ZQ_set_obj_property(ZQ_context_ptr zq, int objProperty) {
  const char* fn = "ZQ_set_obj_property";
  if (int rc = entryChecks(zq, fn)) return rc;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    if (objProperty < 0 || objProperty >= 128)
      return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE,
                            "ERROR: Bad value for parameter objProperty passed to %s().\n"
                            "       The value of objProperty should be less than 127 and non-negative.\n",
                            fn);
    // Convex wins when both marks are given; other bits leave the type.
    if (objProperty & 1) {
      // Only the two lowest bits are looked at: 3 gives 1, 2 gives -1, and 4 keeps the type set
      // earlier.
      zq->obj_func_type = 1;
    } else if (objProperty & 2) {
      zq->obj_func_type = -1;
    }
    return 0;
  });
}

int ZQ_add_obj_constant(ZQ_context_ptr zq, double constant) {
  const char* fn = "ZQ_add_obj_constant";
  if (int rc = entryChecks(zq, fn)) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    if (!zqIsFinite(constant)) return undefinedConstant(zq, fn);
    ZqModel* model = zq->model;
    if (zq->solve_state == 0) {
      // Constants accumulate: adding 2 and then 3 raises the stored value by 5. writeModel reads
      // this element, so a constant still pending after a solve does not show up in a written
      // file.
      model->obj_const[0] += constant;
    } else {
      model->obj_const_pending[0] += constant;
    }
    return 0;
  });
}

int ZQ_del_obj_constant(ZQ_context_ptr zq) {
  const char* fn = "ZQ_del_obj_constant";
  if (int rc = entryChecks(zq, fn)) return rc;
  if (zq_restart_only(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // Only a mark is set here. The stored constant and the pending increment keep their values,
    // which lets ZQ_chg_obj_constant delete first and then add.
    zq->model->obj_const_deleted[0] = 1;
    return 0;
  });
}

int ZQ_chg_obj_constant(ZQ_context_ptr zq, double constant) {
  const char* fn = "ZQ_chg_obj_constant";
  if (int rc = entryChecks(zq, fn)) return rc;
  if (zq_restart_only(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  // Tested before the deletion, so that an undefined constant leaves the model unmarked.
  if (!zqIsFinite(constant)) return undefinedConstant(zq, fn);
  // Both calls take the lock themselves, so they run before this function takes its own.
  int rc = ZQ_del_obj_constant(zq);
  if (rc != 0) return rc;
  rc = ZQ_add_obj_constant(zq, constant);
  if (rc != 0) return rc;
  // The pending increment holds the constants added since the last solve and
  // the value of the last change: a later change replaces that value.
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    ZqModel* model = zq->model;
    // The add above has already put the new value into the increment, so only the previous change
    // is taken out. With 5 pending and no earlier change, changing to 3 gives 8; changing to 7
    // then gives 15 - 3 = 12, which is 5 + 7.
    model->obj_const_pending[0] -= model->obj_const_chg;
    model->obj_const_chg = constant;
    return 0;
  });
}

int ZQ_set_obj_scaling(ZQ_context_ptr zq, double objScaleFactor) {
  if (int rc = entryChecks(zq, "ZQ_set_obj_scaling")) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // This must come before the sign test: a NaN compares false with <= 0.0 and would be stored as
    // the factor.
    if (!zqIsFinite(objScaleFactor))
      return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE, "ERROR: objScaleFactor is undefined.\n");
    if (objScaleFactor <= 0.0) {
      // Zero or a negative factor is not an error: the call warns, stores 1.0 and returns 0.
      zql_printf(zq, "WARNING: objScaleFactor is non-positive.  The default scaling will be used.\n");
      zq->obj_scale_factor = 1.0;
      return 0;
    }
    zq->obj_scale_factor = objScaleFactor;
    zq->obj_scaling_given = 1;
    return 0;
  });
}

int ZQ_set_obj_name(ZQ_context_ptr zq, const char* objName) {
  if (int rc = entryChecks(zq, "ZQ_set_obj_name")) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // A NULL name is accepted and leaves the current name and names_given as they were.
    if (!objName) return 0;
    // The flag is shared with the variable and constraint names, so it does not prove that those
    // arrays exist; NameSet tests them as well.
    zq->names_given = 1;
    const size_t len = std::strlen(objName);
    zql_malloc_char(zq, &zq->obj_name, int64_t(len) + 1);
    // The extra byte copies the terminating zero, so an empty name is stored as a one-byte string.
    std::memcpy(zq->obj_name, objName, len + 1);
    return 0;
  });
}
