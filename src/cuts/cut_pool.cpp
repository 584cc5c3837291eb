// The hashed cut pool: slot creation and growth, the bucket table, storing
// a cut's coefficients, the duplicate test, the ordering by activity and the
// appending of cuts to sub-problems.
#include "cuts/cut_pool.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "linalg/blas.h"
#include "runtime/alloc.h"
#include "runtime/hash.h"
#include "runtime/sort.h"

namespace {

// Keeps linear cuts in parallel arrays indexed by slot, with their coefficients packed into one
// shared area that ptrs divides, and a hash table that finds possible duplicates by key. A cut is
// added by creating a slot, then storing its coefficients, bounds and key, in slot order because
// neighbouring cuts share a ptrs entry. The adding and setting calls go through target() and may
// act on the node's pool, while lookups, sorting and getters use the pool they are given. Sorting
// leaves slots in place and permutes only ids, feasi and activ, with positions as the inverse of
// ids.
constexpr int kSlotStep = 1000;
constexpr int kBucketStep = 100;
constexpr int kDefaultBuckets = 100;
constexpr int kBucketDepth = 10;
constexpr uint64_t kNoKey = ~uint64_t(0);
constexpr double kSameValue = 1e-16;  // duplicate test on bounds and coefficients

template <class T>
void growArray(ZQ_context* zc, T** p, int64_t count) {
  zql_malloc(zc, reinterpret_cast<void**>(p), count * int64_t(sizeof(T)));
}

// Works on a copy of the pointer, so the caller's own pointer is left as it was and must be
// cleared if it stays reachable.
void freeArray(void* p) {
  void* q = p;
  zql_free(&q);
}

// The pool that receives the cuts: a pool made for a node adds to the
// node's pool of its kind, which the branch-and-bound reaches through the
// routine table; a pool without node (or before the routine is registered)
// is its own target.
ZqCutPool* target(ZqCutPool* pool) {
  // A slot index returned by an adding call belongs to the pool chosen here. Reading that slot
  // through a getter needs this same pool, since the getters do not redirect.
  if (!pool || !pool->node || !pool->zc) return pool;
  const ZqRoutines& r = pool->zc->routines;
  auto get = pool->kind == 1 ? r.node_get_cut_pool : r.node_get_gen_cut_pool;
  return get ? get(pool->node) : pool;
}

// Files `index` in bucket b: head when the bucket is empty, else at the end
// of its overflow list.
void fileCut(ZqCutPool* p, int b, int index) {
  ZqCutBucket& bk = p->buckets[b];
  if (bk.cut == -1 && bk.first == -1) {
    bk.cut = index;
    return;
  }
  // The overflow lists of all buckets share these two arrays and are linked by index, not by
  // pointer, so the links stay valid when the arrays move. The size goes from 0 to 64 and then
  // doubles.
  if (p->num_ovf == p->ovf_size) {
    const int size = std::max(2 * p->ovf_size, 64);
    growArray(p->zc, &p->ovf_cut, size);
    growArray(p->zc, &p->ovf_next, size);
    p->ovf_size = size;
  }
  const int e = p->num_ovf++;
  p->ovf_cut[e] = index;
  p->ovf_next[e] = -1;
  if (bk.first == -1) {
    bk.first = e;
  } else {
    // The stored tail lets a cut be appended without walking the list. It is meaningful only while
    // first is not -1.
    p->ovf_next[bk.last] = e;
  }
  bk.last = e;
}

void emptyBuckets(ZqCutPool* p) {
  for (int b = 0; b < p->num_buckets; ++b) p->buckets[b] = ZqCutBucket{-1, -1, -1};
}

// Rebuilds the table with nb buckets, filing every cut of the old table
// (heads and overflow entries, bucket by bucket) again by its stored key.
void rebuildTable(ZqCutPool* p, int nb) {
  ZqCutBucket* old = p->buckets;
  int* old_cut = p->ovf_cut;
  int* old_next = p->ovf_next;
  const int old_nb = p->num_buckets;
  // The old arrays are detached first, so that fileCut builds new lists from nothing while the
  // loop below still reads the old ones.
  p->buckets = nullptr;
  p->ovf_cut = nullptr;
  p->ovf_next = nullptr;
  p->num_ovf = 0;
  p->ovf_size = 0;
  p->num_buckets = nb;
  if (nb > 0) {
    growArray(p->zc, &p->buckets, nb);
    emptyBuckets(p);
  }
  for (int b = 0; b < old_nb; ++b) {
    const auto refile = [&](int cut) {
      // The bucket depends on the table size, so links cannot be carried over: keys 150 and 250
      // share bucket 50 of 100, but go to buckets 150 and 50 of 200. With nb at 0 nothing is filed
      // and the table is simply dropped.
      if (nb > 0) fileCut(p, int(p->keys[cut] % uint64_t(nb)), cut);
    };
    if (old[b].cut != -1) refile(old[b].cut);
    for (int e = old[b].first; e != -1; e = old_next[e]) {
      if (old_cut[e] != -1) refile(old_cut[e]);
    }
  }
  freeArray(old);
  freeArray(old_cut);
  freeArray(old_next);
}

// Resizes the per-slot arrays to `size` slots, keeping their contents.
void resizeSlots(ZqCutPool* p, int size) {
  ZQ_context* zc = p->zc;
  growArray(zc, &p->ids, size);
  growArray(zc, &p->positions, size);
  // One entry more than there are slots, because the last cut also needs an end position.
  growArray(zc, &p->ptrs, size + 1);
  growArray(zc, &p->feasi, size);
  growArray(zc, &p->keys, size);
  growArray(zc, &p->families, size);
  growArray(zc, &p->scopes, size);
  growArray(zc, &p->status, size);
  growArray(zc, &p->lbs, size);
  growArray(zc, &p->ubs, size);
  growArray(zc, &p->activ, size);
  // Raised only after every array has the new length, as ensureSlots relies on it for all of them.
  p->size = size;
}

// Makes room for k more slots: capacity and buckets grow in steps of 1000
// and 100, the per-slot arrays keep their contents, the table is rebuilt.
void ensureSlots(ZqCutPool* p, int k) {
  if (p->num_cuts + k <= p->size) return;
  // Rounds the shortfall up to whole steps. With 1000 slots all in use, k = 1 gives q = 1 and 2000
  // slots, and k = 1001 gives q = 2 and 3000 slots. Buckets grow by 100 per step, which keeps
  // about ten slots to a bucket.
  const int q = (p->num_cuts + k - p->size + kSlotStep - 1) / kSlotStep;
  resizeSlots(p, p->size + kSlotStep * q);
  rebuildTable(p, p->num_buckets + kBucketStep * q);
}

// Creates k slots and returns the first index.
int createSlots(ZqCutPool* p, int k) {
  ensureSlots(p, k);
  const int first = p->num_cuts;
  for (int j = first; j < first + k; ++j) {
    p->keys[j] = kNoKey;
    p->lbs[j] = -DBL_MAX;
    p->ubs[j] = DBL_MAX;
    p->activ[j] = DBL_MAX;
    // The first num_cuts ids are a permutation of the existing slots, so adding j at position j
    // keeps ids and positions inverse to each other even after a sort.
    p->ids[j] = j;
    p->positions[j] = j;
    // This entry is also the end of the cut before it. That cut has no usable range again until
    // poolAddCutLinStructOne stores the coefficients of slot j.
    p->ptrs[j] = -1;
    p->families[j] = 0;
    p->scopes[j] = 0;
    p->status[j] = 2;
    p->feasi[j] = 0;
  }
  p->num_cuts += k;
  return first;
}

double cutActivity(const ZqCutPool* p, int c, const double* x) {
  double s = 0.0;
  for (int t = p->ptrs[c]; t < p->ptrs[c + 1]; ++t) s += p->vals[t] * x[p->vars[t]];
  return s;
}

}  // namespace

int poolGetDefaultHashTabSize() { return kDefaultBuckets; }
int poolGetDefaultHashBucSize() { return kBucketDepth; }

void poolInitImpl(ZQ_context* zc, ZqCutPool* pool, ZqBbNode* node, int kind, int size) {
  // Null pointers and zero counts are the starting state that the growing code and poolFree depend
  // on, so this must come before any allocation.
  std::memset(static_cast<void*>(pool), 0, sizeof(ZqCutPool));
  pool->zc = zc;
  pool->node = node;
  pool->kind = kind;
  pool->n = zc->app_n;
  pool->bucket_depth = kBucketDepth;
  // The requested size counts buckets and is clamped to 0 through 100: 7 gives 7 buckets and 70
  // slots, 250 gives 100 buckets and 1000 slots. With 0 there is no table until the first slot is
  // created.
  const int nb = std::max(0, std::min(size, kDefaultBuckets));
  const int cap = kBucketDepth * nb;
  if (cap > 0) {
    resizeSlots(pool, cap);
    rebuildTable(pool, nb);
  }
  if (pool->n > 0) zqAlloc(zc, &pool->work, pool->n);
}

ZqCutPool* poolInit(ZQ_context* zc, ZqBbNode* node, int kind, int size) {
  ZqCutPool* pool = nullptr;
  growArray(zc, &pool, 1);
  try {
    poolInitImpl(zc, pool, node, kind, size);
  } catch (...) {
    // poolFree copes with a half-built pool because poolInitImpl clears the struct before
    // allocating. The struct itself is freed separately.
    poolFree(pool);
    freeArray(pool);
    throw;
  }
  return pool;
}

void poolFreeHashTable(ZqCutPool* pool) {
  if (!pool) return;
  zql_free_int(&pool->ovf_cut);
  zql_free_int(&pool->ovf_next);
  freeArray(pool->buckets);
  pool->buckets = nullptr;
  pool->num_ovf = 0;
  pool->ovf_size = 0;
}

// Releases what the pool owns but not the ZqCutPool struct, which stays with whoever allocated it.
// Pointers are cleared as they are freed.
void poolFree(ZqCutPool* pool) {
  if (!pool) return;
  zql_free_int(&pool->ids);
  zql_free_int(&pool->positions);
  zql_free_int(&pool->vars);
  zql_free_int(&pool->ptrs);
  zql_free_int(&pool->feasi);
  freeArray(pool->keys);
  pool->keys = nullptr;
  zql_free_int(&pool->families);
  zql_free_int(&pool->scopes);
  zql_free_int(&pool->status);
  zql_free_double(&pool->vals);
  zql_free_double(&pool->lbs);
  zql_free_double(&pool->ubs);
  zql_free_double(&pool->activ);
  zql_free_double(&pool->work);
  poolFreeHashTable(pool);
}

// Acts on the given pool without redirecting. A count of zero or less removes the table, after
// which poolTestHash returns 0 and poolGetBucketFromHash returns null.
void poolResizeHashTable(ZqCutPool* pool, int num_buckets) {
  if (pool) rebuildTable(pool, std::max(0, num_buckets));
}

int poolAddCutOne(ZqCutPool* pool, int* index) {
  ZqCutPool* p = target(pool);
  if (!p) return -1;
  *index = createSlots(p, 1);
  return 0;
}

int poolAddCuts(ZqCutPool* pool, int count, int* first) {
  ZqCutPool* p = target(pool);
  if (!p) return -1;
  *first = createSlots(p, std::max(count, 0));
  return 0;
}

int poolAddCutOneHash(ZqCutPool* pool, int* index, uint64_t key) {
  ZqCutPool* p = target(pool);
  if (!p) return 0;
  *index = createSlots(p, 1);
  // Filed under the key argument, while keys[] still holds kNoKey. The same key has to be stored
  // there before the table is rebuilt, since rebuildTable files by the stored key.
  if (p->num_buckets > 0) Push(p, int(key % uint64_t(p->num_buckets)), *index);
  return 0;
}

void Push(ZqCutPool* pool, int bucket, int index) { fileCut(pool, bucket, index); }

void poolSetCutScope(ZqCutPool* pool, int cut, int scope) {
  ZqCutPool* p = target(pool);
  // Each call adds to a counter, so a cut's scope should be set once. An unknown scope is stored
  // as well, but counted under neither kind.
  p->scopes[cut] = scope;
  if (scope == kZqCutLocal) {
    ++p->num_local;
  } else if (scope == kZqCutGlobal) {
    ++p->num_global;
  } else {
    std::printf("ERROR: scope %d of cut %d is unknown.\n", scope, cut);
  }
}

void poolSetCutFamily(ZqCutPool* pool, int cut, int family) { target(pool)->families[cut] = family; }

int poolAddCutLinStructOne(ZqCutPool* pool, int len, int cut, const int* vars, const double* vals,
                           double lb, double ub) {
  ZqCutPool* p = target(pool);
  const int pos = p->next_free;
  p->ptrs[cut] = pos;
  // The end of this cut is where the next slot's entry starts, which is why slots are filled in
  // ascending order.
  p->ptrs[cut + 1] = pos + len;
  p->lbs[cut] = lb;
  p->ubs[cut] = ub;
  const int64_t need = int64_t(p->nnz) + len;
  if (need > p->area) {
    // Doubling keeps repeated additions cheap, and need covers a single long cut: with an area of
    // 1024, a need of 1030 gives 2048 and a need of 3000 gives 3000.
    const int64_t area = std::max({need, 2 * p->area, int64_t(1024)});
    growArray(p->zc, &p->vars, area);
    growArray(p->zc, &p->vals, area);
    p->area = area;
  }
  if (len > 0) {
    std::memcpy(p->vars + pos, vars, size_t(len) * sizeof(int));
    std::memcpy(p->vals + pos, vals, size_t(len) * sizeof(double));
  }
  // Replaces any key stored earlier for this slot with one computed from the coefficients. The
  // bounds do not enter it, so cuts that differ only in bounds get equal keys.
  p->keys[cut] = uint64_t(computeConstrHashKeyVal(len, vars, vals));
  p->nnz += len;
  p->next_free += len;
  return 0;
}

void poolAddCutHashKeyValOne(ZqCutPool* pool, int cut, uint64_t key) { target(pool)->keys[cut] = key; }
void poolSetCutUb(ZqCutPool* pool, int cut, double ub) { target(pool)->ubs[cut] = ub; }
void poolDecrNumCuts(ZqCutPool* pool) { --target(pool)->num_cuts; }

int poolTestHash(const ZqCutPool* pool, uint64_t key) {
  if (!pool || pool->num_buckets < 1) return 0;
  // Looking at the head is enough, because fileCut fills it before it starts an overflow list. A
  // nonzero result means only that the bucket is occupied, perhaps by cuts with other keys.
  return pool->buckets[key % uint64_t(pool->num_buckets)].cut != -1;
}

// Counts the bucket's cuts, then copies their indices into a new array, head first and then in
// filing order. The pool keeps no reference to the array, so the caller has to release it. An
// empty bucket gives null and length 0.
int* poolGetBucketFromHash(ZqCutPool* pool, uint64_t key, int* length) {
  *length = 0;
  if (!pool || pool->num_buckets < 1) return nullptr;
  const ZqCutBucket& bk = pool->buckets[key % uint64_t(pool->num_buckets)];
  int count = bk.cut != -1 ? 1 : 0;
  for (int e = bk.first; e != -1; e = pool->ovf_next[e]) count += pool->ovf_cut[e] != -1;
  if (count == 0) return nullptr;
  int* out = nullptr;
  zql_malloc_int(pool->zc, &out, count);
  int k = 0;
  if (bk.cut != -1) out[k++] = bk.cut;
  for (int e = bk.first; e != -1; e = pool->ovf_next[e]) {
    if (pool->ovf_cut[e] != -1) out[k++] = pool->ovf_cut[e];
  }
  *length = count;
  return out;
}

int poolCutBndEqual(double a, double b, double bndrange) {
  const bool ia = std::fabs(a) >= bndrange;
  const bool ib = std::fabs(b) >= bndrange;
  // Two bounds beyond bndrange both count as infinite, whatever their values: with bndrange 1e20,
  // 1e20 equals 1e30. The sign is not examined, so lower bounds should be compared only with lower
  // bounds, and upper with upper.
  if (ia && ib) return 1;
  if (ia != ib) return 0;
  // The tolerance is absolute. Between doubles of magnitude 0.5 or more the spacing already
  // exceeds 1e-16, so there only identical values pass.
  return std::fabs(a - b) < kSameValue;
}

int poolCheckCutCollision(ZqCutPool* pool, ZQ_context* /*zc*/, int n, int lenA, int lenB,
                          const int* varsA, double ubA, double ubB, double lbA, double lbB,
                          double bndrange, const int* varsB, const double* valsA,
                          const double* valsB) {
  if (lenA != lenB) return 0;
  if (!poolCutBndEqual(lbA, lbB, bndrange) || !poolCutBndEqual(ubA, ubB, bndrange)) return 0;
  // Spreading cut A over a dense vector makes the test independent of entry order: (3:2, 5:1)
  // matches (5:1, 3:2). As the lengths are equal, one pass over B is enough, provided neither cut
  // repeats a variable. The buffer has pool->n entries, which n must not exceed, and it is shared,
  // so two threads must not run this test on the same pool.
  double* w = pool->work;
  std::fill(w, w + n, 0.0);
  for (int t = 0; t < lenA; ++t) w[varsA[t]] = valsA[t];
  for (int t = 0; t < lenB; ++t) {
    if (std::fabs(w[varsB[t]] - valsB[t]) > kSameValue) return 0;
  }
  return 1;
}

double poolEvalCut2Norm(const ZqCutPool* pool, int start, int end, const double* vals) {
  if (end <= start) return 0.0;
  return cdnrm2(pool->zc, end - start, vals + start, 1);
}

// Sets flag to -1 for a violated cut and 1 otherwise, and measure to the distance from the nearer
// finite bound divided by the coefficient norm. For coefficients 3 and 4, no lower bound, upper
// bound 10 and x = (2, 2), the activity is 14, the distance 4 and the norm 5, so flag is -1 and
// measure 0.8. A satisfied cut gets its slack in the same scale.
void poolEvalCutFeasibility(const ZqCutPool* pool, int cut, const double* x, double bndrange,
                            int* flag, double* measure) {
  const double s = cutActivity(pool, cut, x);
  const double lb = pool->lbs[cut];
  const double ub = pool->ubs[cut];
  double d;
  *flag = 1;
  if (lb > -bndrange && ub >= bndrange) {
    if (s < lb) *flag = -1;
    d = std::fabs(s - lb);
  } else if (lb <= -bndrange && ub < bndrange) {
    if (s > ub) *flag = -1;
    d = std::fabs(s - ub);
  } else {
    if (s > ub || s < lb) *flag = -1;
    d = std::min(std::fabs(s - lb), std::fabs(s - ub));
  }
  const double norm = poolEvalCut2Norm(pool, pool->ptrs[cut], pool->ptrs[cut + 1], pool->vals);
  *measure = d / std::max(norm, 1e-6);
}

void poolSortCutsByActivity(ZqCutPool* pool, int /*n*/, const double* x, double bndrange) {
  if (!pool || pool->num_cuts < 1) return;
  const int m = pool->num_cuts;
  // Each iteration writes only its own feasi[k] and activ[k] and otherwise reads the pool, so the
  // loop needs no locking.
  const int threads = std::max(1, pool->zc->num_threads);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int k = 0; k < m; ++k) {
    poolEvalCutFeasibility(pool, pool->ids[k], x, bndrange, &pool->feasi[k], &pool->activ[k]);
  }
  // the violated cuts to the front, in their current order
  int j = 0;
  for (int k = 0; k < m; ++k) {
    if (pool->feasi[k] != -1) continue;
    // All three arrays move together, so that each position still describes one cut. Flags (1, -1,
    // -1) with ids (0, 1, 2) end as ids (1, 2, 0).
    std::swap(pool->feasi[k], pool->feasi[j]);
    std::swap(pool->activ[k], pool->activ[j]);
    std::swap(pool->ids[k], pool->ids[j]);
    ++j;
  }
  // Only the cuts that are not violated are sorted by measure. feasi can be left out because it is
  // 1 throughout this range.
  if (j < m - 1) quicksort(pool->activ, pool->ids, j, m - 1);
  // Rebuilds the inverse that the activity getters need: ids (2, 0, 1) give positions[2] = 0,
  // positions[0] = 1 and positions[1] = 2.
  for (int k = 0; k < m; ++k) pool->positions[pool->ids[k]] = k;
}

// Writes a cut's bounds and sparsity pattern into the caller's arrays, which must already have
// room. entry_pos is passed by value, so the caller advances it by the cut's length before the
// next cut. poolAppendJacValues needs the same entry_pos for the values to line up with this
// pattern.
void poolAppendOneCut(const ZqCutPool* pool, int cut, int row, int con_pos, int64_t entry_pos,
                      int* con_types, double* con_lo, double* con_up, int* entry_rows,
                      int* entry_vars) {
  con_lo[con_pos] = pool->lbs[cut];
  con_up[con_pos] = pool->ubs[cut];
  con_types[con_pos] = 1;
  for (int t = pool->ptrs[cut]; t < pool->ptrs[cut + 1]; ++t, ++entry_pos) {
    entry_rows[entry_pos] = row;
    entry_vars[entry_pos] = pool->vars[t];
  }
}

void poolAppendJacValues(const ZqCutPool* pool, int cut, int64_t entry_pos, double* values) {
  const int len = pool->ptrs[cut + 1] - pool->ptrs[cut];
  if (len > 0) cdcopy(pool->zc, len, pool->vals + pool->ptrs[cut], 1, values + entry_pos, 1);
}

int poolGetNumCuts(const ZqCutPool* pool) { return pool ? pool->num_cuts : 0; }
int poolGetNnz(const ZqCutPool* pool) { return pool ? pool->nnz : 0; }
int poolGetSizeCuts(const ZqCutPool* pool) { return pool ? pool->size : 0; }
int poolGetNumLocalCuts(const ZqCutPool* pool) { return pool ? pool->num_local : 0; }
int poolGetNumGlobalCuts(const ZqCutPool* pool) { return pool ? pool->num_global : 0; }
// This and the other array getters return the pool's own storage, which can move when a later cut
// makes the pool grow.
int* poolGetCutVars(const ZqCutPool* pool) { return pool ? pool->vars : nullptr; }
double* poolGetCutValues(const ZqCutPool* pool) { return pool ? pool->vals : nullptr; }
int* poolGetCutPtrs(const ZqCutPool* pool) { return pool ? pool->ptrs : nullptr; }
double* poolGetCutLbs(const ZqCutPool* pool) { return pool ? pool->lbs : nullptr; }
double* poolGetCutUbs(const ZqCutPool* pool) { return pool ? pool->ubs : nullptr; }
double poolGetCutLb(const ZqCutPool* pool, int cut) { return pool->lbs[cut]; }
double poolGetCutUb(const ZqCutPool* pool, int cut) { return pool->ubs[cut]; }
int* poolGetCutFamilies(const ZqCutPool* pool) { return pool->families; }
int poolGetCutFamily(const ZqCutPool* pool, int cut) { return pool->families[cut]; }
int* poolGetCutScopes(const ZqCutPool* pool) { return pool->scopes; }
int poolGetCutScope(const ZqCutPool* pool, int cut) { return pool->scopes[cut]; }
int* poolGetCutStatus(const ZqCutPool* pool) { return pool->status; }
uint64_t* poolGetCutHashKVArray(const ZqCutPool* pool) { return pool->keys; }
uint64_t poolGetCutHashKV(const ZqCutPool* pool, int cut) { return pool->keys[cut]; }
int* poolGetCutIds(const ZqCutPool* pool) { return pool->ids; }
// activ is ordered by position, not by slot, hence the step through positions. Before the first
// sort the value is DBL_MAX.
double poolGetCutActiv(const ZqCutPool* pool, int cut) { return pool->activ[pool->positions[cut]]; }
int poolGetCutFeasi(const ZqCutPool* pool, int cut) { return pool->feasi[pool->positions[cut]]; }
ZQ_context* poolGetContext(const ZqCutPool* pool) { return pool->zc; }
ZQ_context* poolGetZc(const ZqCutPool* pool) { return pool->zc; }

void poolDisplay(const ZqCutPool* pool) {
  std::printf("<=======================>\n===> POOL CONTENT <===\n<=======================>\n");
  for (int i = 0; i < pool->num_cuts; ++i) {
    const unsigned long key = pool->keys[i];
    const unsigned long slot = pool->num_buckets > 0 ? key % (unsigned long)pool->num_buckets : 0;
    std::printf("CUT %d, SCOPE %d, HASHKEY %lu, hashTab id %lu\n", i, pool->scopes[i], key, slot);
    std::printf("Lower bound %1.6f, upper bound %1.6f\n", pool->lbs[i], pool->ubs[i]);
    const int b = pool->ptrs[i];
    const int e = pool->ptrs[i + 1];
    std::printf("Variable indices :");
    for (int t = b; t < e; ++t) std::printf(t + 1 < e ? "%d " : "%d\n", pool->vars[t]);
    std::printf("Coefficients :");
    for (int t = b; t < e; ++t) std::printf(t + 1 < e ? "%1.6f " : "%1.6f\n", pool->vals[t]);
    std::printf("--------------------\n");
  }
  std::printf("<=======================>\n");
}

// Prints one line per bucket, with cut indices in the order poolGetBucketFromHash returns them. An
// empty bucket leaves its line blank.
void poolDisplayHash(const ZqCutPool* pool) {
  std::printf("<==============================================>\n");
  std::printf("===============> HASHTABLE <===================\n");
  std::printf("<==============================================>\n");
  for (int b = 0; b < pool->num_buckets; ++b) {
    const ZqCutBucket& bk = pool->buckets[b];
    if (bk.cut != -1) std::printf("%d ", bk.cut);
    for (int e = bk.first; e != -1; e = pool->ovf_next[e]) {
      if (pool->ovf_cut[e] != -1) std::printf("%d ", pool->ovf_cut[e]);
    }
    std::printf("\n--------------------\n");
  }
  std::printf("<==============================================>\n");
}
