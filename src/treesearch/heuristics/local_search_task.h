// One run of the Feasibility Jump local search under one parameter set, on a
// private copy of the host's problem; a feasible point it finds becomes a
// solution tagged "LS". Its results go one stamp ahead.
#pragma once

#include <string>

#include "treesearch/heuristics/fjump/parameters.h"
#include "treesearch/heuristics/heuristic_task.h"

namespace zoquel {

class LocalSearchTask : public HeuristicTask {
 public:
  LocalSearchTask(ZoquelTask const& creator, LocalSearchParameters parameters);

  long long get_targeted_time_stamp() override { return 1; }
  std::string get_string_id() const override { return string_id; }
  void run() override;

  std::string string_id;
  LocalSearchParameters parameters;

 protected:
  std::string extra_name() const override { return "LOCAL_SEARCH"; }
};

}  // namespace zoquel
