/*
 * Moves cuts between hashed cut pools and from a pool into the arrays of a node's sub-problem.
 * Loading copies the cuts of one pool into another and uses the hash key to find duplicates.
 * Applying works in two steps: NODEincrCutChunkSize counts the rows and entries needed, then
 * NODEapplyCutIdsFromPool fills arrays of that size, so both need the same pool, scope and limit.
 * Cuts with one entry become variable bounds instead of rows. NODEbuildCallFailed is the common
 * error end of the sub-problem builders.
 */
#include "mip/bnb/bnb_cuts.h"

#include <algorithm>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "cuts/cut_pool.h"
#include "mip/bnb/bnb_tree.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

int cutLength(const ZqCutPool* pool, int cut) { return pool->ptrs[cut + 1] - pool->ptrs[cut]; }

}  // namespace

// Looks for the new cut among the pool's cuts with the same key. *better is written only when a
// match has a larger upper bound than ub. *index also moves over cuts that do not match, so it
// names a match only when *isNew is 0 or *better was set to 1.
void manageCollision(ZqCutPool* pool, ZQ_context* zq, int n, int* isNew, int* better, int* index, int nnz, double lb,
                     double ub, double bndrange, const int* vars, const double* vals, uint64_t key) {
  int length = 0;
  int* list = poolGetBucketFromHash(pool, key, &length);
  *isNew = 1;
  *index = -1;
  for (int k = 0; k < length; ++k) {
    const int c = list[k];
    *index = c;
    const int start = pool->ptrs[c];
    // An equal key does not prove equal cuts, so the entries and bounds are compared as well.
    if (poolCheckCutCollision(pool, zq, n, nnz, cutLength(pool, c), vars, ub, pool->ubs[c], lb, pool->lbs[c],
                              bndrange, pool->vars + start, vals, pool->vals + start)) {
      if (ub < pool->ubs[c]) *better = 1;
      else *isNew = 0;
      break;
    }
  }
  // The bucket list is a copy the caller frees; the loop leaves by break so that this line is
  // reached.
  zql_free_int(&list);
}

void NODEloadPoolFromPool(ZQ_context* zq, ZqCutPool* src, ZqCutPool* dst, int* status) {
  if (*status != 0 || !src || !dst) return;
  const int count = poolGetNumCuts(src);
  const int* ids = poolGetCutIds(src);
  for (int p = 0; p < count; ++p) {
    const int c = ids[p];
    const int scope = src->scopes[c];
    // Cuts of scope 2 stay behind in their own pool.
    if (scope == 2) continue;
    const uint64_t key = src->keys[c];
    const int len = cutLength(src, c);
    const int* vars = src->vars + src->ptrs[c];
    const double* vals = src->vals + src->ptrs[c];
    const double lb = src->lbs[c], ub = src->ubs[c];
    int tightened = -1;
    if (poolTestHash(dst, key)) {
      int length = 0;
      int* list = poolGetBucketFromHash(dst, key, &length);
      bool duplicate = false;
      for (int k = 0; k < length; ++k) {
        const int d = list[k];
        if (poolCheckCutCollision(dst, zq, zq->app_n, len, cutLength(dst, d), vars, ub, dst->ubs[d], lb, dst->lbs[d],
                                  zq->opt.bndrange, dst->vars + dst->ptrs[d], vals, dst->vals + dst->ptrs[d])) {
          // Against a stored bound of 5, a cut with 5 or 6 adds nothing and is skipped, while one
          // with 4 is added and marks the stored cut for tightening.
          if (ub >= dst->ubs[d]) duplicate = true;
          else tightened = d;
          break;
        }
      }
      zql_free_int(&list);
      if (duplicate) continue;
    }
    int index = -1;
    if (poolAddCutOneHash(dst, &index, key) < 0) {
      zql_printf(zq, "ERROR when adding cuts when loading from ancestor nodes.\n");
      *status = 2;
      return;
    }
    poolSetCutScope(dst, index, scope);
    if (poolAddCutLinStructOne(dst, len, index, vars, vals, lb, ub) < 0) {
      zql_printf(zq, "ERROR when adding cut linear structure when loading from ancestor nodes.\n");
      *status = 3;
      return;
    }
    // Done only after the new cut is completely stored, so a failed addition leaves the older
    // cut's bound unchanged.
    if (tightened >= 0) poolSetCutUb(dst, tightened, ub);
  }
}

void NODEincrCutChunkSize(const ZqCutPool* pool, int scope, int limit, int* rows, int64_t* nnz, int* rows2,
                          int64_t* nnz2, int* out) {
  int taken = 0;
  int64_t entries = 0;
  const int count = poolGetNumCuts(pool);
  const int* ids = poolGetCutIds(pool);
  for (int p = 0; p < count && taken < limit; ++p) {
    const int c = ids[p];
    // Cuts with at most one entry need no row; the applying step skips them in the same way, which
    // keeps the two counts equal.
    if (pool->scopes[c] != scope || cutLength(pool, c) <= 1) continue;
    ++taken;
    entries += cutLength(pool, c);
  }
  *rows += taken;
  *rows2 += taken;
  *nnz += entries;
  *nnz2 += entries;
  *out = taken;
}

void NODEapplyCutIdsFromPool(ZQ_context* zq, const ZqCutPool* pool, int scope, int limit, int* row, int64_t* nz,
                             int* types, int* rowOf, int* varOf, double* conLo, double* conUp, double* xLo,
                             double* xUp, int* out) {
  int added = 0;
  const int count = poolGetNumCuts(pool);
  const int* ids = poolGetCutIds(pool);
  const double tau = std::min(zq->opt.feastol, zq->opt.feastolabs);
  for (int p = 0; p < count; ++p) {
    const int c = ids[p];
    if (pool->scopes[c] != scope) continue;
    const int len = cutLength(pool, c);
    if (len > 1) {
      // Continues rather than stops, because later cuts with one entry must still tighten bounds.
      // With limit 1 and lengths 3, 2, 1, the first becomes a row, the second is passed over and
      // the third becomes a bound.
      if (added >= limit) continue;
      poolAppendOneCut(pool, c, *row, *row, *nz, types, conLo, conUp, rowOf, varOf);
      *row += 1;
      *nz += len;
      ++added;
    } else if (len == 1) {
      const int v = pool->vars[pool->ptrs[c]];
      // Changes the bounds of the cut's one variable in place, with the smaller of the two
      // feasibility tolerances.
      NODEcutToBounds(pool->vals[pool->ptrs[c]], pool->lbs[c], pool->ubs[c], tau, &xLo[v], &xUp[v]);
    }
  }
  *out = added;
}

int NODEbuildCallFailed(ZQ_context* zq, int rc, const char* call, bool cutRows) {
  // Out of memory does not return from here; other codes are printed and all become -600, so the
  // original code survives only in the message.
  if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
  zql_printf(zq, "ERROR: Failed to %s; %s; return code: %d.\n", cutRows ? "apply cut" : "build node sub-problem", call,
             rc);
  return ZQ_RC_INTERNAL_ERROR;
}
