// RENS and RINS: nested MIP solves of the node problem with the integer
// variables that the relaxation point (RENS) or its agreement with a
// reference point (RINS) suggests fixed; the nested search explores at most
// its node limit and stops at its first integer point. RENS waits in the
// task queue's first single slot, RINS in the second.
#pragma once

#include <memory>
#include <string>

#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class RensTask : public HeuristicTask {
 public:
  RensTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
           long long cutting_plane_round, ZQ_context* node_context);

  std::string get_string_id() const override { return string_id; }
  void run() override;
  // Fixes, in the copy's bound arrays, the integer and binary variables
  // whose start value is within 0.01 of an integer (only tightening).
  void fix(ZQ_context* sub) const;

  std::string string_id;
  std::unique_ptr<double[]> start_point;
  long long node_limit = 2;

 protected:
  std::string extra_name() const override { return "RENS"; }
};

class RinsTask : public HeuristicTask {
 public:
  RinsTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
           long long cutting_plane_round, ZQ_context* node_context, double const* reference);

  std::string get_string_id() const override { return string_id; }
  void run() override;
  // Fixes the integer and binary variables whose start value is within 0.01
  // of the integer nearest to it and to the reference value.
  void fix(ZQ_context* sub) const;

  std::string string_id;
  std::unique_ptr<double[]> reference_point;
  std::unique_ptr<double[]> start_point;
  long long node_limit = 2;

 protected:
  std::string extra_name() const override { return "RINS"; }
};

}  // namespace zoquel
