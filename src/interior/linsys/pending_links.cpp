// Stand-ins for routines that neighbouring parts of the library provide:
//   presolveSetBndInfo  goes when the presolve framework lands
#include "interior/linsys/pending_links.h"

#include <cmath>

#include "core/bounds.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "presolve/presolve.h"
#include "runtime/numeric.h"
#include "zoquel.h"

// Sorts each presolved variable by which of its bounds lie strictly inside plus or minus bndrange
// and rebuilds the three counts from zero, doing nothing without a type array.
void presolveSetBndInfo(ZQ_context* zq) {
  ZqPresolve* p = zq->presolve;
  if (!p || !p->pre_var_bnd_types) return;
  const double inf = zq->opt.bndrange;
  p->num_fixed = p->num_finite_bnds = p->num_free = 0;
  for (int i = 0; i < zq->pre_n; ++i) {
    const double lo = zq->pre_xLoBnds[i], up = zq->pre_xUpBnds[i];
    const bool hasLo = lo > -inf, hasUp = up < inf;
    int t = 0;
    if (hasLo && hasUp && equalFloats(lo, up, 4.440892098500626e-16))
      t = 4;
    else if (hasLo && hasUp)
      t = 3;
    else if (hasLo)
      t = 1;
    else if (hasUp)
      t = 2;
    p->pre_var_bnd_types[i] = t;
    if (t == 4) ++p->num_fixed;
    if (t == 0) ++p->num_free;
    // A fixed variable counts here too: bounds [1, 1], [0, inf) and a free variable give 1 fixed,
    // 3 finite and 1 free.
    p->num_finite_bnds += (hasLo ? 1 : 0) + (hasUp ? 1 : 0);
  }
}
