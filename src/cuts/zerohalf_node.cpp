// The zero-half separator at a node: the separator frame around the
// separation step, whose cuts go to the pool through addCuts.
#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/row_set.h"
#include "cuts/separation.h"
#include "cuts/separators.h"

int ZQ_cuts_callback_zero_half(ZQ_context* opts, ZQ_context* node, const double* x, const double* /*lambda*/,
                               void* /*unused*/, ZqCutPool* pool, int /*aggressive*/, ZqSepRowSet* rows,
                               int treeSearch) {
  ZqSepStats* s = &opts->mip.sep_stats[kZqSepZeroHalf];
  if (!sepFrameEnter(opts, s, rows, treeSearch, true)) return 0;
  int added = 0;
  ZqRowBlock cuts;
  initConstraintsArrayPointers(&cuts);
  struct BlockGuard {
    ZqRowBlock* b;
    ~BlockGuard() { freeConstraintsArrayPointers(b); }
  } guard{&cuts};
  if (zeroHalfNodeStep(opts, node, rows, x, &cuts) == 1) {
    added = addCuts(opts, node, pool, kZqCutZeroHalf, &cuts, x);
  }
  sepFrameLeave(opts, s, pool, x, added);
  return 0;
}
