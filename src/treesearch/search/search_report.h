// Report of the MIP search at its end: the "NLPBB" section of the
// solve-statistics document, the EXIT message, the final statistics with the
// cut and heuristic blocks, and the constraint and solution vectors.
#pragma once

#include "treesearch/search/cut.h"
#include "treesearch/search/machine_data.h"

struct ZQ_context;

namespace zoquel {

// One family's line (outlev <= 3: tree generated / added) or two lines
// (root: gen / add / in / act / end; tree: gen / add / in / act, averages
// over the counted rounds and nodes of `data`).
void display_cut_statistics(ZQ_context const* context, CutType type, MachineGlobalData::TimeStampData const& data);

// "NLPBB" with "Status", "NumberOfNodes", "HighestNodeDepth",
// "NumberOfRestarts" and "Cuts" (the enabled families), when out_jsoninfo is
// 1 and the document exists. `data` may be null (the search never ran).
void add_search_json(ZQ_context* context, int code, MachineGlobalData::TimeStampData const* data, long long restarts);

// The EXIT line(s) of a MIP solve's code: at code 0 by the model's
// convexity class, else by the code alone ("Termination code" for others).
void print_mip_exit_lines(ZQ_context* context, int code);

// The EXIT line(s) of the search's code (and the hints when out_hints is 1).
void print_search_exit_message(ZQ_context* context, int code);

// Final statistics, cut and heuristic blocks, vectors by outlev and the
// closing rule. `data` may be null.
void print_search_report(ZQ_context* context, MachineGlobalData::TimeStampData const* data, long long restarts);

}  // namespace zoquel
