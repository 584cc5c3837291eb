// Result record of one time stamp: what the tasks that target it deliver,
// plus the framework's bookkeeping for that stamp.
#pragma once

#include <memory>

#include "treesearch/framework/solution_pool.h"

namespace treesearch {

class AbstractMachineGlobalData;

class AbstractTimeStampData {
 public:
  // `number_of_tasks_to_start` starts at the machine's tasks-per-stamp quota.
  explicit AbstractTimeStampData(AbstractMachineGlobalData& machine);
  AbstractTimeStampData(AbstractTimeStampData const&) = delete;
  AbstractTimeStampData& operator=(AbstractTimeStampData const&) = delete;
  virtual ~AbstractTimeStampData() = default;

  // Results, merged into the next stamp (pool offered best first, counters
  // added, depth by maximum).
  std::unique_ptr<SolutionPool> solution_pool;
  long long number_of_processed_nodes = 0;
  long long number_of_created_nodes = 0;
  long long highest_depth = 0;
  double accumulated_value = 0.0;

  // Framework bookkeeping, not merged. Quota of tasks to start when this stamp
  // becomes current; running tasks that started here (their dynamic data read
  // this record); running tasks whose results go here (the stamp cannot become
  // current before this is 0).
  long long number_of_tasks_to_start;
  long long number_of_running_tasks_started = 0;
  long long number_of_running_tasks_targeting = 0;
};

}  // namespace treesearch
