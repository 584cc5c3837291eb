/*
 * Builds the sub-problems a node solves on its own sub-context. A builder sets the node's kind
 * flags, gets a quiet sub-context from newNodeContext (empty for the master relaxation, a copy of
 * the host's problem for the others), then defines variables, their bounds, rows, row bounds and
 * entries in that order through a BuildCalls object. The first failing call leads to
 * BuildCalls::fail, which frees the sub-context and reports; success returns 1. Added variables
 * are numbered from the host's n, and in the copied problems added rows from its m, with the root
 * cuts' rows last. The knapsack work arrays at the end belong to the context, not to a node.
 */
#include "mip/bnb/bnb_builders.h"

#include <algorithm>
#include <cfloat>

#include "core/bounds.h"
#include "core/context.h"
#include "cuts/combo.h"
#include "cuts/miplc.h"
#include "eval/eval_wrapper.h"
#include "mip/bnb/bnb_cuts.h"
#include "mip/bnb/bnb_tree.h"
#include "mip/record/minlp.h"
#include "options/option_copy.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Output hook of the sub-contexts: it drops the text it is given and reports 0.
int quietPuts(const char*, void*) { return 0; }

// The definition calls of one build on the node's sub-context, made in turn
// while each succeeds; the first that fails is kept for the builder's end.
class BuildCalls {
 public:
  // Keeps both pointers without owning them; the node must outlive the object, since fail() frees
  // the sub-context through it.
  BuildCalls(ZQ_context* zq, ZqBbNode* node) : zq_(zq), node_(node) {}
  // True when the call succeeded (rc 0). A call that sets up the rows of
  // cuts says so for the message.
  bool operator()(int rc, const char* call, bool cutRows = false) {
    // A success leaves the kept failure untouched. The builders chain calls with || so that the
    // first failure short-circuits the rest and cannot be overwritten by a later call.
    if (rc == 0) return true;
    rc_ = rc;
    call_ = call;
    cutRows_ = cutRows;
    return false;
  }
  // The builder's end after a failed call: the node's sub-context freed,
  // then -503 unwinds, any other code gives -600 with its message.
  int fail() {
    // Freed before the report, because NODEbuildCallFailed does not return for -503 and the
    // sub-context would otherwise stay on the node during the unwinding.
    NODEfreeZC(node_);
    return NODEbuildCallFailed(zq_, rc_, call_, cutRows_);
  }

 private:
  ZQ_context* zq_;
  ZqBbNode* node_;
  // Starts as an error, so fail() cannot report success even if no failing call was recorded.
  int rc_ = ZQ_RC_INTERNAL_ERROR;
  const char* call_ = "";
  bool cutRows_ = false;
};

// A new sub-context for the node (its old one freed first), with the host's
// non-default options and the settings of a quiet sub-problem solve; NULL
// with the failure kept in c.
ZQ_context* newNodeContext(ZQ_context* zq, ZqBbNode* node, int copyProblem, BuildCalls& c) {
  // After this the old sub-context is gone, so a builder must not keep pointers into it from an
  // earlier build.
  NODEfreeZC(node);
  if (!zq->routines.new_subproblem) {
    c(ZQ_RC_INTERNAL_ERROR, "new sub-context");
    return nullptr;
  }
  ZQ_context* s = zq->routines.new_subproblem(zq, quietPuts, nullptr, zq->user_params, kZqKindMipNode);
  // A sub-context is not made only for want of memory.
  if (!c(s ? 0 : ZQ_RC_OUT_OF_MEMORY, "new sub-context")) return nullptr;
  // Stored on the node before the copy is tried, so that fail() finds and frees the sub-context if
  // the copy fails.
  node->sub = s;
  if (copyProblem && !c(zq->routines.copy_problem(zq, s, 0, 0), "copy of the problem")) return nullptr;
  // The options come first and the fixed settings after them: in the other order a non-default
  // host option, such as its outlev, would overwrite the quiet value set here.
  copyNondefaultOptions(zq, s);
  ZqOptions& o = s->opt;
  // Convexity is taken over only from an existing minlp record; without one the sub-problem counts
  // as not convex.
  o.convex = zq->mip.minlp && zq->mip.minlp->convex ? 1 : 0;
  o.outlev = 0;
  o.outmode = 0;
  o.debug = 0;
  o.bar_refinement = 1;
  o.datacheck = 0;
  o.derivcheck = 0;
  o.out_csvinfo = 0;
  o.out_jsoninfo = 0;
  o.simplex_maxit = 0;
  // A problem of the host's kind solved at a node without parent (the root,
  // the heuristics' own nodes) takes the root's algorithm.
  o.algorithm = !node->is_app_nlp ? zq->opt.mip_lpalg : !node->parent ? zq->opt.mip_rootalg : zq->opt.mip_nodealg;
  s->mip.head_suppress = 1;
  // Depends on the parent link alone, so a heuristic's own node without a parent is marked as a
  // root node too.
  s->mip.root_node = node->parent ? 0 : 1;
  return s;
}

// Bound type of host row i. Given types win; otherwise the type follows from the bounds, where a
// missing array or a value at or beyond bndrange counts as no bound on that side. Bounds 2 and 2
// give 4, bounds 2 and 5 give 3, a lower bound alone gives 1, an upper bound alone 2 and none 0.
int conTypeOf(const ZQ_context* zq, int i) {
  if (zq->con_bnd_types) return zq->con_bnd_types[i];
  const double range = zq->opt.bndrange;
  const bool lo = zq->con_lo_bnds && zq->con_lo_bnds[i] > -range;
  const bool up = zq->con_up_bnds && zq->con_up_bnds[i] < range;
  if (lo && up) return zq->con_lo_bnds[i] == zq->con_up_bnds[i] ? 4 : 3;
  return lo ? 1 : up ? 2 : 0;
}

// Appends the rows of a store after `row` rows and `nz` entries.
void appendStore(const MipLc* lc, int row, int64_t nz, int* types, double* clo, double* cup, int* rows, int* vars,
                 double* vals) {
  if (!lc || MIPLCgetM(lc) == 0) return;
  // Both calls get the same nz, so that each value lands beside the row and variable index of its
  // own entry.
  MIPLCappendConstraints(lc, row, nz, types, clo, cup, rows, vars);
  MIPLCappendJacValues(lc, nz, vals);
}

// Adds the rows of the root cut store to the sub-problem after its first
// `first` rows. False when a definition call fails (kept in c).
bool addStoreRows(ZQ_context* zq, ZQ_context* s, const MipLc* lc, int first, BuildCalls& c) {
  const int mR = lc ? MIPLCgetM(lc) : 0;
  // An empty store is a success without a definition call, so callers need not test for it.
  if (mR == 0) return true;
  const int64_t zR = MIPLCgetNNZ(lc);
  ZqWork<int> types(zq, mR), rows(zq, zR), vars(zq, zR);
  ZqWork<double> clo(zq, mR), cup(zq, mR), vals(zq, zR);
  MIPLCappendConstraints(lc, 0, 0, types.get(), clo.get(), cup.get(), rows.get(), vars.get());
  MIPLCappendJacValues(lc, 0, vals.get());
  // The store numbers its rows from 0 here, while the sub-problem already has `first` rows: with
  // first 10, an entry of cut 2 moves to row 12. Without the shift the entries would go into the
  // host's rows.
  for (int64_t k = 0; k < zR; ++k) rows[k] += first;
  if (!c(ZQ_add_cons(s, mR, nullptr), "ZQ_add_cons", true)) return false;
  for (int i = 0; i < mR; ++i) {
    if (!c(ZQ_set_con_lobnd(s, first + i, clo[i]), "ZQ_set_con_lobnd", true) ||
        !c(ZQ_set_con_upbnd(s, first + i, cup[i]), "ZQ_set_con_upbnd", true)) {
      return false;
    }
  }
  // Rows without entries are complete once their bounds are set, so the structure call is left
  // out.
  return zR == 0 || c(ZQ_add_con_linear_struct(s, zR, rows.get(), vars.get(), vals.get()), "ZQ_add_con_linear_struct",
                      true);
}

}  // namespace

// The sign lets the variable, which is never negative, repair the violated side. A row >= 5 with
// activity 3 needs +1 and the value 2; a row <= 4 with activity 7 needs -1 and the value 3.
// Two-sided rows need both directions: this gives the -1 of the first variable, and the caller
// gives +1 to the second.
int NODEelasticCount(int conType, double* firstCoef) {
  if (conType == 3 || conType == 4) {
    *firstCoef = -1.0;
    return 2;
  }
  *firstCoef = conType == 1 ? 1.0 : -1.0;
  // A free row (type 0) takes this path as well and gets one variable with -1, so every row has at
  // least one elastic variable.
  return 1;
}

int NODEinitHQGRelaxation(ZQ_context* zq, const MipLc* master, const MipLc* rootCuts, const double* lo,
                          const double* up, ZqBbNode* node) {
  // The flags are set before newNodeContext, which reads is_app_nlp to choose the algorithm: 0
  // here leads to mip_lpalg.
  node->is_app_nlp = node->is_fixed_int = node->is_feas_pump = node->is_sbranch = node->is_mpec = 0;
  const int n = zq->app_n;
  const int n1 = n + 1;
  const int mM = master ? MIPLCgetM(master) : 0, mR = rootCuts ? MIPLCgetM(rootCuts) : 0;
  const int64_t zM = master ? MIPLCgetNNZ(master) : 0, zR = rootCuts ? MIPLCgetNNZ(rootCuts) : 0;
  const int m1 = mM + mR;
  const int64_t nnz = zM + zR;
  // This exit comes before newNodeContext, so it prints no message and leaves the node's
  // sub-context as it was.
  if (m1 <= 0 || nnz <= 0) return ZQ_RC_INTERNAL_ERROR;
  BuildCalls c(zq, node);
  ZQ_context* s = newNodeContext(zq, node, 0, c);
  if (!s) return c.fail();
  ZqWork<double> xlo(zq, n1), xup(zq, n1), clo(zq, m1), cup(zq, m1), vals(zq, nnz);
  ZqWork<int> types(zq, m1), rows(zq, nnz), vars(zq, nnz);
  std::copy_n(lo, n, xlo.get());
  std::copy_n(up, n, xup.get());
  // eta is variable n, one past the host's last, and has no bounds of its own; only the rows limit
  // it.
  xlo[n] = -kZqInfBound;
  xup[n] = kZqInfBound;
  // The two stores share one set of arrays, master first. With 3 master rows of 8 entries in all,
  // the root cuts start at row 3 and entry 8; m1 and nnz are sized for both.
  appendStore(master, 0, 0, types.get(), clo.get(), cup.get(), rows.get(), vars.get(), vals.get());
  appendStore(rootCuts, mM, zM, types.get(), clo.get(), cup.get(), rows.get(), vars.get(), vals.get());
  const int eta = n;
  const double one = 1.0;
  // Every row of the master is a cut: a linearisation or a root cut.
  if (!c(ZQ_add_vars(s, n1, nullptr), "ZQ_add_vars") || !c(ZQ_set_var_lobnds_all(s, xlo.get()), "ZQ_set_var_lobnds_all") ||
      !c(ZQ_set_var_upbnds_all(s, xup.get()), "ZQ_set_var_upbnds_all") ||
      !c(ZQ_add_cons(s, m1, nullptr), "ZQ_add_cons", true) ||
      !c(ZQ_set_con_lobnds_all(s, clo.get()), "ZQ_set_con_lobnds_all", true) ||
      !c(ZQ_set_con_upbnds_all(s, cup.get()), "ZQ_set_con_upbnds_all", true) ||
      !c(ZQ_add_con_linear_struct(s, nnz, rows.get(), vars.get(), vals.get()), "ZQ_add_con_linear_struct", true) ||
      !c(ZQ_set_obj_goal(s, zq->obj_goal), "ZQ_set_obj_goal") ||
      !c(ZQ_add_obj_linear_struct(s, 1, &eta, &one), "ZQ_add_obj_linear_struct")) {
    return c.fail();
  }
  // The host's variable types, eta continuous.
  zqAlloc(s, &s->mip.parent_var_types, n1);
  // Only the host's n types are copied; the extra last entry for eta is set separately because
  // var_types has no place for it.
  if (zq->var_types) std::copy_n(zq->var_types, n, s->mip.parent_var_types);
  s->mip.parent_var_types[n] = 0;
  // A start is given only when the host has a point, and just its first n entries come from there.
  if (zq->app_x) {
    ZqWork<double> x0(zq, n1);
    std::copy_n(zq->app_x, n, x0.get());
    if (!c(ZQ_set_var_primal_init_values_all(s, x0.get()), "ZQ_set_var_primal_init_values_all")) return c.fail();
  }
  return 1;
}

int NODEinitFeasPump(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, const double* x0,
                     const double* xr, ZqBbNode* node) {
  node->is_app_nlp = node->is_feas_pump = 1;
  node->is_feas_nlp = node->is_fixed_int = node->is_sbranch = node->is_mpec = 0;
  const int n = zq->app_n, m = zq->app_m;
  // Counts the general integers (type 1). The binaries get no distance variables or rows; the
  // wrapper's evaluations take care of them.
  int t = 0;
  for (int j = 0; j < n; ++j) {
    if (zq->var_types && zq->var_types[j] == 1) ++t;
  }
  BuildCalls c(zq, node);
  ZQ_context* s = newNodeContext(zq, node, 1, c);
  if (!s) return c.fail();
  // Replaces the node kind given at creation, so that the sub-problem is known as a feasibility
  // pump.
  s->sub_kind = kZqKindFeasPump;
  const int n1 = n + 2 * t;
  zqAlloc(zq, &node->feas_pump_point, std::max(n, 1));
  // The node keeps its own copy of xr because the wrapper's xRef points to it during the solve; it
  // must live as long as the wrapper is in use.
  std::copy_n(xr, n, node->feas_pump_point);
  zql_malloc(zq, reinterpret_cast<void**>(&node->wrapper), sizeof(EvalWrapperType));
  EvalWrapperType* w = node->wrapper;
  w->reserved0 = 1;
  w->distance = 1;
  // The wrapper holds the sizes of both problems. These must agree with what is defined below: 2
  // general integers, for example, add 4 variables, 2 rows and 6 Jacobian entries, before the root
  // cuts.
  w->parentN = n;
  w->parentM = m;
  w->parentNnzJ = zq->app_nnzJ;
  w->parentNnzH = zq->app_nnzH;
  w->subN = n1;
  w->subM = m + t + (rootCuts ? MIPLCgetM(rootCuts) : 0);
  w->subNnzJ = zq->app_nnzJ + 3 * int64_t(t) + (rootCuts ? MIPLCgetNNZ(rootCuts) : 0);
  w->subNnzH = zq->app_nnzH;
  w->parent = zq;
  w->xRef = node->feas_pump_point;
  // Takes the place of the host's user_params given at creation; the wrapper leads back to the
  // host through its parent field.
  s->user_params = w;
  // The host's types, the distance variables continuous.
  zqAlloc(s, &s->mip.parent_var_types, std::max(n1, 1));
  if (zq->var_types) std::copy_n(zq->var_types, n, s->mip.parent_var_types);
  ZqWork<double> xlo(zq, n1), xup(zq, n1), x(zq, n1), clo(zq, t), vals(zq, 3 * int64_t(t));
  ZqWork<int> rows(zq, 3 * int64_t(t)), vars(zq, 3 * int64_t(t));
  std::copy_n(lo, n, xlo.get());
  std::copy_n(up, n, xup.get());
  std::copy_n(x0, n, x.get());
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (!zq->var_types || zq->var_types[j] != 1) continue;
    // The k-th general integer owns variables n + 2k and n + 2k + 1, row m + k and entries 3k to
    // 3k + 2. With n = 10 and k = 1, p is 12 and q is 13. The counter k advances only for type 1,
    // in the same order as the count t.
    const int p = n + 2 * k, q = p + 1;
    xlo[p] = xlo[q] = 0.0;
    xup[p] = xup[q] = kZqInfBound;
    // The row reads x - p + q = xr[j], so minimising p + q measures |x - xr[j]|. For xr[j] = 3, x
    // = 5 gives p = 2 and q = 0, while x = 2 gives p = 0 and q = 1.
    clo[k] = xr[j];
    const int64_t z = 3 * int64_t(k);
    rows[z] = rows[z + 1] = rows[z + 2] = m + k;
    vars[z] = j;
    vars[z + 1] = p;
    vars[z + 2] = q;
    vals[z] = 1.0;
    vals[z + 1] = -1.0;
    vals[z + 2] = 1.0;
    ++k;
  }
  // The variables are added before the bounds because the bound arrays hold n + 2t values. With t
  // = 0 the calls that would add nothing are skipped.
  if ((t > 0 && !c(ZQ_add_vars(s, 2 * t, nullptr), "ZQ_add_vars")) ||
      !c(ZQ_set_var_lobnds_all(s, xlo.get()), "ZQ_set_var_lobnds_all") ||
      !c(ZQ_set_var_upbnds_all(s, xup.get()), "ZQ_set_var_upbnds_all") ||
      (t > 0 && !c(ZQ_add_cons(s, t, nullptr), "ZQ_add_cons"))) {
    return c.fail();
  }
  // Equal lower and upper bounds make these rows equalities.
  for (int i = 0; i < t; ++i) {
    if (!c(ZQ_set_con_lobnd(s, m + i, clo[i]), "ZQ_set_con_lobnd") ||
        !c(ZQ_set_con_upbnd(s, m + i, clo[i]), "ZQ_set_con_upbnd")) {
      return c.fail();
    }
  }
  // The root cuts start at row m + t, behind the distance rows. The goal is set to 0 because the
  // distance is minimised even when the host maximises.
  if ((t > 0 && !c(ZQ_add_con_linear_struct(s, 3 * int64_t(t), rows.get(), vars.get(), vals.get()),
                   "ZQ_add_con_linear_struct")) ||
      !addStoreRows(zq, s, rootCuts, m + t, c) || !c(ZQ_set_obj_goal(s, 0), "ZQ_set_obj_goal") ||
      !c(ZQ_set_var_primal_init_values_all(s, x.get()), "ZQ_set_var_primal_init_values_all")) {
    return c.fail();
  }
  s->opt.honorbnds = 1;
  s->opt.ms_enable = 0;
  return 1;
}

// Needs no wrapper: the objective and goal stay those of the copied problem, and the sub-problem
// keeps the kind newNodeContext gave it.
int NODEinitMPEC(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, ZqBbNode* node) {
  node->is_app_nlp = node->is_mpec = 1;
  node->is_feas_nlp = node->is_fixed_int = node->is_feas_pump = node->is_sbranch = 0;
  const int n = zq->app_n, m = zq->app_m;
  int b = 0;
  for (int j = 0; j < n; ++j) {
    if (zq->var_types && zq->var_types[j] == 2) ++b;
  }
  BuildCalls c(zq, node);
  ZQ_context* s = newNodeContext(zq, node, 1, c);
  if (!s) return c.fail();
  const int n1 = n + b;
  ZqWork<double> xlo(zq, n1), xup(zq, n1), x(zq, n1), one(zq, b, 1.0), vals(zq, 2 * int64_t(b));
  ZqWork<int> rows(zq, 2 * int64_t(b)), vars(zq, 2 * int64_t(b)), first(zq, b), second(zq, b);
  std::copy_n(lo, n, xlo.get());
  std::copy_n(up, n, xup.get());
  if (zq->app_x) std::copy_n(zq->app_x, n, x.get());
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (!zq->var_types || zq->var_types[j] != 2) continue;
    // The k-th binary owns slack n + k, row m + k and entries 2k and 2k + 1. With n = 10, m = 4
    // and k = 1, the slack is variable 11 in row 5.
    const int sk = n + k;
    xlo[sk] = 0.0;
    xup[sk] = 1.0;
    const int64_t z = 2 * int64_t(k);
    rows[z] = rows[z + 1] = m + k;
    vars[z] = j;
    vars[z + 1] = sk;
    vals[z] = vals[z + 1] = 1.0;
    // Pairs the binary with its slack. With x + s = 1 and one of the two at 0, x can only be 0 or
    // 1, which is how integrality is kept without branching.
    first[k] = j;
    second[k] = sk;
    ++k;
  }
  if ((b > 0 && !c(ZQ_add_vars(s, b, nullptr), "ZQ_add_vars")) ||
      !c(ZQ_set_var_lobnds_all(s, xlo.get()), "ZQ_set_var_lobnds_all") ||
      !c(ZQ_set_var_upbnds_all(s, xup.get()), "ZQ_set_var_upbnds_all") ||
      (b > 0 && !c(ZQ_add_cons(s, b, nullptr), "ZQ_add_cons"))) {
    return c.fail();
  }
  for (int i = 0; i < b; ++i) {
    if (!c(ZQ_set_con_lobnd(s, m + i, 1.0), "ZQ_set_con_lobnd") || !c(ZQ_set_con_upbnd(s, m + i, 1.0), "ZQ_set_con_upbnd")) {
      return c.fail();
    }
  }
  if ((b > 0 && !c(ZQ_add_con_linear_struct(s, 2 * int64_t(b), rows.get(), vars.get(), vals.get()),
                   "ZQ_add_con_linear_struct")) ||
      !addStoreRows(zq, s, rootCuts, m + b, c) ||
      !c(ZQ_set_var_primal_init_values_all(s, x.get()), "ZQ_set_var_primal_init_values_all") ||
      (b > 0 && !c(ZQL_addcompcons(s, b, first.get(), second.get()), "ZQL_addcompcons"))) {
    return c.fail();
  }
  ZqOptions& o = s->opt;
  // Overrides the value newNodeContext took from the host: complementarity makes the feasible set
  // nonconvex even when the host's relaxation is convex. These settings must follow
  // newNodeContext, or it would replace them.
  o.convex = 0;
  o.bar_penaltycons = 0;
  o.ms_enable = 1;
  o.ms_maxsolves = 1;
  o.ms_terminate = 2;
  o.maxit = 1000;
  return 1;
}

int NODEinitFeasFixedInt(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, const int* y,
                         ZqBbNode* node) {
  node->is_app_nlp = node->is_feas_nlp = node->is_fixed_int = 1;
  node->is_feas_pump = node->is_sbranch = node->is_mpec = 0;
  const int n = zq->app_n, m = zq->app_m;
  // First of two passes over the rows. The count fixes the array sizes, so the second pass must
  // use the same types and the same NODEelasticCount.
  int e = 0;
  for (int i = 0; i < m; ++i) {
    double coef = 0.0;
    e += NODEelasticCount(conTypeOf(zq, i), &coef);
  }
  const int mR = rootCuts ? MIPLCgetM(rootCuts) : 0;
  const int64_t zR = rootCuts ? MIPLCgetNNZ(rootCuts) : 0;
  BuildCalls c(zq, node);
  ZQ_context* s = newNodeContext(zq, node, 1, c);
  if (!s) return c.fail();
  s->sub_kind = kZqKindElastic;
  const int n1 = n + e;
  // The wrapper tells the evaluations that the objective is the sum of the
  // elastic variables.
  zql_malloc(zq, reinterpret_cast<void**>(&node->wrapper), sizeof(EvalWrapperType));
  // The sizes must match the definition below: e more variables, one Jacobian entry for each of
  // them, and the rows and entries of the root cuts.
  EvalWrapperType* w = node->wrapper;
  w->reserved0 = 1;
  w->slackObj = 1;
  w->reserved2 = 1;
  w->parentN = n;
  w->parentM = m;
  w->parentNnzJ = zq->app_nnzJ;
  w->parentNnzH = zq->app_nnzH;
  w->subN = n1;
  w->subM = m + mR;
  w->subNnzJ = zq->app_nnzJ + e + zR;
  w->subNnzH = zq->app_nnzH;
  w->parent = zq;
  s->user_params = w;
  const int64_t nnz = e + zR;
  ZqWork<double> xlo(zq, n1), xup(zq, n1), clo(zq, mR), cup(zq, mR), vals(zq, nnz);
  ZqWork<int> types(zq, mR), rows(zq, nnz), vars(zq, nnz);
  std::copy_n(lo, n, xlo.get());
  std::copy_n(up, n, xup.get());
  for (int j = 0; j < n; ++j) {
    // Equal bounds fix both integer kinds at y, which overrides lo and up; continuous variables
    // keep their range. y is indexed by variable, not by integer count.
    if (zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2)) xlo[j] = xup[j] = double(y[j]);
  }
  for (int k = n; k < n1; ++k) {
    xlo[k] = 0.0;
    xup[k] = kZqInfBound;
  }
  // Elastic entries in the host's rows, then the root cuts' rows.
  int v = n;
  int64_t z = 0;
  for (int i = 0; i < m; ++i) {
    double coef = 0.0;
    // A ranged row 2 whose first elastic variable is v gives the entries (2, v, -1) and (2, v + 1,
    // +1). After the loop z equals e, and v has reached n1.
    const int count = NODEelasticCount(conTypeOf(zq, i), &coef);
    for (int k = 0; k < count; ++k, ++z) {
      rows[z] = i;
      vars[z] = v++;
      vals[z] = k == 0 ? coef : 1.0;
    }
  }
  if (rootCuts && mR > 0) {
    // The row offset is 0 because types, clo and cup hold only the cuts' rows, whereas the entries
    // go behind the z elastic ones. The loop then moves just those entries past the host's rows:
    // with m = 4, cut row 1 becomes row 5.
    MIPLCappendConstraints(rootCuts, 0, z, types.get(), clo.get(), cup.get(), rows.get(), vars.get());
    MIPLCappendJacValues(rootCuts, z, vals.get());
    for (int64_t k = z; k < nnz; ++k) rows[k] += m;
  }
  // The rows added are the root cuts'; their entries share one call with
  // the elastic variables'.
  if ((e > 0 && !c(ZQ_add_vars(s, e, nullptr), "ZQ_add_vars")) ||
      !c(ZQ_set_var_lobnds_all(s, xlo.get()), "ZQ_set_var_lobnds_all") ||
      !c(ZQ_set_var_upbnds_all(s, xup.get()), "ZQ_set_var_upbnds_all") ||
      (mR > 0 && !c(ZQ_add_cons(s, mR, nullptr), "ZQ_add_cons", true))) {
    return c.fail();
  }
  for (int i = 0; i < mR; ++i) {
    if (!c(ZQ_set_con_lobnd(s, m + i, clo[i]), "ZQ_set_con_lobnd", true) ||
        !c(ZQ_set_con_upbnd(s, m + i, cup[i]), "ZQ_set_con_upbnd", true)) {
      return c.fail();
    }
  }
  // The goal is 0 whatever the host's is, since the sum of the elastic variables is to be
  // minimised.
  if ((nnz > 0 && !c(ZQ_add_con_linear_struct(s, nnz, rows.get(), vars.get(), vals.get()), "ZQ_add_con_linear_struct")) ||
      !c(ZQ_set_obj_goal(s, 0), "ZQ_set_obj_goal")) {
    return c.fail();
  }
  if (zq->app_x) {
    ZqWork<double> x0(zq, n1);
    std::copy_n(zq->app_x, n, x0.get());
    if (!c(ZQ_set_var_primal_init_values_all(s, x0.get()), "ZQ_set_var_primal_init_values_all")) return c.fail();
  }
  return 1;
}

void initExtraArraysLiftedCuts(ZQ_context* zq) {
  // With any other setting nothing is made, so code that uses these arrays has to depend on the
  // same option value.
  if (zq->opt.mip_knapsack != optWord("mip_knapsack", "tree")) return;
  ZqMipState& s = zq->mip;
  const int n = std::max(zq->app_n, 1);
  // Array 11 has a single entry, the others one per variable; n is at least 1, so that a problem
  // without variables still asks for a non-empty block.
  for (int k = 0; k < 14; ++k) zqAlloc(zq, &s.ks_iwork[k], k == 11 ? 1 : n);
  for (int k = 0; k < 11; ++k) zqAlloc(zq, &s.ks_dwork[k], n);
  zql_malloc(zq, reinterpret_cast<void**>(&s.ks_items), int64_t(n) * int64_t(sizeof(KnapsackItem)));
}

// Does not look at mip_knapsack, so it also serves after an allocation that stopped halfway. The
// loops take references, so zqFree gets the address of the context's own pointer.
void freeExtraArraysLiftedCuts(ZQ_context* zq) {
  ZqMipState& s = zq->mip;
  for (int* & a : s.ks_iwork) zqFree(&a);
  for (double* & a : s.ks_dwork) zqFree(&a);
  zql_free(reinterpret_cast<void**>(&s.ks_items));
}
