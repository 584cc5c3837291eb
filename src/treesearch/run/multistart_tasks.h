// The MIP multistart: one evaluation task per start point solves the
// continuous relaxation of the host's model from that point; the multistart
// task waits for all of them, keeps the distinct feasible results (the best
// ms_num_to_save of them when there are more) and roots a tree at each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "treesearch/search/task_base.h"

namespace zoquel {

struct MultiStartEvaluationResult {
  int return_code = 0;
  double objective = 0.0;
  std::vector<double> x;
};

class MultiStartTask : public ZoquelTask {
 public:
  MultiStartTask(ZoquelTask const& parent, long long number_of_start_points);
  ~MultiStartTask() override;

  long long get_targeted_time_stamp() override { return 1; }
  // "multi_start".
  std::string get_string_id() const override;
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  void run() override;

  // The selected results: distinct feasible ones in evaluation order, the
  // best ms_num_to_save of them (best first) when there are more.
  std::vector<MultiStartEvaluationResult> select() const;

  std::vector<MultiStartEvaluationResult> results;
};

class MultiStartEvaluationTask : public ZoquelTask {
 public:
  MultiStartEvaluationTask(ZoquelTask const& parent, long long index, double const* start_point,
                           MultiStartTask& multi_start_task);
  ~MultiStartEvaluationTask() override;

  long long get_targeted_time_stamp() override { return 4; }
  // "multi_start_" index.
  std::string get_string_id() const override;
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  void run() override;

  std::unique_ptr<double[]> start_point;
  long long index;
  MultiStartTask& multi_start_task;
};

// The initial task's multistart: ms_maxsolves evaluation tasks from the
// start-point generator (solve numbers 1, 2, ...) and their multistart task,
// added as children of `initial`.
void launch_multistart(ZoquelTask& initial);

}  // namespace zoquel
