// Mixed-integer properties of the variables: branching priorities,
// integer-variable strategies and the start point of the mixed-integer
// search. Each family has a list form that does the work, an `_all` form
// over every variable and a singular form that is the list form for one
// variable. A variable's type is read when the call is made.
#include "api/attr_common.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

const ZqItemKind& kVar = kZqVarItems;

bool isIntegerVar(const ZQ_context* zq, int j) {
  return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2);
}

}  // namespace

// ---- Branching priorities ------------------------------------------------------

int ZQ_set_mip_branching_priorities(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xPriorities) {
  constexpr const char* fn = "ZQ_set_mip_branching_priorities";
  const int rc =
      zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xPriorities, "xPriorities"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zqEnsureArray(zq, &zq->mip.branch_priorities, zq->app_n, 0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      // Only integer and binary variables keep a positive priority; the
      // count grows with every stored positive priority.
      if (isIntegerVar(zq, j) && xPriorities[k] > 0) {
        zq->mip.branch_priorities[j] = xPriorities[k];
        ++zq->mip.num_branch_priorities;
      } else {
        zq->mip.branch_priorities[j] = 0;
      }
    }
    return 0;
  });
}

int ZQ_set_mip_branching_priorities_all(ZQ_context_ptr zq, const int* xPriorities) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_mip_branching_priorities_all",
                   [&](int n, const int* index) { return ZQ_set_mip_branching_priorities(zq, n, index, xPriorities); });
}

int ZQ_set_mip_branching_priority(ZQ_context_ptr zq, int indexVar, int xPriority) {
  return ZQ_set_mip_branching_priorities(zq, 1, &indexVar, &xPriority);
}

// ---- Integer-variable strategies --------------------------------------------------

int ZQ_set_mip_intvar_strategies(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xStrategies) {
  constexpr const char* fn = "ZQ_set_mip_intvar_strategies";
  const int rc =
      zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xStrategies, "xStrategies"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zqEnsureArray(zq, &zq->mip.intvar_strategies, zq->app_n, -1);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      if (!isIntegerVar(zq, j)) {
        zql_printf(zq,
                   "WARNING: Variable index %d passed to %s() does not\n"
                   "         correspond to an integer variable, ignoring.\n",
                   j, fn);
        continue;
      }
      // Stored as given; the rewriting of integer variables judges it.
      const int s = xStrategies[k];
      zq->mip.intvar_strategies[j] = s;
      if (s == 1) ++zq->mip.num_relax_intvars;
      if (s == 2) ++zq->mip.num_mpec_intvars;
    }
    return 0;
  });
}

int ZQ_set_mip_intvar_strategies_all(ZQ_context_ptr zq, const int* xStrategies) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_mip_intvar_strategies_all",
                   [&](int n, const int* index) { return ZQ_set_mip_intvar_strategies(zq, n, index, xStrategies); });
}

int ZQ_set_mip_intvar_strategy(ZQ_context_ptr zq, int indexVar, int xStrategy) {
  return ZQ_set_mip_intvar_strategies(zq, 1, &indexVar, &xStrategy);
}

// ---- Start point of the mixed-integer search ------------------------------------------

int ZQ_set_mip_var_primal_init_values(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xInitVals) {
  constexpr const char* fn = "ZQ_set_mip_var_primal_init_values";
  const int rc = zqListSetterChecks(zq, kVar, ZqRestart::kNone, fn, nV, indexVars, {{xInitVals, "xInitVals"}});
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zqEnsureArray(zq, &zq->mip.x_init, zq->app_n, 0.0);
    for (int k = 0; k < nV; ++k) {
      const int j = indexVars[k];
      if (!zqIndexInRange(zq, kVar, j, zq->app_n)) return kVar.index_code;
      if (!zqFinite(xInitVals[k])) {
        zql_printf(zq,
                   "WARNING: Initial primal value x[%d] is undefined.\n"
                   "         Skip initializing this variable.\n",
                   j);
        continue;
      }
      zq->mip.x_init[j] = xInitVals[k];
    }
    return 0;
  });
}

int ZQ_set_mip_var_primal_init_values_all(ZQ_context_ptr zq, const double* xInitVals) {
  return zqAllForm(zq, kVar, ZqRestart::kNone, "ZQ_set_mip_var_primal_init_values_all",
                   [&](int n, const int* index) { return ZQ_set_mip_var_primal_init_values(zq, n, index, xInitVals); });
}

int ZQ_set_mip_var_primal_init_value(ZQ_context_ptr zq, int indexVar, double xInitVal) {
  return ZQ_set_mip_var_primal_init_values(zq, 1, &indexVar, &xInitVal);
}
