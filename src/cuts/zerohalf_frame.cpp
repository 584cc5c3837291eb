// The zero-half separator at a node: the separator frame (call interval,
// empty row set, next interval) around the separation step.
#include "core/context.h"
#include "cuts/separation.h"
#include "cuts/separators.h"
#include "cuts/zerohalf_node.h"

int ZQ_cuts_callback_zero_half(ZQ_context* opts, ZQ_context* node, const double* x, const double* /*lambda*/,
                               void* /*unused*/, ZqCutPool* pool, int /*aggressive*/, ZqSepRowSet* rows,
                               int treeSearch) {
  ZqSepStats* s = &opts->mip.sep_stats[kZqSepZeroHalf];
  // the step counts the call itself
  if (!sepFrameEnter(opts, s, rows, treeSearch, false)) return 0;
  const int added = zeroHalfNodeStep(opts, node, rows, pool, x);
  sepFrameLeave(opts, s, pool, x, added);
  return 0;
}
