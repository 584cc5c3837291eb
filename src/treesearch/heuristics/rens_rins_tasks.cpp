#include "treesearch/heuristics/rens_rins_tasks.h"

#include "treesearch/search/helpers.h"

namespace zoquel {

RensTask::RensTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, ZQ_context* node_context)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_rens"),
      start_point(copy(node_context, context_point(node_context))) {
  get_task_info().use_special_slot_1 = true;
}

void RensTask::run() { hand_over(get_dynamic_data(), kHeuristicRens); }

RinsTask::RinsTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, ZQ_context* node_context, double const* reference)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      string_id(creator.get_string_id() + "_rins"),
      reference_point(copy(node_context, reference)),
      start_point(copy(node_context, context_point(node_context))) {
  get_task_info().use_special_slot_2 = true;
}

void RinsTask::run() { hand_over(get_dynamic_data(), kHeuristicRins); }

}  // namespace zoquel
