// The QP subproblem of the SQP iteration on a nested context.
#include "active/sqp_qp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/misqp_check.h"
#include "active/misqp_hooks.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/sub_links.h"
#include "interior/barrier.h"
#include "interior/projected_cg.h"
#include "options/option_copy.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kQpInf = 1e20;

bool exactLike(int h) { return h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton"); }

// The parent must stop: its own stop flag, or the one of the meta-solver
// that owns it.
bool parentStops(ZQ_context* parent) {
  if (zqMetaFlag(&parent->meta_stop)) return true;
  const int k = parent->sub_kind;
  if ((k == kZqKindMultistart || k == kZqKindMultiAlg || k == kZqKindTuner) && parent->user_params) {
    const ZQ_context* owner = static_cast<ZqSubSolveLink*>(parent->user_params)->parent;
    if (owner && zqMetaFlag(&owner->meta_stop)) return true;
  }
  return false;
}

bool feasibilityState(const ZqQpData* q) { return q->parent->act && q->parent->act->steer_state == 2; }

// Mixed-integer SQP outside a relax-and-round restart: the QP keeps the
// integer restrictions of the presolved variables.
bool integerQp(const ZQ_context* zq) { return zq->act && zq->act->misqp && !zq->act->mq_relax_flag; }

// The tree search solves a mixed-integer QP with several workers, whose
// copies evaluate it through these callbacks at once: there the callbacks
// change neither the record nor the parent.
bool searchedQp(const ZqQpData* q) { return integerQp(q->parent); }

// y := H v with the record's Hessian in coordinate form.
void coordProduct(const ZqQpData* q, const double* v, double* y) {
  std::fill(y, y + q->n, 0.0);
  for (int64_t k = 0; k < q->nnzH; ++k) {
    const int r = q->hrow[k], c = q->hcol[k];
    y[r] += q->hval[k] * v[c];
    if (r != c) y[c] += q->hval[k] * v[r];
  }
}

// y := H v by the parent's hessopt: the limited-memory product on the
// presolved variables under lbfgs, else the record's Hessian.
void qpProduct(const ZqQpData* q, const double* v, double* y) {
  if (feasibilityState(q)) {
    std::fill(y, y + q->n, 0.0);
    return;
  }
  ZQ_context* p = q->parent;
  if (p->eff.hessopt == optWord("hessopt", "lbfgs")) {
    std::fill(y, y + q->n, 0.0);
    // The limited-memory product works in the parent's arrays: the workers
    // of a mixed-integer search take it in turn.
    static std::mutex parentProduct;
    std::unique_lock<std::mutex> turn(parentProduct, std::defer_lock);
    if (searchedQp(q)) turn.lock();
    slqpComputeHv(p, ZQ_EVALHV, p->act->x, v, y);
    std::fill(y + q->nPre, y + q->n, 0.0);
    return;
  }
  coordProduct(q, v, y);
}

// f = 1/2 x'Hx + c'x; H x is left in hx [n].
double qpObjective(const ZqQpData* q, const double* x, double* hx) {
  qpProduct(q, x, hx);
  double f = 0.0;
  for (int j = 0; j < q->n; ++j) f += 0.5 * x[j] * hx[j] + q->lin[j] * x[j];
  return f;
}

ZqQpData* record(void* user) { return static_cast<ZqQpData*>(user); }

// Types of the QP variables: the first nPre are steps of the presolved
// variables, integer where the variable is integer or binary, the extra
// columns continuous. A binary's step is no binary: it lies in {-1, 0, 1}
// within the step's bounds, and typing it binary would replace those
// bounds by [0, 1] (no binary at 1 could step down, nor would the integer
// radius hold).
void qpVarTypes(const ZQ_context* zq, int n, int nPre, int* types) {
  std::fill(types, types + n, 0);
  if (!zq->pre_var_types) return;
  for (int j = 0; j < std::min(n, nPre); ++j) {
    const int t = zq->pre_var_types[j];
    types[j] = t == 1 || t == 2 ? 1 : 0;
  }
}

// Defines the QP on the nested context: 0, or the first non-zero code.
int loadZoquelQP(ZQ_context* sub, ZqQpData* q, const double* xLo, const double* xUp, const double* cLo,
                 const double* cUp, const double* x0) {
  ZQ_context* p = q->parent;
  const int n = q->n, m = q->m;
  int rc = 0;
  auto chk = [&](int r) {
    if (rc == 0 && r != 0) rc = r;
    return rc == 0;
  };
  if (!chk(ZQ_add_vars(sub, n, nullptr)) || !chk(ZQ_set_var_lobnds_all(sub, xLo)) ||
      !chk(ZQ_set_var_upbnds_all(sub, xUp))) {
    return rc;
  }
  {
    ZqWork<int> props(p, std::max(n, 1));
    for (int j = 0; j < n; ++j) props[j] = q->objType == 1 ? 1 : (q->nestedHessopt == 1 ? 1 : 0);
    if (q->objType == 2 && q->nestedHessopt == 1) {
      for (int64_t k = 0; k < q->nnzH; ++k) props[q->hrow[k]] = props[q->hcol[k]] = 0;
    }
    if (!chk(ZQ_set_var_properties_all(sub, props.get()))) return rc;
  }
  if (!chk(ZQ_set_var_primal_init_values_all(sub, x0))) return rc;
  if (m > 0) {
    if (!chk(ZQ_add_cons(sub, m, nullptr)) || !chk(ZQ_set_con_lobnds_all(sub, cLo)) ||
        !chk(ZQ_set_con_upbnds_all(sub, cUp))) {
      return rc;
    }
  }
  if (!chk(ZQ_set_obj_goal(sub, 0))) return rc;
  if (integerQp(p)) {
    ZqWork<int> types(p, std::max(n, 1));
    qpVarTypes(p, n, q->nPre, types.get());
    if (!chk(ZQ_set_var_types_all(sub, types.get()))) return rc;
  }
  if (m > 0 && q->nnz > 0) {
    if (!chk(ZQ_add_con_linear_struct(sub, q->nnz, q->rows, q->cols, q->vals))) return rc;
  }
  ZQ_cb* cb = nullptr;
  if (!chk(ZQ_add_eval_callback(sub, 1, 0, nullptr, qpCallbackFC, &cb))) return rc;
  if (!chk(ZQ_set_cb_user_params(sub, cb, q))) return rc;
  if (!chk(ZQ_set_cb_grad(sub, cb, -1, nullptr, 0, nullptr, nullptr, qpCallbackGA))) return rc;
  if (!chk(ZQ_set_cb_hess(sub, cb, q->nnzH, q->nnzH > 0 ? q->hrow : nullptr, q->nnzH > 0 ? q->hcol : nullptr,
                          qpCallbackH))) {
    return rc;
  }
  if (!chk(ZQ_set_newpt_callback(sub, qpCallbackNP, q))) return rc;
  sub->obj_type = q->objType;
  return 0;
}

}  // namespace

// ---- Hessian
// -----------------------------------------------------------------

int64_t qpHessCapacity(const ZQ_context* zq, int cols) {
  const int64_t h = zq->pre_hess ? zq->pre_nnzH : 0;
  return h + zq->act->n + std::max(0, cols - zq->act->n) + 1;
}

int64_t QPformHess(ZQ_context* zq, int cols, int* hrow, int* hcol, double* hval, int64_t* baseCount) {
  ZqActiveSet* a = zq->act;
  const int n = a->n;
  const int64_t nnzH = zq->pre_hess ? zq->pre_nnzH : 0;
  const bool allDiag = exactLike(zq->eff.hessopt);
  ZqWork<int> hasDiag(zq, std::max(n, 1));
  int64_t k = 0;
  for (int64_t e = 0; e < nnzH; ++e) {
    const int r = zq->pre_hess_index_rows[e], c = zq->pre_hess_index_cols[e];
    hrow[k] = std::min(r, c);
    hcol[k] = std::max(r, c);
    hval[k] = zq->pre_hess[e] + (r == c ? 1e-8 : 0.0);
    if (r == c) hasDiag[r] = 1;
    ++k;
  }
  if (allDiag) {
    for (int i = 0; i < n; ++i) {
      if (hasDiag[i]) continue;
      hrow[k] = hcol[k] = i;
      hval[k++] = 1e-8;
    }
  }
  *baseCount = k;
  for (int i = n; i < cols; ++i) {
    hrow[k] = hcol[k] = i;
    hval[k++] = 1e-8;
  }
  return k;
}

// ---- Nested context
// ------------------------------------------------------------

namespace {

// Mixed-integer SQP: the nested QP is itself a mixed-integer solve, run by
// the tree search under the parent's settings, quiet and without the
// parent's own mixed-integer features.
void qpNestedMipOptions(ZQ_context* zq, ZQ_context* sub) {
  copyNondefaultMipOptions(zq, sub);
  ZqOptions& o = sub->opt;
  const ZqOptions& po = zq->opt;
  o.mip_numthreads = po.mip_numthreads;
  o.mip_branchrule = po.mip_branchrule;
  o.mip_selectrule = po.mip_selectrule;
  o.mip_rounding = po.mip_rounding;
  o.mip_rootalg = po.mip_rootalg;
  o.mip_lpalg = po.mip_lpalg;
  o.mip_nodealg = po.mip_nodealg;
  o.mip_heuristic = po.mip_heuristic;
  o.mip_pseudoinit = po.mip_pseudoinit;
  o.mip_mir = po.mip_mir;
  o.mip_heuristic_strategy = po.mip_heuristic_strategy;
  o.mip_heuristic_feaspump = po.mip_heuristic_feaspump;
  o.mip_heuristic_mpec = po.mip_heuristic_mpec;
  o.mip_heuristic_diving = po.mip_heuristic_diving;
  o.mip_heuristic_lns = po.mip_heuristic_lns;
  o.mip_outinterval = po.mip_outinterval;
  o.mip_gomory = po.mip_gomory;
  o.mip_clique = po.mip_clique;
  o.mip_zerohalf = po.mip_zerohalf;
  o.mip_liftproject = po.mip_liftproject;
  o.mip_knapsack = po.mip_knapsack;
  o.mip_outlevel = optWord("mip_outlevel", "none");
  o.mip_debug = optWord("mip_debug", "none");
  o.mip_outsub = 0;
  constexpr int kNodeCap = 10000;
  o.mip_maxnodes = po.mip_maxnodes > 0 ? std::min(po.mip_maxnodes, kNodeCap) : kNodeCap;
  o.mip_method = optWord("mip_method", "BB");
  o.mip_relaxable = optWord("mip_relaxable", "all");
  o.mip_terminate = optWord("mip_terminate", "optimal");
  o.mip_multistart = optWord("mip_multistart", "off");
  o.ms_enable = optWord("ms_enable", "no");
  o.mip_heuristic_misqp = optWord("mip_heuristic_misqp", "off");
}

}  // namespace

void qpNestedOptions(ZQ_context* zq, ZQ_context* sub, int numCons) {
  ZqOptions& o = sub->opt;
  const ZqOptions& po = zq->opt;
  o.linsolver = po.linsolver;
  o.numthreads = po.numthreads;
  o.blas_numthreads = po.blas_numthreads;
  o.linsolver_numthreads = po.linsolver_numthreads;
  sub->eff.blasoption = zq->eff.blasoption;
  sub->drv.thread_setup = 1;
  const bool misqp = zq->act && zq->act->misqp;
  if (misqp) qpNestedMipOptions(zq, sub);
  // Time left to the parent, never negative: a negative limit would read as
  // "no limit" in the nested option check.
  const double cpu = std::max(0.0, po.maxtimecpu - getElapsedTimeCPU(zq->profile, 0));
  const double real = std::max(0.0, po.maxtime_real - getElapsedTime(zq->profile, 0));
  o.maxtimecpu = cpu;
  o.mip_maxtimecpu = std::min(po.mip_maxtimecpu, cpu);
  o.maxtime_real = real;
  o.mip_maxtimereal = std::min(po.mip_maxtimereal, real);
  o.outlev = 4;
  o.datacheck = 0;
  o.derivcheck = 0;
  o.hessian_no_f = 1;
  o.algorithm = zq->eff.act_qpalg;
  o.hessopt =
      zq->eff.hessopt == optWord("hessopt", "lbfgs") ? optWord("hessopt", "product") : optWord("hessopt", "exact");
  o.feastol = 1e-8;
  o.feastolabs = 1e-8;
  const double e = std::max(zq->drv.feas_error, zq->drv.opt_error);
  o.opttolabs = std::max(1e-8, std::min(1e-6, 0.1 * e));
  o.scale = 0;
  o.bar_refinement = 1;
  o.maxit = 100;
  o.bar_maxcrossit = 1;
  // The QP's inequalities are honoured as stated: the barrier's default
  // relaxation (1e-10 per inequality) leaves every active row of the QP
  // step violated by that much, and with large multipliers that buys an
  // objective below the true optimum which the SQP stop test then accepts.
  o.bar_relaxcons = optWord("bar_relaxcons", "none");
  o.bar_linsys = numCons == 0 ? 2 : 1;  // slacks without constraints, full otherwise
  if (zq->act && zq->act->qp_penalty) o.bar_switchrule = 0;
  o.convex = 0;
  if (!misqp && zq->num_iters >= 1) {
    o.honorbnds = 0;
    o.bar_initpt = 2;
    o.strat_warm_start = 1;
  }
  o.newpoint = 3;  // the host's new-point routine
}

int QPinitialize(ZQ_context*) { return 0; }

int QPdegSolve(ZQ_context* zq, int solver) {
  if (solver == 1) {
    zql_printf(zq, "ERROR: Zoquel not available to solve anti-degeneracy QP.\n");
    return -1;
  }
  if (solver == 2) {
    zql_printf(zq, "qpOASES SOLVER not enabled.\n");
    return 0;
  }
  zql_printf(zq, "BAD QP SOLVER!\n");
  return -1;
}

void qpReleaseNested(ZqNestedQp* s) {
  if (s->sub) ZQ_free(&s->sub);
  zqFree(&s->rec.work);
  zqFree(&s->rec.hbase);
  for (int** p : {&s->rows, &s->cols, &s->hrow, &s->hcol}) zqFree(p);
}

void qpReleaseKept(ZQ_context* zq) {
  ZqActiveSet* a = zq ? zq->act : nullptr;
  if (!a || !a->qp_nested) return;
  delete a->qp_nested;  // its destructor releases the context
  a->qp_nested = nullptr;
}

namespace {

// Bounds as the nested context receives them: infinite ones as +-1e20.
void clampBounds(int count, const double* lo, const double* up, double* l, double* u) {
  for (int k = 0; k < count; ++k) {
    l[k] = std::max(lo[k], -kQpInf);
    u[k] = std::min(up[k], kQpInf);
  }
}

template <class T>
void keepCopy(ZQ_context* zq, T** dst, const T* src, int64_t count) {
  zqAlloc(zq, dst, std::max<int64_t>(count, 1));
  if (count > 0) std::copy(src, src + count, *dst);
}

}  // namespace

ZqNestedQp::~ZqNestedQp() { qpReleaseNested(this); }

int qpBuildNested(ZQ_context* zq, ZqNestedQp* s, int n, const double* lin, const double* xLo, const double* xUp,
                  int m, const double* cLo, const double* cUp, int64_t nnz, const int* cols, const int* rows,
                  const double* vals, int64_t nnzH, const int* hrow, const int* hcol, double* hval, int64_t nnzHBase,
                  const double* x0) {
  ZqActiveSet* a = zq->act;
  // In the feasibility state the subproblem has no model objective: the QP
  // is linear and gets no Hessian.
  const bool feas = a->steer_state == 2;
  qpReleaseNested(s);  // a previous QP's context and arrays
  ZqQpData& q = s->rec;
  q = ZqQpData{};
  q.parent = zq;
  q.parentDebug = zq->opt.debug;
  q.parentOutlev = zq->opt.outlev;
  q.n = n;
  q.m = m;
  q.nPre = a->n;
  q.lin = lin;
  q.nnz = nnz;
  q.cols = cols;
  q.rows = rows;
  q.vals = vals;
  q.objType = feas ? 1 : 2;
  q.nnzH = feas ? 0 : nnzH;
  q.hrow = hrow;
  q.hcol = hcol;
  q.hval = hval;
  q.nnzHBase = feas ? 0 : std::min(nnzHBase, nnzH);
  zqAlloc(zq, &q.work, std::max(n, 1));
  zqAlloc(zq, &q.hbase, std::max<int64_t>(q.nnzHBase, 1));
  std::copy(hval, hval + q.nnzHBase, q.hbase);
  s->sub = zq->routines.new_subproblem ? zq->routines.new_subproblem(zq, qpPuts, &q, &q, kZqKindSqpQp) : nullptr;
  if (!s->sub) {
    qpReleaseNested(s);
    return ZQ_RC_INTERNAL_ERROR;
  }
  // The nested context solves QPs of one shape pass after pass: its factor
  // storage stays from one solve to the next.
  s->sub->keep_factor_storage = 1;
  // Its output routine drops the text: it is not formatted at all.
  s->sub->output_discarded = 1;
  qpNestedOptions(zq, s->sub, m);
  q.nestedHessopt = s->sub->opt.hessopt;
  ZqWork<double> xl(zq, std::max(n, 1)), xu(zq, std::max(n, 1));
  ZqWork<double> cl(zq, std::max(m, 1)), cu(zq, std::max(m, 1));
  clampBounds(n, xLo, xUp, xl.get(), xu.get());
  clampBounds(m, cLo, cUp, cl.get(), cu.get());
  const int rc = loadZoquelQP(s->sub, &q, xl.get(), xu.get(), cl.get(), cu.get(), x0);
  if (rc != 0) {
    qpReleaseNested(s);
    return rc;
  }
  // The shape of this QP, for the next one.
  s->integer = integerQp(zq) ? 1 : 0;
  keepCopy(zq, &s->rows, rows, nnz);
  keepCopy(zq, &s->cols, cols, nnz);
  keepCopy(zq, &s->hrow, hrow, q.nnzH);
  keepCopy(zq, &s->hcol, hcol, q.nnzH);
  q.rows = s->rows;
  q.cols = s->cols;
  q.hrow = s->hrow;
  q.hcol = s->hcol;
  return 0;
}

bool qpSameShape(const ZQ_context* zq, const ZqNestedQp* s, int n, int m, int64_t nnz, const int* cols,
                 const int* rows, int64_t nnzH, const int* hrow, const int* hcol, int64_t nnzHBase) {
  const ZqActiveSet* a = zq->act;
  const ZqQpData& q = s->rec;
  if (!s->sub || !s->rows || !s->hrow) return false;
  const bool feas = a->steer_state == 2;
  const int64_t h = feas ? 0 : nnzH;
  const int64_t hBase = feas ? 0 : std::min(nnzHBase, nnzH);
  const int nestedHessopt =
      zq->eff.hessopt == optWord("hessopt", "lbfgs") ? optWord("hessopt", "product") : optWord("hessopt", "exact");
  if (q.n != n || q.m != m || q.nnz != nnz || q.nnzH != h || q.nnzHBase != hBase || q.nPre != a->n ||
      q.objType != (feas ? 1 : 2) || q.nestedHessopt != nestedHessopt || s->integer != (integerQp(zq) ? 1 : 0)) {
    return false;
  }
  return std::equal(rows, rows + nnz, s->rows) && std::equal(cols, cols + nnz, s->cols) &&
         std::equal(hrow, hrow + h, s->hrow) && std::equal(hcol, hcol + h, s->hcol);
}

int qpRefreshNested(ZQ_context* zq, ZqNestedQp* s, const double* lin, const double* xLo, const double* xUp,
                    const double* cLo, const double* cUp, const double* vals, double* hval, const double* x0) {
  ZqQpData& q = s->rec;
  ZQ_context* sub = s->sub;
  const int n = q.n, m = q.m;
  q.parent = zq;
  q.parentDebug = zq->opt.debug;
  q.parentOutlev = zq->opt.outlev;
  q.lin = lin;
  q.vals = vals;
  q.hval = hval;
  q.rows = s->rows;
  q.cols = s->cols;
  q.hrow = s->hrow;
  q.hcol = s->hcol;
  std::copy(hval, hval + q.nnzHBase, q.hbase);
  // The options follow the parent's progress (time left, tolerances, the
  // warm start after the first iteration).
  qpNestedOptions(zq, sub, m);
  ZqWork<double> xl(zq, std::max(n, 1)), xu(zq, std::max(n, 1));
  ZqWork<double> cl(zq, std::max(m, 1)), cu(zq, std::max(m, 1));
  clampBounds(n, xLo, xUp, xl.get(), xu.get());
  clampBounds(m, cLo, cUp, cl.get(), cu.get());
  int rc = 0;
  auto chk = [&](int r) {
    if (rc == 0 && r != 0) rc = r;
    return rc == 0;
  };
  if (chk(ZQ_set_var_lobnds_all(sub, xl.get())) && chk(ZQ_set_var_upbnds_all(sub, xu.get())) &&
      chk(ZQ_set_var_primal_init_values_all(sub, x0)) && m > 0 && chk(ZQ_set_con_lobnds_all(sub, cl.get())) &&
      chk(ZQ_set_con_upbnds_all(sub, cu.get())) && q.nnz > 0) {
    chk(ZQ_chg_con_linear_struct(sub, q.nnz, s->rows, s->cols, vals));
  }
  if (rc != 0) {
    qpReleaseNested(s);
    return rc;
  }
  // No multipliers carry over from the previous QP: the solve starts as
  // on a new context.
  if (sub->lambda) std::fill(sub->lambda, sub->lambda + int64_t(m) + n, 0.0);
  if (sub->saved_bound_lambda) std::fill(sub->saved_bound_lambda, sub->saved_bound_lambda + n, 0.0);
  sub->no_initlambda = 1;
  sub->obj_type = q.objType;
  return 0;
}

int QPsolve(ZQ_context* zq, int solver, int mode, int n, const double* lin, const double* xLo, const double* xUp, int m,
            const double* cLo, const double* cUp, int64_t nnz, const int* cols, const int* rows,
            const int64_t* colStart, const double* vals, int64_t nnzH, const int* hrow, const int* hcol, double* hval,
            int64_t nnzHBase, int* basis, int* iters, double* x, double* rowMult, double* redCost) {
  (void)solver;
  (void)mode;
  (void)colStart;
  ZqActiveSet* a = zq->act;
  a->qp_inc_count = 0;
  a->qp_last_dec = 1;
  // The context of the previous QP takes this one when the shape is the
  // same; mixed-integer SQP builds each QP afresh.
  if (!a->qp_nested) {
    a->qp_nested = new (std::nothrow) ZqNestedQp;
    if (!a->qp_nested) return ZQ_RC_INTERNAL_ERROR;
  }
  ZqNestedQp& s = *a->qp_nested;
  int rc = 0;
  if (!a->misqp && qpSameShape(zq, &s, n, m, nnz, cols, rows, nnzH, hrow, hcol, nnzHBase)) {
    rc = qpRefreshNested(zq, &s, lin, xLo, xUp, cLo, cUp, vals, hval, x);
  } else {
    rc = qpBuildNested(zq, &s, n, lin, xLo, xUp, m, cLo, cUp, nnz, cols, rows, vals, nnzH, hrow, hcol, hval,
                       nnzHBase, x);
  }
  if (rc != 0) return rc;
  rc = ZQ_solve(s.sub);
  int status = 0;
  double obj = 0.0;
  ZqWork<double> lam(zq, std::max(n + m, 1));
  ZQ_get_solution(s.sub, &status, &obj, x, lam.get());
  int it = 0;
  if (!integerQp(zq)) ZQ_get_number_iters(s.sub, &it);
  // The search's evaluations leave the parent alone (see searchedQp).
  else if (a) a->point_defined = 1;
  *iters = it;
  if (a->misqp) {
    // The integer part of the step to integers within the QP's bounds.
    ZqWork<int> types(zq, std::max(n, 1));
    qpVarTypes(zq, n, a->n, types.get());
    misqpCheckVars(zq, 1, n, types.get(), xLo, xUp, x);
  }
  for (int i = 0; i < m; ++i) rowMult[i] = -lam[i];
  for (int j = 0; j < n; ++j) redCost[j] = -lam[m + j];
  std::fill(basis, basis + n + m, 3);
  // A context whose solve failed, and every mixed-integer one, is not kept.
  if (a->misqp || rc <= ZQ_RC_CALLBACK_ERR || s.sub->sticky_error) qpReleaseNested(&s);
  // The record must not point at the caller's arrays beyond this call.
  s.rec.lin = s.rec.vals = nullptr;
  s.rec.hval = nullptr;
  return rc;
}

// ---- Callbacks
// -------------------------------------------------------------------

int qpPuts(const char*, void*) { return 0; }

int qpCallbackFC(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  ZqQpData* q = record(user);
  if (parentStops(q->parent)) return ZQ_RC_USER_TERMINATION;
  if (req->type != ZQ_EVALFC) {
    std::printf("*** callbackEvalFC incorrectly called with eval type %d\n", req->type);
    return ZQ_RC_CALLBACK_ERR;
  }
  // One product vector per thread: the workers of a mixed-integer search
  // evaluate at the same time.
  thread_local std::vector<double> hx;
  hx.resize(size_t(std::max(q->n, 1)));
  *res->obj = qpObjective(q, req->x, hx.data());
  if (q->parent->act && !searchedQp(q)) q->parent->act->point_defined = 1;
  return 0;
}

int qpCallbackGA(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  ZqQpData* q = record(user);
  if (parentStops(q->parent)) return ZQ_RC_USER_TERMINATION;
  if (req->type != ZQ_EVALGA) {
    std::printf("*** callbackEvalGA incorrectly called with eval type %d\n", req->type);
    return ZQ_RC_CALLBACK_ERR;
  }
  qpProduct(q, req->x, res->objGrad);
  for (int j = 0; j < q->n; ++j) res->objGrad[j] += q->lin[j];
  return 0;
}

int qpCallbackH(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  ZqQpData* q = record(user);
  if (parentStops(q->parent)) return ZQ_RC_USER_TERMINATION;
  switch (req->type) {
    case ZQ_EVALH:
      std::copy(q->hval, q->hval + q->nnzH, res->hess);
      return 0;
    case ZQ_EVALH_NO_F:
      std::fill(res->hess, res->hess + q->nnzH, 0.0);
      return 0;
    case ZQ_EVALHV:
      // Under lbfgs the limited-memory product; otherwise (a request the
      // nested exact-Hessian solve does not make) the record's Hessian.
      qpProduct(q, req->productVector, res->hessVector);
      return 0;
    case ZQ_EVALHV_NO_F:
      std::fill(res->hessVector, res->hessVector + q->n, 0.0);
      return 0;
    default:
      std::printf("*** callbackEvalH incorrectly called with eval type %d\n", req->type);
      return ZQ_RC_CALLBACK_ERR;
  }
}

int qpCallbackNP(ZQ_context* sub, const double* x, const double*, void* user) {
  ZqQpData* q = record(user);
  ZQ_context* p = q->parent;
  if (parentStops(p)) return ZQ_RC_USER_TERMINATION;
  // The shift follows the iterations of a continuous nested solve. The
  // tasks of a mixed-integer search call this routine without a point,
  // from several threads: the QP they share keeps its Hessian for the
  // whole search (a shift moved between nodes would change the problem
  // whose bounds the search compares).
  if (searchedQp(q)) return 0;
  const int h = p->eff.hessopt;
  if (h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "lbfgs")) return 0;
  ZqActiveSet* a = p->act;
  const int alg = sub->eff.algorithm;
  double s = 0.0;
  if (alg == optWord("algorithm", "direct") && sub->bar) s = sub->bar->dirx.pertHLast;
  const bool signal = (alg == optWord("algorithm", "direct") && s > 0) ||
                      (alg == optWord("algorithm", "active") && sub->act && sub->act->cg_status == kPcgNegCurvature);
  double& d = a->qp_shift;
  if (signal) {
    const double e = std::max(p->drv.feas_error, p->drv.opt_error);
    if (e < 0.001 && a->qp_inc_count == 0) {
      d = std::max(e, 1e-15);
    } else if (alg == optWord("algorithm", "direct") && s > 0) {
      d += s;
    } else {
      d = d <= 1e-15 ? 1e-4 : 6 * d;
    }
    if (a->qp_last_dec) a->qp_inc_count += 1;
    a->qp_last_dec = 0;
  } else {
    if (d <= 0 || a->qp_inc_count > 6) {
      a->qp_last_dec = 0;
      return 0;
    }
    d *= 0.1;
    a->qp_last_dec = 1;
  }
  const bool feas = feasibilityState(q);
  if (!feas) {
    for (int64_t k = 0; k < q->nnzHBase; ++k)
      if (q->hrow[k] == q->hcol[k]) q->hval[k] = d + q->hbase[k];
  }
  // The objective changed: its value and gradient at x.
  if (x) {
    sub->obj_value = qpObjective(q, x, q->work);
    if (sub->obj_grad && sub->app_n == q->n) {
      for (int j = 0; j < q->n; ++j) sub->obj_grad[j] = q->work[j] + q->lin[j];
    }
  }
  return p->return_code == ZQ_RC_USER_TERMINATION ? ZQ_RC_USER_TERMINATION : 0;
}
