// Rounding heuristic of the sequential branch-and-bound: the integer
// variables of a relaxation point are rounded (to the nearest integer, then
// down) and fixed, and the rest of the problem is solved.
#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "runtime/alloc.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/seq_bnb.h"

int SEQBNBrounding(SeqSearch& s, const ZqBbNode* node, const double* xr, int slot) {
  ZqWork<double> point(s.zq, s.n);
  std::copy_n(xr, s.n, point.get());
  for (int pass = 0; pass < 2; ++pass) {
    std::copy_n(node->lo, s.n, s.fixLo);
    std::copy_n(node->up, s.n, s.fixUp);
    for (int j = 0; j < s.n; ++j) {
      if (!isIntVar(s.zq, j)) continue;
      // Values within 1e-6 of an integer take it in both passes.
      const double near = std::round(point[j]);
      double v = std::fabs(point[j] - near) <= 1e-6 ? near
                 : pass == 0                       ? SEQBNBroundValue(point[j])
                                                   : std::floor(point[j]);
      v = std::min(std::max(v, node->lo[j]), node->up[j]);
      s.fixLo[j] = s.fixUp[j] = v;
    }
    int rc = 0;
    if (const int r = solveOver(s, s.fixLo, s.fixUp, point.get(), slot, "rounding subproblem", &rc)) return r;
    if (subSolved(rc)) return offerIncumbent(s, s.x, s.subObj);
  }
  return 0;
}
