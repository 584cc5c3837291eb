#include "mip/bnb/seq_bnb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/bounds.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "cuts/separation.h"
#include "mip/minlp.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Node sub-contexts print nothing to the host's output; with a MIP debug
// file their lines go there.
int minlpPuts(const char* text, void* user) {
  auto* rec = static_cast<ZqMinlp*>(user);
  if (rec && rec->debug_level > 1 && rec->debug_file) std::fputs(text, rec->debug_file);
  return 0;
}

bool isInt(const ZQ_context* zq, int j) { return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2); }

struct NodeDeleter {
  void operator()(ZqBbNode* node) const {
    if (!node) return;
    delete[] node->lo;
    delete[] node->up;
    delete[] node->x;
    delete node;
  }
};
using NodePtr = std::unique_ptr<ZqBbNode, NodeDeleter>;

struct SubDeleter {
  void operator()(ZQ_context* sub) const {
    if (sub) ZQ_free(&sub);
  }
};

// The tree store and the working state of one search.
struct SeqSearch {
  ZqMinlp* rec;
  ZQ_context* zq;
  void* user;
  int n;
  int m;
  double sign;  // +1 minimise, -1 maximise: internal values are sign * objective
  std::vector<NodePtr> nodes;
  std::vector<int> open;
  std::unique_ptr<ZQ_context, SubDeleter> sub;
  std::vector<double> x, lambda, c, fixLo, fixUp;
  double subObj = 0.0;
  int outlevel = 0;
  // Pseudo-costs: summed per-unit degradations and their counts, per
  // variable and direction.
  std::vector<double> pcSum[2];
  std::vector<int> pcCount[2];

  double pseudoCost(int j, int dir) const {
    if (pcCount[dir][size_t(j)] > 0) return pcSum[dir][size_t(j)] / pcCount[dir][size_t(j)];
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < pcSum[dir].size(); ++k) {
      if (pcCount[dir][k] > 0) {
        sum += pcSum[dir][k] / pcCount[dir][k];
        ++count;
      }
    }
    return count > 0 ? sum / count : 1.0;
  }

  ZqBbNode* makeNode(int parent) {
    auto node = NodePtr(new ZqBbNode{});
    node->id = int(nodes.size());
    node->parent = parent;
    node->branch_var = -1;
    node->fixed_child = -1;
    for (int k = 0; k < 3; ++k) node->child[k] = -1;
    node->branch_dir = -1;
    node->lo = new double[size_t(std::max(n, 1))];
    node->up = new double[size_t(std::max(n, 1))];
    node->x = new double[size_t(std::max(n, 1))];
    nodes.push_back(std::move(node));
    return nodes.back().get();
  }
};

bool subSolved(int rc) { return rc <= 0 && rc >= -199; }
bool subInfeasible(int rc) { return rc <= -200 && rc >= -299; }

// Solves the sub-problem over [lo, up] from x0. Returns the sub-context's
// code in *subRc; the method's own failure (solve limit) as the result.
int solveOver(SeqSearch& s, const double* lo, const double* up, const double* x0, int slot, const char* label,
              int* subRc) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  if (const int r = MINLPBcheckBeforeNewZoquel(rec, label)) return r;
  ZQ_context* sub = s.sub.get();
  std::vector<double> start(x0, x0 + s.n);
  for (int j = 0; j < s.n; ++j) start[j] = std::min(std::max(start[j], lo[j]), up[j]);
  if (ZQ_set_var_lobnds_all(sub, lo) != 0 || ZQ_set_var_upbnds_all(sub, up) != 0 ||
      ZQ_set_var_primal_init_values_all(sub, start.data()) != 0) {
    throwAllocError(zq);
  }
  sub->user_params = s.user;
  if (zq->profile) {
    startTimer(zq->profile, kZqMipSlotNodes);
    startTimer(zq->profile, slot);
  }
  const int rc = ZQ_solve(sub);
  if (zq->profile) {
    stopTimer(zq->profile, slot);
    stopTimer(zq->profile, kZqMipSlotNodes);
  }
  // A sub-context out of memory fails the solve as the host's own
  // allocations do.
  if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
  int status = 0, iters = 0;
  ZQ_get_solution(sub, &status, &s.subObj, s.x.data(), s.lambda.data());
  if (s.m > 0) ZQ_get_con_values_all(sub, s.c.data());
  ZQ_get_number_iters(sub, &iters);
  MINLPBupdateZoquelInfo(rc, rec, nullptr, iters, s.subObj, 0.0);
  *subRc = rc;
  return 0;
}

// Integer variables not integral at x within the integrality tolerance.
int countFractional(const SeqSearch& s, const double* x) {
  const double tol = std::max(s.zq->opt.mip_integer_tol, 1e-8);
  int count = 0;
  for (int j = 0; j < s.n; ++j) {
    if (isInt(s.zq, j) && std::fabs(x[j] - std::round(x[j])) > tol) ++count;
  }
  return count;
}

void nodeLine(SeqSearch& s, char marker, const char* tag, int iinf, double objective) {
  if (s.outlevel <= 0) return;
  ZqMinlp* rec = s.rec;
  char line[400];
  char best[80];
  const double bound = MINLPBgetIncumbentBound(rec);
  if (rec->have_inc) std::snprintf(best, sizeof best, "%14.6e  %14.6e", bound, rec->inc_obj);
  else std::snprintf(best, sizeof best, "%14.6e                ", bound);
  std::snprintf(line, sizeof line, "%c %6d  %6d  %6d  %14.6e %s  %s\n", marker, rec->nodes_processed,
                int(s.open.size()), iinf, objective, tag, best);
  MINLPBprintfM(rec, line);
}

// Takes the point as the incumbent when better; 1 when it did.
int offerIncumbent(SeqSearch& s, const double* x, double objective) {
  ZQ_context* sub = s.sub.get();
  // The history entry of a new incumbent is written by the record.
  return MINLPBupdateIncumbentAndTree(s.rec, x, s.lambda.data(), s.m > 0 ? s.c.data() : nullptr, objective,
                                      sub->tail.abs_feas_error, sub->tail.feas_error_scale, sub->tail.abs_opt_error,
                                      sub->tail.opt_error_scale);
}

// Rounding heuristic: integer variables rounded (nearest, then down) and
// fixed, the rest solved. 1 when it found a new incumbent, 0 when not, or a
// failure code of the method.
int roundingHeuristic(SeqSearch& s, const ZqBbNode* node, const double* xr, int slot) {
  const std::vector<double> point(xr, xr + s.n);
  for (int pass = 0; pass < 2; ++pass) {
    s.fixLo.assign(node->lo, node->lo + s.n);
    s.fixUp.assign(node->up, node->up + s.n);
    for (int j = 0; j < s.n; ++j) {
      if (!isInt(s.zq, j)) continue;
      // Values within 1e-6 of an integer take it in both passes.
      const double near = std::round(point[j]);
      double v = std::fabs(point[j] - near) <= 1e-6 ? near : pass == 0 ? SEQBNBroundValue(point[j]) : std::floor(point[j]);
      v = std::min(std::max(v, node->lo[j]), node->up[j]);
      s.fixLo[j] = s.fixUp[j] = v;
    }
    int rc = 0;
    if (const int r = solveOver(s, s.fixLo.data(), s.fixUp.data(), point.data(), slot, "rounding subproblem", &rc)) {
      return r;
    }
    if (subSolved(rc)) return offerIncumbent(s, s.x.data(), s.subObj);
  }
  return 0;
}

// The host's node routine after the result fields are written.
int nodeCallback(SeqSearch& s, const ZqBbNode* node) {
  ZQ_context* zq = s.zq;
  MINLPupdateSolutionInfo(s.rec, node);
  if (!zq->zq_mip_node_fn) return 0;
  const int r = zq->zq_mip_node_fn(zq, s.x.data(), s.lambda.data(), zq->zq_mip_node_user);
  if (r >= 0) return 0;
  if (r == ZQ_RC_USER_TERMINATION) {
    zql_printf(zq, "EXIT: User routine for node_callback returned %d.\n", r);
    return ZQ_RC_USER_TERMINATION;
  }
  zql_printf(zq, "ERROR: User routine for node_callback returned %d.\n", r);
  zql_printf(zq, "       User's node operation apparently failed.\n");
  return ZQ_RC_CALLBACK_ERR;
}

// Best bound over the open nodes and the incumbent (minimising sense).
double globalBound(const SeqSearch& s) {
  double b = s.rec->have_inc ? s.sign * s.rec->inc_obj : DBL_MAX;
  for (int id : s.open) b = std::min(b, s.nodes[size_t(id)]->bound);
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

// Index of the open node to process next.
size_t selectNode(const SeqSearch& s) {
  if (s.zq->opt.mip_selectrule == 1) return s.open.size() - 1;
  size_t best = 0;
  for (size_t k = 1; k < s.open.size(); ++k) {
    const ZqBbNode* a = s.nodes[size_t(s.open[k])].get();
    const ZqBbNode* b = s.nodes[size_t(s.open[best])].get();
    if (a->bound < b->bound || (a->bound == b->bound && a->depth > b->depth)) best = k;
  }
  return best;
}

// Most fractional integer variable; -1 when x is integral.
int mostFractional(const SeqSearch& s, const double* x) {
  const double tol = std::max(s.zq->opt.mip_integer_tol, 1e-8);
  int best = -1;
  double bestFrac = 0.0;
  for (int j = 0; j < s.n; ++j) {
    if (!isInt(s.zq, j)) continue;
    const double f = std::fabs(x[j] - std::round(x[j]));
    if (f > tol && f > bestFrac) {
      bestFrac = f;
      best = j;
    }
  }
  return best;
}

// Candidate with the best pseudo-cost score (mip_branchrule 2); the most
// fractional one under the other rules.
int chooseVariable(const SeqSearch& s, const double* x) {
  const int frac = mostFractional(s, x);
  if (frac < 0 || s.zq->opt.mip_branchrule != 2) return frac;
  const double tol = std::max(s.zq->opt.mip_integer_tol, 1e-8);
  int best = frac;
  double bestScore = -1.0;
  for (int j = 0; j < s.n; ++j) {
    if (!isInt(s.zq, j)) continue;
    const double f = x[j] - std::floor(x[j]);
    if (f <= tol || f >= 1.0 - tol) continue;
    const double score = SEQBNBpseudoScore(s.pseudoCost(j, 0), s.pseudoCost(j, 1), f);
    if (score > bestScore) {
      bestScore = score;
      best = j;
    }
  }
  return best;
}

// Records the degradation of a solved child in its variable's pseudo-cost.
void recordPseudoCost(SeqSearch& s, const ZqBbNode* node, double value) {
  if (node->parent < 0 || node->branch_dir < 0 || node->branch_dist <= 1e-9) return;
  const int j = s.nodes[size_t(node->parent)]->branch_var;
  if (j < 0) return;
  const double degradation = std::max(0.0, value - node->parent_value) / node->branch_dist;
  s.pcSum[node->branch_dir][size_t(j)] += degradation;
  s.pcCount[node->branch_dir][size_t(j)] += 1;
}

// Opens the children of node branched on j at v.
void branch(SeqSearch& s, ZqBbNode* node, int j, double v, double bound, const double* x) {
  double downUp = 0.0, upLo = 0.0;
  SEQBNBbranchRanges(v, node->lo[j], node->up[j], &downUp, &upLo);
  node->branch_var = j;
  node->branch_value = v;
  const double ranges[2][2] = {{node->lo[j], downUp}, {upLo, node->up[j]}};
  for (int k = 0; k < 2; ++k) {
    if (ranges[k][0] > ranges[k][1]) continue;
    const int parentId = node->id;
    ZqBbNode* child = s.makeNode(parentId);
    node = s.nodes[size_t(parentId)].get();
    std::copy_n(node->lo, s.n, child->lo);
    std::copy_n(node->up, s.n, child->up);
    std::copy_n(x, s.n, child->x);
    child->lo[j] = ranges[k][0];
    child->up[j] = ranges[k][1];
    child->depth = node->depth + 1;
    child->bound = bound;
    child->parent_value = bound;
    child->branch_dir = k;
    child->branch_dist = k == 0 ? x[j] - ranges[0][1] : ranges[1][0] - x[j];
    node->child[k] = child->id;
    node->child_status[k] = 1;
    node->child_bound[k] = bound;
    if (ranges[k][0] == ranges[k][1]) node->fixed_child = k;
    s.open.push_back(child->id);
  }
}

void reportChild(SeqSearch& s, const ZqBbNode* node, int status, double bound) {
  if (node->parent < 0) return;
  ZqBbNode* parent = s.nodes[size_t(node->parent)].get();
  for (int k = 0; k < 3; ++k) {
    if (parent->child[k] == node->id) {
      parent->child_status[k] = status;
      parent->child_bound[k] = bound;
    }
  }
}

int runSearch(SeqSearch& s) {
  ZqMinlp* rec = s.rec;
  ZQ_context* zq = s.zq;
  const ZqOptions& o = zq->opt;

  // An integral and feasible start point is the first incumbent.
  double fe = 0.0, fs = 0.0, oe = 0.0, os = 0.0;
  if (isInitPtFeasible(rec, zq->app_x, nullptr, zq->con_values, &fe, &fs, &oe, &os)) {
    MINLPBupdateIncumbentAndTree(rec, zq->app_x, zq->lambda, zq->con_values, zq->obj_value, fe, fs, oe, os);
  }

  // Root relaxation.
  zql_printf(zq, "Zoquel solving root node relaxation\n");
  ZqBbNode* root = s.makeNode(-1);
  std::copy_n(rec->lo, s.n, root->lo);
  std::copy_n(rec->up, s.n, root->up);
  std::copy_n(zq->app_x, s.n, root->x);
  root->bound = -DBL_MAX;
  s.sub->mip.root_node = 1;
  int rc = 0;
  if (const int r = solveOver(s, root->lo, root->up, root->x, kZqMipSlotRoot, "root node relaxation", &rc)) return r;
  s.sub->mip.root_node = 0;
  MINLPincrementNumberNodesProcessed(rec);
  if (subInfeasible(rc)) return rc >= -205 ? rc : ZQ_RC_INFEASIBLE;
  if (!subSolved(rc)) {
    zql_printf(zq, "ERROR: The root node relaxation failed with code %d.\n", rc);
    return rc < 0 ? rc : ZQ_RC_INTERNAL_ERROR;
  }
  double rootValue = s.sign * s.subObj;
  std::copy_n(s.x.data(), s.n, rec->root_x);
  setBound(s, rootValue);
  zql_printf(zq, "Zoquel performing root node cutting plane algorithm\n");
  int cuts = 0, rounds = 0;
  if (const int r = rootDeriveCuts(zq, s.x.data(), &cuts, &rounds)) return r;
  zql_printf(zq, "Root node cutting plane deduced %d cuts in %d iterations\n", cuts, rounds);

  printNodeIterHeading(zq, s.outlevel);
  int iinf = countFractional(s, s.x.data());
  if (iinf == 0) {
    offerIncumbent(s, s.x.data(), s.subObj);
    nodeLine(s, '*', " f", 0, s.subObj);
    setBound(s, rootValue);
    if (const int r = nodeCallback(s, root)) return r;
    return 0;
  }
  nodeLine(s, ' ', "  ", iinf, s.subObj);
  std::vector<double> rootX = s.x;

  if (o.mip_heuristic_strategy != 0) {
    zql_printf(zq, "Zoquel searching for integer feasible point using heuristic\n");
    if (zq->profile) startTimer(zq->profile, kZqMipSlotHeuristic);
    const int h = roundingHeuristic(s, root, rootX.data(), kZqMipSlotFixedInt);
    if (zq->profile) stopTimer(zq->profile, kZqMipSlotHeuristic);
    if (h < 0) return h;
    if (rec->have_inc) {
      zql_printf(zq, "Zoquel found integer feasible point in 1 heuristic iteration\n");
      nodeLine(s, '*', " h", 0, rec->inc_obj);
      if (o.mip_terminate == 1) return ZQ_RC_MIP_FIRST_FEAS;
    } else {
      zql_printf(zq, "Zoquel did not find integer feasible point in 1 heuristic iteration\n");
    }
  }
  if (const int r = nodeCallback(s, root)) return r;
  if (gapClosed(s, rootValue)) return 0;

  zql_printf(zq, "Zoquel using Branch and Bound method.\n");
  root = s.nodes[0].get();
  const int rootVar = chooseVariable(s, rootX.data());
  branch(s, root, rootVar, rootX[size_t(rootVar)], rootValue, rootX.data());

  while (!s.open.empty()) {
    const double bound = globalBound(s);
    setBound(s, bound);
    if (gapClosed(s, bound)) break;
    if (o.mip_maxnodes > 0 && rec->nodes_processed >= o.mip_maxnodes) {
      return rec->have_inc ? ZQ_RC_MIP_NODE_LIMIT_FEAS : ZQ_RC_MIP_NODE_LIMIT_INFEAS;
    }
    const size_t pick = selectNode(s);
    const int id = s.open[pick];
    s.open.erase(s.open.begin() + long(pick));
    ZqBbNode* node = s.nodes[size_t(id)].get();
    if (rec->have_inc && gapClosed(s, node->bound)) {
      reportChild(s, node, 3, node->bound);
      continue;
    }
    if (const int r = solveOver(s, node->lo, node->up, node->x, kZqMipSlotRelaxed, "node relaxation", &rc)) return r;
    MINLPincrementNumberNodesProcessed(rec);
    node = s.nodes[size_t(id)].get();
    if (subInfeasible(rc)) {
      reportChild(s, node, 3, DBL_MAX);
      if (const int r = nodeCallback(s, node)) return r;
      continue;
    }
    std::vector<double> nodeX = s.x;
    int j = -1;
    double value = 0.0;
    double nodeBound = node->bound;
    if (subSolved(rc)) {
      nodeBound = std::max(node->bound, s.sign * s.subObj);
      reportChild(s, node, 2, nodeBound);
      recordPseudoCost(s, node, s.sign * s.subObj);
      iinf = countFractional(s, nodeX.data());
      if (rec->have_inc && gapClosed(s, nodeBound)) {
        nodeLine(s, ' ', "  ", iinf, s.subObj);
        if (const int r = nodeCallback(s, node)) return r;
        continue;
      }
      if (iinf == 0) {
        offerIncumbent(s, nodeX.data(), s.subObj);
        nodeLine(s, '*', " f", 0, s.subObj);
        if (const int r = nodeCallback(s, node)) return r;
        if (o.mip_terminate == 1) return ZQ_RC_MIP_FIRST_FEAS;
        continue;
      }
      nodeLine(s, ' ', "  ", iinf, s.subObj);
      j = chooseVariable(s, nodeX.data());
      value = nodeX[size_t(j)];
      if (o.mip_rounding != 0) {
        if (zq->profile) startTimer(zq->profile, kZqMipSlotRounding);
        const int h = roundingHeuristic(s, node, nodeX.data(), kZqMipSlotFixedInt);
        if (zq->profile) stopTimer(zq->profile, kZqMipSlotRounding);
        if (h < 0) return h;
        if (h == 1) {
          nodeLine(s, '*', " r", 0, rec->inc_obj);
          if (o.mip_terminate == 1) return ZQ_RC_MIP_FIRST_FEAS;
        }
      }
      node = s.nodes[size_t(id)].get();
    } else {
      // The relaxation failed: branch on the first unfixed integer variable
      // at a value that keeps infinite bounds out of the search.
      reportChild(s, node, 2, node->bound);
      for (int k = 0; k < s.n && j < 0; ++k) {
        if (isInt(zq, k) && node->lo[k] < node->up[k]) j = k;
      }
      if (j < 0) {
        if (const int r = nodeCallback(s, node)) return r;
        continue;
      }
      value = SEQBNBfailedNodeValue(node->lo[j], node->up[j], nodeX[size_t(j)]);
    }
    if (const int r = nodeCallback(s, node)) return r;
    node = s.nodes[size_t(id)].get();
    branch(s, node, j, value, nodeBound, nodeX.data());
  }
  setBound(s, rec->have_inc ? s.sign * rec->inc_obj : globalBound(s));
  if (!rec->have_inc) return ZQ_RC_INFEASIBLE;
  return 0;
}

ZqCutPool* nodeCutPool(ZqBbNode* node) { return node ? node->cut_pool : nullptr; }
ZqCutPool* nodeGenCutPool(ZqBbNode* node) { return node ? node->gen_cut_pool : nullptr; }

}  // namespace

double SEQBNBpropagatedBound(const ZqBbNode* parent) {
  double b = DBL_MAX;
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    if (parent->child[k] < 0 && parent->child_status[k] == 0) continue;
    b = std::min(b, parent->child_bound[k]);
    any = true;
  }
  return any ? std::max(parent->bound, b) : parent->bound;
}

int SEQBNBbranchRanges(double v, double lo, double up, double* downUp, double* upLo) {
  double c = std::ceil(v);
  if (c <= lo) c = lo + 1.0;
  if (c > up) c = up;
  *downUp = c - 1.0;
  *upLo = c;
  return lo <= c - 1.0 && c <= up ? 1 : 0;
}

double SEQBNBfailedNodeValue(double lo, double up, double relaxValue) {
  const bool loInf = lo <= -kZqInfBound, upInf = up >= kZqInfBound;
  if (loInf && upInf) return std::min(std::max(relaxValue, lo), up);
  if (loInf) return up;
  if (upInf) return lo;
  return lo + (up - lo) * 0.5;
}

double SEQBNBpseudoScore(double down, double up, double f) {
  constexpr double eps = 1e-6;
  return std::max(down * f, eps) * std::max(up * (1.0 - f), eps);
}

double SEQBNBroundValue(double v) {
  const double f = std::floor(v);
  return v - f > 0.5 ? f + 1.0 : f;
}

int SEQBNBsolve(ZqMinlp* rec, void* userParams) {
  ZQ_context* zq = rec->zq;
  SeqSearch s{};
  s.rec = rec;
  s.zq = zq;
  s.user = userParams ? userParams : zq->user_params;
  s.n = zq->app_n;
  s.m = zq->app_m;
  s.sign = zq->obj_goal == 1 ? -1.0 : 1.0;
  s.outlevel = zq->opt.outlev > 0 ? zq->opt.mip_outlevel : 0;
  s.x.assign(size_t(std::max(s.n, 1)), 0.0);
  s.lambda.assign(size_t(s.n + s.m + 1), 0.0);
  s.c.assign(size_t(std::max(s.m, 1)), 0.0);
  for (int dir = 0; dir < 2; ++dir) {
    s.pcSum[dir].assign(size_t(std::max(s.n, 1)), 0.0);
    s.pcCount[dir].assign(size_t(std::max(s.n, 1)), 0);
  }
  initializeSeparationData(zq);
  rec->node_cut_pools = 0;
  if (!zq->routines.new_subproblem) return ZQ_RC_INTERNAL_ERROR;
  s.sub.reset(zq->routines.new_subproblem(zq, minlpPuts, rec, s.user, kZqKindMipNode));
  if (!s.sub) throwAllocError(zq);
  if (zq->routines.copy_problem(zq, s.sub.get(), 0, 0) != 0) return ZQ_RC_INTERNAL_ERROR;
  ZqOptions& so = s.sub->opt;
  so.outlev = 0;
  so.outmode = 0;
  so.out_jsoninfo = 0;
  so.out_csvinfo = 0;
  so.ms_enable = 0;
  so.datacheck = 0;
  so.derivcheck = 0;
  // The node sub-context solves in the host's variables: the postsolve runs
  // (a node relaxation in presolved space is the tree search's).
  s.sub->mip.parent_var_types = nullptr;
  rec->tree = &s;
  int r = 0;
  try {
    r = runSearch(s);
  } catch (...) {
    rec->tree = nullptr;
    throw;
  }
  rec->tree = nullptr;
  rec->root_set = 1;
  return r;
}

void zqMipRegisterRoutines(ZQ_context* zq) {
  zq->routines.node_get_cut_pool = nodeCutPool;
  zq->routines.node_get_gen_cut_pool = nodeGenCutPool;
}
