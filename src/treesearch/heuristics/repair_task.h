// Repair of an infeasible MIP start point given by the user: its integer
// values are rounded and fixed and the rest solved from there. A repaired
// point seeds the improvement heuristics when it is a new best; a failed
// repair hands the user's point to the feasibility pump and local
// branching. The task counts in no statistics entry.
#pragma once

#include <memory>
#include <string>

#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class RepairTask : public HeuristicTask {
 public:
  // `point`: the user's MIP start point (one value per variable), copied.
  RepairTask(ZoquelTask const& parent, double const* point);

  std::string get_string_id() const override { return "repair"; }
  void run() override;

  std::unique_ptr<double[]> start_point;

 protected:
  std::string extra_name() const override { return "REPAIR"; }
  bool extra_ids() const override { return false; }
};

}  // namespace zoquel
