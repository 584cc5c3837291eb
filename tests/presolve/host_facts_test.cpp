// The row-at-a-time lookup of host Jacobian positions answers as the
// entry-by-entry search does, on patterns with and without row starts.
#include <gtest/gtest.h>

#include <vector>

#include "core/context.h"
#include "presolve/host_facts.h"
#include "zoquel.h"

namespace {

struct Pattern {
  const char* name;
  int n, m;
  std::vector<int> cons, vars;
  // Row starts of the first rows (empty: none, as a context of the older
  // interface has); rows past them are found by a scan of every entry.
  std::vector<int64_t> starts;
  // Expected answers, checked besides the comparison: row, var, position.
  std::vector<std::vector<int64_t>> expected;
};

// A context whose Jacobian pattern points at the case's arrays for the
// scope of the test (the arrays are the test's: detached before the free).
class PatternContext {
 public:
  explicit PatternContext(Pattern& p) : zq_(ZQL_new()) {
    zq_->app_n = p.n;
    zq_->app_m = p.m;
    zq_->app_nnzJ = int64_t(p.cons.size());
    zq_->jac_index_cons = p.cons.data();
    zq_->jac_index_vars = p.vars.data();
    zq_->jac_row_starts = p.starts.empty() ? nullptr : p.starts.data();
    zq_->jac_row_starts_m = p.starts.empty() ? 0 : int(p.starts.size()) - 1;
  }
  ~PatternContext() {
    zq_->jac_index_cons = nullptr;
    zq_->jac_index_vars = nullptr;
    zq_->jac_row_starts = nullptr;
    zq_->jac_row_starts_m = 0;
    zq_->app_nnzJ = 0;
    zq_->app_m = zq_->app_n = 0;
    ZQL_free(&zq_);
  }
  ZQ_context* get() const { return zq_; }

 private:
  ZQ_context* zq_;
};

}  // namespace

TEST(HostJacLookup, AnswersAsTheEntryByEntrySearch) {
  std::vector<Pattern> cases = {
      // Rows 0 and 1 by their row starts; rows 2 and 3 appended later (cuts
      // of a node), row 3's entries interleaved with row 2's and out of
      // variable order; an entry of row 0 placed in row 1's range is not
      // found through row 0's range.
      {"row starts, appended rows",
       4,
       4,
       {0, 0, 1, 0, 2, 3, 2, 3},
       {0, 2, 1, 3, 3, 1, 0, 0},
       {0, 2, 4},
       {{0, 0, 0}, {0, 2, 1}, {0, 3, -1}, {1, 1, 2}, {2, 3, 4}, {2, 0, 6}, {3, 1, 5}, {3, 0, 7}, {3, 2, -1}}},
      // The older interface keeps no row starts: entries in the host's order,
      // a repeated pair found at its first position.
      {"no row starts",
       3,
       2,
       {1, 0, 1, 0, 1},
       {2, 1, 0, 1, 2},
       {},
       {{0, 1, 1}, {1, 2, 0}, {1, 0, 2}, {0, 0, -1}, {0, 2, -1}}},
      {"empty rows and no entries", 2, 3, {}, {}, {}, {{0, 0, -1}, {2, 1, -1}}},
  };
  for (Pattern& p : cases) {
    SCOPED_TRACE(p.name);
    PatternContext ctx(p);
    ZQ_context* zq = ctx.get();
    HostJacLookup lookup(zq);
    // Rows visited out of order and twice: opening a row forgets the last.
    for (int row : {2, 0, 3, 1, 0, 2}) {
      if (row >= p.m) continue;
      lookup.open(row);
      for (int var = -1; var <= p.n; ++var)
        EXPECT_EQ(lookup.find(var), var < 0 || var >= p.n ? -1 : presolveFindJacPos(zq, row, var))
            << "row " << row << " var " << var;
    }
    for (const std::vector<int64_t>& e : p.expected) {
      lookup.open(int(e[0]));
      EXPECT_EQ(lookup.find(int(e[1])), e[2]) << "row " << e[0] << " var " << e[1];
    }
  }
}
