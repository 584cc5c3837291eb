// Sorting routines on raw arrays: in-place quicksorts with an optional
// companion array, stable counting sorts of small-range integer keys (which
// also give the bucket starts and the permutation), and the ordering of
// coordinate triplets into row-major or column-major order.
#pragma once

#include <cstdint>

struct ZQ_context;

// ---- Quicksorts -------------------------------------------------------------
// Ascending over the inclusive index range [lo, hi]; the companion entries
// move with their keys. Hoare partition around the first key of each range;
// equal keys end in no defined order. The stack depth stays below log2 of the
// range length whatever the input.
void quicksort(double* keys, int* companion, int lo, int hi);
void iquicksort(int* keys, int* companion, int lo, int hi);
void dqsort(double* keys, int lo, int hi);
void iqsort(int* keys, int lo, int hi);

// One partition step of the sorts above on [lo, hi] (lo < hi): afterwards
// every key in [lo, split] is <= every key in [split + 1, hi]; returns split,
// which lies in [lo, hi - 1].
int partition(double* keys, int* companion, int lo, int hi);
int ipartition(int* keys, int* companion, int lo, int hi);
int dpart(double* keys, int lo, int hi);
int ipart(int* keys, int lo, int hi);

// ---- Counting sorts -----------------------------------------------------------
// Stable sort of n keys into `sorted`. perm[s] is the input position of the
// s-th sorted key. On return bucket[k] (K entries) is the position of the first
// sorted key equal to k (for the 1-based forms: bucket[k - 1] for key k), that
// is the number of keys smaller than k. Keys must lie in [0, K) (0-based
// forms) or [1, K] (1-based forms).
void icountingsort0(const int* keys, int* sorted, int* perm, int* bucket, int K, int n);
void icountingsort1(const int* keys, int* sorted, int* perm, int* bucket, int K, int n);
void icountingsort1_64(ZQ_context* zq, const int64_t* keys, int64_t* sorted, int64_t* perm,
                       int64_t* bucket, int64_t K, int64_t n);
// 64-bit counts and permutation; perm may be NULL.
void icountingsort0_nnz(const int* keys, int* sorted, int64_t* perm, int64_t* bucket, int K,
                        int64_t n);

// ---- Coordinate triplets ---------------------------------------------------------
// Orders the *nnz entries (rows[k], cols[k], vals[k]) by row, columns ascending
// within a row, keeping the input order of equal (row, column) pairs;
// perm[k] (nnz entries) receives the new position of input entry k. vals may be
// NULL. With merge set, entries with the same row and column are added into
// the first of them and *nnz becomes the number of entries kept (perm still
// refers to the positions before merging); without values the duplicates are
// only dropped. Fewer than two entries: nothing is touched. Work arrays come
// from the typed allocators (out of memory unwinds to the recovery point).
void COOsortRowOrder(ZQ_context* zq, int merge, int nrows, int ncols, int64_t* nnz, int* rows,
                     int* cols, double* vals, int64_t* perm);
// The same in column-major order (rows ascending within a column).
void COOsortColOrder(ZQ_context* zq, int merge, int nrows, int ncols, int64_t* nnz, int* rows,
                     int* cols, double* vals, int64_t* perm);

// 1 when the count keys are non-decreasing (strict = 1: strictly increasing),
// else 0; counts below 2 give 1.
int is_sorted_i(const int* keys, int count, int strict);
