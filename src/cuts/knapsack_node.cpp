// Knapsack cover separation at a node: per linear inequality row, the cover
// that the point violates most (found by the exact knapsack solver), lifted
// up sequentially, strengthened once by taking out and down-lifting its most
// active variable, and written back over the model's variables.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "cuts/combo.h"
#include "cuts/cut_pool.h"
#include "cuts/knapsack.h"
#include "cuts/row_set.h"
#include "cuts/separation.h"
#include "cuts/separators.h"

namespace {

constexpr double kProfitScale = 1000000.0;
// A canonical value this little above 1 is a relaxation's rounding and
// counts as 1; further above, the cover search gets a negative profit and
// the row yields no cut.
constexpr double kAboveOne = 1e-6;

// The canonical row of one constraint: terms t = 0 .. len-1 with variable,
// coefficient, complement flag, the point's value and the canonical value.
struct Canon {
  int len = 0;
  double rhs = 0.0;
  std::vector<int> var, compl_;
  std::vector<double> a, x, xt;
};

// An inequality over canonical terms (indices into Canon): sum alpha_t x~_t <= r.
struct Ineq {
  std::vector<int> term;
  std::vector<double> alpha;
  double r = 0.0;
};

struct Separator {
  ZQ_context* node;
  ComboWork work{};
  bool haveWork = false;
  std::vector<KnapsackItem> items;

  ~Separator() {
    if (haveWork) comboWorkFree(&work);
  }

  // Best profit of the inequality's terms (profit alpha, weight the row
  // coefficient) within the capacity; -1 when the solver gives no answer.
  int64_t bestValue(const Canon& c, const Ineq& q, double capacity) {
    items.resize(q.term.size());
    for (size_t k = 0; k < q.term.size(); ++k) items[k] = KnapsackItem{q.alpha[k], c.a[size_t(q.term[k])], -1, int(k)};
    return solve(int(items.size()), capacity, 0);
  }

  int64_t solve(int n, double capacity, int define) {
    if (!haveWork) {
      comboWorkInit(node, &work);
      haveWork = true;
    }
    return combo_wrapped(node, items.data(), n, capacity, -1.0, define ? 1e10 : 0.0, define, 1, &work);
  }

  // Sequential up-lifting of q over the row terms `rowTerms` not in q, with
  // the row's capacity `capacity`.
  void liftUp(const Canon& c, Ineq& q, const std::vector<int>& rowTerms, double capacity) {
    std::vector<int> cand;
    for (int t : rowTerms) {
      if (std::find(q.term.begin(), q.term.end(), t) == q.term.end()) cand.push_back(t);
    }
    std::vector<char> active(cand.size(), 1);
    std::vector<double> alpha(cand.size(), 0.0);
    for (;;) {
      bool any = false;
      for (size_t k = 0; k < cand.size(); ++k) {
        if (!active[k]) continue;
        const int64_t v = bestValue(c, q, capacity - c.a[size_t(cand[k])]);
        alpha[k] = v == -1 ? -1.0 : q.r - double(v);
        if (alpha[k] <= 0) active[k] = 0;
        else any = true;
      }
      if (!any) return;
      int best = -1;
      double bestScore = -1.0;
      for (size_t k = 0; k < cand.size(); ++k) {
        if (!active[k]) continue;
        const double score = c.x[size_t(cand[k])] * alpha[k];
        if (score > bestScore) {
          bestScore = score;
          best = int(k);
        }
      }
      if (best < 0) return;
      q.term.push_back(cand[size_t(best)]);
      q.alpha.push_back(alpha[size_t(best)]);
      active[size_t(best)] = 0;
    }
  }

  // The cut of one canonical row at the point, over canonical terms; false
  // when the row yields none.
  bool separate(const Canon& c, Ineq* out) {
    // the cover that the point violates most: the items left out of the
    // heaviest-profit packing within sum - ceil(rhs) - 1
    items.resize(size_t(c.len));
    double sum = 0.0;
    for (int t = 0; t < c.len; ++t) {
      items[size_t(t)] = KnapsackItem{std::floor((1.0 - c.xt[size_t(t)]) * kProfitScale), c.a[size_t(t)], -1, t};
      sum += c.a[size_t(t)];
    }
    const double capacity = sum - std::ceil(c.rhs) - 1.0;
    if (solve(c.len, capacity, 1) == -1) return false;
    Ineq q;
    for (const KnapsackItem& it : items) {
      if (it.chosen == 1) continue;  // unchosen items (and any it never reached) form the cover
      q.term.push_back(it.tag);
      q.alpha.push_back(1.0);
    }
    if (q.term.empty()) return false;
    std::sort(q.term.begin(), q.term.end());
    q.r = double(q.term.size()) - 1.0;
    std::vector<int> all(size_t(c.len));
    for (int t = 0; t < c.len; ++t) all[size_t(t)] = t;
    liftUp(c, q, all, c.rhs);

    // strengthening: the most active variable g goes out, the rest is lifted
    // again without it and g is lifted down
    int g = -1;
    double bestScore = -1.0;
    for (size_t k = 0; k < q.term.size(); ++k) {
      const double score = c.x[size_t(q.term[k])] * c.a[size_t(q.term[k])];
      if (score > bestScore) {
        bestScore = score;
        g = int(k);
      }
    }
    if (g < 0) return false;
    const int gt = q.term[size_t(g)];
    const double alphaG = q.alpha[size_t(g)];
    Ineq p;
    for (size_t k = 0; k < q.term.size(); ++k) {
      if (int(k) == g) continue;
      p.term.push_back(q.term[k]);
      p.alpha.push_back(q.alpha[k]);
    }
    p.r = std::max(0.0, q.r - alphaG);
    std::vector<int> rest;
    for (int t = 0; t < c.len; ++t) {
      if (t != gt) rest.push_back(t);
    }
    liftUp(c, p, rest, std::max(0.0, c.rhs - c.a[size_t(gt)]));
    const int64_t z = bestValue(c, p, c.rhs);
    if (z == -1) return false;  // without the down-lifting value g cannot be dropped safely
    const double coefG = double(z) - p.r;
    if (coefG > 0) {
      p.term.push_back(gt);
      p.alpha.push_back(coefG);
      p.r = double(z);
    }
    *out = std::move(p);
    return !out->term.empty();
  }
};

}  // namespace

int ZQ_cuts_callback_knapsack(ZQ_context* opts, ZQ_context* node, const double* x, const double* /*lambda*/,
                              void* /*unused*/, ZqCutPool* pool, ZqSepRowSet* /*rows*/, int treeSearch) {
  ZqSepStats* s = &opts->mip.sep_stats[kZqSepKnapsack];
  if (!sepFrameEnter(opts, s, nullptr, treeSearch, false)) return 0;
  const double inf = opts->opt.bndrange;
  // the model's rows come first in the node context
  const int m = node->jac_row_starts ? std::min({opts->app_m, node->app_m, node->jac_row_starts_m}) : 0;
  Separator sep{node, ComboWork{}, false, {}};
  Canon c;
  std::vector<int> iwork;
  std::vector<double> dwork;
  int added = 0;
  for (int i = 0; i < m; ++i) {
    if (node->con_types[i] != 1 || node->con_lo_bnds[i] == node->con_up_bnds[i]) continue;
    const int64_t b = node->jac_row_starts[i];
    const int count = int(node->jac_row_starts[i + 1] - b);
    if (count < 1) continue;
    double lo = node->con_lo_bnds[i];
    double up = node->con_up_bnds[i];
    const double constant = node->con_constants ? node->con_constants[i] : 0.0;
    if (lo > -inf) lo -= constant;
    if (up < inf) up -= constant;
    for (std::vector<int>* v : {&c.var, &c.compl_, &iwork}) v->resize(size_t(count));
    for (std::vector<double>* v : {&c.a, &c.x, &c.xt, &dwork}) v->resize(size_t(count));
    if (!makeCanonicalKnapsack(opts, count, node->jac_index_vars + b, node->jac + b, opts->var_types,
                               node->app_xLoBnds, lo, up, node->app_xUpBnds, &c.rhs, &c.len, c.var.data(),
                               c.a.data(), c.compl_.data(), iwork.data(), dwork.data())) {
      continue;
    }
    if (c.len < 1 || c.rhs < 0) continue;
    for (int t = 0; t < c.len; ++t) {
      c.x[size_t(t)] = x[c.var[size_t(t)]];
      const double xt = c.compl_[size_t(t)] ? 1.0 - c.x[size_t(t)] : c.x[size_t(t)];
      c.xt[size_t(t)] = xt > 1.0 && xt <= 1.0 + kAboveOne ? 1.0 : xt;
    }
    Ineq cut;
    if (!sep.separate(c, &cut)) continue;
    // back to the model's variables
    const int len = int(cut.term.size());
    ZqRowBlock block;
    initConstraintsArrayPointers(&block);
    struct BlockGuard {
      ZqRowBlock* b;
      ~BlockGuard() { freeConstraintsArrayPointers(b); }
    } guard{&block};
    allocConstraintsArrayPointers(node, &block, 1, len, 0);
    double rhs = cut.r;
    for (int k = 0; k < len; ++k) {
      const int t = cut.term[size_t(k)];
      const double alpha = cut.alpha[size_t(k)];
      block.vars[k] = c.var[size_t(t)];
      block.vals[k] = c.compl_[size_t(t)] ? -alpha : alpha;
      if (c.compl_[size_t(t)]) rhs -= alpha;
    }
    block.lens[0] = len;
    block.starts[0] = 0;
    block.rhs[0] = rhs;
    block.types[0] = 'L';
    added += addCuts(opts, node, pool, kZqCutKnapsack, &block, x);
  }
  sepFrameLeave(opts, s, pool, x, added);
  return 0;
}
