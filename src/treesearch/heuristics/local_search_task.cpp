#include "treesearch/heuristics/local_search_task.h"

#include <utility>

namespace zoquel {

LocalSearchTask::LocalSearchTask(ZoquelTask const& creator, LocalSearchParameters parameters)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, nullptr, -1),
      string_id(creator.get_string_id() + "_local_search_" + parameters.name),
      parameters(std::move(parameters)) {}

void LocalSearchTask::run() { hand_over(get_dynamic_data(), kHeuristicLocalSearch); }

}  // namespace zoquel
