// The complementarity pairs' penalty term pi on the KKT values: added to
// the Hessian entry that joins the two variables of a pair, or to the extra
// place set up for it in the pair's column when the Hessian has no such entry.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/context.h"
#include "eval/mpec.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_system.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

void mpecUpdateKKT(ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  if (zq->pclass.is_mpec == 0 || !(h == optWord("hessopt", "exact") || h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "lbfgs") || h == optWord("hessopt", "gauss_newton"))) return;
  ZqBarrierEval& b = zq->bev;
  if (!zq->bar || !b.hess_pair) return;
  const ZqKktSystem& kkt = zq->bar->kkt;
  if (!kkt.values || !kkt.colStart) return;
  const double t = mpecPairTerm(zq);
  // The Hessian block's columns (the lower triangle by columns) open with
  // their Hessian entries in the structure's order; sorted columns (code 6)
  // reach an entry through its in-column position.
  const int rows = std::min(zq->bar->numBarVars, kkt.n);
  auto at = [&](int col, int64_t p) { return kkt.perm ? kkt.colStart[col] - 1 + kkt.perm[p] : p; };
  int64_t* next = nullptr;
  zql_malloc_nnzint(zq, &next, std::max(rows, 1));
  for (int r = 0; r < rows; ++r) next[r] = kkt.colStart[r] - 1;
  for (int64_t e = 0; e < zq->pre_nnzH; ++e) {
    const int row = std::min(zq->pre_hess_index_rows[e], zq->pre_hess_index_cols[e]);
    if (row < 0 || row >= rows) continue;
    const int64_t place = next[row]++;
    if (b.hess_pair[e] >= 0) kkt.values[at(row, place)] += t;
  }
  std::vector<char> marked(size_t(std::max(mpecPairCount(zq), 1)), 0);
  for (int64_t e = 0; e < zq->pre_nnzH; ++e) {
    if (b.hess_pair[e] >= 0) marked[size_t(b.hess_pair[e])] = 1;
  }
  for (int k = 0; k < mpecPairCount(zq); ++k) {
    if (marked[size_t(k)]) continue;
    const int row = std::min(zq->pre_cc_list1[k], zq->pre_cc_list2[k]);
    if (row < 0 || row >= rows) continue;
    const int64_t place = next[row]++;
    kkt.values[at(row, place)] += t;
  }
  zql_free_nnzint(&next);
}
