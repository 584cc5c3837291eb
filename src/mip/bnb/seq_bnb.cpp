#include "mip/bnb/seq_bnb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "active/active_block.h"
#include "active/clp_layer.h"
#include "active/lp_claims.h"
#include "core/bounds.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/separation.h"
#include "mip/bnb/bnb_builders.h"
#include "mip/bnb/bnb_cuts.h"
#include "mip/bnb/bnb_search.h"
#include "mip/record/minlp.h"
#include "model/older_routines.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "treesearch/search/gub.h"
#include "zoquel.h"

// ---- Shared pieces of the search -------------------------------------------

std::atomic<SubSolveCodeSeam>& SEQBNBsubSolveSeam() {
  static std::atomic<SubSolveCodeSeam> seam{nullptr};
  return seam;
}

std::atomic<bool>& SEQBNBwarmStartsOffSeam() {
  static std::atomic<bool> off{false};
  return off;
}

int SEQBNBseenCode(const SeqSearch& s, int kind, int rc) {
  const SubSolveCodeSeam seam = SEQBNBsubSolveSeam();
  return seam ? seam(kind, s.rec->nodes_processed, rc) : rc;
}

bool subSolved(int rc) { return rc <= 0 && rc >= -199; }
bool subInfeasible(int rc) { return rc <= -200 && rc >= -299; }
int SEQBNBrelaxationCode(const SeqSearch& s, const ZQ_context* sub, int rc) {
  return s.rec->linear ? lpSolveCode(sub, rc) : rc;
}
bool SEQBNBprovesEmpty(const SeqSearch& s, int rc) {
  return subInfeasible(rc) && !(s.rec->linear && lpClaimWithoutProof(rc));
}
bool isIntVar(const ZQ_context* zq, int j) {
  return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2);
}

SeqSearch::~SeqSearch() {
  if (sub && sub != kept) ZQ_free(&sub);
  if (kept) ZQ_free(&kept);
  TREEdestruct(tree);
  PseudoCostsDestruct(pc);
  if (ksArrays) freeExtraArraysLiftedCuts(zq);
  zqFree(&x);
  zqFree(&lambda);
  zqFree(&c);
  zqFree(&nodeX);
  zqFree(&rootX);
  zqFree(&fixLo);
  zqFree(&fixUp);
  zqFree(&set0);
  zqFree(&set1);
  zqFree(&subLambda);
  zqFree(&subC);
  zqFree(&cutLo);
  zqFree(&cutUp);
  zqFree(&warmLo);
  zqFree(&warmUp);
  zqFree(&cbX);
  MIPLCdestruct(store);
}

void SEQBNBensureSubArrays(SeqSearch& s) {
  if (s.subLambda && s.subCap >= s.subM) return;
  zqFree(&s.subLambda);
  zqFree(&s.subC);
  s.subCap = 0;
  zqAlloc(s.zq, &s.subLambda, s.n + s.subM + 1);
  zqAlloc(s.zq, &s.subC, s.subM + 1);
  s.subCap = s.subM;
}

void SEQBNBreadSolution(SeqSearch& s, ZQ_context* from, double* obj) {
  int status = 0;
  if (s.subM == s.m) {
    ZQ_get_solution(from, &status, obj, s.x, s.lambda);
    if (s.m > 0) ZQ_get_con_values_all(from, s.c);
  } else {
    // Cut rows follow the model's rows: their multipliers and values stay
    // out of the host's arrays.
    SEQBNBensureSubArrays(s);
    ZQ_get_solution(from, &status, obj, s.x, s.subLambda);
    ZQ_get_con_values_all(from, s.subC);
    std::copy_n(s.subLambda, s.m, s.lambda);
    std::copy_n(s.subLambda + s.subM, s.n, s.lambda + s.m);
    std::copy_n(s.subC, s.m, s.c);
  }
}

void SEQBNBsetSubTimeLimits(const ZQ_context* host, ZQ_context* sub) {
  if (!host->profile || !sub) return;
  const ZqOptions& h = host->opt;
  ZqOptions& o = sub->opt;
  const double cpu = h.mip_maxtimecpu - double(getElapsedTimeCPU(host->profile, kZqCpuMip));
  const double real = h.mip_maxtimereal - double(getElapsedTime(host->profile, kZqWallMip));
  const auto left = [](double own, double mip) { return std::max(std::min(own, mip), 0.001); };
  o.ms_maxtime_cpu = left(h.ms_maxtime_cpu, cpu);
  o.maxtimecpu = left(h.maxtimecpu, cpu);
  o.ms_maxtime_real = left(h.ms_maxtime_real, real);
  o.maxtime_real = left(h.maxtime_real, real);
}

// The sub-solve's own log, by mip_outsub o and mip_outlevel l: with o 0
// only the root relaxation under l 3 prints (at the host's outlev), with
// its problem header; otherwise every sub-solve prints at the host's
// outlev, with the header when o is 2 or, for the root relaxation, l is 3.
namespace {
void setSubOutput(const ZQ_context* host, ZQ_context* sub) {
  const int o = host->opt.mip_outsub, l = host->opt.mip_outlevel;
  const bool root = sub->mip.root_node == 1;
  int outlev = host->opt.outlev, quiet = 0;
  if (o == 0) {
    sub->opt.debug = 0;
    if (!root || l < 3) {
      outlev = 0;
      quiet = 1;
    }
  } else if (o != 2) {
    quiet = root && l > 2 ? 0 : 1;
  }
  sub->opt.outlev = outlev;
  sub->mip.head_suppress = quiet;
}
}  // namespace

void SEQBNBsetSubAlgorithm(const ZQ_context* host, ZQ_context* sub) {
  sub->opt.algorithm = sub->mip.root_node == 1 ? host->opt.mip_rootalg : host->opt.mip_nodealg;
}

int SEQBNBtimeLimitCode(const SeqSearch& s) {
  const ZQ_context* zq = s.zq;
  if (!zq->profile) return 0;
  if (getElapsedTimeCPU(zq->profile, kZqCpuMip) < zq->opt.mip_maxtimecpu &&
      getElapsedTime(zq->profile, kZqWallMip) < zq->opt.mip_maxtimereal) {
    return 0;
  }
  return s.rec->have_inc ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
}

namespace {
// Simplex iterations of the LP solves of a sub-context's active-set block
// (0 without one).
int subLpIterations(const ZQ_context* sub) { return sub->act ? sub->act->lp_iters : 0; }
}  // namespace

int solveOver(SeqSearch& s, const double* lo, const double* up, const double* x0, int slot, const char* label,
              int* subRc) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  if (label) {
    if (const int r = MINLPBcheckBeforeNewZoquel(rec, label)) return r;
  }
  ZQ_context* sub = s.sub;
  ZqWork<double> start(zq, s.n);
  for (int j = 0; j < s.n; ++j) start[j] = std::min(std::max(x0[j], lo[j]), up[j]);
  if (ZQ_set_var_lobnds_all(sub, lo) != 0 || ZQ_set_var_upbnds_all(sub, up) != 0 ||
      ZQ_set_var_primal_init_values_all(sub, start.get()) != 0) {
    // A bound of the sub-problem it cannot take (out of memory in its
    // setters) fails the solve as the host's own allocations do.
    throwAllocError(zq);
  }
  sub->user_params = s.user;
  SEQBNBsetSubTimeLimits(zq, sub);
  SEQBNBsetSubAlgorithm(zq, sub);
  if (s.nextAlgorithm >= 0) sub->opt.algorithm = s.nextAlgorithm;
  s.nextAlgorithm = -1;
  setSubOutput(zq, sub);
  if (zq->profile) {
    startTimer(zq->profile, kZqMipSlotNodes);
    startTimer(zq->profile, slot);
  }
  // A solve in warm mode 2 keeps the active-set block and its counts: its
  // own simplex iterations are what it adds.
  const int lpBefore = sub->warm_start == 2 && sub->act ? subLpIterations(sub) : 0;
  const int rc = ZQ_solve(sub);
  if (zq->profile) {
    stopTimer(zq->profile, slot);
    stopTimer(zq->profile, kZqMipSlotNodes);
  }
  if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
  SEQBNBreadSolution(s, sub, &s.subObj);
  const int iters = std::max(subLpIterations(sub) - lpBefore, 0);
  // Warm mode 2 is the first solve of a copy of the kept sub-context, from
  // the state the copy brought; a later solve on it over other bounds (the
  // fixed-integer problem, strong-branching trials, rounding) starts as a
  // normal re-solve.
  if (sub->warm_start == 2) ZQL_setWarmStart(sub, 1);
  s.lpIters += iters;
  MINLPBupdateZoquelInfo(rc, rec, sub, iters, s.subObj, 0.0);
  *subRc = rc;
  return 0;
}

int SEQBNBwarmStartNode(SeqSearch& s, const ZqBbNode* node) {
  // The node's sub-context: a copy of the kept one with its solve state (its
  // rows, presolve and LP model), re-solved in warm mode 2.
  if (const int r = SEQBNBnewSubContext(s, node->sub)) return r;
  ZQ_context* sub = s.sub;
  if (ZQL_setWarmStart(sub, 2) != 0) return ZQ_RC_INTERNAL_ERROR;
  const ZqBbNode* from = node->has_basis ? node : node->parent && node->parent->has_basis ? node->parent : nullptr;
  if (!from || !sub->tail.clp_model) return 0;
  try {
    // Not make_shared: its type-info tag would be an exported unique symbol.
    std::shared_ptr<ZqClpBasis> basis(new ZqClpBasis());
    for (int j = 0; j < s.n; ++j) {
      if (from->var_status[j] == kZqNoStatus) continue;
      basis->col_keys.push_back(j);
      basis->col_status.push_back(static_cast<unsigned char>(from->var_status[j]));
    }
    for (int k = 0; k < 2 * s.m; ++k) {
      if (from->con_status[k] == kZqNoStatus) continue;
      basis->row_keys.push_back(k);
      basis->row_status.push_back(static_cast<unsigned char>(from->con_status[k]));
    }
    zqClpSetStartBasis(static_cast<ZqClpModel*>(sub->tail.clp_model), std::move(basis));
  } catch (const std::bad_alloc&) {
    throwAllocError(s.zq);
  }
  s.warmReuses += 1;
  return 0;
}

void SEQBNBkeepNodeBasis(SeqSearch& s, ZqBbNode* node) {
  if (!s.warm || !s.sub || !s.sub->tail.clp_model) return;
  const auto basis = zqClpFinalBasis(static_cast<const ZqClpModel*>(s.sub->tail.clp_model));
  if (!basis) return;
  ZQ_context* zq = s.zq;
  ZqWork<int> vs(zq, std::max(s.n, 1)), cs(zq, std::max(2 * s.m, 1));
  std::fill_n(vs.get(), std::max(s.n, 1), kZqNoStatus);
  std::fill_n(cs.get(), std::max(2 * s.m, 1), kZqNoStatus);
  // Keys are host indices (variables; row i's sides 2i and 2i + 1): the
  // entries of cut rows fall outside and are left out.
  for (size_t k = 0; k < basis->col_keys.size(); ++k) {
    const int key = basis->col_keys[k];
    if (key >= 0 && key < s.n) vs[key] = basis->col_status[k];
  }
  for (size_t k = 0; k < basis->row_keys.size(); ++k) {
    const int key = basis->row_keys[k];
    if (key >= 0 && key < 2 * s.m) cs[key] = basis->row_status[k];
  }
  NODEsetBasis(zq, s.n, s.m, vs.get(), cs.get(), node);
}

int countFractional(const SeqSearch& s, const double* x) {
  const double tol = std::max(s.zq->opt.mip_integer_tol, 1e-8);
  int count = 0;
  for (int j = 0; j < s.n; ++j) {
    if (isIntVar(s.zq, j) && std::fabs(x[j] - std::round(x[j])) > tol) ++count;
  }
  return count;
}

int offerIncumbent(SeqSearch& s, const double* x, double objective) {
  ZQ_context* sub = s.sub;
  return MINLPBupdateIncumbentAndTree(s.rec, x, s.lambda, s.m > 0 ? s.c : nullptr, objective,
                                      sub->tail.abs_feas_error, sub->tail.feas_error_scale, sub->tail.abs_opt_error,
                                      sub->tail.opt_error_scale);
}

namespace {

// Output of the node sub-contexts: the root relaxation's log goes to the
// host's log under mip_outlevel 3; with mip_outsub and a MIP debug file
// every sub-solve's log goes to that file.
int minlpPuts(const char* text, void* user) {
  auto* rec = static_cast<ZqMinlp*>(user);
  if (!rec) return 0;
  ZQ_context* zq = rec->zq;
  const SeqSearch* s = rec->tree;
  if (zq->opt.mip_outlevel == optWord("mip_outlevel", "root") && s && s->sub && s->sub->mip.root_node == 1) zql_printf(zq, "%s", text);
  if (rec->debug_level != 0 && zq->opt.mip_outsub != 0 && rec->debug_file) {
    std::fputs(text, rec->debug_file);
    std::fflush(rec->debug_file);
  }
  return 0;
}

void debugText(const SeqSearch& s, const char* text) {
  if (s.rec->debug_level == 1 && s.rec->debug_file) {
    std::fputs(text, s.rec->debug_file);
    std::fflush(s.rec->debug_file);
  }
}

double wallSeconds(const ZQ_context* zq) {
  return zq->profile ? double(getElapsedTime(zq->profile, kZqWallMip)) : 0.0;
}

// One node-log line: v the objective, a the integer infeasibilities (-1 not
// counted), rc the sub-solve's code, kind 0 plain, 1 pruned, 2 integer
// feasible, 3 the closing line.
void printNodeIter(SeqSearch& s, double v, int a, int rc, int kind) {
  if (s.outlevel <= 0) return;
  ZqMinlp* rec = s.rec;
  const int every = std::max(s.zq->opt.mip_outinterval, 1);
  if (rec->nodes_processed % every != 0 && a != 0 && kind != 3) return;
  char s1[64], s3[32], s4[96], line[400];
  std::snprintf(s1, sizeof s1, "%6d  %6d", rec->nodes_processed, s.tree ? s.tree->num_active : 0);
  const bool brief = s.outlevel == 1;
  const char* s2 = brief ? "         " : "     ";
  if (brief) s3[0] = '\0';
  else std::snprintf(s3, sizeof s3, "%10.3f", wallSeconds(s.zq));
  const char* marker = kind == 0 || kind == 3 ? "  " : kind == 1 ? "pr" : kind == 2 ? " f" : "??";
  const double b = MINLPBgetIncumbentBound(rec);
  if (brief) {
    if (rec->have_inc) std::snprintf(s4, sizeof s4, "%14.6e  %14.6e", b, rec->inc_obj);
    else std::snprintf(s4, sizeof s4, "%14.6e                ", b);
  } else {
    if (rec->have_inc) std::snprintf(s4, sizeof s4, "%10.2e  %10.2e ", b, rec->inc_obj);
    else std::snprintf(s4, sizeof s4, "%10.2e             ", b);
  }
  const char ch = a == 0 ? '*' : ' ';
  if (rc == 0 || (rc <= -100 && rc >= -199)) {
    if (a >= 0) {
      if (brief) std::snprintf(line, sizeof line, "%c %s  %6d  %14.6e %s  %s\n", ch, s1, a, v, marker, s4);
      else std::snprintf(line, sizeof line, "%c %s  %6d  %10.2e %s  %s %s\n", ch, s1, a, v, marker, s4, s3);
    } else {
      if (brief) std::snprintf(line, sizeof line, "%c %s          %14.6e %s  %s\n", ' ', s1, v, marker, s4);
      else std::snprintf(line, sizeof line, "%c %s          %10.2e %s  %s %s\n", ' ', s1, v, marker, s4, s3);
    }
  } else if (subInfeasible(rc)) {
    std::snprintf(line, sizeof line, "  %s %s   INFEASIBLE  %s  %s %s\n", s1, s2, marker, s4, s3);
  } else if (rc == -300) {
    std::snprintf(line, sizeof line, "  %s %s    UNBOUNDED  %s  %s %s\n", s1, s2, marker, s4, s3);
  } else {
    std::snprintf(line, sizeof line, "  %s %s   FAILED %3d %s  %s %s\n", s1, s2, rc, marker, s4, s3);
  }
  MINLPBprintfM(rec, line);
  if (rec->have_inc) MINLPcheckNegativeGap(rec, rec->inc_obj, b);
}

// The host's node routine after the result fields are written. It gets the
// node's sub-context (NULL for a node processed without one) with that
// sub-problem's last point and multipliers (its rows' first, then its
// variables').
int nodeCallback(SeqSearch& s, const ZqBbNode* node, bool hasSub = true) {
  ZQ_context* zq = s.zq;
  MINLPupdateSolutionInfo(s.rec, node);
  if (!zq->zq_mip_node_fn) return 0;
  ZQ_context* sub = hasSub ? s.sub : nullptr;
  if (sub) {
    int status = 0;
    double obj = 0.0;
    SEQBNBensureSubArrays(s);
    ZQ_get_solution(sub, &status, &obj, s.cbX, s.subLambda);
  }
  const int r = zq->zq_mip_node_fn(sub, sub ? s.cbX : nullptr, sub ? s.subLambda : nullptr, zq->zq_mip_node_user);
  if (r >= 0) return 0;
  zq->request_code = 5;
  if (r == ZQ_RC_USER_TERMINATION) {
    zql_printf(zq, "\nEXIT: User routine for node_callback returned %d.\n", r);
    return ZQ_RC_USER_TERMINATION;
  }
  zql_printf(zq, "\nERROR: User routine for node_callback returned %d.\n", r);
  zql_printf(zq, "       User's node operation apparently failed.\n");
  return ZQ_RC_CALLBACK_ERR;
}

// Best bound over the active nodes and the incumbent (minimising sense).
double globalBound(const SeqSearch& s) {
  double b = s.rec->have_inc ? s.sign * s.rec->inc_obj : DBL_MAX;
  for (int k = 0; k < s.tree->num_active; ++k) b = std::min(b, s.tree->active[k]->bound);
  return b;
}

bool gapClosed(const SeqSearch& s, double bound) {
  if (!s.rec->have_inc) return false;
  const double inc = s.sign * s.rec->inc_obj;
  const double gap = inc - bound;
  const ZqOptions& o = s.zq->opt;
  return gap <= o.mip_opt_gap_abs || gap <= o.mip_opt_gap_rel * std::max(1.0, std::fabs(inc));
}

void setBound(SeqSearch& s, double internalBound) {
  ZqMinlp* rec = s.rec;
  const double b = s.sign * internalBound;
  if (!rec->root_set || b != rec->root_bound) {
    rec->root_set = 1;
    rec->root_bound = b;
    MINLPBupdateBoundJSON(rec);
  }
}

double guideDistance(const void* user, int j, double v) {
  return MINLPgetDiscrepancy(static_cast<const ZqMinlp*>(user), 0, j, v);
}

ZqBbNode* makeChild(SeqSearch& s, ZqBbNode* parent, int slot, int dir, int j, double lo, double up, double bound,
                    double parentObj, const double* x) {
  ZqBbNode* child = TREEgetNewNode(s.tree, parent);
  std::copy_n(parent->lo, s.n, child->lo);
  std::copy_n(parent->up, s.n, child->up);
  std::copy_n(x, s.n, child->x);
  if (j >= 0) {
    child->lo[j] = lo;
    child->up[j] = up;
    SEQBNBgubImplications(s.zq, s.zq->mip.gub, j, child->lo, child->up);
  }
  child->bound = bound;
  child->parent_obj = parentObj;
  child->branch_var = j;
  child->branch_dir = dir;
  child->guide = parent->guide;
  parent->child[slot] = child;
  return child;
}

void debugChild(const SeqSearch& s, const ZqBbNode* child, int k) {
  if (s.rec->debug_level != 1 || !s.rec->debug_file || !child) return;
  char title[32];
  std::snprintf(title, sizeof title, "New child %d", k);
  NODEdump(s.rec->debug_file, child, s.zq->obj_goal, title);
}

// Creates the children of a node whose point is x and bound b.
void makeChildren(SeqSearch& s, ZqBbNode* node, const double* x, double b, double parentObj) {
  ZQ_context* zq = s.zq;
  NODEsetTreeStatus(kZqNodeBranched, node);
  ZqBranchChoice choice{};
  choice.set0 = s.set0;
  choice.set1 = s.set1;
  if (SEQBNBchooseGub(zq, zq->mip.gub, x, node->lo, node->up, &choice)) {
    // The first child fixes set0 to 0 (second slot), the second set1 (first slot).
    ZqBbNode* c1 = makeChild(s, node, 1, 2, -1, 0, 0, b, parentObj, x);
    for (int k = 0; k < choice.size0; ++k) c1->up[choice.set0[k]] = std::min(c1->up[choice.set0[k]], 0.0);
    c1->gub_index = choice.gub;
    TREEaddToActiveList(s.tree, c1);
    ZqBbNode* c2 = makeChild(s, node, 0, 1, -1, 0, 0, b, parentObj, x);
    for (int k = 0; k < choice.size1; ++k) c2->up[choice.set1[k]] = std::min(c2->up[choice.set1[k]], 0.0);
    c2->gub_index = choice.gub;
    TREEaddToActiveList(s.tree, c2);
    debugText(s, "Added two new child nodes using GUB rule.\n");
    return;
  }
  int j = -1;
  double v = 0.0;
  if (!SEQBNBchooseVariable(zq, x, node->lo, node->up, s.pc, guideDistance, s.rec, &j, &v)) return;
  const double lo = node->lo[j], up = node->up[j];
  if (lo == up) return;
  v = std::min(std::max(v, lo), up);  // a point from elsewhere (a node without relaxation)
  if (zq->opt.mip_branchrule == kZqBranchDiveGuided) {
    // Three children around v: below, above and at v.
    const double dist[3] = {MINLPgetDiscrepancy(s.rec, 0, j, v - 1), MINLPgetDiscrepancy(s.rec, 0, j, v + 1),
                            MINLPgetDiscrepancy(s.rec, 0, j, v)};
    if (lo <= v - 1) {
      ZqBbNode* c = makeChild(s, node, 0, 1, j, lo, v - 1, b, parentObj, x);
      c->guide += dist[0];
      TREEaddToActiveList(s.tree, c);
    }
    if (up >= v + 1) {
      ZqBbNode* c = makeChild(s, node, 1, 2, j, v + 1, up, b, parentObj, x);
      c->guide += dist[1];
      TREEaddToActiveList(s.tree, c);
    }
    ZqBbNode* c = makeChild(s, node, 2, 2, j, v, v, b, parentObj, x);
    c->guide += dist[2];
    TREEaddToActiveList(s.tree, c);
    return;
  }
  double downUp = 0.0, upLo = 0.0;
  SEQBNBbranchRanges(v, lo, up, &downUp, &upLo);
  ZqBbNode* down = nullptr;
  ZqBbNode* upChild = nullptr;
  auto makeDown = [&] { down = makeChild(s, node, 0, 1, j, lo, downUp, b, parentObj, x); };
  auto makeUp = [&] { upChild = makeChild(s, node, 1, 2, j, upLo, up, b, parentObj, x); };
  if (zq->opt.mip_selectdir == optWord("mip_selectdir", "down")) {
    makeUp();
    makeDown();
  } else {
    makeDown();
    makeUp();
  }
  // Depth first takes the last one added: the down child comes first.
  TREEaddToActiveList(s.tree, upChild);
  TREEaddToActiveList(s.tree, down);
  debugText(s, "Added two new child nodes.\n");
  debugChild(s, down, 1);
  debugChild(s, upChild, 2);
}

// A node that gets no child (every integer variable fixed on its path) is
// closed without a proof: its relaxation or fixed-integer problem failed.
void branchNode(SeqSearch& s, ZqBbNode* node, const double* x, double b, double parentObj) {
  makeChildren(s, node, x, b, parentObj);
  if (!node->child[0] && !node->child[1] && !node->child[2]) s.closedUnproven = 1;
}

// Records the node count when the first node is fathomed (mip_terminate 2).
void noteFathom(SeqSearch& s) {
  if (s.zq->opt.mip_terminate == kZqTerminateDive && s.nodesAtFirstFathom < 0) s.nodesAtFirstFathom = s.rec->nodes_processed;
}

void markInfeasible(SeqSearch& s, ZqBbNode* node) {
  node->bound = DBL_MAX;
  node->has_bound = 1;
  if (NODEpropagateBoundUpTheTree(node)) MINLPBupdateBoundJSON(s.rec);
  NODEsetTreeStatus(kZqNodeInfeasible, node);
}

void dropCutPool(ZqBbNode* node) {
  if (!node->cut_pool) return;
  poolFree(node->cut_pool);
  zql_free(reinterpret_cast<void**>(&node->cut_pool));
}

// One separation round at the node into its generated-cut pool (nothing
// without one) at the point x.
void separateAt(SeqSearch& s, ZqBbNode* node, const double* x) {
  if (!node->gen_cut_pool) return;
  // The separators read the node's bounds from the sub-context, which a
  // heuristic's solve may have left fixed.
  if (ZQ_set_var_lobnds_all(s.sub, s.cutLo) != 0 || ZQ_set_var_upbnds_all(s.sub, s.cutUp) != 0) throwAllocError(s.zq);
  minlpCallCutSeparation(s.zq, s.sub, node->parent ? 0 : 1, node->gen_cut_pool, x, s.lambda, s.user, 0);
}

void debugFamilies(const SeqSearch& s) {
  FILE* f = s.rec->debug_file;
  const ZqSepStats* st = s.zq->mip.sep_stats;
  std::fprintf(f, "\t# of knapsack cuts                = %8d\n", sepStatGet(st[kZqSepKnapsack].tree_cuts));
  std::fprintf(f, "\t# of zerohalf cuts                = %8d\n", sepStatGet(st[kZqSepZeroHalf].tree_cuts));
  std::fprintf(f, "\t# of clique cuts                  = %8d\n", sepStatGet(st[kZqSepClique].tree_cuts));
  std::fprintf(f, "\t# of mixed integer rounding cuts  = %8d\n", sepStatGet(st[kZqSepMir].tree_cuts));
  std::fprintf(f, "\t# of lift and project cuts        = %8d\n", sepStatGet(st[kZqSepLiftProject].tree_cuts));
}

// Cut rounds at a node (mip_cutting_plane 2): only a solved first solve runs
// them, and the node then counts as solved; another code stays as it is.
int nodeCutRounds(SeqSearch& s, ZqBbNode* node, int* rc) {
  if (s.zq->opt.mip_cutting_plane != optWord("mip_cutting_plane", "all") || !subSolved(*rc)) return 0;
  double f = s.subObj;
  if (std::fabs(std::trunc(f)) >= 1.0) {
    for (int round = 0; round < 100; ++round) {
      separateAt(s, node, s.x);
      if (const int r = SEQBNBbuildNodeRelaxation(s, node)) return r;
      int again = 0;
      if (const int r = solveOver(s, s.cutLo, s.cutUp, s.x, kZqMipSlotRelaxed, "BB MINLP-R", &again)) return r;
      again = SEQBNBrelaxationCode(s, s.sub, again);
      const double g = s.subObj;
      if (!subSolved(again)) break;
      if (std::fabs(std::trunc(f - g)) == 0.0) break;
      f = g;
    }
  }
  *rc = 0;
  return 0;
}

// Integer variables of x moved to the value a failed node is branched at.
void failedNodePoint(SeqSearch& s, const ZqBbNode* node, double* x) {
  for (int j = 0; j < s.n; ++j) {
    if (isIntVar(s.zq, j)) x[j] = SEQBNBfailedNodeValue(node->lo[j], node->up[j], x[j]);
  }
}

// The problem with the integer variables fixed at their values in x (within
// the node's bounds): the sub-solve's code in *rc, the method's failure as
// the result.
int fixedIntSolve(SeqSearch& s, const ZqBbNode* node, const double* x, const char* label, int* rc) {
  std::copy_n(node->lo, s.n, s.fixLo);
  std::copy_n(node->up, s.n, s.fixUp);
  for (int j = 0; j < s.n; ++j) {
    if (!isIntVar(s.zq, j)) continue;
    const double v = std::min(std::max(std::round(x[j]), node->lo[j]), node->up[j]);
    s.fixLo[j] = s.fixUp[j] = v;
  }
  return solveOver(s, s.fixLo, s.fixUp, x, kZqMipSlotFixedInt, label, rc);
}

// The root's cut rounds after its first solve (code *rc, point s.x): one
// separation round; while a round derives new cuts, the relaxation (which
// takes the root's cuts as rows) is built again and solved, at most 21
// times, and when maximising only while its objective does not fall. *rc,
// s.x and s.subObj end as those of the last solve; *numCuts is the cuts
// derived by the rounds, *numRounds the re-solves.
int rootCutRounds(SeqSearch& s, ZqBbNode* root, int* rc, int* numCuts, int* numRounds) {
  ZQ_context* zq = s.zq;
  ZqMinlp* rec = s.rec;
  const bool debug = rec->debug_level == 1 && rec->debug_file;
  separateAt(s, root, s.x);
  int k = sepTreeCutsTotal(zq);
  if (debug) {
    ZqCutPool* pool = root->gen_cut_pool;
    std::fprintf(rec->debug_file, "Launching root cutting plane. obj = %e\n", s.subObj);
    std::fprintf(rec->debug_file, "\tInitial # global cuts = %i.\n", poolGetNumGlobalCuts(pool));
    std::fprintf(rec->debug_file, "\tInitial # gen cuts = %i.\n", poolGetNumCuts(pool));
    std::fprintf(rec->debug_file, "\tInitial # local cuts = %i.\n", poolGetNumLocalCuts(pool));
    debugFamilies(s);
  }
  *numCuts = k;
  *numRounds = 0;
  if (k < 1 || *rc != 0) {
    if (debug) {
      std::fprintf(rec->debug_file,
                   "Root cutting plane has not been launched. %i cuts deduced from root node relaxation (return "
                   "code=%i)\n",
                   k, *rc);
    }
    return 0;
  }
  for (int i = 1;; ++i) {
    const double p = s.subObj;
    separateAt(s, root, s.x);
    // Only the first solve of the root derives these cuts.
    zq->mip.ggmi_request = zq->mip.liftproject_request = 0;
    if (const int r = SEQBNBbuildNodeRelaxation(s, root)) return r;
    s.sub->mip.root_node = 1;
    if (const int r = solveOver(s, s.cutLo, s.cutUp, s.x, kZqMipSlotRoot, nullptr, rc)) return r;
    s.sub->mip.root_node = 0;
    *rc = SEQBNBrelaxationCode(s, s.sub, SEQBNBseenCode(s, kZqSubRoot, *rc));
    std::copy_n(s.x, s.n, s.rootX);
    *numRounds = i;
    const double v = s.sign < 0 ? (s.subObj - p) / std::max(std::fabs(p), 1e-8) : 0.0;
    const int k2 = sepTreeCutsTotal(zq);
    if (debug) {
      std::fprintf(rec->debug_file, "Iteration %i obj = %e, improvement = %e, \n", i, s.subObj, v);
      std::fprintf(rec->debug_file, "\t# cuts = %i.\n", k2);
      debugFamilies(s);
      if (*rc != 0) {
        std::fprintf(rec->debug_file,
                     "Root cutting plane stopped at iteration %i from non-zero return code from relaxation (%i)\n", i,
                     *rc);
      }
    }
    const bool more = k2 > k && v >= 0 && *rc == 0 && i + 1 <= 21;
    k = k2;
    *numCuts = k;
    if (!more) break;
  }
  return 0;
}

// Strong branching applies at the node: rule 3, or rule 2 with strong
// initialisation, down to mip_strong_level.
bool strongAt(const SeqSearch& s, const ZqBbNode* node) {
  const ZqOptions& o = s.zq->opt;
  return (o.mip_branchrule == optWord("mip_branchrule", "strong") ||
          (o.mip_branchrule == optWord("mip_branchrule", "pseudocost") &&
           o.mip_pseudoinit == optWord("mip_pseudoinit", "strong"))) &&
         s.pc && node->depth <= o.mip_strong_level;
}

// Strong branching at the node whose relaxation point is s.nodeX and value
// `value`, when it applies, under its timer: 0 or a failure code of the
// method; the two flags as SEQBNBstrongBranch sets them, 0 when it does not
// apply.
int strongBranchAt(SeqSearch& s, ZqBbNode* node, double value, int* nodeInfeasible, int* branchInfeasible) {
  *nodeInfeasible = *branchInfeasible = 0;
  if (!strongAt(s, node)) return 0;
  ZQ_context* zq = s.zq;
  if (zq->profile) startTimer(zq->profile, kZqMipSlotStrong);
  const int r = SEQBNBstrongBranch(s, node, s.nodeX, value, nodeInfeasible, branchInfeasible);
  if (zq->profile) stopTimer(zq->profile, kZqMipSlotStrong);
  return r;
}

int runDive(SeqSearch& s, ZqBbNode* node) {
  double f = 0.0;
  if (SEQBNBdive(s, node, &f) != 1) return 0;
  if (countFractional(s, s.x) > 0) return 0;
  return offerIncumbent(s, s.x, f);
}

// A phase of the search goes on, or ends the search with a code.
struct Step {
  bool end = false;
  int code = 0;
};
constexpr Step kGoOn{};
Step endWith(int code) { return Step{true, code}; }
// A code of 0 goes on; any other ends the search with it.
Step endIf(int code) { return code ? endWith(code) : kGoOn; }

// What the root's phases hand on.
struct RootResult {
  int rc = 0;             // code of the root relaxation's last solve
  bool failed = false;    // a limit, or an infeasible relaxation of a problem not known convex
  bool cutBlock = false;  // the root's cut rounds ran
  double value = 0.0;     // its bound (minimising sense), -DBL_MAX when it failed
  double obj = 0.0;       // its objective
  int iinf = -1;          // its integer infeasibilities
};

// The last node processed, for the closing log line and the selection.
struct LoopState {
  double lastObj = 0.0;
  int lastIinf = -1;
  const ZqBbNode* last = nullptr;
};

// Before the root: an integral and feasible start point as the first
// incumbent, the pseudo-costs, the cuts derived from the model's rows and
// the root's generated-cut pool.
Step setUpSearch(SeqSearch& s) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;
  ZqBbNode* root = s.tree->root;
  std::copy_n(rec->lo, s.n, root->lo);
  std::copy_n(rec->up, s.n, root->up);
  // An integral and feasible start point is the first incumbent; the
  // problem with its integer values fixed may then improve the others.
  double fe = 0.0, fs = 0.0, oe = 0.0, os = 0.0;
  if (isInitPtFeasible(rec, zq->app_x, nullptr, zq->con_values, &fe, &fs, &oe, &os)) {
    MINLPBupdateIncumbentAndTree(rec, zq->app_x, zq->lambda, zq->con_values, zq->obj_value, fe, fs, oe, os);
    std::copy_n(zq->app_x, s.n, s.nodeX);
    int frc = 0;
    if (const int r = fixedIntSolve(s, root, s.nodeX, "Initial point MINLP(y_k)", &frc)) return endWith(r);
    if (subSolved(frc)) offerIncumbent(s, s.x, s.subObj);
  }
  if (o.mip_branchrule == optWord("mip_branchrule", "pseudocost") || o.mip_branchrule == optWord("mip_branchrule", "strong")) {
    PseudoCostsConstruct(zq, &s.pc);
  }

  // Cuts derived from the model's rows before the root is solved: kept in
  // the root cut store, and as global cuts of the root's generated-cut pool
  // when nodes keep cut pools.
  s.store = MIPLCconstruct(s.n, s.m, zq);
  minlpCallRootCutSeparation(s.n, s.m, zq, zq->jac, s.store, rec->debug_level, rec->debug_file,
                             &rec->node_cut_pools);
  // A problem evaluated by the older routines cannot take appended rows:
  // its nodes keep no cut pools.
  if (rec->node_cut_pools && !zqOlderEvaluated(zq)) {
    root->gen_cut_pool = poolInit(zq, root, 2, std::min(poolGetDefaultHashTabSize(), std::max(2, zq->num_linear_cons)));
    s.withPools = 1;
  }
  const auto rootOrTree = [](int v) { return v == 1 || v == 2; };
  if (rootOrTree(o.mip_knapsack) || rootOrTree(o.mip_zerohalf) || rootOrTree(o.mip_clique)) {
    if (root->gen_cut_pool) {
      SEQBNBimportRootCuts(zq, s.store, root->gen_cut_pool);
    } else {
      // The separators of the search file their cuts in the root's
      // generated-cut pool; a root without one (a model evaluated by the
      // older routines, or no linear rows) separates nothing, so the five
      // families are off for the search. The host's slots: like the other
      // MIP options the entry resolves (chooseMinlpOptions), they keep the
      // value after this solve.
      ZqOptions& w = zq->opt;
      w.mip_knapsack = w.mip_zerohalf = w.mip_mir = w.mip_clique = w.mip_liftproject = 0;
    }
  }
  return kGoOn;
}

// The root relaxation and its cut rounds; its bound, and with warm starts
// the root's sub-context kept in the tree.
Step solveRoot(SeqSearch& s, RootResult& R) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;
  ZqBbNode* root = s.tree->root;
  // Root relaxation, when the solve limit allows it.
  if (const int r = MINLPBcheckBeforeNewZoquel(rec, "Root MINLP-R")) return endWith(r);
  std::copy_n(zq->app_x, s.n, root->x);
  root->bound = -DBL_MAX;
  if (const int r = SEQBNBbuildNodeRelaxation(s, root)) return endWith(r);
  zql_printf(zq, "Zoquel solving root node relaxation\n");
  s.sub->mip.root_node = 1;
  if (const int r = solveOver(s, s.cutLo, s.cutUp, root->x, kZqMipSlotRoot, nullptr, &R.rc)) return endWith(r);
  // The barrier's iterates diverge on an unbounded LP, and its crossover
  // then ends on an iteration limit, an infeasible point or a point it
  // cannot improve: a linear root it ended without an optimum is solved
  // again by the LP algorithm, which tells an unbounded or infeasible LP
  // for sure.
  const int alg = s.sub->opt.algorithm;
  if (rec->linear && R.rc != 0 && R.rc != ZQ_RC_USER_TERMINATION && R.rc != ZQ_RC_TIME_LIMIT_FEAS &&
      R.rc != ZQ_RC_TIME_LIMIT_INFEAS && R.rc <= 0 && alg != optWord("algorithm", "active") &&
      alg != optWord("algorithm", "sqp")) {
    s.nextAlgorithm = o.mip_lpalg;
    if (const int r = solveOver(s, s.cutLo, s.cutUp, root->x, kZqMipSlotRoot, nullptr, &R.rc)) return endWith(r);
  }
  s.sub->mip.root_node = 0;
  R.rc = SEQBNBrelaxationCode(s, s.sub, SEQBNBseenCode(s, kZqSubRoot, R.rc));
  MINLPincrementNumberNodesProcessed(rec);
  std::copy_n(s.x, s.n, s.rootX);
  // Root cut rounds.
  R.cutBlock = (o.mip_cutting_plane == optWord("mip_cutting_plane", "root") ||
                o.mip_cutting_plane == optWord("mip_cutting_plane", "all")) &&
               (o.mip_knapsack != optWord("mip_knapsack", "tree") || o.mip_method == kZqMethodSeqBnb);
  if (R.cutBlock) {
    zql_printf(zq, "Zoquel performing root node cutting plane algorithm\n");
    int cuts = 0, rounds = 0;
    if (subSolved(R.rc)) {
      if (const int r = rootCutRounds(s, root, &R.rc, &cuts, &rounds)) return endWith(r);
    }
    zql_printf(zq, "Root node cutting plane deduced %d cuts in %d iterations\n", cuts, rounds);
  }
  const int rc = R.rc;
  if (SEQBNBprovesEmpty(s, rc) && rec->convex) return endWith(rc >= -205 ? rc : ZQ_RC_INFEASIBLE);
  if (!subSolved(rc)) {
    // A limit, or an infeasible relaxation of a problem not known convex:
    // the search goes on from the root.
    if (!(rc <= -400 && rc >= -499) && !subInfeasible(rc)) {
      zql_printf(zq, "ERROR: The root node relaxation failed with code %d.\n", rc);
      return endWith(rc < 0 ? rc : ZQ_RC_INTERNAL_ERROR);
    }
    R.failed = true;
  }
  R.value = R.failed ? -DBL_MAX : s.sign * s.subObj;
  if (!R.failed) {
    std::copy_n(s.x, s.n, rec->root_x);
    root->bound = R.value;
    root->has_bound = 1;
    setBound(s, R.value);
    if (s.pc) PseudoCostsInit(zq->obj_grad, s.pc);
  }
  R.obj = s.subObj;
  if (s.warm && !R.failed) {
    // The root's sub-context is kept for every later node relaxation.
    std::copy_n(s.cutLo, s.n, s.warmLo);
    std::copy_n(s.cutUp, s.n, s.warmUp);
    SEQBNBkeepNodeBasis(s, root);
    s.kept = s.sub;
    s.keptM = s.subM;
    NODEinitForWarmStart(s.kept, nullptr, s.x, s.lambda, s.c, root);
    TREEstoreNodeZC(root, s.tree, s.x, s.lambda, s.c);
  }
  return kGoOn;
}

// The log heading and the root's line; an integral root settles the solve
// with its fixed-integer problem; then the root's heuristics and the gap
// test. The search ends here with the heuristics' codes, or 0 when the gap
// is closed.
Step rootHeuristics(SeqSearch& s, RootResult& R) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;
  ZqBbNode* root = s.tree->root;
  printNodeIterHeading(zq, s.outlevel);
  R.iinf = R.failed ? -1 : countFractional(s, s.x);
  if (R.iinf == 0) {
    // The root is integral: its fixed-integer problem settles the solve.
    std::copy_n(s.x, s.n, s.nodeX);
    int frc = 0;
    if (const int r = fixedIntSolve(s, root, s.nodeX, "Root MINLP(y_k)", &frc)) return endWith(r);
    if (!subSolved(frc)) return endWith(frc);
    offerIncumbent(s, s.x, s.subObj);
    printNodeIter(s, s.subObj, 0, 0, 2);
    setBound(s, R.value);
    return endWith(nodeCallback(s, root));
  }
  if (!R.failed) printNodeFirstIter(rec, s.outlevel, R.iinf, R.obj);
  else printNodeIter(s, R.obj, -1, R.rc, 0);

  // Heuristics at the root.
  if (o.mip_heuristic_diving > 0 && !R.failed) {
    if (runDive(s, root) == 1) {
      printNodeIter(s, rec->inc_obj, 0, 0, 2);
      if (o.mip_terminate == optWord("mip_terminate", "feasible")) return endWith(ZQ_RC_MIP_FIRST_FEAS);
    }
    std::copy_n(s.rootX, s.n, s.x);
  }
  // The initial heuristic: the feasibility pump, or the complementarity
  // reformulation of the binary variables for a model with binary and no
  // general integer variables (the heuristic chooses its sub-problem).
  const bool pump = o.mip_heuristic_feaspump == optWord("mip_heuristic_feaspump", "on") ||
                    (o.mip_heuristic_mpec == optWord("mip_heuristic_mpec", "on") && rec->num_int == 0 &&
                     rec->num_bin > 0);
  if (pump && !R.failed) {
    if (zq->profile) startTimer(zq->profile, kZqMipSlotHeuristic);
    const int h = SEQBNBinitialHeuristic(s, s.rootX);
    if (zq->profile) stopTimer(zq->profile, kZqMipSlotHeuristic);
    if (h < 0) return endWith(h);
  }
  if (const int r = nodeCallback(s, root)) return endWith(r);
  if (!R.failed && gapClosed(s, R.value)) return endWith(0);
  return kGoOn;
}

// The root is branched first, after its separation round (when its cut
// rounds did not run) and its strong branching: an infeasible trial puts it
// back to be solved again with its tightened bounds.
Step branchRoot(SeqSearch& s, const RootResult& R) {
  ZQ_context* zq = s.zq;
  ZqBbNode* root = s.tree->root;
  if (zq->opt.mip_knapsack == optWord("mip_knapsack", "tree")) {
    s.ksArrays = 1;
    initExtraArraysLiftedCuts(zq);
  }
  // Without the root's cut rounds the root still gets one separation round.
  if (!R.cutBlock && !R.failed) separateAt(s, root, s.rootX);
  std::copy_n(s.rootX, s.n, s.nodeX);
  if (R.failed) failedNodePoint(s, root, s.nodeX);
  int rootInfeasible = 0, rootAgain = 0;
  if (!R.failed) {
    if (const int r = strongBranchAt(s, root, R.value, &rootInfeasible, &rootAgain)) return endWith(r);
  }
  if (rootInfeasible) {
    printNodeIter(s, R.obj, -1, -200, 1);
    markInfeasible(s, root);
  } else if (rootAgain) {
    TREEaddToActiveList(s.tree, root);
  } else {
    branchNode(s, root, s.nodeX, R.value, R.value);
  }
  return kGoOn;
}

// The tests before a node is taken (gap, time, node limits) and its
// selection. *node is NULL when the gap is closed (the search ends with its
// final steps) or when the selected node is pruned by the incumbent (the
// loop goes on).
Step selectNode(SeqSearch& s, LoopState& L, ZqBbNode** node, bool* gapDone) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;
  *node = nullptr;
  const double bound = globalBound(s);
  setBound(s, bound);
  if (gapClosed(s, bound)) {
    debugText(s, "Stopping because optimality gap is small enough.\n");
    // The last node's line when the interval left it out.
    if (rec->nodes_processed % std::max(o.mip_outinterval, 1) != 0) printNodeIter(s, L.lastObj, L.lastIinf, 0, 3);
    *gapDone = true;
    return kGoOn;
  }
  if (const int r = SEQBNBtimeLimitCode(s)) return endWith(r);
  if ((o.mip_maxnodes > 0 && rec->nodes_processed >= o.mip_maxnodes) ||
      (s.nodesAtFirstFathom > 0 && rec->nodes_processed >= 2 * s.nodesAtFirstFathom)) {
    return endWith(rec->have_inc ? ZQ_RC_MIP_NODE_LIMIT_FEAS : ZQ_RC_MIP_NODE_LIMIT_INFEAS);
  }
  ZqBbNode* next = TREEremoveActive(s.tree, TREEselectPosition(s.tree, o.mip_selectrule, L.last));
  if (rec->debug_level == 1 && rec->debug_file) {
    std::fprintf(rec->debug_file, "Selected the next node for MINLP BB to be (%p).\n", static_cast<void*>(next));
    NODEdump(rec->debug_file, next, zq->obj_goal, "Next selected node");
  }
  if (rec->have_inc && gapClosed(s, next->bound)) {
    NODEsetTreeStatus(kZqNodeBoundNotGood, next);
    return kGoOn;
  }
  L.last = next;
  *node = next;
  return kGoOn;
}

// A node processed without its relaxation: branched at once at the current
// point.
Step branchWithoutRelaxation(SeqSearch& s, ZqBbNode* node) {
  ZQ_context* zq = s.zq;
  MINLPincrementNumberNodesProcessed(s.rec);
  if (s.withPools && !node->gen_cut_pool) {
    const ZqCutPool* parentPool = node->parent ? node->parent->gen_cut_pool : nullptr;
    node->gen_cut_pool = poolInit(zq, node, 2, std::max(2, poolGetNumLocalCuts(parentPool)));
  }
  branchNode(s, node, s.nodeX, node->bound, node->parent_obj);
  return endIf(nodeCallback(s, node, false));
}

// Builds and solves the node's relaxation (with warm starts on the kept
// sub-context handed to it), with the node's cut rounds: its code in *rc.
Step solveNodeRelaxation(SeqSearch& s, ZqBbNode* node, int* rc) {
  ZqMinlp* rec = s.rec;
  if (s.warm && s.tree->has_stored) {
    NODEinitForWarmStart(TREEgetNodeZC(s.tree), TREEgetNodeEW(s.tree), TREEgetNodeX(s.tree), TREEgetNodeY(s.tree),
                         TREEgetNodeC(s.tree), node);
    s.warmHandovers += 1;
  }
  if (const int r = SEQBNBbuildNodeRelaxation(s, node)) {
    if (rec->debug_level == 1) zql_printf(s.zq, "ERROR: NODEinitAppRelaxation failed.\n");
    return endWith(r);
  }
  if (const int r = solveOver(s, s.cutLo, s.cutUp, node->x, kZqMipSlotRelaxed, "BB MINLP-R", rc)) return endWith(r);
  MINLPincrementNumberNodesProcessed(rec);
  if (subSolved(*rc)) SEQBNBkeepNodeBasis(s, node);
  *rc = SEQBNBrelaxationCode(s, s.sub, SEQBNBseenCode(s, kZqSubRelaxation, *rc));
  if (node->parent) dropCutPool(node);
  if (const int r = nodeCutRounds(s, node, rc)) return endWith(r);
  // A user's stop inside the sub-solve, or a request it hands back, ends
  // the search.
  if (*rc > 0 || *rc == ZQ_RC_USER_TERMINATION) return endWith(*rc);
  return kGoOn;
}

// An integral node relaxation: the problem with its integer values fixed.
// A point there closes the node as integer feasible; without one the node
// is branched at its relaxation point.
Step fixedIntegerAtNode(SeqSearch& s, ZqBbNode* node, double f, double nodeBound) {
  const ZqOptions& o = s.zq->opt;
  noteFathom(s);
  int frc = 0;
  if (const int r = fixedIntSolve(s, node, s.nodeX, "BB MINLP(y_k)", &frc)) return endWith(r);
  frc = SEQBNBseenCode(s, kZqSubFixedInt, frc);
  if (subSolved(frc)) {
    offerIncumbent(s, s.x, s.subObj);
    printNodeIter(s, s.subObj, 0, frc, 2);
    NODEsetTreeStatus(kZqNodeIntFeasible, node);
    if (const int r = nodeCallback(s, node)) return endWith(r);
    if (o.mip_terminate == optWord("mip_terminate", "feasible")) return endWith(ZQ_RC_MIP_FIRST_FEAS);
    return kGoOn;
  }
  if (frc > 0 || frc == ZQ_RC_USER_TERMINATION) return endWith(frc);
  // No point with these integer values: the node is branched at its
  // relaxation point.
  printNodeIter(s, f, -1, frc, 0);
  if (const int r = nodeCallback(s, node)) return endWith(r);
  branchNode(s, node, s.nodeX, nodeBound, s.sign * f);
  separateAt(s, node, s.nodeX);
  return kGoOn;
}

// Diving (without an incumbent, every 1000 nodes) and rounding at a
// fractional node.
Step heuristicsAtNode(SeqSearch& s, ZqBbNode* node) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;
  if (o.mip_heuristic_diving > 0 && !rec->have_inc && (rec->nodes_processed + 1) % 1000 == 0) {
    if (runDive(s, node) == 1 && o.mip_terminate == optWord("mip_terminate", "feasible")) {
      return endWith(ZQ_RC_MIP_FIRST_FEAS);
    }
  }
  if (o.mip_rounding == optWord("mip_rounding", "none")) return kGoOn;
  if (zq->profile) startTimer(zq->profile, kZqMipSlotRounding);
  const int h = SEQBNBrounding(s, node, s.nodeX, kZqMipSlotFixedInt);
  if (zq->profile) stopTimer(zq->profile, kZqMipSlotRounding);
  if (h < 0) return endWith(h);
  if (h == 1 && s.outlevel > 0) {
    char line[200];
    if (s.outlevel == 1) {
      std::snprintf(line, sizeof line, "* %6d  %6d  %6s  %14s  r  %14s  %14.6e\n", rec->nodes_processed,
                    s.tree->num_active, "", "", "", rec->inc_obj);
    } else {
      std::snprintf(line, sizeof line, "* %6d  %6d  %6s  %10s  r  %10s  %10.2e  %10.3f\n", rec->nodes_processed,
                    s.tree->num_active, "", "", "", rec->inc_obj, wallSeconds(zq));
    }
    MINLPBprintfM(rec, line);
  }
  if (h == 1 && o.mip_terminate == optWord("mip_terminate", "feasible")) return endWith(ZQ_RC_MIP_FIRST_FEAS);
  return kGoOn;
}

// One node from its selection to its branching: *gapDone when the gap test
// closed the search.
Step processNode(SeqSearch& s, LoopState& L, bool* gapDone) {
  ZqMinlp* rec = s.rec;
  ZqBbNode* node = nullptr;
  if (const Step st = selectNode(s, L, &node, gapDone); st.end || !node) return st;
  if (SEQBNBnoRelax(s.zq, node->lo, node->up, &node->guide)) return branchWithoutRelaxation(s, node);
  int rc = 0;
  if (const Step st = solveNodeRelaxation(s, node, &rc); st.end) return st;
  const double f = s.subObj;
  L.lastObj = f;
  L.lastIinf = -1;
  // A relaxation reported infeasible at a point within 1e-4 of feasible
  // (not the bound checks' -204, -205) is branched like a failed one.
  const bool nearlyFeasible = rc != -204 && rc != -205 && s.sub->tail.abs_feas_error < 1e-4;
  if (SEQBNBprovesEmpty(s, rc)) noteFathom(s);
  if (SEQBNBprovesEmpty(s, rc) && !nearlyFeasible) {
    printNodeIter(s, f, -1, rc, 1);
    markInfeasible(s, node);
    return endIf(nodeCallback(s, node));
  }
  std::copy_n(s.x, s.n, s.nodeX);
  double nodeBound = node->bound;
  if (subSolved(rc)) {
    nodeBound = std::max(node->bound, s.sign * f);
    node->bound = nodeBound;
    node->has_bound = 1;
    if (NODEpropagateBoundUpTheTree(node)) MINLPBupdateBoundJSON(rec);
    if (s.pc) {
      const int j = node->branch_var;
      if (j >= 0) {
        PseudoCostsUpdate(s.pc, j, node->branch_dir, node->x[j], node->lo[j], node->up[j], s.sign * f,
                          node->parent_obj);
      }
    }
    const int iinf = countFractional(s, s.nodeX);
    L.lastIinf = iinf;
    if (rec->have_inc && gapClosed(s, nodeBound)) {
      printNodeIter(s, f, -1, rc, 1);
      NODEsetTreeStatus(kZqNodeBoundNotGood, node);
      return endIf(nodeCallback(s, node));
    }
    if (iinf == 0) return fixedIntegerAtNode(s, node, f, nodeBound);
    printNodeIter(s, f, iinf, rc, 0);
    if (const Step st = heuristicsAtNode(s, node); st.end) return st;
    // Strong branching.
    int nodeInf = 0, branchInf = 0;
    if (const int r = strongBranchAt(s, node, s.sign * f, &nodeInf, &branchInf)) return endWith(r);
    if (nodeInf) {
      printNodeIter(s, f, -1, -200, 1);
      markInfeasible(s, node);
      return endIf(nodeCallback(s, node));
    }
    if (branchInf) {
      TREEaddToActiveList(s.tree, node);
      return kGoOn;
    }
  } else {
    // The relaxation failed: its integer variables move to values inside
    // their bounds and the node is branched there.
    printNodeIter(s, f, -1, rc, 0);
    failedNodePoint(s, node, s.nodeX);
  }
  if (const int r = nodeCallback(s, node)) return endWith(r);
  branchNode(s, node, s.nodeX, nodeBound, subSolved(rc) ? s.sign * f : node->parent_obj);
  // One round of cut separation at the branched node: its children inherit
  // the cuts.
  separateAt(s, node, s.nodeX);
  return kGoOn;
}

// After the node loop: the final bound and the search's code.
int finishSearch(SeqSearch& s) {
  ZqMinlp* rec = s.rec;
  if (s.tree->num_active == 0) debugText(s, "No more nodes in the tree, all done.\n");
  setBound(s, rec->have_inc ? s.sign * rec->inc_obj : globalBound(s));
  // A tree closed with a node left unproven is only exhausted.
  if (s.closedUnproven) return rec->have_inc ? ZQ_RC_MIP_EXPLORED_FEAS : ZQ_RC_MIP_EXPLORED_INFEAS;
  if (!rec->have_inc) return ZQ_RC_INFEASIBLE;
  return 0;
}

int runSearch(SeqSearch& s) {
  ZQ_context* zq = s.zq;
  if (const Step st = setUpSearch(s); st.end) return st.code;
  RootResult R;
  if (const Step st = solveRoot(s, R); st.end) return st.code;
  if (const Step st = rootHeuristics(s, R); st.end) return st.code;
  if (s.treeMethod) return s.treeMethod(s, R.obj);
  zql_printf(zq, "Zoquel using Branch and Bound method.\n");
  if (const Step st = branchRoot(s, R); st.end) return st.code;
  LoopState L;
  L.lastObj = R.obj;
  L.lastIinf = R.iinf;
  L.last = s.tree->root;
  bool gapDone = false;
  while (s.tree->num_active > 0 && !gapDone) {
    if (const Step st = processNode(s, L, &gapDone); st.end) return st.code;
  }
  return finishSearch(s);
}

ZqCutPool* nodeCutPool(ZqBbNode* node) { return node ? node->cut_pool : nullptr; }
ZqCutPool* nodeGenCutPool(ZqBbNode* node) { return node ? node->gen_cut_pool : nullptr; }

}  // namespace

void SEQBNBbranchNode(SeqSearch& s, ZqBbNode* node, const double* x, double b, double parentObj) {
  branchNode(s, node, x, b, parentObj);
}

int SEQBNBnodeCallback(SeqSearch& s, const ZqBbNode* node) { return nodeCallback(s, node); }

int SEQBNBnewSubContext(SeqSearch& s, ZQ_context* from) {
  ZQ_context* zq = s.zq;
  ZqMinlp* rec = s.rec;
  if (s.sub != s.kept) ZQ_free(&s.sub);
  s.sub = nullptr;
  s.subM = from ? s.keptM : s.m;
  s.sub = zq->routines.new_subproblem(zq, minlpPuts, rec, s.user, kZqKindMipNode);
  if (!s.sub) throwAllocError(zq);
  if (const int rc = zq->routines.copy_problem(from ? from : zq, s.sub, 0, from ? 1 : 0)) {
    return NODEbuildCallFailed(zq, rc, "copy of the problem", false);
  }
  ZqOptions& so = s.sub->opt;
  so.outlev = 0;
  so.outmode = 0;
  so.out_jsoninfo = 0;
  so.out_csvinfo = 0;
  so.ms_enable = 0;
  so.datacheck = 0;
  so.derivcheck = 0;
  so.bar_refinement = 1;
  so.bar_maxcrossit = SEQBNBsubCrossit(zq->opt.bar_maxcrossit, rec->linear, s.n + s.m);
  // For a linear model the presolve of a node solve keeps to the steps that
  // leave the variables in place. The sub-context's own variables are
  // continuous; the host's types go with it.
  s.sub->mip.node_relax = rec->linear ? 1 : 0;
  s.sub->mip.node_relax2 = 0;
  s.sub->mip.root_node = 0;
  if (zq->var_types && s.n > 0) {
    zqAlloc(s.sub, &s.sub->mip.parent_var_types, s.n);
    std::copy_n(zq->var_types, s.n, s.sub->mip.parent_var_types);
  }
  return 0;
}

int SEQBNBsubCrossit(int parentValue, int linear, int size) {
  return linear || size < 3000 ? std::max(5, parentValue) : parentValue;
}

double SEQBNBroundValue(double v) {
  const double f = std::floor(v);
  return v - f > 0.5 ? f + 1.0 : f;
}

int SEQBNBsolve(ZqMinlp* rec, void* userParams, SeqTreeMethod treeMethod) {
  ZQ_context* zq = rec->zq;
  SeqSearch s;
  s.treeMethod = treeMethod;
  s.rec = rec;
  s.zq = zq;
  s.user = userParams ? userParams : zq->user_params;
  s.n = zq->app_n;
  s.m = zq->app_m;
  s.sign = zq->obj_goal == 1 ? -1.0 : 1.0;
  s.outlevel = zq->opt.outlev > 0 ? zq->opt.mip_outlevel : 0;
  const int n1 = std::max(s.n, 1);
  zqAlloc(zq, &s.x, n1);
  zqAlloc(zq, &s.lambda, s.n + s.m + 1);
  zqAlloc(zq, &s.c, std::max(s.m, 1));
  zqAlloc(zq, &s.nodeX, n1);
  zqAlloc(zq, &s.rootX, n1);
  zqAlloc(zq, &s.fixLo, n1);
  zqAlloc(zq, &s.fixUp, n1);
  zqAlloc(zq, &s.set0, n1);
  zqAlloc(zq, &s.set1, n1);
  zqAlloc(zq, &s.cutLo, n1);
  zqAlloc(zq, &s.cutUp, n1);
  zqAlloc(zq, &s.cbX, n1);
  zqAlloc(zq, &s.warmLo, n1);
  zqAlloc(zq, &s.warmUp, n1);
  // Warm starts where the model and options ask for them, for node solves
  // by the active set (a barrier node solve starts afresh).
  s.warm = MINLPuseWarmStarts(rec) && zq->opt.mip_nodealg == optWord("mip_nodealg", "active") &&
           !SEQBNBwarmStartsOffSeam().load();
  zq->mip.num_lp_iters = zq->mip.warm_handovers = zq->mip.warm_reuses = 0;
  initializeSeparationData(zq);
  rec->node_cut_pools = 0;
  if (!zq->routines.new_subproblem) return ZQ_RC_INTERNAL_ERROR;
  if (const int r = SEQBNBnewSubContext(s)) return r;
  TREEconstruct(zq, s.n, &s.tree);
  rec->tree = &s;
  int r = 0;
  try {
    r = runSearch(s);
  } catch (...) {
    rec->tree = nullptr;
    throw;
  }
  if (rec->debug_level == 1 && r <= 0) {
    TREEdump(rec->debug_file, s.tree, zq->opt.mip_selectrule, zq->obj_goal, "Finished optimizing");
    if (s.pc) PseudoCostsDump(rec->debug_file, s.pc, "Final pseudo-costs");
  }
  rec->tree = nullptr;
  rec->root_set = 1;
  zq->mip.num_lp_iters = s.lpIters;
  zq->mip.warm_handovers = s.warmHandovers;
  zq->mip.warm_reuses = s.warmReuses;
  return r;
}

void zqMipRegisterRoutines(ZQ_context* zq) {
  zq->routines.node_get_cut_pool = nodeCutPool;
  zq->routines.node_get_gen_cut_pool = nodeGenCutPool;
}
