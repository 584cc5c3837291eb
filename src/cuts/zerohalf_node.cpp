// Zero-half separation at a node, from the separation row set into the
// node's cut pool.
#include "cuts/zerohalf_node.h"

#include <atomic>

#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/row_set.h"
#include "cuts/separation.h"
#include "cuts/zerohalf.h"

int zeroHalfNodeStep(ZQ_context* opts, ZQ_context* node, const ZqSepRowSet* rows, ZqCutPool* pool,
                     const double* x) {
  std::atomic_ref<int>(opts->mip.sep_stats[kZqSepZeroHalf].calls).fetch_add(1, std::memory_order_relaxed);
  ZqRowBlock cuts;
  if (zeroHalfFromRowSet(opts, node, rows, rows->num_model_rows, x, &cuts) != 1) return 0;
  const int added = addCuts(opts, node, pool, kZqCutZeroHalf, &cuts, x);
  freeConstraintsArrayPointers(&cuts);
  return added;
}
