// One-shot loaders: a whole LP, QP or QCQP defined in one call on a new
// current-interface model, by running the definition calls in a fixed order.
// The model is exactly the one the host would have built call by call.
#include <cstdint>

#include "core/context.h"
#include "runtime/alloc.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "api/model_context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// One list of quadratic terms, where entry k of each array describes the same term. The default
// count of 0 makes zq_load_problem skip the matching term call, which is why a loader can pass {}
// for a kind it does not have. `cons` is used for constraint terms only and stays null for the
// objective. The arrays belong to the caller.
struct QuadTerms {
  int64_t nnz = 0;
  const int* cons = nullptr;
  const int* vars1 = nullptr;
  const int* vars2 = nullptr;
  const double* coefs = nullptr;
};

// Returns from the enclosing function, which below is the lambda run by zqGuard, so the first step
// with a nonzero code ends the load and that code is the result. Steps already done are not undone
// here. The do/while form makes the macro a single statement, so it can follow an unbraced `if`.
#define ZQ_LOAD_STEP(call)    \
  do {                        \
    if (int rc_ = (call)) return rc_; \
  } while (0)

// `fn` is the public loader's name, so messages name the call the host made. Entry checks run
// first, then the definition calls inside zqGuard: sizes, goal, bounds, linear terms, quadratic
// terms.
int zq_load_problem(ZQ_context* zq, const char* fn, int n, const double* objCoefs, const double* xLoBnds,
                    const double* xUpBnds, int m, const double* cLoBnds, const double* cUpBnds, int64_t nnzJ,
                    const int* jacIndexCons, const int* jacIndexVars, const double* jacCoefs, const QuadTerms& obj,
                    const QuadTerms& con) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  // With all four needs at 0 this only tests that zq_init has run on the context; no part of the
  // model has to exist yet.
  if (zq_api_check(zq, 0, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, fn, [&] {
    if (zq->app_n > 0 || zq->app_m > 0 || zq->lsq_r > 0) {
      // Returned only: the context stays usable.
      zql_printf(zq, "ERROR: The function %s() can only be called on a newly created model.\n", fn);
      zql_printf(zq, "       This model already has variables or constraints.\n");
      return ZQ_RC_ILLEGAL_CALL;
    }
    // Variables and constraints come first because the later steps refer to them by index.
    ZQ_LOAD_STEP(ZQ_add_vars(zq, n, nullptr));
    // Constraints need at least one bound array. One of the two may be null, but with m = 3 and
    // both null the load stops before any constraint is added.
    if (m > 0 && !cLoBnds && !cUpBnds) return zqRecordError(zq, ZQ_RC_BAD_CONSTRAINT);
    ZQ_LOAD_STEP(ZQ_add_cons(zq, m, nullptr));
    // Goal 0 is minimize. The loaders take no argument for the sense.
    ZQ_LOAD_STEP(ZQ_set_obj_goal(zq, 0));
    // A null bound array means its call is skipped, so those bounds stay as the add call left
    // them.
    if (xLoBnds) ZQ_LOAD_STEP(ZQ_set_var_lobnds_all(zq, xLoBnds));
    if (xUpBnds) ZQ_LOAD_STEP(ZQ_set_var_upbnds_all(zq, xUpBnds));
    if (cLoBnds) ZQ_LOAD_STEP(ZQ_set_con_lobnds_all(zq, cLoBnds));
    if (cUpBnds) ZQ_LOAD_STEP(ZQ_set_con_upbnds_all(zq, cUpBnds));
    {
      // The objective is given densely, one coefficient per variable, while the term call takes
      // index and value pairs. For n = 3 the index list is {0, 1, 2}.
      ZqWork<int> all(zq, n);
      for (int j = 0; j < n; ++j) all[j] = j;
      ZQ_LOAD_STEP(ZQ_add_obj_linear_struct(zq, n, all.get(), objCoefs));
    }
    // A negative count goes on to the term call, which refuses it.
    if (nnzJ != 0) ZQ_LOAD_STEP(ZQ_add_con_linear_struct(zq, nnzJ, jacIndexCons, jacIndexVars, jacCoefs));
    if (obj.nnz != 0) ZQ_LOAD_STEP(ZQ_add_obj_quadratic_struct(zq, obj.nnz, obj.vars1, obj.vars2, obj.coefs));
    if (con.nnz != 0)
      ZQ_LOAD_STEP(ZQ_add_con_quadratic_struct(zq, con.nnz, con.cons, con.vars1, con.vars2, con.coefs));
    return 0;
  });
}

}  // namespace

int ZQ_load_lp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds, const double* xUpBnds,
               int m, const double* cLoBnds, const double* cUpBnds, int64_t nnzJ, const int* jacIndexCons,
               const int* jacIndexVars, const double* jacCoefs) {
  return zq_load_problem(zq, "ZQ_load_lp", n, objCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ, jacIndexCons,
                         jacIndexVars, jacCoefs, {}, {});
}

int ZQ_load_qp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds, const double* xUpBnds,
               int m, const double* cLoBnds, const double* cUpBnds, int64_t nnzJ, const int* jacIndexCons,
               const int* jacIndexVars, const double* jacCoefs, int64_t nnzH, const int* hessIndexVars1,
               const int* hessIndexVars2, const double* hessCoefs) {
  // Objective terms belong to no constraint, hence the null in the `cons` position. The
  // initializer follows the field order of QuadTerms.
  const QuadTerms obj{nnzH, nullptr, hessIndexVars1, hessIndexVars2, hessCoefs};
  return zq_load_problem(zq, "ZQ_load_qp", n, objCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ, jacIndexCons,
                         jacIndexVars, jacCoefs, obj, {});
}

int ZQ_load_qcqp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds, const double* xUpBnds,
                 int m, const double* cLoBnds, const double* cUpBnds, int64_t nnzJ, const int* jacIndexCons,
                 const int* jacIndexVars, const double* jacCoefs, int64_t nnzH, const int* hessIndexVars1,
                 const int* hessIndexVars2, const double* hessCoefs, int64_t nnzQ, const int* quadIndexCons,
                 const int* quadIndexVars1, const int* quadIndexVars2, const double* quadCoefs) {
  const QuadTerms obj{nnzH, nullptr, hessIndexVars1, hessIndexVars2, hessCoefs};
  // The two lists are independent: with nnzH = 0 and nnzQ = 4 only the constraint term call is
  // made.
  const QuadTerms con{nnzQ, quadIndexCons, quadIndexVars1, quadIndexVars2, quadCoefs};
  return zq_load_problem(zq, "ZQ_load_qcqp", n, objCoefs, xLoBnds, xUpBnds, m, cLoBnds, cUpBnds, nnzJ,
                         jacIndexCons, jacIndexVars, jacCoefs, obj, con);
}
