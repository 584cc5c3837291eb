/*
 * Both counts scan the variable types once and return 0 when the context has no type array.
 */
#include "model/int_vars.h"

#include "core/context.h"
#include "runtime/numeric.h"

int MINLPBcountIntVars(const ZQ_context* zq) {
  int count = 0;
  for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
    if (zq->var_types[j] == 1 || zq->var_types[j] == 2) ++count;
  }
  return count;
}

int MINLPBcountIntInfeasVars(const ZQ_context* zq, const double* x) {
  int count = 0;
  int value = 0;
  for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
    // The type test runs first, so x[j] is read only for types 1 and 2.
    if ((zq->var_types[j] == 1 || zq->var_types[j] == 2) && !isNumberIntegral(&value, zq->opt.mip_integer_tol, x[j])) {
      ++count;
    }
  }
  return count;
}
