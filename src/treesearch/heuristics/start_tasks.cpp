// The heuristic tasks that the search's initial task starts.
#include "treesearch/heuristics/start_tasks.h"

#include <utility>

#include "treesearch/heuristics/local_search_task.h"
#include "treesearch/heuristics/mpec_misqp_tasks.h"
#include "treesearch/heuristics/repair_task.h"

namespace zoquel {

// Hands the concrete task back through its base pointer, so callers depend on ZoquelTask alone and
// not on the class behind it; the other two factories do the same.
std::unique_ptr<ZoquelTask> make_repair_task(ZoquelTask const& parent, double const* point) {
  return std::make_unique<RepairTask>(parent, point);
}

std::unique_ptr<ZoquelTask> make_local_search_task(ZoquelTask const& parent, LocalSearchParameters parameters) {
  // The parameters arrive by value and are moved on, which spares a second copy.
  return std::make_unique<LocalSearchTask>(parent, std::move(parameters));
}

std::unique_ptr<ZoquelTask> make_misqp_task(ZoquelTask const& parent,
                                            std::shared_ptr<treesearch::AbstractNode> const& node, long long round,
                                            ZQ_context* ctx) {
  return std::make_unique<MisqpTask>(parent, node, round, ctx);
}

}  // namespace zoquel
