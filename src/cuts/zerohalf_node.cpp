// Zero-half separation at a node, from the separation row set into the
// node's cut pool.
#include "cuts/zerohalf_node.h"

#include <atomic>
#include <cfloat>

#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/row_set.h"
#include "cuts/zerohalf.h"

namespace {

constexpr double kMinViolation = 1e-3;

// Every row of the block that x violates by more than 1e-3 becomes a local
// cut of the family; the tree cuts of statistics record `stats` count them.
// Returns the count.
int poolViolatedRows(ZQ_context* opts, ZqCutPool* pool, int family, int stats, const ZqRowBlock& block,
                     const double* x) {
  int added = 0;
  for (int r = 0; r < block.num_rows; ++r) {
    const int* vars = block.vars + block.starts[r];
    const double* vals = block.vals + block.starts[r];
    double s = 0.0;
    for (int t = 0; t < block.lens[r]; ++t) s += vals[t] * x[vars[t]];
    if (!(s - block.rhs[r] > kMinViolation)) continue;
    int cut = -1;
    if (poolAddCutOne(pool, &cut) != 0) break;
    std::atomic_ref<int>(opts->mip.sep_stats[stats].tree_cuts).fetch_add(1, std::memory_order_relaxed);
    poolSetCutScope(pool, cut, kZqCutLocal);
    poolSetCutFamily(pool, cut, family);
    poolAddCutLinStructOne(pool, block.lens[r], cut, vars, vals, -DBL_MAX, block.rhs[r]);
    ++added;
  }
  return added;
}

}  // namespace

int zeroHalfNodeStep(ZQ_context* opts, ZQ_context* node, const ZqSepRowSet* rows, ZqCutPool* pool,
                     const double* x) {
  std::atomic_ref<int>(opts->mip.sep_stats[kZqSepZeroHalf].calls).fetch_add(1, std::memory_order_relaxed);
  ZqRowBlock cuts;
  if (zeroHalfFromRowSet(opts, node, rows, rows->num_model_rows, x, &cuts) != 1) return 0;
  const int added = poolViolatedRows(opts, pool, kZqCutZeroHalf, kZqSepZeroHalf, cuts, x);
  freeConstraintsArrayPointers(&cuts);
  return added;
}
