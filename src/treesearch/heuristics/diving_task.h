// Diving from a node: a nested search that follows one child per level,
// chosen by the diver of its diving type. Its dive is not built yet: the
// task hands over an empty record and counts its call.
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

  // Tag of a diving type; empty outside 4 ... 8.
  static std::string tag_of(int diving_type);

  std::string tag;
  std::unique_ptr<double[]> start_point;
  std::unique_ptr<double[]> guide_point;
  int diving_type;

 protected:
  std::string extra_name() const override { return tag; }
};

}  // namespace zoquel
