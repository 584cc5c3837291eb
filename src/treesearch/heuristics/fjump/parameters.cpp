/*
 * Lists the start settings, which differ in name, start type and seed; Problem seeds its generator
 * from startSeed only for type 2, so that seed separates "random1" from "random2".
 */
#include "treesearch/heuristics/fjump/parameters.h"

namespace zoquel {

std::vector<LocalSearchParameters> get_local_search_parameters_all(ZQ_context* /*context*/) {
  struct Row {
    char const* name;
    int start_type;
    int start_seed;
  };
  static constexpr Row kSets[] = {{"lb", 0, 53}, {"ub", 1, 53}, {"random1", 2, 0}, {"random2", 2, 53}};
  std::vector<LocalSearchParameters> sets;
  for (Row const& row : kSets) {
    LocalSearchParameters p;
    p.name = row.name;
    p.startType = row.start_type;
    p.startSeed = row.start_seed;
    sets.push_back(p);
  }
  return sets;
}

}  // namespace zoquel
