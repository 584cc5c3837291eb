// Diving from a node: a nested, depth-first search of a copy of the node
// problem whose branching rule is the diving rule of its type, with cuts and
// the other heuristics off.
#pragma once

#include <memory>
#include <string>

#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class DivingTask : public HeuristicTask {
 public:
  // Types 4 "FDIV", 5 "VDIV", 6 "CDIV", 7 "GDIV" (toward `reference`),
  // 8 "LDIV" (from `reference`); reference may be null.
  DivingTask(ZoquelTask const& creator, std::shared_ptr<treesearch::AbstractNode> const& node,
             long long cutting_plane_round, ZQ_context* node_context, int diving_type, double const* reference);

  // Root id, restart id, node id, round and tag, joined by "_".
  std::string get_string_id() const override;
  void run() override;
  // The options of the nested search, in their order.
  void set_nested_options(ZQ_context* sub) const;

  // Tag of a diving type; empty outside 4 ... 8.
  static std::string tag_of(int diving_type);

  std::string tag;
  std::unique_ptr<double[]> start_point;
  std::unique_ptr<double[]> guide_point;
  int guide_size = 0;  // values of the guide point
  int diving_type;

 protected:
  std::string extra_name() const override { return tag; }
};

}  // namespace zoquel
