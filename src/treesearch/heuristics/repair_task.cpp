#include "treesearch/heuristics/repair_task.h"

#include "treesearch/search/helpers.h"

namespace zoquel {

RepairTask::RepairTask(ZoquelTask const& parent, double const* point)
    : treesearch::AbstractTask(parent.get_machine()),
      HeuristicTask(parent, nullptr, -1),
      start_point(copy(parent.get_machine().context, point)) {}

void RepairTask::run() { hand_over(get_dynamic_data(), kHeuristicNone); }

}  // namespace zoquel
