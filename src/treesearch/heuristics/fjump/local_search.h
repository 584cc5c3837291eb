// One local-search run on a linear mixed-integer model: the jump model is
// copied from a context, the engine runs under the search's clock and stop
// test, and its first feasible point comes back as a solution tagged "LS".
#pragma once

#include <memory>

#include "treesearch/heuristics/fjump/parameters.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

class Solution;

// `context` is a private copy of the host's problem; `data` is the running
// task's result record (clock, stop test and the pool of its start stamp
// for the cutoff row). Null when the search found no point, or when the
// host's model finds the point infeasible. The model's and the engine's
// exceptions pass through.
std::shared_ptr<Solution> local_search(ZoquelTask::DynamicData& data, ZQ_context* context,
                                       LocalSearchParameters parameters);

}  // namespace zoquel
