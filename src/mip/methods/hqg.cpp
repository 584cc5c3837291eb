// The hybrid Quesada-Grossmann method.
#include "mip/methods/hqg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "active/lp_claims.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "cuts/miplc.h"
#include "eval/dispatch.h"
#include "mip/bnb/bnb_builders.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/bnb_tree.h"
#include "mip/record/minlp.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "zoquel.h"

// Runs the single-tree hybrid method on the node tree that the root phase leaves behind. One
// master LP is shared by all nodes: it holds the linear rows and tangent rows of the nonlinear
// functions, over the model's variables plus one extra column, eta, for the objective. Each pass
// takes a node and solves the master within its bounds. A fractional point is branched on, while
// an integral one leads to a solve with the integers fixed, or to a feasibility problem if that is
// infeasible, whose point adds rows. The node is then queued again, closed or split, and the gap
// test follows.
struct ZqHqg {
  ZQ_context* zq = nullptr;
  ZqMinlp* rec = nullptr;
  SeqSearch* s = nullptr;
  // Progress mark written by runHqg: 3 between nodes, 4 node chosen, 5 master solve, 6 integrality
  // check, 7 and 8 fixed-integer solve and its rows, 10 and 11 the same for the feasibility
  // problem, 14 rounding, 15 branching on a fractional point.
  int state = 0;
  int debug_level = 0;
  FILE* debug_file = nullptr;
  MipLc* master = nullptr;
  // Constraints and Jacobian entries that remain after the linear rows are taken out, set when the
  // master is built.
  int nl_rows = 0;
  int64_t nl_nnz = 0;
  // Whether the latest fixed-integer objective beat the incumbent that stood before it was
  // offered.
  int fixed_better = 0;
  // Fractional integer variables at the node's master point; -1 until such a point has been
  // counted.
  int iinf = -1;
  // The integer assignment a re-queued node was re-queued with.
  std::unordered_map<const ZqBbNode*, std::vector<double>> resolving;
};

namespace {

// Stands for an open side in the rows built here.
constexpr double kInfRow = DBL_MAX;
constexpr int kHqgFinished = 17;

// Codes from 0 down to -199 are taken as having a usable point, -200 to -299 as infeasible;
// anything else is a failed solve.
bool feasibleRc(int rc) { return rc <= 0 && rc >= -199; }
bool infeasibleRc(int rc) { return rc <= -200 && rc >= -299; }
// These two end the whole method; other failures only cause the node to be split.
bool fatalRc(int rc) { return rc == ZQ_RC_OUT_OF_MEMORY || rc == ZQ_RC_USER_TERMINATION; }

void debugText(const ZqHqg* h, const char* text) {
  if (h->debug_level == 1 && h->debug_file) {
    std::fputs(text, h->debug_file);
    std::fflush(h->debug_file);
  }
}

void debugMaster(const ZqHqg* h, const char* title) {
  if (h->debug_level == 1 && h->debug_file && h->master) MIPLCdump(h->debug_file, h->master, title);
}

// Without a type array every constraint counts as nonlinear, so it is linearised at points instead
// of being entered once.
bool isLinearCon(const ZQ_context* zq, int i) { return zq->con_types && zq->con_types[i] == 1; }

// Jacobian positions of each constraint, in Jacobian order.
std::vector<std::vector<int64_t>> rowsOfJacobian(const ZQ_context* zq) {
  std::vector<std::vector<int64_t>> rows(size_t(std::max(zq->app_m, 0)));
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    const int i = zq->jac_index_cons[k];
    // Entries with a row index outside the model are skipped, so they never index past the row
    // list.
    if (i >= 0 && i < zq->app_m) rows[size_t(i)].push_back(k);
  }
  return rows;
}

// A batch of rows under construction.
struct Batch {
  // Rows are held as triplets: offsets gives the row number of each entry within the batch, not a
  // start position.
  std::vector<double> lo, up, vals;
  std::vector<int> offsets, vars;
  void add(double l, double u) {
    lo.push_back(l);
    up.push_back(u);
  }
  // Needs an earlier add, since the entry goes to the last row; with no row the index would be -1.
  void entry(int j, double a) {
    offsets.push_back(int(lo.size()) - 1);  // the row last added
    vars.push_back(j);
    vals.push_back(a);
  }
  void flush(MipLc* lc) {
    if (lo.empty()) return;
    MIPLCaddConstraints(int(lo.size()), lo.data(), up.data(), int64_t(vars.size()), offsets.data(), vars.data(),
                        vals.data(), lc);
  }
};

// eta >= f + g (x' - x) (<= when maximising): g x' - eta against g x - f.
void objectiveRow(const ZQ_context* zq, double f, const double* x, const double* g, Batch& b) {
  const int n = zq->app_n;
  // Example when minimising f = x*x at x = 3: f = 9 and g = 6 give r = -9 + 18 = 9, so the row is
  // 6x' - eta <= 9. At x' = 3 this forces eta >= 9.
  double r = -f;
  for (int j = 0; j < n; ++j) r += g[j] * x[j];
  if (zq->obj_goal == 1) b.add(r, kInfRow);
  else b.add(-kInfRow, r);
  for (int j = 0; j < n; ++j) {
    if (g[j] != 0.0) b.entry(j, g[j]);
  }
  // Column n, just past the model's variables, is eta.
  b.entry(n, -1.0);
}

// Evaluates values and first derivatives at x on the host; 0 or the code
// that ends the method.
int evaluateAt(ZqHqg* h, const double* x, double* f, double* c, double* g, double* jac) {
  ZQ_context* zq = h->zq;
  void* user = h->s->user;
  // Values are computed first, then derivatives at the same point. A failure returns the context's
  // own negative code if one is recorded, else the evaluation error, and the callers return any
  // nonzero result at once.
  const int r = callbackForFC(zq, 1, x, nullptr, f, c, g, jac, nullptr, nullptr, user);
  if (r < 0) {
    zql_printf(zq, "*** Error evaluating FC.\n");
    return r == ZQ_RC_EVAL_ERR ? r : (zq->return_code < 0 ? zq->return_code : ZQ_RC_EVAL_ERR);
  }
  if (evaluateGA(zq, const_cast<double*>(x), f, c, g, jac, nullptr, nullptr, nullptr, user) != 0) {
    zql_printf(zq, "*** Error evaluating gradients.\n");
    return zq->return_code < 0 ? zq->return_code : ZQ_RC_EVAL_ERR;
  }
  return 0;
}

void updateRootBound(ZqHqg* h, ZqBbNode* node) {
  SeqSearch& s = *h->s;
  ZqBbNode* root = s.tree->root;
  // The root has no parent to pass a bound to, so its own bound counts as changed; for other nodes
  // only a change that propagation reports goes further.
  const bool changed = node == root ? true : NODEpropagateBoundUpTheTree(node) != 0;
  if (!changed || !root->has_bound) return;
  // Node bounds are kept multiplied by s.sign; multiplying again gives back the model's own
  // objective sense for the record.
  const double b = s.sign * root->bound;
  if (!h->rec->root_set || h->rec->root_bound != b) {
    h->rec->root_set = 1;
    h->rec->root_bound = b;
    MINLPBupdateBoundJSON(h->rec);
  }
}

void finishNode(ZqHqg* h, ZqBbNode* node, int status) {
  // The map is keyed by node address, so a stale entry would be matched by a later node allocated
  // at the same place.
  h->resolving.erase(node);
  NODEfreeZC(node);
  NODEsetTreeStatus(status, node);
}

void markInfeasible(ZqHqg* h, ZqBbNode* node) {
  // The largest value is the worst one in the sign-adjusted sense of node bounds. It is passed up
  // the tree before the node is closed.
  node->bound = DBL_MAX;
  node->has_bound = 1;
  updateRootBound(h, node);
  finishNode(h, node, kZqNodeInfeasible);
}

void branch(ZqHqg* h, ZqBbNode* node, const double* x) {
  SeqSearch& s = *h->s;
  // The children get other bounds, so the remembered assignment ends with this node.
  h->resolving.erase(node);
  NODEfreeZC(node);
  std::vector<double> at(x, x + s.n);
  // An LP point can lie outside a bound by the solver's tolerance, for example 3.0000001 with an
  // upper bound of 3; clipping keeps the branching point inside the node's box.
  for (int j = 0; j < s.n; ++j) at[size_t(j)] = std::min(std::max(at[size_t(j)], node->lo[j]), node->up[j]);
  SEQBNBbranchNode(s, node, at.data(), node->bound, node->bound);
}

bool resolvingSame(const ZqHqg* h, const ZqBbNode* node, const double* x) {
  const auto it = h->resolving.find(node);
  if (it == h->resolving.end()) return false;
  const ZQ_context* zq = h->zq;
  for (int j = 0; j < zq->app_n; ++j) {
    // Both sides are rounded, so an exact comparison works; continuous variables are ignored and
    // may differ between visits.
    if (isIntVar(zq, j) && std::round(x[j]) != it->second[size_t(j)]) return false;
  }
  return true;
}

void setResolving(ZqHqg* h, const ZqBbNode* node, const double* x) {
  // Creates the entry or overwrites the one from an earlier visit, so only the latest assignment
  // is remembered.
  std::vector<double>& v = h->resolving[node];
  v.assign(size_t(h->zq->app_n), 0.0);
  for (int j = 0; j < h->zq->app_n; ++j) v[size_t(j)] = std::round(x[j]);
}

// Solves the sub-problem the node's own sub-context holds; its point (all
// its variables) in xs, its objective in *obj.
int solveNodeSub(ZqHqg* h, ZqBbNode* node, int slot, std::vector<double>& xs, double* obj) {
  SeqSearch& s = *h->s;
  ZQ_context* zq = h->zq;
  ZQ_context* sub = node->sub;
  sub->user_params = s.user;
  // Set just before the solve, as the node may have been built when more time was left.
  SEQBNBsetSubTimeLimits(zq, sub);
  if (zq->profile) {
    startTimer(zq->profile, kZqMipSlotNodes);
    startTimer(zq->profile, slot);
  }
  const int rc = ZQ_solve(sub);
  if (zq->profile) {
    stopTimer(zq->profile, slot);
    stopTimer(zq->profile, kZqMipSlotNodes);
  }
  // Checked after the timers are stopped, because this leaves the function by a throw.
  if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
  const int ns = sub->app_n, ms = sub->app_m;
  // Sized by the sub-problem, which can have more variables than the model (the master has eta),
  // so callers copy only the first n values.
  xs.assign(size_t(std::max(ns, 1)), 0.0);
  std::vector<double> lam(size_t(ns + ms + 1), 0.0);
  int status = 0, iters = 0;
  *obj = 0.0;
  ZQ_get_solution(sub, &status, obj, xs.data(), lam.data());
  ZQ_get_number_iters(sub, &iters);
  MINLPBupdateZoquelInfo(rc, h->rec, sub, iters, *obj, 0.0);
  if (slot != kZqMipSlotHqgMaster) return SEQBNBseenCode(s, kZqSubFeasibility, rc);
  // The master is an LP.
  return lpSolveCode(sub, SEQBNBseenCode(s, kZqSubRelaxation, rc));
}

// The gap test after a node: 1 when the method stops there.
bool gapStops(ZqHqg* h) {
  ZqMinlp* rec = h->rec;
  // Without an incumbent there is no gap to test.
  if (!rec->have_inc) return false;
  const ZqOptions& o = h->zq->opt;
  const double gap = MINLPgetOptimalityGap(rec);
  // The divisor is at least 1, so an incumbent near zero does not blow up the relative gap: a gap
  // of 0.1 gives 0.0005 for an incumbent of 200, but stays 0.1 for one of 0.5.
  return gap <= o.mip_opt_gap_abs || gap / std::max(1.0, std::fabs(rec->inc_obj)) <= o.mip_opt_gap_rel;
}

int stopOnGap(ZqHqg* h, const ZqBbNode* node) {
  SeqSearch& s = *h->s;
  // The loop calls the node callback at the start of its next pass, which a gap stop never
  // reaches, so the last node is reported here. A nonzero result replaces the normal return.
  if (const int r = SEQBNBnodeCallback(s, node)) return r;
  debugText(h, "Stopping because optimality gap is small enough.\n");
  const int every = std::max(h->zq->opt.mip_outinterval, 1);
  // Prints a closing line only when the regular interval would not have covered this node; code 5
  // gets it past the interval test.
  if (h->rec->nodes_processed % every != 0) HQGprintNodeIter(h->rec->inc_obj, h, h->iinf, 0, 5);
  return 0;
}

}  // namespace

// The handle borrows the search, context and record, which must outlive it; it owns only the
// master.
ZqHqg* HQGconstruct(SeqSearch& s) {
  auto* h = new ZqHqg;
  h->zq = s.zq;
  h->rec = s.rec;
  h->s = &s;
  h->debug_level = s.rec ? s.rec->debug_level : 0;
  h->debug_file = s.rec ? s.rec->debug_file : nullptr;
  h->iinf = -1;
  return h;
}

void HQGdestruct(ZqHqg* h) {
  if (!h) return;
  MIPLCdestruct(h->master);
  delete h;
}

// Gives 0 for a null handle or before the master is built.
int HQGmasterRows(const ZqHqg* h) { return h && h->master ? MIPLCgetM(h->master) : 0; }

// Builds the master with everything that is exact from the start: the row of a linear objective
// and all linear constraints. The handle keeps ownership of the returned master, and a second call
// on the same handle would overwrite that pointer.
MipLc* initializeHQGM(double f, ZQ_context* zq, ZqHqg* h, const double* x, const double* g, const double* jac) {
  const int n = zq->app_n, m = zq->app_m;
  MipLc* lc = MIPLCconstruct(n + 1, m, zq);
  h->master = lc;
  Batch b;
  if (zq->obj_type == 1) objectiveRow(zq, f, x, g, b);
  const double range = zq->opt.bndrange;
  const auto rows = rowsOfJacobian(zq);
  int linRows = 0;
  int64_t linNnz = 0;
  for (int i = 0; i < m; ++i) {
    if (!isLinearCon(zq, i)) continue;
    const double k = zq->con_constants ? zq->con_constants[i] : 0.0;
    const double lo = zq->con_lo_bnds[i], up = zq->con_up_bnds[i];
    // The row holds only the variable part, so the constant moves to the bounds: a lower bound of
    // 2 with constant 0.5 becomes 1.5. Sides at or beyond bndrange are infinite and stay as they
    // are.
    b.add(lo > -range ? lo - k : lo, up < range ? up - k : up);
    for (const int64_t p : rows[size_t(i)]) b.entry(zq->jac_index_vars[p], jac[p]);
    ++linRows;
    linNnz += int64_t(rows[size_t(i)].size());
  }
  b.flush(lc);
  h->nl_rows = m - linRows;
  h->nl_nnz = zq->app_nnzJ - linNnz;
  debugMaster(h, "TBD here is the initial HQG master LP");
  return lc;
}

// Adds tangent rows at x to the shared master. Mode 0 adds the objective and the constraints with
// a nonzero multiplier; mode 1 adds only constraints violated at x. The rows bind at every node,
// and a tangent is sure to keep all feasible points only where the functions are convex in the
// needed sense.
void addValidIneqs(double f, ZQ_context* zq, ZqHqg* /*h*/, int mode, const double* x, const double* lambda,
                   const double* c, const double* g, const double* jac, MipLc* master) {
  const int m = zq->app_m;
  // A linear objective already has its exact row from initializeHQGM, and another would only
  // duplicate it.
  if (mode == 0 && zq->obj_type != 1) {
    Batch ob;
    objectiveRow(zq, f, x, g, ob);
    ob.flush(master);
  }
  const double range = zq->opt.bndrange;
  const auto rows = rowsOfJacobian(zq);
  Batch b;
  for (int i = 0; i < m; ++i) {
    if (isLinearCon(zq, i)) continue;
    const double lo = zq->con_lo_bnds[i], up = zq->con_up_bnds[i];
    if (mode == 0) {
      // Constraint multipliers are expected first in lambda, so index i is the constraint itself.
      if (lambda && lambda[i] == 0.0) continue;  // a NaN multiplier counts as not 0
    } else if (!(c[i] > up || c[i] < lo)) {
      continue;
    }
    double si = 0.0;
    for (const int64_t p : rows[size_t(i)]) si += jac[p] * x[zq->jac_index_vars[p]];
    // From lo <= c + J(x' - x) <= up, with si = Jx. Example: x*x <= 4 at x = 3 has c = 9, J = 6
    // and si = 18, so the row is 6x' <= 4 - 9 + 18 = 13, which cuts off 3 and keeps 2.
    b.add(lo <= -range ? -kInfRow : lo - c[i] + si, up >= range ? kInfRow : up - c[i] + si);
    for (const int64_t p : rows[size_t(i)]) b.entry(zq->jac_index_vars[p], jac[p]);
  }
  b.flush(master);
}

// Here a is the fractional count (0 integral, -1 unknown), rc the solve's code and code the tag of
// the line. Success or failure is decided from rc, and the layout from a and the output level.
void HQGprintNodeIter(double v, ZqHqg* h, int a, int rc, int code) {
  ZqMinlp* rec = h->rec;
  ZQ_context* zq = h->zq;
  const int level = h->s->outlevel;
  if (level <= 0) return;
  const int every = std::max(zq->opt.mip_outinterval, 1);
  // Off-interval nodes are silent unless the point is integral or a final line is forced.
  if (rec->nodes_processed % every != 0 && a != 0 && code != 5) return;
  const bool brief = level == 1;
  char N[64], T[32], B[96], line[400];
  std::snprintf(N, sizeof N, "%6d  %6d", rec->nodes_processed, h->s->tree ? h->s->tree->num_active : 0);
  const char* P = brief ? "         " : "     ";
  if (brief) T[0] = '\0';
  else std::snprintf(T, sizeof T, "%10.3f", zq->profile ? double(getElapsedTime(zq->profile, kZqWallMip)) : 0.0);
  const char* K = code == 1 ? "pr" : code == 2 ? " f" : code == 3 ? "re" : code == 4 ? "ri" : (code == 0 || code == 5) ? "  " : "??";
  const double bound = MINLPBgetIncumbentBound(rec);
  if (rec->have_inc) {
    if (brief) std::snprintf(B, sizeof B, "%14.6e  %14.6e", bound, rec->inc_obj);
    else std::snprintf(B, sizeof B, "%10.2e  %10.2e ", bound, rec->inc_obj);
  } else {
    if (brief) std::snprintf(B, sizeof B, "%14.6e                ", bound);
    else std::snprintf(B, sizeof B, "%10.2e             ", bound);
  }
  const char mark = a == 0 ? '*' : ' ';
  // Narrower than feasibleRc: codes -1 to -99 are shown as FAILED although the search uses their
  // point.
  const bool normal = rc == 0 || (rc <= -100 && rc >= -199);
  if (rec->nodes_processed == 0) {
    if (brief) std::snprintf(line, sizeof line, "  %s        %14.6e %s  %s\n", N, v, K, B);
    else std::snprintf(line, sizeof line, "  %s        %14.6e %s  %s %s\n", N, v, K, B, T);
  } else if (a > 0 && !normal) {
    if (infeasibleRc(rc)) std::snprintf(line, sizeof line, "  %s  %6d     INFEASIBLE  %s  %s %s\n", N, a, K, B, T);
    else if (rc == -300) std::snprintf(line, sizeof line, "  %s  %6d      UNBOUNDED  %s  %s %s\n", N, a, K, B, T);
    else std::snprintf(line, sizeof line, "  %s  %6d      FAILED %3d %s  %s %s\n", N, a, rc, K, B, T);
  } else if (a > 0) {
    // With fractional variables the count is printed and the objective column stays blank.
    if (brief) std::snprintf(line, sizeof line, "%c %s  %6d                 %s  %s\n", mark, N, a, K, B);
    else std::snprintf(line, sizeof line, "%c %s  %6d             %s  %s %s\n", mark, N, a, K, B, T);
  } else if (normal && a == -1) {
    if (brief) std::snprintf(line, sizeof line, "  %s          %14.6e %s  %s\n", N, v, K, B);
    else std::snprintf(line, sizeof line, "  %s          %10.2e %s  %s %s\n", N, v, K, B, T);
  } else if (normal) {
    if (brief) std::snprintf(line, sizeof line, "%c %s  %6d  %14.6e %s  %s\n", mark, N, a, v, K, B);
    else std::snprintf(line, sizeof line, "%c %s  %6d  %10.2e %s  %s %s\n", mark, N, a, v, K, B, T);
  } else if (infeasibleRc(rc)) {
    std::snprintf(line, sizeof line, "  %s %s   INFEASIBLE  %s  %s %s\n", N, P, K, B, T);
  } else if (rc == -300) {
    std::snprintf(line, sizeof line, "  %s %s    UNBOUNDED  %s  %s %s\n", N, P, K, B, T);
  } else {
    std::snprintf(line, sizeof line, "  %s %s   FAILED %3d %s  %s %s\n", N, P, rc, K, B, T);
  }
  MINLPBprintfM(rec, line);
  if (rec->have_inc) {
    // When minimising, the bound should not exceed the incumbent: an incumbent of 10 and a bound
    // of 12 give -2 and a warning if the absolute tolerance is below 2. Maximising flips the sign
    // first.
    double gap = rec->inc_obj - bound;
    if (zq->obj_goal == 1) gap = -gap;
    if (gap < -zq->opt.mip_opt_gap_abs) MINLPBprintfM(rec, "  WARNING -- optimality gap is negative\n");
  }
}

namespace {

// Builds the master at the root point, queues the root and loops until a limit, an empty tree, a
// closed gap or an error gives the return code.
int runHqg(ZqHqg* h, const double* rootX, double rootObj) {
  SeqSearch& s = *h->s;
  ZQ_context* zq = h->zq;
  ZqMinlp* rec = h->rec;
  const ZqOptions& o = zq->opt;
  const int n = s.n, m = s.m;
  std::vector<double> x(rootX, rootX + n), c(size_t(std::max(evalValueCount(zq), 1))), g(size_t(std::max(n, 1))),
      jac(size_t(std::max<int64_t>(evalJacobianCount(zq), 1))), xs, xw(size_t(std::max(n, 1)));
  std::vector<int> y(size_t(std::max(n, 1)));
  double f = rootObj;

  // The master from the root relaxation's point.
  if (rec->linear) {
    // Linear rows and a linear objective keep the derivatives of the start.
    std::copy_n(zq->obj_grad, n, g.data());
    if (zq->app_nnzJ > 0) std::copy_n(zq->jac, zq->app_nnzJ, jac.data());
    initializeHQGM(f, zq, h, x.data(), g.data(), jac.data());
  } else {
    if (const int r = evaluateAt(h, x.data(), &f, c.data(), g.data(), jac.data())) return r;
    initializeHQGM(f, zq, h, x.data(), g.data(), jac.data());
    // The multipliers of the root relaxation are gone after the heuristics:
    // every nonlinear constraint is linearised there.
    std::vector<double> all(size_t(n + m + 1), std::nan(""));
    addValidIneqs(f, zq, h, 0, x.data(), all.data(), c.data(), g.data(), jac.data(), h->master);
    debugMaster(h, "TBD updated HQG master with MINLP-R 0");
  }
  h->state = 3;
  ZqBbNode* root = s.tree->root;
  // The node's stored point is what branching falls back on if its master solve fails.
  std::copy_n(rootX, n, root->x);
  TREEaddToActiveList(s.tree, root);
  // The root heuristics may already have closed the gap, in which case no node is processed.
  if (gapStops(h)) return stopOnGap(h, root);

  const ZqBbNode* current = nullptr;
  for (;;) {
    if (const int r = SEQBNBtimeLimitCode(s)) return r;
    // The callback sees the node finished in the previous pass, so the first pass has none.
    if (current) {
      if (const int r = SEQBNBnodeCallback(s, current)) return r;
    }
    // A limit of 0 or less means no limit.
    if (o.mip_maxnodes > 0 && rec->nodes_processed >= o.mip_maxnodes) {
      return rec->have_inc ? ZQ_RC_MIP_NODE_LIMIT_FEAS : ZQ_RC_MIP_NODE_LIMIT_INFEAS;
    }
    if (s.tree->num_active == 0) {
      debugText(h, "No more nodes in the tree, all done.\n");
      return rec->have_inc ? ZQ_RC_MIP_EXPLORED_FEAS : ZQ_RC_MIP_EXPLORED_INFEAS;
    }
    ZqBbNode* node = TREEremoveActive(s.tree, TREEselectPosition(s.tree, o.mip_selectrule, current));
    if (h->debug_level == 1 && h->debug_file) {
      std::fprintf(h->debug_file, "Selected the next node for MINLP HQG to be (%p).\n", static_cast<void*>(node));
      NODEdump(h->debug_file, node, zq->obj_goal, "Next selected node");
    }
    MINLPincrementNumberNodesProcessed(rec);
    current = node;
    h->state = 4;

    // The master relaxation.
    if (const int r = MINLPBcheckBeforeNewZoquel(rec, "HQG Master-R")) return r;
    h->iinf = -1;
    const int built = NODEinitHQGRelaxation(zq, h->master, nullptr, node->lo, node->up, node);
    // These two codes mean that building the relaxation already showed the node infeasible, so no
    // solve is needed.
    if (built == -204 || built == -205) {
      markInfeasible(h, node);
      HQGprintNodeIter(0.0, h, -1, built, 1);
    } else if (built < 0) {
      debugText(h, "ERROR: NODEinitHQGRelaxation failed.\n");

      return built;
    } else {
      double mobj = 0.0;
      h->state = 5;
      const int rc = solveNodeSub(h, node, kZqMipSlotHqgMaster, xs, &mobj);
      // The point is already copied to xs; the sub-problem is released now because the node may be
      // queued again or need its slot for the feasibility problem.
      NODEfreeZC(node);
      if (fatalRc(rc)) return rc;
      // An infeasibility claim closes the node only if it comes with proof; otherwise it drops to
      // the next branch and the node is split, so no solutions are lost.
      if (infeasibleRc(rc) && !lpClaimWithoutProof(rc)) {
        markInfeasible(h, node);
        HQGprintNodeIter(mobj, h, -1, rc, 1);
      } else if (!feasibleRc(rc)) {
        char text[80];
        std::snprintf(text, sizeof text, "1. NODEsolveRelaxation returned rc=%d\n", rc);
        debugText(h, text);
        HQGprintNodeIter(mobj, h, -1, rc, 0);
        branch(h, node, node->x);
      } else {
        // Drops eta, whose value is already reflected in mobj.
        std::copy_n(xs.data(), n, x.data());
        node->bound = s.sign * mobj;
        node->has_bound = 1;
        updateRootBound(h, node);
        // The master bounds what the node can reach, so one that does not beat the incumbent
        // closes the node.
        if (!MINLPBisBetterThanIncumbent(rec, mobj)) {
          debugText(h, "Does not beat incumbent, fathoming the node.\n");
          finishNode(h, node, kZqNodeBoundNotGood);
          HQGprintNodeIter(mobj, h, -1, rc, 2);
        } else {
          h->state = 6;
          h->iinf = countFractional(s, x.data());
          if (h->iinf > 0) {
            HQGprintNodeIter(mobj, h, h->iinf, rc, 0);
            if (o.mip_rounding != optWord("mip_rounding", "none")) {
              h->state = 14;
              if (zq->profile) startTimer(zq->profile, kZqMipSlotRounding);
              // A negative result ends the method, and 1 means a new incumbent was found.
              const int r = SEQBNBrounding(s, node, x.data(), kZqMipSlotFixedInt);
              if (zq->profile) stopTimer(zq->profile, kZqMipSlotRounding);
              if (r < 0) return r;
              if (r == 1 && s.outlevel > 0) {
                char line[200];
                if (s.outlevel == 1) {
                  std::snprintf(line, sizeof line, "* %6d  %6d  %6s  %14s  r  %14s  %14.6e\n", rec->nodes_processed,
                                s.tree->num_active, "", "", "", rec->inc_obj);
                } else {
                  std::snprintf(line, sizeof line, "* %6d  %6d  %6s  %10s  r  %10s  %10.2e  %10.3f\n",
                                rec->nodes_processed, s.tree->num_active, "", "", "", rec->inc_obj,
                                zq->profile ? double(getElapsedTime(zq->profile, kZqWallMip)) : 0.0);
                }
                zql_printf(zq, "%s", line);
              }
              if (r == 1 && o.mip_terminate == optWord("mip_terminate", "feasible")) return ZQ_RC_MIP_FIRST_FEAS;
            }
            h->state = 15;
            branch(h, node, x.data());
          } else {
            // Integral master point: the problem with these integers fixed.
            h->state = 7;
            MINLPBgetIntegerValues(zq, x.data(), y.data());
            std::copy_n(node->lo, n, s.fixLo);
            std::copy_n(node->up, n, s.fixUp);
            for (int j = 0; j < n; ++j) {
              // Integers are fixed at the rounded master value, kept inside the node's box;
              // continuous variables keep the node's full range.
              if (isIntVar(zq, j)) s.fixLo[j] = s.fixUp[j] = std::min(std::max(std::round(x[j]), node->lo[j]), node->up[j]);
            }
            int frc = 0;
            if (const int r = solveOver(s, s.fixLo, s.fixUp, x.data(), kZqMipSlotFixedInt, "HQG MINLP(y_k)", &frc)) {
              return r;
            }
            frc = SEQBNBseenCode(s, kZqSubFixedInt, frc);
            if (fatalRc(frc)) return frc;
            if (feasibleRc(frc)) {
              const double fobj = s.subObj;
              // Must be read before offerIncumbent: once this objective is the incumbent, it no
              // longer beats it.
              h->fixed_better = MINLPBisBetterThanIncumbent(rec, fobj);
              offerIncumbent(s, s.x, fobj);
              // The point and multipliers are copied out of the search's shared buffers before
              // further callbacks run.
              std::copy_n(s.x, n, xw.data());
              std::vector<double> lam(s.lambda, s.lambda + n + m);
              h->state = 8;
              if (const int r = evaluateAt(h, xw.data(), &f, c.data(), g.data(), jac.data())) return r;
              addValidIneqs(f, zq, h, 0, xw.data(), lam.data(), c.data(), g.data(), jac.data(), h->master);
              // If the master returns the same integers after their rows were added, and the
              // objective is no better, the assignment has nothing more to give and the node
              // closes. With y = (1,0), the first visit queues the node again and the second
              // closes it; a different y starts over.
              if (!h->fixed_better && resolvingSame(h, node, x.data())) {
                debugText(h, "Integers fixed does not beat incumbent, fathoming the node.\n");
                finishNode(h, node, kZqNodeIntFeasible);
                HQGprintNodeIter(fobj, h, 0, frc, 2);
              } else {
                HQGprintNodeIter(fobj, h, 0, frc, 3);
                setResolving(h, node, x.data());
                TREEaddToActiveList(s.tree, node);
              }
              debugMaster(h, "TBD updated HQG master with MINLP-R");
              if (o.mip_terminate == optWord("mip_terminate", "feasible") && rec->have_inc) {
                return ZQ_RC_MIP_FIRST_FEAS;
              }
            } else if (infeasibleRc(frc)) {
              HQGprintNodeIter(s.subObj, h, h->iinf, frc, 4);
              if (const int r = MINLPBcheckBeforeNewZoquel(rec, "HQG MINLP-F(y_k)")) return r;
              // With these integers no feasible point was found, so the feasibility problem
              // supplies a point at which to linearise.
              const int fb = NODEinitFeasFixedInt(zq, nullptr, node->lo, node->up, y.data(), node);
              if (fb < 0) {
                debugText(h, "ERROR: NODEinitFeasFixedInt failed.\n");
                return fb;
              }
              h->state = 10;
              double fo = 0.0;
              const int prc = solveNodeSub(h, node, kZqMipSlotHqgFeas, xs, &fo);
              NODEfreeZC(node);
              if (fatalRc(prc)) return prc;
              if (feasibleRc(prc)) {
                std::copy_n(xs.data(), n, xw.data());
                h->state = 11;
                if (const int r = evaluateAt(h, xw.data(), &f, c.data(), g.data(), jac.data())) return r;
                HQGprintNodeIter(fo, h, h->iinf, prc, 3);
                // Only rows violated at that point are added, so no multipliers are needed, and
                // the objective is left out.
                addValidIneqs(f, zq, h, 1, xw.data(), nullptr, c.data(), g.data(), jac.data(), h->master);
                debugMaster(h, "TBD updated HQG master with MINLP-FR");
                // One retry per assignment: the new rows should move the master to other integers,
                // and the remembered assignment shows if they did not.
                if (!resolvingSame(h, node, x.data())) {
                  setResolving(h, node, x.data());
                  TREEaddToActiveList(s.tree, node);
                } else {
                  // The same assignment again: no new row can cut it off,
                  // so the node is split instead of being lost.
                  branch(h, node, x.data());
                }
              } else {
                char text[80];
                std::snprintf(text, sizeof text, "%d. NODEsolveRelaxation returned rc=%d\n",
                              infeasibleRc(prc) ? 3 : 4, prc);
                debugText(h, text);
                HQGprintNodeIter(fo, h, h->iinf, prc, 0);
                // Without a usable point there is nothing to linearise, so the node is split
                // rather than dropped.
                branch(h, node, x.data());
              }
            } else {
              char text[80];
              std::snprintf(text, sizeof text, "2. NODEsolveRelaxation returned rc=%d\n", frc);
              debugText(h, text);
              HQGprintNodeIter(s.subObj, h, h->iinf, frc, 0);
              // A failed fixed-integer solve proves nothing about the assignment, so the node is
              // kept by splitting it.
              branch(h, node, x.data());
            }
          }
        }
      }
    }
    h->state = 3;
    // Tested after every node, since either a new incumbent or a better root bound can close the
    // gap.
    if (gapStops(h)) return stopOnGap(h, node);
  }
}

}  // namespace

int HQGsolve(ZqHqg* h, const double* rootX, double rootObj) {
  const int r = runHqg(h, rootX, rootObj);
  // Set whatever the return code, so early stops and errors also end in the finished state.
  h->state = kHqgFinished;
  return r;
}

int HQGsolveOnTree(SeqSearch& s, double rootObj) {
  zql_printf(s.zq, "Zoquel using Hybrid QG method.\n");
  // The custom deleter frees the master on every exit, including an out-of-memory throw from a
  // node solve.
  std::unique_ptr<ZqHqg, void (*)(ZqHqg*)> hqg(HQGconstruct(s), HQGdestruct);
  return HQGsolve(hqg.get(), s.rootX, rootObj);
}
