#include "treesearch/heuristics/diving_task.h"

#include "treesearch/search/helpers.h"

namespace zoquel {

DivingTask::DivingTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
                       long long cutting_plane_round, ZQ_context* node_context, int diving_type,
                       double const* reference)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, node, cutting_plane_round),
      tag(tag_of(diving_type)),
      start_point(copy(node_context, context_point(node_context))),
      guide_point(copy(node_context, reference)),
      diving_type(diving_type) {}

std::string DivingTask::tag_of(int diving_type) {
  switch (diving_type) {
    case 4: return "FDIV";
    case 5: return "VDIV";
    case 6: return "CDIV";
    case 7: return "GDIV";
    case 8: return "LDIV";
    default: return {};
  }
}

std::string DivingTask::get_string_id() const {
  return node_task_id(*this, tag);
}

void DivingTask::run() {
  DynamicData& data = get_dynamic_data();
  int const entry = diving_type >= 4 && diving_type <= 8 ? diving_type : kHeuristicNone;
  hand_over(data, entry);
}

}  // namespace zoquel
