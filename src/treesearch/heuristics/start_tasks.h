// The heuristic tasks that the search's initial task starts: repair of an
// infeasible MIP start point, the local-search runs of a linear model and the
// mixed-integer SQP heuristic. Each factory returns the task to add as a
// child of `parent`; the caller adds what it gets.
#pragma once

#include <memory>

#include "treesearch/framework/abstract_node.h"
#include "treesearch/heuristics/fjump/parameters.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

// Keeps its own copy of the app_n values of `point`.
std::unique_ptr<ZoquelTask> make_repair_task(ZoquelTask const& parent, double const* point);
std::unique_ptr<ZoquelTask> make_local_search_task(ZoquelTask const& parent, LocalSearchParameters parameters);
// The initial task passes an empty node, round 0 and no context.
std::unique_ptr<ZoquelTask> make_misqp_task(ZoquelTask const& parent,
                                            std::shared_ptr<treesearch::AbstractNode> const& node, long long round,
                                            ZQ_context* ctx);

}  // namespace zoquel
