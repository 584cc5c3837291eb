// Report of the MIP search at its end: the "NLPBB" section of the
// solve-statistics document, and the final statistics with the cut and
// heuristic blocks and the constraint and solution vectors, printed by the
// MIP entry after its EXIT lines from the totals the search leaves.
#pragma once

#include "treesearch/search/cut.h"
#include "treesearch/search/machine_data.h"

struct ZQ_context;

namespace zoquel {

// What the final statistics read of a search, copied from its last record
// so that they outlive the search's state.
struct SearchTotals {
  bool ended = false;     // the search entry ran to its end
  bool recorded = false;  // ...and left a record: else every figure is 0
  long long restarts = 0;
  long long root_cut_rounds = 0;
  long long counted_root_rounds = 0;
  long long counted_tree_nodes = 0;
  double node_time = 0.0;
  long long strong_branching_evaluations = 0;
  double strong_branching_time = 0.0;
  long long lazy_constraints = 0;
  double lazy_constraints_time = 0.0;
  long long subproblems = 0;  // NLP and LP solves
  CutInfo cut_infos[kNumberOfCutTypes];
  HeuristicInfo heuristic_infos[kNumberOfHeuristics];
};

// The totals of an ended search with the record `data` (null: none).
SearchTotals search_totals(MachineGlobalData::TimeStampData const* data, long long restarts);

// One family's line (outlev <= 3: tree generated / added) or two lines
// (root: gen / add / in / act / end; tree: gen / add / in / act, averages
// over the counted rounds and nodes of `totals`).
void display_cut_statistics(ZQ_context const* context, CutType type, SearchTotals const& totals);

// "NLPBB" with "Status", "NumberOfNodes", "HighestNodeDepth",
// "NumberOfRestarts" and "Cuts" (the enabled families), when out_jsoninfo is
// 1 and the document exists. `data` may be null (the search never ran).
void add_search_json(ZQ_context* context, int code, MachineGlobalData::TimeStampData const* data, long long restarts);

// Final statistics, cut and heuristic blocks (those of a search that left a
// record), vectors by outlev and the closing rule.
void print_search_report(ZQ_context* context, SearchTotals const& totals);

}  // namespace zoquel
