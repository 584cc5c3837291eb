// Allocation, starts, sorting and release of a barrier system's stored
// triangle (KKT and AUG storage alike).
#include "interior/linsys/triangle_pattern.h"

#include <algorithm>

#include "linalg/linsys_work.h"
#include "runtime/alloc.h"

// Manages a sparse triangle held as n segments, from allocation to placed values. A build turns
// per-segment counts into starts, reuses the cleared fill counters as cursors while placing
// entries, and ends in trianglePatternFinish, which sorts where the solver needs it and shifts the
// starts to one-based. trianglePatternGather depends on both the shifted starts and perm, so it
// may run only after that finish. lowerUnionPattern stands apart and merges two coordinate lists.
void trianglePatternAlloc(ZQ_context* zq, const ZqTriangleArrays& t, int code, int n, int64_t nz) {
  const int64_t nzA = std::max<int64_t>(nz, 1);
  zqAlloc(zq, &t.start, int64_t(n) + 1);
  if (code == kSolverPardiso) {
    zqAlloc(zq, &t.idx64, nzA);
    zqAlloc(zq, &t.perm, nzA);
  } else {
    zqAlloc(zq, &t.idx, nzA);
  }
  if (code == kSolverMa27 || code == kSolverMa57) zqAlloc(zq, &t.seg, nzA);
  zqAlloc(zq, &t.fill, std::max(n, 1));
  zqAlloc(zq, &t.values, nzA);
}

void trianglePatternFree(const ZqTriangleArrays& t) {
  zqFree(&t.start);
  zqFree(&t.idx64);
  zqFree(&t.idx);
  zqFree(&t.seg);
  zqFree(&t.fill);
  zqFree(&t.perm);
  zqFree(&t.values);
}

void trianglePatternStarts(const ZqTriangleArrays& t, int n) {
  t.start[0] = 0;
  for (int j = 0; j < n; ++j) {
    // Counts 2, 0, 3 give starts 0, 2, 2, 5; an empty segment has equal neighbouring starts.
    t.start[j + 1] = t.start[j] + t.fill[j];
    t.fill[j] = 0;
  }
}

void trianglePatternFinish(ZQ_context* zq, const ZqTriangleArrays& t, int code, int n) {
  if (code == kSolverPardiso) sortSegmentsWithPositions(zq, n, t.start, t.idx64, t.perm);
  // The shift must follow the sort, which reads zero-based starts.
  for (int j = 0; j <= n; ++j) ++t.start[j];
}

void trianglePatternGather(const ZqTriangleArrays& t, int n, const double* assembled) {
  for (int j = 0; j < n; ++j) {
    const int64_t s = t.start[j] - 1, len = t.start[j + 1] - 1 - s;
    for (int64_t q = 0; q < len; ++q) t.values[s + t.perm[s + q]] = assembled[s + q];
  }
}

void sortSegmentsWithPositions(ZQ_context* zq, int count, const int64_t* start, int64_t* idx, int64_t* pos) {
  int64_t longest = 0;
  for (int j = 0; j < count; ++j) longest = std::max(longest, start[j + 1] - start[j]);
  ZqWork<int64_t> order(zq, longest), held(zq, longest);
  for (int j = 0; j < count; ++j) {
    const int64_t s = start[j], len = start[j + 1] - s;
    bool ordered = true;
    for (int64_t q = 1; q < len && ordered; ++q) ordered = idx[s + q - 1] <= idx[s + q];
    if (ordered) {
      for (int64_t q = 0; q < len; ++q) pos[s + q] = q;
      continue;
    }
    for (int64_t q = 0; q < len; ++q) order[q] = q;
    // Stability keeps entries with equal indices in assembled order; duplicates stay separate
    // entries.
    std::stable_sort(order.get(), order.get() + len,
                     [&](int64_t x, int64_t y) { return idx[s + x] < idx[s + y]; });
    // The loop below overwrites idx in place, so it reads the old indices from this copy.
    std::copy(idx + s, idx + s + len, held.get());
    for (int64_t q = 0; q < len; ++q) {
      idx[s + q] = held[order[q]];
      // pos is the inverse of order: indices 5, 9, 2 give order 2, 0, 1 and pos 1, 2, 0.
      pos[s + order[q]] = q;
    }
  }
}

int64_t lowerUnionPattern(ZQ_context* zq, int n, int64_t na, const int* ar, const int* ac, int64_t nb,
                          const int* br, const int* bc, int** row, int** col) {
  // Each entry as the key col * n + row (row >= col), sorted and unique.
  ZqWork<int64_t> key(zq, na + nb);
  int64_t q = 0;
  // With n = 4, entries (1, 3) and (3, 1) both give 1 * 4 + 3 = 7, which decodes to column 1, row
  // 3. Widening before the product keeps large n from overflowing int.
  auto add = [&](int r, int c) { key[q++] = int64_t(std::min(r, c)) * n + std::max(r, c); };
  for (int64_t e = 0; e < na; ++e) add(ar[e], ac[e]);
  for (int64_t e = 0; e < nb; ++e) add(br[e], bc[e]);
  std::sort(key.get(), key.get() + q);
  q = std::unique(key.get(), key.get() + q) - key.get();
  zqAlloc(zq, row, std::max<int64_t>(q, 1));
  zqAlloc(zq, col, std::max<int64_t>(q, 1));
  for (int64_t e = 0; e < q; ++e) {
    (*col)[e] = int(key[e] / n);
    (*row)[e] = int(key[e] % n);
  }
  return q;
}
