// Rounding of a node's relaxation point inside node processing: the point of
// one rounding rule is accepted as it is (mip_rounding 2), or the continuous
// rest of the model is re-solved with the integer variables fixed at it
// (3: at a root always, elsewhere when its constraints are violated by at
// most 1e-4; 4 and others: always).
#pragma once

#include <memory>

#include "treesearch/search/subproblem.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

class Solution;

// `node_task` runs the node (its node decides root status and, for rules 8
// and 14, the root relaxation point); `data` is its record; node_context
// its solved relaxation with the model's variable types. A solution found
// is also appended to data's solutions. rounding_calls grows by 1 for a
// call that re-solved, or that took the point without a re-solve because
// every variable is integer or fixed (the re-solve would return the point).
// Solves the continuous rest of the model on a fresh sub-context of data's
// search with every binary and integer variable fixed at `point`, building
// the context again while the solve adds lazy constraints. The return code
// of the last solve goes to *rc; the context is returned solved.
ContextPtr solve_with_integers_fixed(ZoquelTask::DynamicData& data, double const* point, int* rc);

std::shared_ptr<Solution> round_node_point(ZoquelTask& node_task, ZoquelTask::DynamicData& data,
                                           ZQ_context* node_context, int rule, long long& rounding_calls);

}  // namespace zoquel
