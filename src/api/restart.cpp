// Re-solve preparation of the older interface: a new start point and new
// multipliers for the next solve on the same problem.
#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "options/option_rows.h"

// Puts a new start point and multipliers in place under the mutex, clears the previous solve's
// progress and zeroes the request code, so the next solve starts over on the problem already
// defined. A null x leaves app_x as it was and raises no_initpt instead.
int ZQL_restart(ZQ_context_ptr zq, const double* x, const double* lambda) {
  if (zql_magic_check(zq, 0, "ZQL_restart")) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error || !zq->problem_defined) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    openPrintFile(zq);
    if (zq->opt.debug == optWord("debug", "execution")) zql_printf(zq, "--- Debug: entered ZQL_restart, status=%d\n", zq->request_code);
    const int n = zq->app_n;
    const int m = zq->app_m;
    if (x) {
      for (int j = 0; j < n; ++j) zq->app_x[j] = x[j];
      zq->no_initpt = 0;
    } else {
      zq->no_initpt = 1;
    }
    // One array holds all n + m multipliers, so a given lambda must supply that many: n = 3 and m
    // = 2 read five.
    const int64_t nl = int64_t(n) + m;
    if (nl > 0) {
      zql_malloc_double(zq, &zq->lambda, nl);
      for (int64_t k = 0; k < nl; ++k) zq->lambda[k] = lambda ? lambda[k] : 0.0;
    }
    zqClearSolveProgress(zq);
    zq->request_code = 0;
    zq->warm_start = 1;
    return 0;
  });
}
