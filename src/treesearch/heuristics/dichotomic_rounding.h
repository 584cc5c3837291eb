// Dichotomic rounding at a root: between rounding every fractional integer
// variable in one direction and rounding each to its nearest integer, a
// threshold t in [0, 0.5] mixes the two; the task bisects on t, re-solving
// the continuous rest of the model with the integer variables fixed for each
// new rounding, and keeps every feasible point it meets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "treesearch/heuristics/heuristic_task.h"
#include "treesearch/heuristics/rounding.h"

namespace zoquel {

class DichotomicRoundingTask : public HeuristicTask {
 public:
  // The relaxation point is copied from node_context, which is not kept.
  DichotomicRoundingTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                         long long round, ZQ_context* node_context, Direction direction);

  // False when the presolve finds the problem with the integer variables
  // fixed at the directional rounding (threshold 0) of node_context's point
  // infeasible. `data` is the creating node task's record; nothing is added
  // to it.
  static bool check(DynamicData& data, ZQ_context* node_context, Direction direction);

  // Root id, restart id, node id, round and "dichotomic_up_rounding" or
  // "dichotomic_down_rounding", joined by "_".
  std::string get_string_id() const override;
  void run() override;

  // Re-solves with the integer variables fixed at `point` (again while the
  // host's lazy-constraint routine adds constraints); true when feasible, a
  // solution tagged "DURD" or "DDRD" is then in data.
  virtual bool solve(DynamicData& data, std::vector<double> const& point);
  // Merges data into the targeted record; counts in no statistics entry.
  void finish(DynamicData& data);

  // The rounding of the relaxation point with threshold t on the user's
  // context.
  std::vector<double> rounding(double t) const;
  std::string tag() const { return direction == UP ? "DURD" : "DDRD"; }

  std::unique_ptr<double[]> relaxation_point;
  Direction direction;

 protected:
  std::string extra_name() const override { return direction == UP ? " DURD" : " DDRD"; }
};

}  // namespace zoquel
