// The first task of every run of the MIP search: reports on the host's
// initial point and MIP start point (a feasible one becomes a solution of
// the search), starts the start heuristics and creates the first root node
// task (with its first attempt when mip_restart is 1).
#pragma once

#include <string>

#include "treesearch/search/task_base.h"

namespace zoquel {

class InitialTask : public ZoquelTask {
 public:
  explicit InitialTask(MachineGlobalData& machine);

  long long get_targeted_time_stamp() override { return 1; }
  std::string get_string_id() const override { return "initial"; }
  // {"SOLUTION_VALUE": "<best own value>", "TYPE": "INITIAL"}
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  // Raises std::runtime_error when the MIP multistart is asked for (not in
  // this build).
  void run() override;
};

}  // namespace zoquel
