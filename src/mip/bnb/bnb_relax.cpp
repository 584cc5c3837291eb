// Node relaxations of the sequential branch-and-bound with cut rows: the
// import of the root cut store into the root's generated-cut pool, the
// inheritance of the ancestors' local cuts and the rows a node's new
// sub-context receives.
#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "core/context.h"
#include "core/output.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "mip/bnb/bnb_cuts.h"
#include "mip/bnb/bnb_search.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

void dropPool(ZqCutPool** pool) {
  if (!*pool) return;
  poolFree(*pool);
  zql_free(reinterpret_cast<void**>(pool));
}

int cutLength(const ZqCutPool* pool, int cut) { return pool->ptrs[cut + 1] - pool->ptrs[cut]; }

// Rows of more than one non-zero the pool's cuts of the scope give, at most
// limit of them, and their non-zeros.
int countRows(const ZqCutPool* pool, int scope, int limit, int64_t* nnz) {
  int rows = 0, rows2 = 0, out = 0;
  int64_t nnz2 = 0;
  if (pool && limit > 0) NODEincrCutChunkSize(pool, scope, limit, &rows, nnz, &rows2, &nnz2, &out);
  return out;
}

// The row arrays of the cuts appended to a node sub-problem.
struct CutRows {
  int first;             // row index of the first cut row (app_m)
  int row;               // next row
  int64_t nz;            // next non-zero
  int* types;            // by row index
  double* lo;
  double* up;
  int* rowOf;            // by non-zero
  int* varOf;
  double* vals;
};

// The pool's cuts of the scope: a cut of more than one non-zero becomes a
// row while fewer than limit rows were taken; a cut of one non-zero tightens
// the bounds of its variable. The number of rows taken.
// Nothing when the limit leaves no room: a cut factor of 0 applies no cut,
// not even one of one variable as a bound.
int applyCuts(ZQ_context* zq, const ZqCutPool* pool, int scope, int limit, CutRows* r, double* xLo, double* xUp) {
  if (!pool || limit <= 0) return 0;
  int added = 0;
  const int count = poolGetNumCuts(pool);
  const int* ids = poolGetCutIds(pool);
  const double tau = std::min(zq->opt.feastol, zq->opt.feastolabs);
  for (int p = 0; p < count; ++p) {
    const int c = ids[p];
    if (pool->scopes[c] != scope) continue;
    const int len = cutLength(pool, c);
    if (len > 1) {
      if (added >= limit) continue;
      poolAppendOneCut(pool, c, r->row, r->row, r->nz, r->types, r->lo, r->up, r->rowOf, r->varOf);
      poolAppendJacValues(pool, c, r->nz, r->vals);
      r->row += 1;
      r->nz += len;
      ++added;
    } else if (len == 1) {
      const int v = pool->vars[pool->ptrs[c]];
      NODEcutToBounds(pool->vals[pool->ptrs[c]], pool->lbs[c], pool->ubs[c], tau, &xLo[v], &xUp[v]);
    }
  }
  return added;
}

// Gives the node its pools when it has none: the generated-cut pool, sized
// by the local cuts of the parent's; and (re)builds its pool of inherited
// cuts from the root's generated cuts and those of its other ancestors,
// ordered by activity at the parent's point. The parent's own inherited
// pool is no longer needed once a child is built (the root keeps its own).
void inheritCuts(SeqSearch& s, ZqBbNode* node) {
  ZQ_context* zq = s.zq;
  ZqBbNode* parent = node->parent;
  if (!parent) return;
  if (parent->parent) dropPool(&parent->cut_pool);
  if (!node->gen_cut_pool) {
    node->gen_cut_pool = poolInit(zq, node, 2, std::max(2, poolGetNumLocalCuts(parent->gen_cut_pool)));
  }
  dropPool(&node->cut_pool);
  node->cut_pool = poolInit(zq, node, 1, std::max(2, poolGetNumCuts(parent->gen_cut_pool)));
  int status = 0;
  NODEloadPoolFromPool(zq, s.tree->root->gen_cut_pool, node->cut_pool, &status);
  for (ZqBbNode* a = parent; a && a->parent; a = a->parent) {
    NODEloadPoolFromPool(zq, a->gen_cut_pool, node->cut_pool, &status);
  }
  if (poolGetNumCuts(node->cut_pool) > 1) poolSortCutsByActivity(node->cut_pool, s.n, node->x, zq->opt.bndrange);
}

}  // namespace

int SEQBNBimportRootCuts(ZQ_context* zq, MipLc* store, ZqCutPool* pool) {
  if (!store || !pool) return 0;
  int imported = 0;
  const int* vars = MINLPLCgetJacVars(store);
  const double* vals = MINLPLCgetJacValues(store);
  const double* lbs = MINLPLCgetCLoBnds(store);
  const double* ubs = MINLPLCgetCUpBnds(store);
  for (MinlpCut* cut = MINLPLCgetUnappliedCuts(store); cut;) {
    const uint64_t key = MINLPCutGetHashKey(cut);
    const int64_t row = MINLPCutGetIdc(cut);
    const int nnz = MINLPCutGetNnz(cut);
    const int* cv = vars + MINLPCutGetStrVarId(cut);
    const double* cx = vals + MINLPCutGetStrCoefId(cut);
    const double lo = lbs[row], up = ubs[row];
    int add = 1, replace = 0, index = -1;
    if (poolTestHash(pool, key)) {
      manageCollision(pool, zq, zq->app_n, &add, &replace, &index, nnz, lo, up, zq->opt.bndrange, cv, cx, key);
    }
    if (add) {
      int slot = -1;
      poolAddCutOneHash(pool, &slot, key);
      if (poolAddCutLinStructOne(pool, nnz, slot, cv, cx, lo, up) < 0) {
        zql_printf(zq, "Error when adding linear structure to cut %d in root node pool of generated cuts.\n", slot);
      }
      poolSetCutScope(pool, slot, kZqCutGlobal);
      ++imported;
    }
    if (replace && index >= 0) poolSetCutUb(pool, index, up);
    const int next = MINLPCutIdNext(cut);
    cut = next < 0 ? nullptr : MINLPLCgetCutFromId(store, next);
  }
  return imported;
}

int SEQBNBbuildNodeRelaxation(SeqSearch& s, ZqBbNode* node) {
  ZQ_context* zq = s.zq;
  if (node->warm_started && node->sub && node->sub == s.kept) {
    // The kept sub-context brings the rows of its build (the root's, whose
    // cuts hold at every node); the node's bounds take the one-variable
    // cuts of that build too.
    for (int j = 0; j < s.n; ++j) {
      s.cutLo[j] = std::max(node->lo[j], s.warmLo[j]);
      s.cutUp[j] = std::min(node->up[j], s.warmUp[j]);
    }
    return SEQBNBwarmStartNode(s, node);
  }
  std::copy_n(node->lo, s.n, s.cutLo);
  std::copy_n(node->up, s.n, s.cutUp);
  if (!s.withPools) return 0;
  inheritCuts(s, node);
  ZqCutPool* global = s.tree->root->gen_cut_pool;
  ZqCutPool* inherited = node->parent ? node->cut_pool : nullptr;
  ZqCutPool* own = node->gen_cut_pool;
  const int limit = int(double(s.m) * zq->opt.mip_cutfactor);
  int64_t nnz = 0;
  int rows = countRows(global, kZqCutGlobal, std::min(limit, poolGetNumGlobalCuts(global)), &nnz);
  rows += countRows(inherited, kZqCutLocal, std::min(limit - rows, poolGetNumLocalCuts(inherited)), &nnz);
  rows += countRows(own, kZqCutLocal, std::min(limit - rows, poolGetNumLocalCuts(own)), &nnz);

  if (const int r = SEQBNBnewSubContext(s)) return r;
  s.sub->mip.root_node = node->parent ? 0 : 1;
  const int total = s.m + rows;
  ZqWork<int> types(zq, std::max(total, 1)), rowOf(zq, std::max<int64_t>(nnz, 1)), varOf(zq, std::max<int64_t>(nnz, 1));
  ZqWork<double> lo(zq, std::max(total, 1)), up(zq, std::max(total, 1)), vals(zq, std::max<int64_t>(nnz, 1));
  CutRows r{s.m, s.m, 0, types.get(), lo.get(), up.get(), rowOf.get(), varOf.get(), vals.get()};
  int taken = applyCuts(zq, global, kZqCutGlobal, std::min(limit, poolGetNumGlobalCuts(global)), &r, s.cutLo, s.cutUp);
  taken += applyCuts(zq, inherited, kZqCutLocal, std::max(0, limit - taken), &r, s.cutLo, s.cutUp);
  taken += applyCuts(zq, own, kZqCutLocal, std::max(0, limit - taken), &r, s.cutLo, s.cutUp);
  if (taken == 0) return 0;
  ZQ_context* sub = s.sub;
  if (const int rc = ZQ_add_cons(sub, taken, nullptr)) return NODEbuildCallFailed(zq, rc, "ZQ_add_cons", true);
  for (int i = s.m; i < s.m + taken; ++i) {
    if (const int rc = ZQ_set_con_lobnd(sub, i, lo[i])) return NODEbuildCallFailed(zq, rc, "ZQ_set_con_lobnd", true);
    if (const int rc = ZQ_set_con_upbnd(sub, i, up[i])) return NODEbuildCallFailed(zq, rc, "ZQ_set_con_upbnd", true);
  }
  if (const int rc = ZQ_add_con_linear_struct(sub, r.nz, rowOf.get(), varOf.get(), vals.get())) {
    return NODEbuildCallFailed(zq, rc, "ZQ_add_con_linear_struct", true);
  }
  s.subM = s.m + taken;
  return 0;
}
