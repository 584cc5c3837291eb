// Choice of what a node branches on, from its solved sub-problem context:
// one fractional integer variable split in two, or one generalized upper
// bound whose free variables are split into two groups fixed to zero.
#pragma once

#include "treesearch/search/decision.h"

struct ZQ_context;
struct MinlpGubType;

namespace zoquel {

using StrictlyBetter = bool (*)(ZQ_context* context, long long candidate, long long choice);

// The first fractional integer variable that no later candidate beats by
// `strictly_better`, split by branch_variable_domain. Without a candidate
// raises std::logic_error.
BranchingDecisions branching_variable(ZQ_context* context, StrictlyBetter strictly_better);

// Higher branching priority, then inside its bounds, then binary, then
// strictly farther from the nearest integer.
bool branching_most_fractional_strictly_better(ZQ_context* context, long long i, long long j);

// Two decisions over an equality GUB with at least two fractional and four
// free variables (higher priority, then more free, then more fractional
// variables; earlier on ties), or none.
BranchingDecisions branching_gub(ZQ_context* context, MinlpGubType const* gubs);

}  // namespace zoquel
