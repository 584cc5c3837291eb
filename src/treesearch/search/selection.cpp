/*
 * Chooses the split for a node by reading the point and bounds its solved context holds. Variable
 * branching scans the integer variables once, keeps the best by the comparison it is given, and
 * passes that variable's bounds and value to branch_variable_domain. GUB branching scores the
 * equality GUBs first, then deals the winner's free variables into two groups. Finding nothing
 * raises an exception in the first case and gives an empty result in the second.
 */
#include "treesearch/search/selection.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/context.h"
#include "treesearch/search/gub.h"
#include "treesearch/search/helpers.h"

namespace zoquel {

namespace {

constexpr char const* kNoVariable = "No variable found to branch on in variable branching.";

double distance(ZQ_context const* ctx, long long j) {
  double const v = ctx->app_x[j];
  return std::fabs(v - zq_round(v));
}

// Strict: with a tolerance of 0.1, 2.95 counts as integral and 2.7 as fractional.
bool fractional(ZQ_context const* ctx, long long j) { return distance(ctx, j) > ctx->opt.mip_integer_tol; }

bool inBounds(ZQ_context const* ctx, long long j) {
  return ctx->app_xLoBnds[j] <= ctx->app_x[j] && ctx->app_x[j] <= ctx->app_xUpBnds[j];
}

// Range of variable j that GUB branching reads: the tightened bounds, or the
// current ones on a context that holds none.
double freeRange(ZQ_context const* ctx, int j) {
  double const lo = ctx->app_xLoTight ? ctx->app_xLoTight[j] : ctx->app_xLoBnds[j];
  double const up = ctx->app_xUpTight ? ctx->app_xUpTight[j] : ctx->app_xUpBnds[j];
  return up - lo;
}

}  // namespace

BranchingDecisions branching_variable(ZQ_context* context, StrictlyBetter strictly_better) {
  long long const n = context->app_n;
  if (n <= 0) throw std::logic_error(kNoVariable);
  long long choice = -1;
  for (long long i = 0; i < n; ++i) {
    if (!is_binary_or_integer(context, i)) continue;
    // A fixed variable leaves no domain to split, even if its LP value is slightly off an integer.
    if (context->pclass.is_lp && context->app_xLoBnds[i] == context->app_xUpBnds[i]) continue;
    if (!fractional(context, i)) continue;
    // The first candidate is taken without a comparison, so the callback never sees the index -1.
    if (choice < 0 || strictly_better(context, i, choice)) choice = i;
  }
  if (choice < 0) throw std::logic_error(kNoVariable);
  std::size_t const c = std::size_t(choice);
  return branch_variable_domain(choice, context->app_xLoBnds[c], context->app_xUpBnds[c], context->app_x[c]);
}

bool branching_most_fractional_strictly_better(ZQ_context* context, long long i, long long j) {
  int const* priorities = context->mip.branch_priorities;
  if (priorities && priorities[i] != priorities[j]) return priorities[i] > priorities[j];
  bool const inI = inBounds(context, i), inJ = inBounds(context, j);
  // Exactly one of the two is inside here, so inI alone tells whether i wins.
  if (inI != inJ) return inI;
  bool const binI = context->var_types[i] == 2, binJ = context->var_types[j] == 2;
  if (binI != binJ) return binI;
  // Values 2.5 and 3.9 lie 0.5 and 0.1 from an integer, so the first wins; equal distances give
  // false and keep the earlier variable.
  return distance(context, i) > distance(context, j);
}

BranchingDecisions branching_gub(ZQ_context* context, MinlpGubType const* gubs) {
  BranchingDecisions result;
  if (!gubs) return result;
  int const* priorities = context->mip.num_branch_priorities > 0 ? context->mip.branch_priorities : nullptr;

  int chosen = -1;
  int chosenPriority = 0, chosenFree = 0, chosenFractional = 0;
  int gubCursor = -1;
  for (int g = GUBiterNextGub(gubs, &gubCursor); g >= 0; g = GUBiterNextGub(gubs, &gubCursor)) {
    if (!GUBisEquality(gubs, g)) continue;
    int priority = 0, free = 0, fractionalCount = 0;
    int cursor = -1;
    for (int j = GUBiterNextVar(gubs, g, &cursor); j >= 0; j = GUBiterNextVar(gubs, g, &cursor)) {
      // An open binary has range 1 and a fixed one 0, so 0.5 separates them despite rounding.
      if (freeRange(context, j) < 0.5) continue;
      ++free;
      if (fractional(context, j)) {
        ++fractionalCount;
        // A GUB ranks by the highest priority among its fractional variables, with 0 as the floor.
        if (priorities && priorities[j] > priority) priority = priorities[j];
      }
    }
    if (fractionalCount < 2 || free < 4) continue;
    bool const better = chosen < 0 || priority > chosenPriority ||
                        (priority == chosenPriority &&
                         (free > chosenFree || (free == chosenFree && fractionalCount > chosenFractional)));
    if (better) {
      chosen = g;
      chosenPriority = priority;
      chosenFree = free;
      chosenFractional = fractionalCount;
    }
  }
  if (chosen < 0) return result;

  std::vector<long long> a, b;
  int seenFractional = 0;
  int cursor = -1;
  for (int j = GUBiterNextVar(gubs, chosen, &cursor); j >= 0; j = GUBiterNextVar(gubs, chosen, &cursor)) {
    if (freeRange(context, j) < 0.5) continue;
    // The first two fractional variables go to different groups, so fixing either group to zero
    // excludes the current point. The others go to the smaller group, or to a on equal sizes:
    // fractional 1 and 2 with integral 3 and 4 give {1, 3} and {2, 4}.
    if (fractional(context, j) && seenFractional < 2) {
      (seenFractional == 0 ? a : b).push_back(j);
      ++seenFractional;
    } else {
      (b.size() < a.size() ? b : a).push_back(j);
    }
  }
  result.push_back(std::make_unique<BranchingDecisionGub>(std::move(a), 0.0));
  result.push_back(std::make_unique<BranchingDecisionGub>(std::move(b), 0.0));
  return result;
}

}  // namespace zoquel
