// Strong branching of the sequential branch-and-bound: at a solved node,
// tentative down and up branches of the candidates with the best
// pseudo-cost scores are solved; each trial teaches the pseudo-costs, and a
// branch that proves infeasible tightens the node's own bounds.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "mip/bnb/bnb_search.h"
#include "mip/record/minlp.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

bool integralWithin(double v, double t) { return v - std::floor(v) <= t || std::ceil(v) - v <= t; }

// Restores the trial's iteration limits of the sub-context on every exit.
struct TrialLimits {
  ZQ_context* sub;
  int maxit, simplexMaxit;
  TrialLimits(ZQ_context* s, const ZQ_context* host, int linear)
      : sub(s), maxit(s->opt.maxit), simplexMaxit(s->opt.simplex_maxit) {
    const int strong = std::max(1, host->opt.mip_strong_maxit);
    if (linear) {
      s->opt.maxit = 10;
      s->opt.simplex_maxit = strong;
    } else {
      s->opt.maxit = strong;
      s->opt.simplex_maxit = 0;
    }
  }
  ~TrialLimits() {
    sub->opt.maxit = maxit;
    sub->opt.simplex_maxit = simplexMaxit;
  }
  TrialLimits(const TrialLimits&) = delete;
  TrialLimits& operator=(const TrialLimits&) = delete;
};

}  // namespace

int SEQBNBstrongBranch(SeqSearch& s, ZqBbNode* node, const double* x, double obj, int* nodeInfeasible,
                       int* branchInfeasible) {
  *nodeInfeasible = 0;
  *branchInfeasible = 0;
  ZQ_context* zq = s.zq;
  ZqPseudoCosts* pc = s.pc;
  if (!pc || zq->opt.mip_branchrule == optWord("mip_branchrule", "most_frac")) return 0;
  const int n = s.n;
  const int cands = 2 * n;
  ZqWork<double> score(zq, cands);
  ZqWork<int> order(zq, cands);
  ZqWork<double> point(zq, n);
  std::copy_n(x, n, point.get());
  for (int j = 0; j < n; ++j) {
    double sc = -1.0;
    if (isIntVar(zq, j) && node->lo[j] != node->up[j] && !integralWithin(x[j], 1e-4)) {
      sc = PseudoCostsGetScore(std::ceil(x[j]) - x[j], x[j] - std::floor(x[j]), pc, j);
    }
    for (int d = 0; d < 2; ++d) {
      const bool observed = zq->opt.mip_branchrule == optWord("mip_branchrule", "pseudocost") && PseudoCostsGetCount(pc, j, d + 1) > 0;
      score[2 * j + d] = observed ? -1.0 : sc;
      order[2 * j + d] = 2 * j + d;
    }
  }
  // Highest score first; among equals the later candidate first.
  std::stable_sort(order.get(), order.get() + cands, [&](int a, int b) { return score[a] < score[b]; });
  const int candLimit = zq->opt.mip_strong_candlim;
  int trials = 0, noImprove = 0;
  double best = -1.0;
  TrialLimits limits(s.sub, zq, s.rec->linear);
  for (int pos = cands - 1; pos >= 0; --pos) {
    const int q = order[pos];
    if (score[q] < 0.0 || trials >= 2 * candLimit || noImprove >= 4) break;
    const int j = q / 2, dir = q % 2 + 1;
    const double xj = point[j];
    std::copy_n(node->lo, n, s.fixLo);
    std::copy_n(node->up, n, s.fixUp);
    if (dir == 1) s.fixUp[j] = std::min(s.fixUp[j], std::floor(xj));
    else s.fixLo[j] = std::max(s.fixLo[j], std::ceil(xj));
    if (s.fixUp[j] < s.fixLo[j]) break;
    int rc = 0;
    if (solveOver(s, s.fixLo, s.fixUp, point.get(), kZqMipSlotRelaxed, "BB strong branching MINLP(y_k)", &rc) != 0) {
      break;  // the solve limit ends strong branching, not the search
    }
    rc = SEQBNBrelaxationCode(s, s.sub, rc);
    double trialScore = -1.0;
    if (subSolved(rc)) {
      const double dist = dir == 1 ? xj - std::floor(xj) : std::ceil(xj) - xj;
      if (dist > 0.0) PseudoCostsRecord(pc, j, dir, std::fabs(s.sign * s.subObj - obj) / dist);
      trialScore = PseudoCostsGetScore(std::ceil(xj) - xj, xj - std::floor(xj), pc, j);
    } else if (SEQBNBprovesEmpty(s, rc)) {
      if (dir == 1) node->lo[j] = std::max(node->lo[j], std::ceil(xj));
      else node->up[j] = std::min(node->up[j], std::floor(xj));
      *branchInfeasible = 1;
      if (node->up[j] < node->lo[j]) {
        *nodeInfeasible = 1;
        break;
      }
    }
    if (PseudoCostsGetCount(pc, j, 1) > 0 && PseudoCostsGetCount(pc, j, 2) > 0) {
      if (trialScore <= best) {
        ++noImprove;
      } else {
        best = trialScore;
        noImprove = 0;
      }
    }
    ++trials;
  }
  // The node's point is restored for the branching that follows.
  std::copy_n(point.get(), n, s.x);
  return 0;
}
