/*
 * Turns a solved relaxation into the child nodes of a dive. branching_diving() gathers the unfixed
 * integer variables with a fractional value, gives each a value and scores, and sorts them. Below
 * the size threshold, or for a batch of one, single() branches on the best candidate; otherwise
 * one child fixes the first k candidates together, where k follows from the depth of the node and
 * the size of the root.
 */
#include "treesearch/heuristics/diving_rule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "treesearch/heuristics/heuristic_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"

namespace zoquel {

namespace {

// Nodes with fewer unfixed variables branch on one variable.
constexpr long long kBatchThreshold = 64;

BranchingDecisions single(ZQ_context const* ctx, DivingVariable const& c) {
  long long const j = c.variable;
  double const x = ctx->app_x[j];
  double const lo = ctx->app_xLoBnds[j];
  double const up = ctx->app_xUpBnds[j];
  double const v = c.value;
  BranchingDecisions children;
  if (v - 1 >= lo)
    children.push_back(
        std::make_unique<BranchingDecisionVariable>(j, x, lo, v - 1, x - std::floor(x) <= 0.5 ? 1.0 : 2.0));
  if (v + 1 <= up)
    children.push_back(
        std::make_unique<BranchingDecisionVariable>(j, x, v + 1, up, std::ceil(x) - x <= 0.5 ? 1.0 : 2.0));
  children.push_back(std::make_unique<BranchingDecisionVariable>(j, x, v, v, 0.0));
  return children;
}

}  // namespace

BranchingDecisions branching_diving(NodeNLPBB const& node, ZQ_context* context, AbstractDiver const& diver) {
  ZQ_context const* ctx = context;
  double const tol = ctx->opt.mip_integer_tol;
  int const n = ctx->app_n;
  std::vector<DivingVariable> candidates;
  long long unfixed = 0, near = 0, far = 0;
  for (int j = 0; j < n; ++j) {
    if (is_fixed(ctx, j)) continue;
    // Counted before the type test, so free continuous variables add to the node's size as well.
    ++unfixed;
    if (!is_binary_or_integer(ctx, j)) continue;
    double const x = ctx->app_x[j];
    double const f = x - zq_round(x);
    if (std::fabs(f) <= tol) continue;
    bool const isNear = std::fabs(f) <= 0.01;
    if (isNear)
      ++near;
    else
      ++far;
    double const lo = ctx->app_xLoBnds[j];
    double const up = ctx->app_xUpBnds[j];
    // A bound that cuts off one of the two integers around x is taken first, because the diver
    // does not look at bounds. A nearly integral x goes to the integer farther away: 2.995 gets 2.
    // Only the remaining cases ask the diver.
    double v;
    if (lo > std::floor(x))
      v = lo;
    else if (up < std::ceil(x))
      v = up;
    else if (isNear)
      v = zq_round(x) == std::floor(x) ? std::ceil(x) : std::floor(x);
    else
      v = diver.value(j);
    // Numbers as std::to_string writes them; the index through decimal,
    // since the integer overload would export its digit table.
    if (v < lo)
      throw std::logic_error("Branching value '" + std::to_string(v) + "' for variable '" + decimal(j) +
                             "' is strictly lesser than its lower bound '" + std::to_string(lo) + "'.");
    if (v > up)
      throw std::logic_error("Branching value '" + std::to_string(v) + "' for variable '" + decimal(j) +
                             "' is strictly greater than its upper bound '" + std::to_string(up) + "'.");
    candidates.push_back({j, v, {isNear ? 1.0 : 0.0, diver.score(j, v)}});
  }
  if (candidates.empty()) throw std::logic_error("No variable found to branch on in guided branching.");
  // The score vectors compare lexicographically, so clearly fractional variables (first entry 0)
  // come before nearly integral ones, whatever the diver's score.
  std::sort(candidates.begin(), candidates.end(),
            [](DivingVariable const& a, DivingVariable const& b) { return a.scores < b.scores; });

  if (unfixed < kBatchThreshold) return single(ctx, candidates.front());

  // The batch target: the root's unfixed count, halved once per level down
  // to this node's depth, then lowered by one per level.
  NodeNLPBB const* root = &node;
  while (root->parent_node()) root = root->parent_node();
  // A root that has kept no context is replaced by the current one, so the count then starts from
  // this node's unfixed variables.
  ZQ_context const* rootContext = root->kept_context ? root->kept_context : ctx;
  long long r = 0;
  for (int j = 0; j < std::min(n, rootContext->app_n); ++j)
    if (!is_fixed(rootContext, j)) ++r;
  // Runs depth + 1 times: a root count of 100 gives 50 at depth 0 and 12 at depth 2. From 0 on the
  // half is no longer smaller, so r drops by one per level.
  for (long long d = 0; d <= node.depth; ++d) {
    long long const half = static_cast<long long>(double(r) * 0.5);
    r = half < r ? half : r - 1;
    if (r < -32) return {};
  }
  // With 70 unfixed variables and a target of 50, k is 20. It is then capped at the number of
  // clearly fractional candidates, which are sorted to the front, so nearly integral ones are
  // fixed in a batch only when there are no others.
  long long k = unfixed - std::max(r, 0LL);
  k = std::min(k, far > 0 ? far : near);
  if (k == 1) return single(ctx, candidates.front());

  std::vector<BranchingDecisionVariable> changes;
  for (long long i = 0; i < k; ++i) {
    DivingVariable const& c = candidates[std::size_t(i)];
    changes.emplace_back(c.variable, ctx->app_x[c.variable], c.value, c.value, 0.0);
  }
  BranchingDecisions children;
  children.push_back(std::make_unique<BranchingDecisionVariables>(std::move(changes)));
  return children;
}

}  // namespace zoquel
