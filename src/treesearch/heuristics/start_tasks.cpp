// Start heuristics of this build: none is made yet.
#include "treesearch/heuristics/start_tasks.h"

namespace zoquel {

std::unique_ptr<ZoquelTask> make_repair_task(ZoquelTask const& /*parent*/, double const* /*point*/) { return {}; }

std::unique_ptr<ZoquelTask> make_local_search_task(ZoquelTask const& /*parent*/,
                                                   LocalSearchParameters /*parameters*/) {
  return {};
}

std::unique_ptr<ZoquelTask> make_misqp_task(ZoquelTask const& /*parent*/,
                                            std::shared_ptr<treesearch::AbstractNode> const& /*node*/,
                                            long long /*round*/, ZQ_context* /*ctx*/) {
  return {};
}

}  // namespace zoquel
