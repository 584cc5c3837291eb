// ZQL_check_first_ders: the older interface's first-derivative checker,
// through the registered routines or by reverse communication (the host
// evaluates at the point the checker perturbs in place and calls again).
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/entry_checks.h"
#include "eval/derivcheck.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// Compares the host's first derivatives with finite differences, one variable at a time. With both
// routines registered, one call runs the whole check. Otherwise the entry point starts a check and
// returns 1 to ask for obj and c at the current x, or 2 for objGrad and jac; later calls hand
// those in, and reverseStep stores or compares them, moves x and picks the next request. The dc_
// fields of the context carry the state between calls, and dc_state 0 means that no check is
// running.
constexpr double kForwardStep = 0x1p-26;
constexpr double kCentralStep = 6.055527206397526e-6;

void releaseCheck(ZQ_context* zq) {
  zql_free_double(&zq->dc_con);
  zql_free_double(&zq->dc_grad);
  zql_free_double(&zq->dc_jac);
  zq->dc_state = 0;
}

void printHeader(ZQ_context* zq, int method, double absThreshold, double relThreshold) {
  char release[15];
  ZQL_get_release(14, release);
  zql_printf(zq, "\n");
  zql_printf(zq, "-----------------------------------------------------\n");
  zql_printf(zq, "                 %s\n", release);
  zql_printf(zq, method == 1 ? "Check 1st Derivatives with Forward Finite Differences\n"
                             : "Check 1st Derivatives with Central Finite Differences\n");
  zql_printf(zq, "    Print absolute differences > %12.4e\n", absThreshold);
  zql_printf(zq, "      and relative differences > %12.4e\n", relThreshold);
  zql_printf(zq, "-----------------------------------------------------\n\n");
}

// The step grows with |x| but has a floor: a forward step is about 1.49e-5 at x = 1000 and 1.49e-8
// at x = 0, where a purely relative step would be zero.
double stepAt(int method, double x) { return (method == 1 ? kForwardStep : kCentralStep) * std::max(1.0, std::fabs(x)); }

// Perturbs x[j] for the next pair of evaluations (central: x + h first).
void perturb(ZQ_context* zq, double* x, int j) {
  const double h = stepAt(zq->dc_method, x[j]);
  zq->dc_var = j;
  zq->dc_saved_x = x[j];
  x[j] += h;
  zq->dc_divisor = h;
}

// A null array is accepted only when it would have no entries, such as c in a problem without
// constraints.
bool present(const void* p, int64_t count) { return p != nullptr || count == 0; }

// One step of the reverse-communication check.
int reverseStep(ZQ_context* zq, double* x, double obj, const double* c, const double* objGrad, const double* jac) {
  const int n = zq->app_n, m = zq->app_m;
  const bool forward = zq->dc_method == 1;
  auto keepValues = [&] {
    if (!present(c, m)) return false;
    zq->dc_obj = obj;
    if (m > 0) std::copy(c, c + m, zq->dc_con);
    return true;
  };
  auto keepDerivatives = [&] {
    if (!objGrad || !present(jac, zq->app_nnzJ)) return false;
    std::copy(objGrad, objGrad + n, zq->dc_grad);
    if (zq->app_nnzJ > 0) std::copy(jac, jac + zq->app_nnzJ, zq->dc_jac);
    return true;
  };
  // Forward keeps values in state 1 and derivatives in state 2, then stays in state 3 for one
  // evaluation per variable. Central keeps derivatives in state 1 and alternates states 2 and 3
  // for each variable. With n = 3, forward makes five requests and central seven.
  switch (zq->dc_state) {
    case 1:
      if (forward) {
        if (!keepValues()) return ZQ_RC_NULL_POINTER;
        zq->dc_state = 2;
        return 2;
      }
      if (!keepDerivatives()) return ZQ_RC_NULL_POINTER;
      perturb(zq, x, 0);
      zq->dc_state = 2;
      return 1;
    case 2:
      if (forward) {
        if (!keepDerivatives()) return ZQ_RC_NULL_POINTER;
        perturb(zq, x, 0);
        zq->dc_state = 3;
        return 1;
      }
      if (!keepValues()) return ZQ_RC_NULL_POINTER;
      {
        // x[dc_var] already holds x + h, so the step is worked out again from the saved value to
        // get the same h.
        const double h = stepAt(2, zq->dc_saved_x);
        x[zq->dc_var] = zq->dc_saved_x - h;
        // The kept values belong to x + h and the next ones to x - h, so the signed move between
        // them is -2h.
        zq->dc_divisor = -2 * h;
      }
      zq->dc_state = 3;
      return 1;
    default: {
      if (!present(c, m)) return ZQ_RC_NULL_POINTER;
      const int j = zq->dc_var;
      if (computeAndCompareDer1(zq, j, 1, zq->dc_grad, zq->dc_con, c, zq->dc_abs_tol, zq->dc_rel_tol, zq->dc_divisor,
                                zq->dc_obj, obj, zq->dc_jac, &zq->dc_max_grad_diff, &zq->dc_max_jac_diff)) {
        zq->dc_failed = 1;
      }
      x[j] = zq->dc_saved_x;
      if (j + 1 < n) {
        perturb(zq, x, j + 1);
        // Central needs a fresh value at x + h for the next variable, while forward reuses the
        // values kept at the unperturbed point.
        zq->dc_state = forward ? 3 : 2;
        return 1;
      }
      const int result = zq->dc_failed ? ZQ_RC_DERIV_CHECK_FAILED : 0;
      releaseCheck(zq);
      return result;
    }
  }
}

}  // namespace

int ZQL_check_first_ders(ZQ_context_ptr zq, double* x, int finiteDiffMethod, double absThreshold,
                         double relThreshold, int evalStatus, double obj, const double* c, const double* objGrad,
                         const double* jac, void* userParams) {
  constexpr const char* fn = "ZQL_check_first_ders";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error || !zq->problem_defined) return ZQ_RC_ILLEGAL_CALL;
  if (zq->solving) {
    zql_printf(zq, "WARNING: Cannot call ZQL_check_first_ders while solving.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  return zqGuard(zq, fn, [&]() -> int {
    ZqLock lock(zq);
    // Whatever unwinds from here releases the check.
    struct ReleaseOnUnwind {
      ZQ_context* zq;
      ~ReleaseOnUnwind() {
        // Ordinary returns must leave the buffers alone, since the next call continues with them.
        // Being declared after the lock, this object is destroyed first, so the release still
        // happens under the lock.
        if (std::uncaught_exceptions() > 0) releaseCheck(zq);
      }
    } unwind{zq};
    // The starting call reads neither evalStatus, obj nor the arrays after it; later calls take
    // the method and tolerances from the context and ignore those passed in.
    if (zq->dc_state == 0) {
      if (!x) {
        zql_printf(zq, "ERROR: ZQL_check_first_ders given a NULL pointer for x.\n");
        return ZQ_RC_ILLEGAL_CALL;
      }
      if (finiteDiffMethod != 1 && finiteDiffMethod != 2) {
        zql_printf(zq, "ERROR: Bad value %d for 'finiteDiffMethod' in ZQL_check_first_ders.\n", finiteDiffMethod);
        return ZQ_RC_ILLEGAL_CALL;
      }
      const bool cb32 = zq->func_fn || zq->grad_fn;
      const bool cb64 = zq->func_fn64 || zq->grad_fn64;
      const bool full32 = zq->func_fn && zq->grad_fn;
      const bool full64 = zq->func_fn64 && zq->grad_fn64;
      const bool callbackMode = full32 || full64;
      if (!callbackMode && (cb32 || cb64)) {
        zql_printf(zq, "ERROR: ZQL_check_first_ders cannot run with partial callbacks.\n");
        zql_printf(zq, "       Must set both func_callback and grad_callback, or neither.\n");
        return ZQ_RC_CALLBACK_ERR;
      }
      printHeader(zq, finiteDiffMethod, absThreshold, relThreshold);
      const bool lsq = zq->lsq && zq->lsq_r > 0;
      zql_malloc_double(zq, &zq->dc_con, std::max(lsq ? zq->lsq_r : zq->app_m, 1));
      zql_malloc_double(zq, &zq->dc_grad, std::max(zq->app_n, 1));
      zql_malloc_double(zq, &zq->dc_jac, std::max<int64_t>(lsq ? zq->lsq_nnzJ : zq->app_nnzJ, 1));
      zq->dc_method = finiteDiffMethod;
      zq->dc_abs_tol = absThreshold;
      zq->dc_rel_tol = relThreshold;
      zq->dc_max_grad_diff = 0.0;
      zq->dc_max_jac_diff = 0.0;
      zq->dc_failed = 0;
      zq->dc_n = zq->app_n;
      zq->dc_m = zq->app_m;
      zq->dc_nnzJ = zq->app_nnzJ;
      if (callbackMode) {
        double maxGrad = 0.0, maxJac = 0.0;
        const int r = checkDer1ByCallback(zq, x, finiteDiffMethod, 1, &maxGrad, &maxJac, absThreshold, relThreshold,
                                          userParams);
        // The whole check ran inside this call, so nothing is kept for a later one. A positive r
        // becomes the failure code, while zero or a negative code goes back unchanged.
        releaseCheck(zq);
        return r > 0 ? ZQ_RC_DERIV_CHECK_FAILED : r;
      }
      zq->dc_state = 1;
      return finiteDiffMethod == 1 ? 1 : 2;
    }
    // A problem that changed size since the check started cannot continue it.
    if (zq->dc_n != zq->app_n || zq->dc_m != zq->app_m || zq->dc_nnzJ != zq->app_nnzJ) {
      releaseCheck(zq);
      return ZQ_RC_ILLEGAL_CALL;
    }
    if (evalStatus != 0) {
      releaseCheck(zq);
      return ZQ_RC_EVAL_ERR;
    }
    if (!x) {
      releaseCheck(zq);
      return ZQ_RC_NULL_POINTER;
    }
    const int r = reverseStep(zq, x, obj, c, objGrad, jac);
    // Other outcomes need no release here: 1 and 2 continue the check, and a finished one was
    // released in reverseStep.
    if (r == ZQ_RC_NULL_POINTER) releaseCheck(zq);
    return r;
  });
}
