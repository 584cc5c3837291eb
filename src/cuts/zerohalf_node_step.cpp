// The separation step of the zero-half node separator. This build finds no
// cut at nodes: it counts the call and adds nothing.
#include <atomic>

#include "core/context.h"
#include "cuts/zerohalf_node.h"

int zeroHalfNodeStep(ZQ_context* opts, ZQ_context* /*node*/, const ZqSepRowSet* /*rows*/, ZqCutPool* /*pool*/,
                     const double* /*x*/) {
  std::atomic_ref<int>(opts->mip.sep_stats[kZqSepZeroHalf].calls).fetch_add(1, std::memory_order_relaxed);
  return 0;
}
