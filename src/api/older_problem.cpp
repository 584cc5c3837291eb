// Problem definition of the older interface: ZQL_init_problem and its
// least-squares form, with the shared classification and checks of bounds
// and sparse patterns and the choice of an initial point.
#include "api/older_problem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_checks.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// Relative tolerance under which two bounds make an equality.
constexpr double kEqualBoundTol = 0x1p-51;
// Integer bounds of magnitude beyond this are left as given.
constexpr double kIntegralBoundLimit = 1e9;

// Gives the name used in messages. The 64-bit and least-squares calls reach the definition through
// the same path, so they are reported under these names too.
const char* defName(int mip) { return mip ? "ZQL_mip_init_problem" : "ZQL_init_problem"; }

// Classifies a pair of bounds, taking a bound at or beyond inf as absent. With inf = 1e20, (0,
// 1e20) is lower only, (2, 5) is both, (2, 2) is equal and (-1e20, 1e20) is free. Equality is
// tested only when both bounds are present.
int boundType(double lo, double up, double inf) {
  const bool has_lo = lo > -inf;
  const bool has_up = up < inf;
  if (has_lo && has_up) return equalFloats(lo, up, kEqualBoundTol) ? kZqBndEqual : kZqBndBoth;
  if (has_lo) return kZqBndLower;
  if (has_up) return kZqBndUpper;
  return kZqBndFree;
}

void printBoundPair(ZQ_context* zq, double up, double lo) {
  zql_printf(zq, "       upper bound = %24.14e is less than\n", up);
  zql_printf(zq, "       lower bound = %24.14e\n", lo);
}

// A count of zero or less copies nothing, so src is not read in that case.
template <class T>
void copyArray(T* dst, const T* src, int64_t count) {
  for (int64_t k = 0; k < count; ++k) dst[k] = src[k];
}

// Holds the effective blasoption at 0 while the definition copies its
// arrays, so that they go through the built-in loops; restores it on every
// way out.
class BuiltinBlasScope {
 public:
  explicit BuiltinBlasScope(ZQ_context* zq) : zq_(zq), saved_(zq->eff.blasoption) {
    zq_->eff.blasoption = 0;
  }
  ~BuiltinBlasScope() { zq_->eff.blasoption = saved_; }
  // Copying is ruled out because each copy's destructor would write the saved option back,
  // possibly while another scope still needs it at 0.
  BuiltinBlasScope(const BuiltinBlasScope&) = delete;
  BuiltinBlasScope& operator=(const BuiltinBlasScope&) = delete;

 private:
  ZQ_context* zq_;
  int saved_;
};

// Drops the optional per-item data of a previous life of the record: pairs,
// markers, honour-bounds values, tolerances, names, scalings and the MIP
// incumbent.
void clearOptionalData(ZQ_context* zq) {
  // Each count or flag is cleared along with the arrays it describes, so that none of them
  // announces data that has been freed.
  zq->num_compcons = 0;
  zql_free_int(&zq->ccidx_list1);
  zql_free_int(&zq->ccidx_list2);
  zql_free_int(&zq->cc_partner);
  zq->linearvars_given = 0;
  zql_free_int(&zq->linear_vars);
  zq->honorbnds_given = 0;
  zql_free_int(&zq->var_honorbnds);
  zq->con_honorbnds_given = 0;
  zql_free_int(&zq->con_honorbnds);
  zq->feastols_given = 0;
  zql_free_double(&zq->con_feastols);
  zql_free_double(&zq->var_feastols);
  zql_free_double(&zq->cc_feastols);
  // Names cannot have been set: their setter refuses a context without a
  // problem, and a context takes one definition.
  zq->names_given = 0;
  zq->var_scaling_given = 0;
  zql_free_double(&zq->var_scale_factors);
  zql_free_double(&zq->var_scale_centers);
  zq->con_scaling_given = 0;
  zql_free_double(&zq->con_scale_factors);
  zql_free_double(&zq->cc_scale_factors);
  zq->obj_scaling_given = 0;
  zq->obj_scale_factor = 1.0;
  zql_free_int(&zq->mip.var_marks);
  zql_free_double(&zq->mip.inc_x);
}

// The definition proper; runs inside the recovery point with the mutex held
// by the caller.
int defineProblem(ZQ_context* zq, int mip, int n, int objGoal, int objType, int objFnType,
                  const int* varTypes, const double* xLoBnds, const double* xUpBnds, int m,
                  const int* cType, const int* cFnType, const double* cLoBnds,
                  const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                  const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows,
                  const int* hessIndexCols, const double* xInitial, const double* lambdaInitial) {
  const char* fn = defName(mip);
  // A seed below 1 starts the random state at 0.
  zq->rand_state = zq->opt.ms_seed >= 1 ? zq->opt.ms_seed : 0;
  chkspecs(zq);

  // Sizes: each failing check overwrites the code, so the last one wins.
  int code = 0;
  if (n < 1) code = ZQ_RC_BAD_VARS_OR_OBJ;
  if (m < 0) code = ZQ_RC_BAD_CONSTRAINT;
  // A negative count is an error only with exact gradients. With the other gradient options it
  // passes and selects the dense pattern further down.
  if (nnzJ < 0 && zq->opt.gradopt == optWord("gradopt", "exact")) code = ZQ_RC_BAD_JACOBIAN;
  if (nnzH < 0) code = ZQ_RC_BAD_HESSIAN;
  if (code) return zqRecordErrorf(zq, code, "ERROR: %s given a bad problem size.\n", fn);

  // Values.
  if ((objGoal != 0 && objGoal != 1) || objType < -1 || objType > 2)
    return zqRecordErrorf(zq, ZQ_RC_BAD_VARS_OR_OBJ, "ERROR: Bad value for objective type or goal.\n");
  // Checked only for MIP definitions; the continuous entry points pass a constant 0.
  if (mip && (objFnType < 0 || objFnType > 2))
    return zqRecordErrorf(zq, ZQ_RC_BAD_VARS_OR_OBJ, "ERROR: Bad value for objective function type.\n");
  const int hessopt = zq->eff.hessopt;
  int null_code = 0;
  // Unlike the size checks, this chain stops at the first missing array. Each pointer is required
  // only when its count is positive, and the Hessian arrays only in exact mode, because the other
  // modes do not read them.
  if (m > 0 && (!cType || !cLoBnds || !cUpBnds))
    null_code = ZQ_RC_BAD_CONSTRAINT;
  else if (nnzJ > 0 && (!jacIndexVars || !jacIndexCons))
    null_code = ZQ_RC_BAD_JACOBIAN;
  else if (nnzH > 0 && hessopt == optWord("hessopt", "exact") && (!hessIndexRows || !hessIndexCols))
    null_code = ZQ_RC_BAD_HESSIAN;
  if (null_code) return zqRecordErrorf(zq, null_code, "ERROR: %s given a NULL pointer.\n", fn);
  // NULL is accepted for varTypes and, below, for cFnType; the range tests and the copies are then
  // skipped.
  if (mip && varTypes) {
    for (int j = 0; j < n; ++j)
      if (varTypes[j] < 0 || varTypes[j] > 2)
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_TYPE, "ERROR: Bad value %d for variable type [%d].\n",
                              varTypes[j], j);
  }
  for (int i = 0; i < m; ++i)
    if (cType[i] < 0 || cType[i] > 2)
      return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT, "ERROR: Bad value %d for constraint type [%d].\n",
                            cType[i], i);
  if (mip && cFnType) {
    for (int i = 0; i < m; ++i)
      if (cFnType[i] < 0 || cFnType[i] > 2)
        return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                              "ERROR: Bad value %d for constraint function type [%d].\n", cFnType[i], i);
  }

  BuiltinBlasScope blas_scope(zq);

  // Objective and variables.
  zq->obj_goal = objGoal;
  zq->app_n = n;
  zq->obj_type = objType;
  // Allocated for continuous problems as well, so checkProblemDefinition has an array to read. The
  // caller's types are copied in only for a MIP definition that supplies them.
  zql_malloc_int(zq, &zq->var_types, n);
  if (mip) {
    zq->obj_func_type = objFnType;
    if (varTypes) copyArray(zq->var_types, varTypes, n);
  }
  zql_malloc_double(zq, &zq->app_xLoBnds, n);
  zql_malloc_double(zq, &zq->app_xUpBnds, n);
  zql_malloc_double(zq, &zq->obj_grad, n);
  for (int j = 0; j < n; ++j) {
    // A NULL bound array leaves every variable unbounded on that side. The two arrays are
    // independent, so a caller may give lower bounds alone.
    zq->app_xLoBnds[j] = xLoBnds ? xLoBnds[j] : -kZqOlderInfBound;
    zq->app_xUpBnds[j] = xUpBnds ? xUpBnds[j] : kZqOlderInfBound;
  }

  // Constraints.
  zq->app_m = m;
  zql_malloc_double(zq, &zq->con_values, m);
  zql_malloc_int(zq, &zq->con_types, m);
  if (mip) {
    zql_malloc_int(zq, &zq->con_func_types, m);
    if (cFnType) copyArray(zq->con_func_types, cFnType, m);
  }
  zql_malloc_double(zq, &zq->con_lo_bnds, m);
  zql_malloc_double(zq, &zq->con_up_bnds, m);
  if (m > 0) {
    copyArray(zq->con_types, cType, m);
    copyArray(zq->con_lo_bnds, cLoBnds, m);
    copyArray(zq->con_up_bnds, cUpBnds, m);
  }

  // Jacobian pattern; a negative count (finite differences) asks for the
  // dense pattern.
  const bool dense_jac = nnzJ < 0;
  // The product is formed in 64 bits because int would overflow for large dense problems: n = m =
  // 100000 gives 10000000000 entries.
  zq->app_nnzJ = dense_jac ? int64_t(n) * m : nnzJ;
  zql_malloc_int(zq, &zq->jac_index_vars, zq->app_nnzJ);
  zql_malloc_int(zq, &zq->jac_index_cons, zq->app_nnzJ);
  zql_malloc_double(zq, &zq->jac, zq->app_nnzJ);
  // The checks read the caller's arrays before they are copied. The range check must come first,
  // because the duplicate check uses the indices as array subscripts without testing them. With
  // datacheck off, the indices are copied as given.
  if (zq->opt.datacheck != optWord("datacheck", "no") && nnzJ > 0) {
    if (checkSparseJacobianRange(zq, n, m, nnzJ, jacIndexCons, jacIndexVars))
      return zqRecordError(zq, ZQ_RC_BAD_JAC_INDEX);
    int row = -1, col = -1;
    if (checkForDuplicateEntries(zq, n, m, nnzJ, jacIndexCons, jacIndexVars, nullptr, &row, &col))
      return zqRecordErrorf(zq, ZQ_RC_BAD_JACOBIAN, "ERROR: Jacobian index [%d, %d] defined multiple times.\n",
                            row, col);
  }
  if (dense_jac) {
    // The dense pattern runs through all constraints of one variable before moving to the next.
    // For n = 2 and m = 3, entry k = 4 is variable 1, constraint 1.
    int64_t k = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i, ++k) {
        zq->jac_index_vars[k] = j;
        zq->jac_index_cons[k] = i;
      }
  } else if (nnzJ > 0) {
    copyArray(zq->jac_index_vars, jacIndexVars, nnzJ);
    copyArray(zq->jac_index_cons, jacIndexCons, nnzJ);
  }

  // Hessian pattern by the Hessian mode.
  switch (hessopt) {
    case 1:
      zq->app_nnzH = nnzH;
      zql_malloc_int(zq, &zq->hess_index_rows, nnzH);
      zql_malloc_int(zq, &zq->hess_index_cols, nnzH);
      zql_malloc_double(zq, &zq->hess, nnzH);
      if (zq->opt.datacheck != optWord("datacheck", "no") && nnzH > 0) {
        // Same order as for the Jacobian, range before duplicates. The range check also refuses
        // the lower triangle, so one element cannot slip in twice as (r, c) and (c, r).
        if (checkSparseHessianRange(zq, n, nnzH, hessIndexRows, hessIndexCols))
          return zqRecordError(zq, ZQ_RC_BAD_HESS_INDEX);
        int row = -1, col = -1;
        if (checkForDuplicateEntries(zq, n, n, nnzH, hessIndexRows, hessIndexCols, nullptr, &row, &col))
          return zqRecordErrorf(zq, ZQ_RC_BAD_HESSIAN, "ERROR: Hessian index [%d, %d] defined multiple times.\n",
                                row, col);
      }
      if (nnzH > 0) {
        copyArray(zq->hess_index_rows, hessIndexRows, nnzH);
        copyArray(zq->hess_index_cols, hessIndexCols, nnzH);
      }
      break;
    case 2:
    case 3: {
      // Dense upper triangle, packed by rows.
      zq->app_nnzH = int64_t(n) + int64_t(n) * (n - 1) / 2;
      zql_malloc_int(zq, &zq->hess_index_rows, zq->app_nnzH);
      zql_malloc_int(zq, &zq->hess_index_cols, zq->app_nnzH);
      zql_malloc_double(zq, &zq->hess, zq->app_nnzH);
      int64_t k = 0;
      for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c, ++k) {
          zq->hess_index_rows[k] = r;
          zq->hess_index_cols[k] = c;
        }
      break;
    }
    default:  // products, limited-memory or Gauss-Newton: no explicit pattern
      zq->app_nnzH = 0;
      break;
  }

  // Must run after the bounds and types are stored, since it may rewrite both in place, and before
  // the bound types and finite-difference limits below, which are derived from the adjusted
  // bounds.
  if (int rc = checkProblemDefinition(zq, mip)) return zqRecordError(zq, rc);

  // Initial point and multipliers.
  zql_malloc_double(zq, &zq->app_x, n);
  zql_malloc_int(zq, &zq->x_init_given, n);
  // Without a starting point x is zero, and no_initpt together with x_init_given records that
  // these zeros did not come from the caller.
  zq->no_initpt = xInitial ? 0 : 1;
  for (int j = 0; j < n; ++j) {
    zq->app_x[j] = xInitial ? xInitial[j] : 0.0;
    zq->x_init_given[j] = xInitial ? 1 : 0;
  }
  // Holds one multiplier per constraint and one per variable, so a non-null lambdaInitial must
  // supply m + n values.
  zql_malloc_double(zq, &zq->lambda, int64_t(m) + n);
  zq->no_initlambda = lambdaInitial ? 0 : 1;
  for (int64_t k = 0; k < int64_t(m) + n; ++k) zq->lambda[k] = lambdaInitial ? lambdaInitial[k] : 0.0;

  // Bound types and counts.
  zql_malloc_int(zq, &zq->con_bnd_types, m);
  zql_malloc_int(zq, &zq->var_bnd_types, n);
  setConstraintBndType(zq, n, m, zq->app_xLoBnds, zq->app_xUpBnds, zq->con_lo_bnds, zq->con_up_bnds,
                       zq->con_bnd_types, zq->var_bnd_types);
  // Relies on con_bnd_types, filled by the call just above, and on the stored constraint indices
  // of the Jacobian.
  getRangeConsInfo(zq, m, zq->con_bnd_types, zq->app_nnzJ, zq->jac_index_cons, &zq->num_range_cons,
                   &zq->nnzJ_range);
  zq->num_linear_cons = getNumLinearCons(zq, m, zq->con_types);

  // Limits of finite-difference steps and their work arrays.
  zql_malloc_double(zq, &zq->fd_lo_bnds, n);
  zql_malloc_double(zq, &zq->fd_up_bnds, n);
  copyArray(zq->fd_lo_bnds, zq->app_xLoBnds, n);
  copyArray(zq->fd_up_bnds, zq->app_xUpBnds, n);
  // Only forward and central differences get these work arrays; for other gradient options they
  // are not allocated here.
  if (zq->opt.gradopt == optWord("gradopt", "forward") || zq->opt.gradopt == optWord("gradopt", "central")) {
    zql_malloc_double(zq, &zq->fd_con_work, m);
    zql_malloc_int(zq, &zq->fd_con_iwork, m);
  }

  zql_malloc_int(zq, &zq->con_status, m);
  zql_malloc_int(zq, &zq->var_status, n);
  zql_malloc_int(zq, &zq->mpec_slack, n);
  // Has to come before the MIP block, because it frees the incumbent array that the block
  // allocates.
  clearOptionalData(zq);

  if (mip) {
    zq->mip.is_mip = 1;
    // Both values start at the infinite bound and inc_found at 0, so the getters can be called
    // before a solve and ZQL_get_mip_incumbent_x reports that there is no solution.
    zq->mip.inc_obj = kZqOlderInfBound;
    zq->mip.inc_bound = kZqOlderInfBound;
    zq->mip.inc_found = 0;
    zql_malloc_double(zq, &zq->mip.inc_x, n);
  }
  return 0;
}

// The least-squares part of the definition, after the problem itself.
template <class Index>
int defineResiduals(ZQ_context* zq, int n, int r, int64_t nnzJ, const Index* jacIndexVars,
                    const Index* jacIndexRsds, bool check_indices) {
  zq->lsq_n = n;
  zq->lsq_r = r;
  // A missing index array or a count of zero or less means a full Jacobian of r rows and n
  // columns, in which case a positive nnzJ is ignored.
  const bool dense = nnzJ <= 0 || !jacIndexVars || !jacIndexRsds;
  const int64_t nnz = dense ? int64_t(n) * r : nnzJ;
  zq->lsq_nnzJ = nnz;
  zql_malloc_double(zq, &zq->lsq_res, r);
  zql_malloc_double(zq, &zq->lsq_jac, nnz);
  zql_malloc_long(zq, &zq->lsq_jac_index_rsds, nnz);
  zql_malloc_long(zq, &zq->lsq_jac_index_vars, nnz);
  // Mirrors the constraint work arrays of defineProblem, sized by the number of residuals.
  if (zq->opt.gradopt == optWord("gradopt", "forward") || zq->opt.gradopt == optWord("gradopt", "central")) {
    zql_malloc_double(zq, &zq->fd_rsd_work, r);
    zql_malloc_int(zq, &zq->fd_rsd_iwork, r);
  }
  // Only the int interface asks for this check. It goes through the entire pattern and reports
  // each bad index before failing, whereas checkSparseJacobianRange stops at the first one.
  if (check_indices && zq->opt.datacheck != optWord("datacheck", "no") && !dense) {
    bool bad = false;
    for (int64_t k = 0; k < nnz; ++k) {
      if (jacIndexVars[k] < 0 || jacIndexVars[k] >= n) {
        zql_printf(zq, "ERROR: Illegal value for Jacobian index.\n");
        zql_printf(zq, "       jacIndexVars[%lld] = %lld is out of range.\n", (long long)k,
                   (long long)jacIndexVars[k]);
        bad = true;
      }
      if (jacIndexRsds[k] < 0 || jacIndexRsds[k] >= r) {
        zql_printf(zq, "ERROR: Illegal value for Jacobian index.\n");
        zql_printf(zq, "       jacIndexCons[%lld] = %lld is out of range.\n", (long long)k,
                   (long long)jacIndexRsds[k]);
        bad = true;
      }
    }
    if (bad) return zqRecordError(zq, ZQ_RC_BAD_JAC_INDEX);
    // checkForDuplicateEntries takes int arrays, so the call must be dropped at compile time when
    // Index is 64 bits wide, or that instantiation would not compile. An ordinary if would not do.
    if constexpr (sizeof(Index) == sizeof(int)) {
      int row = -1, col = -1;
      if (checkForDuplicateEntries(zq, n, r, nnz, jacIndexRsds, jacIndexVars, nullptr, &row, &col))
        return zqRecordErrorf(zq, ZQ_RC_BAD_JACOBIAN, "ERROR: Jacobian index [%d, %d] defined multiple times.\n",
                              row, col);
    }
  }
  for (int64_t k = 0; k < nnz; ++k) {
    zq->lsq_jac[k] = 1.0;
    if (dense) {
      // The dense residual pattern goes residual by residual, the other way round from the dense
      // constraint Jacobian. For n = 3, entry k = 4 is variable 1 of residual 1.
      zq->lsq_jac_index_vars[k] = k % n;
      zq->lsq_jac_index_rsds[k] = k / n;
    } else {
      zq->lsq_jac_index_vars[k] = int64_t(jacIndexVars[k]);
      zq->lsq_jac_index_rsds[k] = int64_t(jacIndexRsds[k]);
    }
  }
  return 0;
}

// Defines an unconstrained problem through zql_init_problem and then adds the residuals. The lock
// covers both steps, so another thread that takes it cannot see the problem without its
// least-squares part.
template <class Index>
int lsqInitProblem(ZQ_context* zq, const char* fn, int n, const double* xLoBnds, const double* xUpBnds,
                   int rsdNum, int64_t nnzJ, const Index* jacIndexVars, const Index* jacIndexRsds,
                   const double* xInitial, const double* lambdaInitial, bool check_indices) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  ZqLock lock(zq);
  // A context that already holds a problem keeps its kind; the definition
  // below refuses the call.
  if (!zq->problem_defined) zq->lsq = 1;
  if (int rc = zql_init_problem(zq, 0, n, 0, 0, 0, nullptr, xLoBnds, xUpBnds, 0, nullptr, nullptr, nullptr,
                                nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, xInitial, lambdaInitial))
    return rc;
  // zql_init_problem has already left its own recovery point when it returns, so the allocations
  // for the residuals need a new one.
  return zqGuard(zq, fn, [&] {
    // A negative residual count cannot be stored; it is a bad size like a
    // negative constraint count.
    if (rsdNum < 0)
      return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT, "ERROR: ZQL_init_problem given a bad problem size.\n");
    return defineResiduals(zq, n, rsdNum, nnzJ, jacIndexVars, jacIndexRsds, check_indices);
  });
}

}  // namespace

// Common entry for the plain, MIP and least-squares definitions. The caller must hold the lock and
// have done the entry check. It refuses a second definition, settles the Hessian mode and runs
// defineProblem inside a recovery point.
int zql_init_problem(ZQ_context* zq, int mip, int n, int objGoal, int objType, int objFnType,
                     const int* varTypes, const double* xLoBnds, const double* xUpBnds, int m,
                     const int* cType, const int* cFnType, const double* cLoBnds,
                     const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                     const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows,
                     const int* hessIndexCols, const double* xInitial,
                     const double* lambdaInitial) {
  if (zq->problem_defined == 1) {
    // The repeated call also marks the context, after which calls that test sticky_error, such as
    // ZQL_mip_set_intvar_strategy, are refused as well.
    zq->sticky_error = 1;
    zql_printf(zq, "ERROR: %s has already been called.\n", defName(mip));
    return ZQ_RC_ILLEGAL_CALL;
  }
  // Set before defineProblem validates its arguments, and not reset here when that validation
  // fails.
  zq->problem_defined = 1;
  zq->drv.thread_setup = 0;  // a new problem gets its thread set-up at its first solve
  int hessopt = zq->opt.hessopt;
  // The resolved mode goes into eff and leaves the user's option as it was set. A least-squares
  // problem turns both auto and exact into Gauss-Newton, while any other problem turns auto into
  // exact, which makes the Hessian index arrays required when nnzH is positive.
  if (zq->lsq && (hessopt == optWord("hessopt", "auto") || hessopt == optWord("hessopt", "exact")))
    hessopt = optWord("hessopt", "gauss_newton");
  else if (hessopt == optWord("hessopt", "auto"))
    hessopt = optWord("hessopt", "exact");
  zq->eff.hessopt = hessopt;
  return zqGuard(zq, defName(mip), [&] {
    return defineProblem(zq, mip, n, objGoal, objType, objFnType, varTypes, xLoBnds, xUpBnds, m, cType,
                         cFnType, cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows,
                         hessIndexCols, xInitial, lambdaInitial);
  });
}

// The continuous form passes 0 for mip and for the objective function type, and no variable or
// constraint function types.
int ZQL_init_problem64(ZQ_context_ptr zq, int n, int objGoal, int objType, const double* xLoBnds,
                       const double* xUpBnds, int m, const int* cType, const double* cLoBnds,
                       const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                       const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows,
                       const int* hessIndexCols, const double* xInitial, const double* lambdaInitial) {
  if (int rc = zqCheckEntry(zq, "ZQL_init_problem64")) return rc;
  ZqLock lock(zq);
  return zql_init_problem(zq, 0, n, objGoal, objType, 0, nullptr, xLoBnds, xUpBnds, m, cType, nullptr,
                          cLoBnds, cUpBnds, nnzJ, jacIndexVars, jacIndexCons, nnzH, hessIndexRows,
                          hessIndexCols, xInitial, lambdaInitial);
}

int ZQL_init_problem(ZQ_context_ptr zq, int n, int objGoal, int objType, const double* xLoBnds,
                     const double* xUpBnds, int m, const int* cType, const double* cLoBnds,
                     const double* cUpBnds, int nnzJ, const int* jacIndexVars, const int* jacIndexCons,
                     int nnzH, const int* hessIndexRows, const int* hessIndexCols, const double* xInitial,
                     const double* lambdaInitial) {
  if (int rc = zqCheckEntry(zq, "ZQL_init_problem")) return rc;
  ZqLock lock(zq);
  // The counts are widened with their sign kept, so -1 still asks for the dense Jacobian when
  // gradients are not exact.
  return zql_init_problem(zq, 0, n, objGoal, objType, 0, nullptr, xLoBnds, xUpBnds, m, cType, nullptr,
                          cLoBnds, cUpBnds, int64_t(nnzJ), jacIndexVars, jacIndexCons, int64_t(nnzH),
                          hessIndexRows, hessIndexCols, xInitial, lambdaInitial);
}

int ZQL_lsq_init_problem(ZQ_context_ptr zq, int n, const double* xLoBnds, const double* xUpBnds,
                         int rsdNum, const void* /*reserved*/, int nnzJ, const int* jacIndexVars,
                         const int* jacIndexRsds, const double* xInitial, const double* lambdaInitial) {
  // The last argument turns on the index checks, which the 64-bit form leaves off.
  return lsqInitProblem(zq, "ZQL_lsq_init_problem", n, xLoBnds, xUpBnds, rsdNum, int64_t(nnzJ),
                        jacIndexVars, jacIndexRsds, xInitial, lambdaInitial, true);
}

int ZQL_lsq_init_problem64(ZQ_context_ptr zq, int n, const double* xLoBnds, const double* xUpBnds,
                           int rsdNum, const void* /*reserved*/, int64_t nnzJ, const int64_t* jacIndexVars,
                           const int64_t* jacIndexRsds, const double* xInitial,
                           const double* lambdaInitial) {
  return lsqInitProblem(zq, "ZQL_lsq_init_problem64", n, xLoBnds, xUpBnds, rsdNum, nnzJ, jacIndexVars,
                        jacIndexRsds, xInitial, lambdaInitial, false);
}

// Checks the copies held by the context and adjusts them in place, so the caller's arrays stay
// unchanged. It prints the details itself but only returns the code; defineProblem records it.
int checkProblemDefinition(ZQ_context* zq, int mip) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  double* lo = zq->app_xLoBnds;
  double* up = zq->app_xUpBnds;
  for (int j = 0; j < n; ++j) {
    // Equal bounds pass, which is how a variable is fixed. The first crossed pair ends the check,
    // so later ones are not reported.
    if (lo[j] > up[j]) {
      zql_printf(zq, "ERROR: Infeasible variable bound specified.\n");
      zql_printf(zq, "       Variable: x[%d]\n", j);
      printBoundPair(zq, up[j], lo[j]);
      return ZQ_RC_INFEAS_VAR_BOUNDS;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (zq->con_lo_bnds[i] > zq->con_up_bnds[i]) {
      zql_printf(zq, "ERROR: Infeasible constraint bound specified.\n");
      zql_printf(zq, "       Constraint: c[%d]\n", i);
      printBoundPair(zq, zq->con_up_bnds[i], zq->con_lo_bnds[i]);
      return ZQ_RC_INFEAS_CON_BOUNDS;
    }
  }
  int* types = zq->var_types;
  if (!types) return 0;
  if (mip) {
    for (int j = 0; j < n; ++j) {
      if (types[j] != ZQL_VARTYPE_INTEGER && types[j] != ZQL_VARTYPE_BINARY) continue;
      // Rounds inwards so that no integer point is lost: a lower bound of 1.5 becomes 2 and -1.5
      // becomes -1. A bound beyond the magnitude limit, including one that stands for infinity, is
      // skipped.
      if (std::fabs(lo[j]) <= kIntegralBoundLimit && lo[j] != std::floor(lo[j])) {
        const double tight = std::ceil(lo[j]);
        zql_printf(zq, "WARNING: Variable x[%d] lower bound is not an integer.\n", j);
        zql_printf(zq, "         Tightening from %24.16e to %24.16e\n", lo[j], tight);
        lo[j] = tight;
      }
      // The mirror case for the upper bound: 3.7 becomes 3 and -1.2 becomes -2.
      if (std::fabs(up[j]) <= kIntegralBoundLimit && up[j] != std::floor(up[j])) {
        const double tight = std::floor(up[j]);
        zql_printf(zq, "WARNING: Variable x[%d] upper bound is not an integer.\n", j);
        zql_printf(zq, "         Tightening from %24.16e to %24.16e\n", up[j], tight);
        up[j] = tight;
      }
    }
  }
  // Runs after the tightening so that it sees the rounded bounds. In a MIP, an integer variable
  // given as [-0.5, 1.9] has become [0, 1] by now and is turned into a binary one.
  for (int j = 0; j < n; ++j) {
    const bool lo01 = lo[j] == 0.0 || lo[j] == 1.0;
    const bool up01 = up[j] == 0.0 || up[j] == 1.0;
    // A binary variable may be fixed at 0 or at 1, since both bounds only need to be one of these
    // values. Bounds such as [0, 5] make it a general integer variable, with a warning.
    if (types[j] == ZQL_VARTYPE_BINARY && (!lo01 || !up01)) {
      zql_printf(zq, "WARNING: Variable x[%d] passed with the wrong type.\n", j);
      zql_printf(zq, "         Changing from ZQL_VARTYPE_BINARY to ZQL_VARTYPE_INTEGER\n");
      types[j] = ZQL_VARTYPE_INTEGER;
    } else if (types[j] == ZQL_VARTYPE_INTEGER && lo[j] == 0.0 && up[j] == 1.0) {
      types[j] = ZQL_VARTYPE_BINARY;
    }
  }
  return 0;
}

void setConstraintBndType(ZQ_context* zq, int n, int m, const double* xLoBnds, const double* xUpBnds,
                          const double* cLoBnds, const double* cUpBnds, int* cBndType, int* xBndType) {
  // Infinity is the user's bndrange option, so the same bounds can be classed differently under
  // another setting.
  const double inf = zq->opt.bndrange;
  for (int j = 0; j < n; ++j) xBndType[j] = boundType(xLoBnds[j], xUpBnds[j], inf);
  for (int i = 0; i < m; ++i) cBndType[i] = boundType(cLoBnds[i], cUpBnds[i], inf);
}

// Counts the constraints with two distinct finite bounds and the Jacobian entries in their rows.
// With types both, equal, both and constraint indices 0, 0, 1, 2 the results are 2 ranges and 3
// entries, because an equality does not count as a range.
void getRangeConsInfo(ZQ_context* /*zq*/, int m, const int* cBndType, int64_t nnzJ, const int* jacIndexCons,
                      int* numRangeCons, int64_t* nnzJRange) {
  int ranges = 0;
  for (int i = 0; i < m; ++i)
    if (cBndType[i] == kZqBndBoth) ++ranges;
  int64_t in_ranges = 0;
  // With no range constraint the entry count must be 0, so the pass over the pattern is saved.
  if (ranges > 0)
    for (int64_t k = 0; k < nnzJ; ++k) {
      const int i = jacIndexCons[k];
      // The index is tested here because defineProblem stores the pattern unchecked when datacheck
      // is off.
      if (i >= 0 && i < m && cBndType[i] == kZqBndBoth) ++in_ranges;
    }
  *numRangeCons = ranges;
  *nnzJRange = in_ranges;
}

int getNumLinearCons(ZQ_context* /*zq*/, int m, const int* cType) {
  int count = 0;
  for (int i = 0; i < m; ++i)
    if (cType[i] == ZQL_CONTYPE_LINEAR) ++count;
  return count;
}

// Stops at the first bad entry and tests the variable index before the constraint index, so an
// entry with both wrong is reported for its variable. Recording the error is left to the caller.
int checkSparseJacobianRange(ZQ_context* zq, int n, int m, int64_t nnz, const int* jacIndexCons,
                             const int* jacIndexVars) {
  for (int64_t k = 0; k < nnz; ++k) {
    const char* line = nullptr;
    int value = 0;
    if (jacIndexVars[k] < 0 || jacIndexVars[k] >= n) {
      line = "       jacIndexVars[%lld] = %d is out of range.\n";
      value = jacIndexVars[k];
    } else if (jacIndexCons[k] < 0 || jacIndexCons[k] >= m) {
      line = "       jacIndexCons[%lld] = %d is out of range.\n";
      value = jacIndexCons[k];
    }
    // A format chosen above means that this entry failed; the shared printing then fills in its
    // position and the offending value.
    if (line) {
      zql_printf(zq, "ERROR: Illegal value for Jacobian index.\n");
      zql_printf(zq, line, (long long)k, value);
      return ZQ_RC_BAD_JAC_INDEX;
    }
  }
  return 0;
}

int checkSparseHessianRange(ZQ_context* zq, int n, int64_t nnz, const int* hessIndexRows,
                            const int* hessIndexCols) {
  for (int64_t k = 0; k < nnz; ++k) {
    const int row = hessIndexRows[k];
    const int col = hessIndexCols[k];
    if (row < 0 || row >= n) {
      zql_printf(zq, "ERROR: Illegal value for Hessian index.\n");
      zql_printf(zq, "       hessIndexRows[%lld] = %d is out of range.\n", (long long)k, row);
      return ZQ_RC_BAD_HESS_INDEX;
    }
    if (col < 0 || col >= n) {
      zql_printf(zq, "ERROR: Illegal value for Hessian index.\n");
      zql_printf(zq, "       hessIndexCols[%lld] = %d is out of range.\n", (long long)k, col);
      return ZQ_RC_BAD_HESS_INDEX;
    }
    // Only the upper triangle with the diagonal is accepted. Row 1 with column 2 passes, while row
    // 2 with column 1 is refused rather than swapped.
    if (col < row) {
      zql_printf(zq, "ERROR: Illegal value for Hessian index.\n");
      zql_printf(zq, "       hessIndexCols,Rows[%lld] = (%d,%d) is in the lower triangle.\n", (long long)k, col,
                 row);
      return ZQ_RC_BAD_HESS_INDEX;
    }
  }
  return 0;
}

// Looks for a repeated (row, column) pair by sorting the entries by row and marking the columns
// met within each row. It returns -1 with the pair in dupRow and dupCol, or 0 with both at -1. All
// indices must already be in range, as they are used as subscripts. A non-null work must hold nnz
// values.
int checkForDuplicateEntries(ZQ_context* zq, int ncols, int nrows, int64_t nnz, const int* rows,
                             const int* cols, int64_t* work, int* dupRow, int* dupCol) {
  *dupRow = -1;
  *dupCol = -1;
  if (nnz <= 0 || nrows <= 0 || ncols <= 0) return 0;
  int64_t* order = work;
  int64_t* own_order = nullptr;
  int64_t* start = nullptr;
  int* marker = nullptr;
  if (!order) {
    zql_malloc_long(zq, &own_order, nnz);
    order = own_order;
  }
  // Counting sort by row: start[i] .. start[i + 1] are the entries of row i
  // in their input order.
  zql_malloc_long(zq, &start, int64_t(nrows) + 1);
  zql_malloc_int(zq, &marker, ncols);
  // Counts are placed one slot up so that the running sum turns them into row starts. For rows {1,
  // 0, 1} and nrows = 2 the counts are {0, 1, 2} and the sums {0, 1, 3}.
  for (int64_t k = 0; k < nnz; ++k) ++start[rows[k] + 1];
  for (int i = 0; i < nrows; ++i) start[i + 1] += start[i];
  // Each placement moves its row's start forward. In the same example order becomes {1, 0, 2} and
  // start ends as {1, 3, 3}, which the shift below turns back into {0, 1, 3}.
  for (int64_t k = 0; k < nnz; ++k) order[start[rows[k]]++] = k;
  // start[i] now ends row i; shift back to the row starts.
  for (int i = nrows; i > 0; --i) start[i] = start[i - 1];
  start[0] = 0;
  int result = 0;
  for (int i = 0; i < nrows && result == 0; ++i) {
    for (int64_t p = start[i]; p < start[i + 1]; ++p) {
      const int c = cols[order[p]];
      // Continuing the example with columns {2, 0, 2}, row 1 meets column 2 twice and the function
      // reports (1, 2).
      if (marker[c]) {
        *dupRow = i;
        *dupCol = c;
        result = -1;
        break;
      }
      marker[c] = 1;
    }
    // Clears only the columns this row touched, which keeps the total work in step with nnz
    // instead of nrows times ncols. Without it, the same column in the next row would look like a
    // duplicate.
    for (int64_t p = start[i]; p < start[i + 1]; ++p) marker[cols[order[p]]] = 0;
  }
  // Reached with and without a duplicate, since the search leaves its loops instead of returning.
  // Only arrays allocated here are released; a work array passed in stays with the caller.
  zql_free_int(&marker);
  zql_free_long(&start);
  zql_free_long(&own_order);
  return result;
}


