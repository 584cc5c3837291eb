// Sorting routines on raw arrays.
#include "runtime/sort.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "runtime/alloc.h"

namespace {

// Hoare partition around key[lo]. Both scans stop on keys equal to the pivot,
// and each scan is stopped by the element the other scan last swapped, so
// neither leaves [lo, hi] (also with NaN keys). comp may be null.
template <class Key, class Comp>
int hoarePartition(Key* key, Comp* comp, int lo, int hi) {
  const Key p = key[lo];
  int i = lo - 1;
  int j = hi + 1;
  for (;;) {
    do --j;
    while (key[j] > p);
    do ++i;
    while (key[i] < p);
    if (i >= j) return j;
    std::swap(key[i], key[j]);
    if (comp) std::swap(comp[i], comp[j]);
  }
}

// Sorts [lo, hi]. The sub-ranges left by a partition are disjoint, so the
// order in which they are sorted does not change the result; recursing on the
// smaller one and looping on the larger one bounds the depth by log2(hi-lo+1).
template <class Key, class Comp>
void sortRange(Key* key, Comp* comp, int lo, int hi) {
  while (lo < hi) {
    const int split = hoarePartition(key, comp, lo, hi);
    if (split - lo < hi - split - 1) {
      sortRange(key, comp, lo, split);
      lo = split + 1;
    } else {
      sortRange(key, comp, split + 1, hi);
      hi = split;
    }
  }
}

// Stable counting sort of keys in [base, base + K).
template <class Key, class Idx, class Cnt>
void countingSort(const Key* keys, Key* sorted, Idx* perm, Cnt* bucket, int64_t K, int64_t n,
                  Key base) {
  if (K <= 0) return;
  std::fill(bucket, bucket + K, Cnt(0));
  for (int64_t t = 0; t < n; ++t) {
    assert(keys[t] >= base && keys[t] - base < K);
    ++bucket[keys[t] - base];
  }
  for (int64_t k = 1; k < K; ++k) bucket[k] += bucket[k - 1];
  for (int64_t t = n - 1; t >= 0; --t) {
    const Key k = keys[t] - base;
    const Cnt s = bucket[k] - 1;
    if (perm) perm[s] = Idx(t);
    sorted[s] = keys[t];
    bucket[k] = s;
  }
}

// Work arrays of a coordinate sort, released on every way out (also when an
// allocation unwinds to the recovery point).
struct CooWork {
  int64_t* bucket = nullptr;
  int64_t* start = nullptr;
  int64_t* by_minor = nullptr;
  int* ibuf = nullptr;
  double* dbuf = nullptr;
  ~CooWork() {
    zql_free_nnzint(&bucket);
    zql_free_nnzint(&start);
    zql_free_nnzint(&by_minor);
    zql_free_int(&ibuf);
    zql_free_double(&dbuf);
  }
};

// Orders the entries by major index, minor index ascending within a major
// index: a stable pass on the minor index, then a stable placement by major
// index walking the entries in minor order.
void cooSort(ZQ_context* zq, int merge, int nmajor, int nminor, int64_t* nnz, int* major,
             int* minor, double* vals, int64_t* perm) {
  const int64_t n = *nnz;
  if (n < 2) return;
  CooWork w;
  zql_malloc_nnzint(zq, &w.bucket, std::max<int64_t>(1, std::max(nmajor, nminor)));
  zql_malloc_nnzint(zq, &w.start, int64_t(std::max(nmajor, 0)) + 1);
  zql_malloc_nnzint(zq, &w.by_minor, n);
  zql_malloc_int(zq, &w.ibuf, n);

  icountingsort0_nnz(minor, w.ibuf, w.by_minor, w.bucket, nminor, n);

  // start[r] = first position of major index r, advanced as entries land.
  for (int64_t k = 0; k < n; ++k) {
    assert(major[k] >= 0 && major[k] < nmajor);
    ++w.start[major[k] + 1];
  }
  for (int r = 0; r < nmajor; ++r) w.start[r + 1] += w.start[r];
  for (int64_t s = 0; s < n; ++s) {
    const int64_t t = w.by_minor[s];
    perm[t] = w.start[major[t]]++;
  }

  for (int64_t t = 0; t < n; ++t) w.ibuf[perm[t]] = major[t];
  std::memcpy(major, w.ibuf, size_t(n) * sizeof(int));
  for (int64_t t = 0; t < n; ++t) w.ibuf[perm[t]] = minor[t];
  std::memcpy(minor, w.ibuf, size_t(n) * sizeof(int));
  if (vals) {
    zql_malloc_double(zq, &w.dbuf, n);
    for (int64_t t = 0; t < n; ++t) w.dbuf[perm[t]] = vals[t];
    std::memcpy(vals, w.dbuf, size_t(n) * sizeof(double));
  }

  if (merge) {
    int64_t last = 0;
    for (int64_t k = 1; k < n; ++k) {
      if (major[k] == major[last] && minor[k] == minor[last]) {
        if (vals) vals[last] += vals[k];
        continue;
      }
      ++last;
      major[last] = major[k];
      minor[last] = minor[k];
      if (vals) vals[last] = vals[k];
    }
    *nnz = last + 1;
  }
}

}  // namespace

void quicksort(double* keys, int* companion, int lo, int hi) { sortRange(keys, companion, lo, hi); }
void iquicksort(int* keys, int* companion, int lo, int hi) { sortRange(keys, companion, lo, hi); }
void dqsort(double* keys, int lo, int hi) { sortRange(keys, static_cast<int*>(nullptr), lo, hi); }
void iqsort(int* keys, int lo, int hi) { sortRange(keys, static_cast<int*>(nullptr), lo, hi); }

int partition(double* keys, int* companion, int lo, int hi) {
  return hoarePartition(keys, companion, lo, hi);
}
int ipartition(int* keys, int* companion, int lo, int hi) {
  return hoarePartition(keys, companion, lo, hi);
}
int dpart(double* keys, int lo, int hi) {
  return hoarePartition(keys, static_cast<int*>(nullptr), lo, hi);
}
int ipart(int* keys, int lo, int hi) {
  return hoarePartition(keys, static_cast<int*>(nullptr), lo, hi);
}

void icountingsort0(const int* keys, int* sorted, int* perm, int* bucket, int K, int n) {
  countingSort(keys, sorted, perm, bucket, K, n, 0);
}

void icountingsort1(const int* keys, int* sorted, int* perm, int* bucket, int K, int n) {
  countingSort(keys, sorted, perm, bucket, K, n, 1);
}

void icountingsort1_64(ZQ_context*, const int64_t* keys, int64_t* sorted, int64_t* perm,
                       int64_t* bucket, int64_t K, int64_t n) {
  countingSort(keys, sorted, perm, bucket, K, n, int64_t(1));
}

void icountingsort0_nnz(const int* keys, int* sorted, int64_t* perm, int64_t* bucket, int K,
                        int64_t n) {
  countingSort(keys, sorted, perm, bucket, K, n, 0);
}

void COOsortRowOrder(ZQ_context* zq, int merge, int nrows, int ncols, int64_t* nnz, int* rows,
                     int* cols, double* vals, int64_t* perm) {
  cooSort(zq, merge, nrows, ncols, nnz, rows, cols, vals, perm);
}

void COOsortColOrder(ZQ_context* zq, int merge, int nrows, int ncols, int64_t* nnz, int* rows,
                     int* cols, double* vals, int64_t* perm) {
  cooSort(zq, merge, ncols, nrows, nnz, cols, rows, vals, perm);
}

int is_sorted_i(const int* keys, int count, int strict) {
  for (int k = 1; k < count; ++k) {
    if (keys[k] < keys[k - 1] || (strict && keys[k] == keys[k - 1])) return 0;
  }
  return 1;
}
