// The older interface's mixed-integer calls: the problem definition with
// variable types, per-variable branching priorities and integer strategies,
// and the getters of the last MIP solve that the current interface's
// getters do not already cover.
#include <algorithm>

#include "api/older_problem.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "core/output.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Returned by the getters that yield a double when the context check fails, since they have no
// separate return code.
constexpr double kBadContextValue = -516.0;

// Shared body of both MIP definition calls, with fn naming the public call for the entry check. It
// takes the lock itself because zql_init_problem works on the context without locking it.
int mipInit(ZQ_context* zq, const char* fn, int n, int objGoal, int objType, int objFnType, const int* xType,
            const double* xLoBnds, const double* xUpBnds, int m, const int* cType, const int* cFnType,
            const double* cLoBnds, const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
            const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows, const int* hessIndexCols,
            const double* xInitial, const double* lambdaInitial) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  ZqLock lock(zq);
  bool anyInteger = false;
  // The xType test sits in the loop condition, so a NULL array skips the scan. The scan runs
  // before zql_init_problem has checked n, and an n of zero or less reads nothing.
  for (int j = 0; xType && j < n; ++j) {
    if (xType[j] == 1 || xType[j] == 2) anyInteger = true;
  }
  if (anyInteger) zq->mip.has_int_vars = 1;
  // Both branches only print. The definition below still runs with its mip argument at 1, and
  // has_int_vars is left as it was.
  if (xType && !anyInteger) {
    zql_printf(zq, "WARNING: There are no integer variables.  Switching to continuous solver.\n");
  } else if (!xType) {
    zql_printf(zq, "xType is set to NULL.  Solving the relaxed continuous problem.\n");
  }
  return zql_init_problem(zq, 1, n, objGoal, objType, objFnType, xType, xLoBnds, xUpBnds, m, cType, cFnType,
                          cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows, hessIndexCols,
                          xInitial, lambdaInitial);
}

// The call-order checks of the two setters: 0, or -515 after the message.
int setterOrder(ZQ_context* zq, const char* fn) {
  if (!zq->problem_defined) {
    zql_printf(zq, "ERROR: Cannot call %s before ZQL_mip_init_problem.\n", fn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  if (zq->solving) {
    zql_printf(zq, "ERROR: Cannot call %s while solving.\n", fn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  return 0;
}

// Reads the context's own copy of the types, not the caller's array. checkProblemDefinition may
// have switched a variable between binary and integer in that copy, and both kinds count here.
bool isInteger(const ZQ_context* zq, int j) {
  return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2);
}

}  // namespace

int ZQL_mip_init_problem64(ZQ_context_ptr zq, int n, int objGoal, int objType, int objFnType, const int* xType,
                           const double* xLoBnds, const double* xUpBnds, int m, const int* cType,
                           const int* cFnType, const double* cLoBnds, const double* cUpBnds, int64_t nnzJ,
                           const int* jacIndexVars, const int* jacIndexCons, int64_t nnzH,
                           const int* hessIndexRows, const int* hessIndexCols, const double* xInitial,
                           const double* lambdaInitial) {
  return mipInit(zq, "ZQL_mip_init_problem64", n, objGoal, objType, objFnType, xType, xLoBnds, xUpBnds, m, cType,
                 cFnType, cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows, hessIndexCols,
                 xInitial, lambdaInitial);
}

// Same as the 64-bit call except that the two pattern counts arrive as int and widen when passed
// on. The sign survives, so a negative nnzJ keeps its meaning.
int ZQL_mip_init_problem(ZQ_context_ptr zq, int n, int objGoal, int objType, int objFnType, const int* xType,
                         const double* xLoBnds, const double* xUpBnds, int m, const int* cType, const int* cFnType,
                         const double* cLoBnds, const double* cUpBnds, int nnzJ, const int* jacIndexVars,
                         const int* jacIndexCons, int nnzH, const int* hessIndexRows, const int* hessIndexCols,
                         const double* xInitial, const double* lambdaInitial) {
  return mipInit(zq, "ZQL_mip_init_problem", n, objGoal, objType, objFnType, xType, xLoBnds, xUpBnds, m, cType,
                 cFnType, cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows, hessIndexCols,
                 xInitial, lambdaInitial);
}

// Replaces the whole set of priorities; NULL drops it. A priority is kept only for an integer or
// binary variable and only from 1 upwards, anything else is stored as 0. With types {0, 1, 2} and
// priorities {5, 3, 0} the stored array is {0, 3, 0} and the count is 1.
int ZQL_mip_set_branching_priorities(ZQ_context_ptr zq, const int* xPriorities) {
  constexpr const char* kFn = "ZQL_mip_set_branching_priorities";
  if (int rc = zqCheckEntry(zq, kFn)) return rc;
  if (int rc = setterOrder(zq, kFn)) return rc;
  return zqGuard(zq, kFn, [&] {
    ZqLock lock(zq);
    // Starts from zero on each call, so the count describes the latest array and does not add up
    // over calls.
    zq->mip.num_branch_priorities = 0;
    if (!xPriorities) {
      zqFree(&zq->mip.branch_priorities);
      return 0;
    }
    zqAlloc(zq, &zq->mip.branch_priorities, std::max(zq->app_n, 1));
    for (int j = 0; j < zq->app_n; ++j) {
      const bool counted = isInteger(zq, j) && xPriorities[j] >= 1;
      zq->mip.branch_priorities[j] = counted ? xPriorities[j] : 0;
      if (counted) zq->mip.num_branch_priorities += 1;
    }
    return 0;
  });
}

// Stores a strategy from 0 to 2 for one variable. A bad index or strategy value is an illegal
// call, while a valid index of a variable that is not integer only brings a warning and returns 0.
int ZQL_mip_set_intvar_strategy(ZQ_context_ptr zq, int xIndex, int xStrategy) {
  constexpr const char* kFn = "ZQL_mip_set_intvar_strategy";
  if (zql_magic_check(zq, 0, kFn)) return ZQ_RC_BAD_CONTEXT;
  // The entry conditions are tested one by one here, and an earlier sticky error refuses the call
  // without a message from this function.
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (int rc = setterOrder(zq, kFn)) return rc;
  return zqGuard(zq, kFn, [&] {
    ZqLock lock(zq);
    if (xIndex < 0) {
      zql_printf(zq, "ERROR: A negative variable index was passed to %s.\n", kFn);
      zql_printf(zq, "       xIndex=%d.\n", xIndex);
      return ZQ_RC_ILLEGAL_CALL;
    }
    if (xIndex >= zq->app_n) {
      zql_printf(zq, "ERROR: Variable index passed to %s is out of bounds\n", kFn);
      zql_printf(zq, "       xIndex=%d (must be less than %d).\n", xIndex, zq->app_n);
      return ZQ_RC_ILLEGAL_CALL;
    }
    if (xStrategy < 0 || xStrategy > 2) {
      zql_printf(zq, "ERROR: Invalid strategy value passed to %s.\n", kFn);
      zql_printf(zq, "       xStrategy=%d.\n", xStrategy);
      return ZQ_RC_ILLEGAL_CALL;
    }
    // The table is created on the first call that passes the argument checks. Since 0 is a valid
    // strategy, -1 marks the variables for which none has been set.
    if (!zq->mip.intvar_strategies) {
      zqAlloc(zq, &zq->mip.intvar_strategies, std::max(zq->app_n, 1));
      std::fill(zq->mip.intvar_strategies, zq->mip.intvar_strategies + zq->app_n, -1);
    }
    if (!isInteger(zq, xIndex)) {
      zql_printf(zq, "WARNING: Index %d passed to %s does not\n", xIndex, kFn);
      zql_printf(zq, "         correspond to an integer variable, ignoring.\n");
      return 0;
    }
    zq->mip.intvar_strategies[xIndex] = xStrategy;
    // Strategies 1 and 2 each have their own counter; strategy 0 touches neither.
    if (xStrategy == 1) zq->mip.num_relax_intvars += 1;
    if (xStrategy == 2) zq->mip.num_mpec_intvars += 1;
    return 0;
  });
}

// A MIP definition starts this value at kZqOlderInfBound, so that is what a caller sees until an
// incumbent objective is written.
double ZQL_get_mip_incumbent_obj(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_incumbent_obj")) return kBadContextValue;
  return zq->mip.inc_obj;
}

// Starts at kZqOlderInfBound like the incumbent objective. The read takes no lock, as in the other
// getters here.
double ZQL_get_mip_relaxation_bnd(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_relaxation_bnd")) return kBadContextValue;
  return zq->mip.inc_bound;
}

double ZQL_get_mip_lastnode_obj(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_lastnode_obj")) return kBadContextValue;
  return zq->mip.lastnode_obj;
}

// Returns 1 after copying app_n values into x, 0 when there is no incumbent, or an error code. On
// 0 the caller's array is left untouched, so the return value must be tested before x is used.
int ZQL_get_mip_incumbent_x(ZQ_context_ptr zq, double* x) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_incumbent_x")) return ZQ_RC_BAD_CONTEXT;
  if (!x) return ZQ_RC_NULL_POINTER;
  // The definition already allocates inc_x, so a non-null pointer does not prove that a solution
  // was found. inc_found decides that, and the pointer test guards the copy.
  if (!zq->mip.inc_found || !zq->mip.inc_x) return 0;
  std::copy_n(zq->mip.inc_x, zq->app_n, x);
  return 1;
}
