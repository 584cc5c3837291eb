// What the heuristics that solve a restricted copy of the model as a small
// MIP of its own share: the best solution known when the task started, the
// cutoff it gives the copy, and the search options of the copy.
#pragma once

#include <atomic>
#include <memory>

#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

class Solution;

// Best solution of the pool of the task's start time stamp, or null.
std::shared_ptr<Solution> start_best_solution(ZoquelTask::DynamicData const& data);

// Sets mip_cutoff of `sub` to best's objective when `sub` has no active
// cutoff (objrange <= mip_cutoff) or best beats the active one in the
// copy's objective sense. Returns the setter's result (through the call
// seam), 0 when nothing was set.
int set_nested_cutoff(ZQ_context* sub, Solution const* best);

// Options of a nested MIP of local branching and mutation: branching rule 1,
// no restart, no cuts, no feasibility pump, MISQP or neighbourhood searches,
// and the node limit.
void set_nested_mip_options(ZQ_context* sub, long long node_limit);

// Test seam (tests and benchmarks only): when set, called with each nested
// copy and the tag of its heuristic right before the copy is solved.
// Atomic: a swap never tears a read of a solve in another thread.
using NestedSolveProbe = void (*)(ZQ_context* sub, char const* tag);
std::atomic<NestedSolveProbe>& nested_solve_probe_seam();

}  // namespace zoquel
