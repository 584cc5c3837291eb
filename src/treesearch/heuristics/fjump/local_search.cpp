/*
 * Builds the jump model from the context, runs the engine on it and turns the engine's best point
 * into a host solution, giving null at either of two checks.
 */
#include "treesearch/heuristics/fjump/local_search.h"

#include <cstdio>

#include "treesearch/heuristics/fjump/problem.h"
#include "treesearch/heuristics/fjump/solver.h"
#include "treesearch/search/solution.h"

namespace zoquel {

std::shared_ptr<Solution> local_search(ZoquelTask::DynamicData& data, ZQ_context* context,
                                       LocalSearchParameters parameters) {
  MachineGlobalData& machine = data.machine();
  double const start_time = machine.get_elapsed_time();
  // Problem keeps a pointer to parameters, so this by-value copy has to outlive both problem and
  // solver.
  Problem problem(parameters);
  problem.copy_problem_from_zc(&data, context);
  FeasibilitySolver solver(problem);
  if (parameters.verbosity >= 1) std::printf("Starting solve: %f\n", machine.get_elapsed_time());
  solver.solve(machine, start_time);
  if (solver.best_solution.empty()) return nullptr;
  // Made with new: make_shared would export its type-info tag.
  std::shared_ptr<Solution> solution(new Solution(machine, solver.best_solution.data(), "LS"));
  // The jump model holds linear rows only, so a point it accepts can still fail here.
  if (!solution->feasible) return nullptr;
  return solution;
}

}  // namespace zoquel
