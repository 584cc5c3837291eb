#include "treesearch/heuristics/local_search_task.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "core/context.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/heuristics/fjump/local_search.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

LocalSearchTask::LocalSearchTask(ZoquelTask const& creator, LocalSearchParameters parameters)
    : treesearch::AbstractTask(creator.get_machine()),
      HeuristicTask(creator, nullptr, -1),
      string_id(creator.get_string_id() + "_local_search_" + parameters.name),
      parameters(std::move(parameters)) {}

void LocalSearchTask::run() {
  DynamicData& data = get_dynamic_data();
  ContextPtr sub = build_context(data);
  // A sub-problem whose update failed (out of memory among others) keeps
  // counts that disagree with its model's rows: the jump search would read
  // past the bounds it copies.
  if (int const code = ZQ_update(sub.get()); code != 0) {
    if (code == ZQ_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error("LocalSearchTask: 'ZQ_update'; return code: " + treesearch::decimal(code) + ".");
  }
  sub->pclass.is_lp = user_context()->pclass.is_lp;
  std::shared_ptr<Solution> solution = local_search(data, sub.get(), parameters);
  if (solution) {
    if (!solution->feasible) throw std::runtime_error("Local search solution should be feasible.");
    // The jump search sees the host's rows only.
    if (point_meets_lazy_constraints(data, solution->x.data())) data.solutions.push_back(solution);
  }
  hand_over(data, kHeuristicLocalSearch);
  sub.reset();
}

}  // namespace zoquel
