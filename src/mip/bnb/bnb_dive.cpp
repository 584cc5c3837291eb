// Diving heuristic of the sequential branch-and-bound: a nested search on a
// copy of the node's sub-problem with integrality restored, led by the
// node's point as its only guide point (guide-point branching, depth first,
// stopping soon after its first fathomed node).
#include <algorithm>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "mip/bnb/bnb_search.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The nested context and its guide point, released on every exit.
struct Nested {
  ZQ_context* zq = nullptr;
  ~Nested() {
    if (!zq) return;
    if (zq->mip.guides) {
      for (int p = 0; p < zq->mip.num_guides; ++p) zqFree(&zq->mip.guides[p]);
      zqFree(&zq->mip.guides);
    }
    zq->mip.num_guides = 0;
    ZQ_free(&zq);
  }
};

bool usable(int rc) { return rc == 0 || (rc <= -100 && rc >= -109) || rc == ZQ_RC_MIP_NODE_LIMIT_FEAS; }

}  // namespace

int SEQBNBdive(SeqSearch& s, ZqBbNode* /*node*/, double* obj) {
  ZQ_context* zq = s.zq;
  zql_printf(zq, "Zoquel running diving heuristic\n");
  Nested nested;
  // No output routine: the nested search prints nowhere.
  nested.zq = zq->routines.new_subproblem(s.sub, nullptr, nullptr, s.user, kZqKindMipNode);
  if (!nested.zq) return 0;
  ZQ_context* d = nested.zq;
  if (zq->routines.copy_problem(s.sub, d, 0, 0) != 0) return 0;
  for (int j = 0; j < s.n; ++j) {
    if (isIntVar(zq, j) && ZQ_set_var_type(d, j, zq->var_types[j]) != 0) return 0;
  }
  ZqOptions& o = d->opt;
  o.mip_terminate = kZqTerminateDive;
  o.mip_maxnodes = 0;
  o.mip_selectrule = optWord("mip_selectrule", "depth_first");
  o.mip_branchrule = kZqBranchDiveGuided;
  o.mip_mir = 0;
  o.mip_knapsack = optWord("mip_knapsack", "none");
  o.mip_rounding = optWord("mip_rounding", "none");
  o.mip_heuristic_feaspump = 0;
  o.mip_heuristic_mpec = 0;
  o.mip_heuristic_diving = 0;
  o.mip_heuristic_strategy = zq->opt.mip_heuristic_strategy;
  o.mip_rootalg = 3;
  o.mip_nodealg = 3;
  // The nested search is this one (under the hybrid method the copy would
  // run that), silent, and never reopens the host's log file.
  o.mip_method = kZqMethodSeqBnb;
  o.outlev = 0;
  o.outmode = 0;
  o.mip_debug = 0;
  o.out_jsoninfo = 0;
  o.out_csvinfo = 0;
  // The guide point: the node's current sub-problem point.
  SEQBNBreadSolution(s, s.sub, obj);
  zql_malloc_doubleptr(d, &d->mip.guides, 1);
  d->mip.num_guides = 1;
  zqAlloc(d, &d->mip.guides[0], std::max(s.n, 1));
  std::copy_n(s.x, s.n, d->mip.guides[0]);
  if (ZQ_set_var_primal_init_values_all(d, s.x) != 0) return 0;
  d->user_params = s.user;
  const int rc = ZQ_solve(d);
  if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
  if (!usable(rc)) return 0;
  SEQBNBreadSolution(s, d, obj);
  return 1;
}
