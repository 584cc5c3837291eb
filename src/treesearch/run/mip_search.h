// The parallel tree search of mip_method 1, run on the caller's context
// while the MIP entry holds its lock. It stores the best solution and the
// MIP result fields in the context and leaves the totals of its final
// statistics to the caller, which prints the report.
#pragma once

#include <atomic>

#include "treesearch/search/machine_data.h"
#include "treesearch/search/search_report.h"

struct ZQ_context;

// Returns the MIP return code. No exception leaves it: a failure inside the
// search ends it with -503 (out of memory), the failure's own code, or -600
// after "ERROR: " and the failure's text; the best solution found so far is
// stored and *totals (null: not kept) filled in every case.
int ZQ_mip_solve(ZQ_context* zq, zoquel::SearchTotals* totals);

namespace zoquel {

struct SearchThreads {
  long long branch_and_bound = 1;
  long long multistart = 1;
};

// The MIP return code of a search that ended with the current record T:
// user stop or SIGINT, out of memory, an unbounded relaxation, then by the
// context's incumbent flag, bound, gaps and the node and time limits.
int derive_search_code(ZQ_context* zq, MachineGlobalData const& machine, MachineGlobalData::TimeStampData const& T);

// Test seams (tests only): the processor count the entry uses, and a
// routine called with the search state after its construction, before the
// search runs, pointed at a record of the test's (which must outlive the
// solves; null: none). Plain pointers, since the library exports no type
// information for them; atomic, so that a swap never tears a read of a solve
// in another thread.
using ProcessorCount = int (*)();
std::atomic<ProcessorCount>& search_processor_count_seam();
struct SearchStart {
  void (*routine)(MachineGlobalData& machine, void* user) = nullptr;
  void* user = nullptr;
};
std::atomic<SearchStart const*>& search_start_seam();

// Bench seam: a routine called at the end of every search that ran (nested
// searches of the heuristics included, each before the search that started
// it ends) with the search's context and where its threads' time went.
struct SearchProfileSeam {
  void (*routine)(ZQ_context* zq, SearchProfileTotals const& totals, void* user) = nullptr;
  void* user = nullptr;
};
SearchProfileSeam& search_profile_seam();

}  // namespace zoquel
