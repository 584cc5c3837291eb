// Two heuristics that hand a copy of the problem to another MIP method of
// the library: the complementarity reformulation of the binary variables
// (one continuous solve from the node's relaxation point) and the
// mixed-integer SQP method on the whole problem.
#pragma once

#include <memory>
#include <string>

#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class MpecTask : public HeuristicTask {
 public:
  MpecTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
           long long cutting_plane_round, ZQ_context* node_context);

  std::string get_string_id() const override { return string_id; }
  void run() override;

  std::string string_id;
  std::unique_ptr<double[]> start_point;

 protected:
  std::string extra_name() const override { return "MPEC"; }
};

class MisqpTask : public HeuristicTask {
 public:
  // Without a context (the initial task's case) there is no start point.
  MisqpTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
            long long cutting_plane_round, ZQ_context* context);

  // The empty vector: served before every other task.
  std::vector<double> get_priority() const override { return {}; }
  std::string get_string_id() const override { return string_id; }
  void run() override;

  std::string string_id;
  std::unique_ptr<double[]> start_point;

 protected:
  std::string extra_name() const override { return "MISQP"; }
};

}  // namespace zoquel
