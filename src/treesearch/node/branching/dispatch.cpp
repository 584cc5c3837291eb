// Branching rule dispatch of a node task: which rule decides how the node
// branches, from the task's restart id and the node context's options.
#include <memory>
#include <utility>

#include "core/context.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "treesearch/heuristics/diving_rule.h"
#include "treesearch/node/branching/reliability.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/divers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/selection.h"

namespace zoquel {

namespace {

// The rules with a word: pseudo-costs with reliability, and strong branching.
constexpr int kRuleReliability = optWord("mip_branchrule", "pseudocost");
constexpr int kRuleStrong = optWord("mip_branchrule", "strong");

}  // namespace

BranchingDecisions NodeTask::compute_branching_decisions(NodeTaskDynamicData& data, ZQ_context* ctx) {
  // The first attempt of a root (restart id 0) always branches on the most
  // fractional variable, whatever the rule.
  if (get_task_info().restart_id == 0) return branching_variable(ctx, branching_most_fractional_strictly_better);

  // Sub-problem contexts carry no MIP options: the rule and the GUB option
  // are those of the search's own context (in a diving sub-search, the
  // nested search's context, which holds the diving type).
  ZQ_context* const host = get_machine().context;
  int const rule = host->opt.mip_branchrule;
  if (rule >= kZqBranchDiveGuided && rule <= kZqBranchDiveLineSearch) {
    // The node context is a copy of the search's context and carries its
    // reference points.
    double const* reference = first_reference_point(ctx);
    switch (rule) {
      case kZqBranchDiveGuided: {
        GuidedDiver const diver(ctx, ctx->app_x);
        return branching_diving(*get_node(), ctx, diver);
      }
      case kZqBranchDiveVectorlength: {
        VectorlengthDiver const diver(ctx);
        return branching_diving(*get_node(), ctx, diver);
      }
      case kZqBranchDiveCoefficient: {
        CoefficientDiver const diver(ctx);
        return branching_diving(*get_node(), ctx, diver);
      }
      default:
        break;
    }
    // A diving type set by the host, without the point that guides it: the
    // node branches on its most fractional variable.
    if (!reference) return branching_variable(ctx, branching_most_fractional_strictly_better);
    if (rule == kZqBranchDiveReference) {
      GuidedDiver const diver(ctx, reference);
      return branching_diving(*get_node(), ctx, diver);
    }
    LineSearchDiver const diver(ctx, reference);
    return branching_diving(*get_node(), ctx, diver);
  }

  if (host->opt.mip_gub_branch == optWord("mip_gub_branch", "yes")) {
    BranchingDecisions decisions = branching_gub(ctx, host->mip.gub);
    if (!decisions.empty()) return decisions;
  }

  if (rule == kRuleReliability || rule == kRuleStrong) {
    BranchingReliabilityOutput out =
        rule == kRuleReliability ? branching_reliability(data, ctx) : branching_strong(data, ctx);
    for (std::unique_ptr<treesearch::AbstractTask>& task : out.tasks) add_task(std::move(task));
    out.tasks.clear();
    return std::move(out.decisions);
  }
  // Rule 1, and any other value.
  return branching_variable(ctx, branching_most_fractional_strictly_better);
}

}  // namespace zoquel
