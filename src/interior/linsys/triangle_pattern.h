// The stored triangle of a barrier system and the one builder of its
// pattern. The KKT storage keeps the lower triangle by columns, the AUG
// storage the upper triangle by rows: the same lists, one segment per
// column (row) holding the other index of each of its entries. Both are
// built from a walk that emits every entry in the order the assembly later
// writes the values, so counting and placing can never disagree.
#pragma once

#include <cstdint>

struct ZQ_context;

// The pattern arrays of one system, as references to the fields of its
// record (allocated and released through the typed allocators).
struct ZqTriangleArrays {
  int64_t*& start;   // [n + 1] 1-based once built
  int64_t*& idx64;   // [nz] code 6: 1-based other index, sorted per segment
  int*& idx;         // [nz] other codes: 1-based other index, assembled order
  int*& seg;         // [nz] codes 4 and 5: 1-based segment (coordinate pair with idx)
  int*& fill;        // [n] fill counters of the segments
  int64_t*& perm;    // [nz] code 6: sorted in-segment place of each assembled entry
  double*& values;   // [nz]
};

// Allocates the arrays the solver code needs for n segments and nz entries.
void trianglePatternAlloc(ZQ_context* zq, const ZqTriangleArrays& t, int code, int n, int64_t nz);
void trianglePatternFree(const ZqTriangleArrays& t);

// Entries of a walk: walk(emit) calls emit(segment, index) once per entry
// (0-based); the count pass ignores the return value.
template <class Walk>
int64_t trianglePatternCount(Walk&& walk) {
  int64_t nz = 0;
  walk([&nz](int, int) -> int64_t {
    ++nz;
    return -1;
  });
  return nz;
}

// Starts from the per-segment counts held in t.fill; clears the counters.
void trianglePatternStarts(const ZqTriangleArrays& t, int n);
// Code 6: sorts each segment, keeping each entry's place in perm. Then makes
// the starts 1-based. Allocates only scratch of the longest segment.
void trianglePatternFinish(ZQ_context* zq, const ZqTriangleArrays& t, int code, int n);

// Builds the pattern of n segments from the walk: counts, starts, places
// (emit returns the 0-based assembled position of the entry), then sorts
// (code 6) and makes the starts 1-based. The walk must emit exactly as many
// entries as the arrays were allocated for.
template <class Walk>
void trianglePatternBuild(ZQ_context* zq, const ZqTriangleArrays& t, int code, int n, Walk&& walk) {
  for (int j = 0; j < n; ++j) t.fill[j] = 0;
  walk([&t](int s, int) -> int64_t {
    ++t.fill[s];
    return -1;
  });
  trianglePatternStarts(t, n);
  const bool wide = t.idx64 != nullptr;
  walk([&t, wide](int s, int i) -> int64_t {
    const int64_t at = t.start[s] + t.fill[s]++;
    if (wide)
      t.idx64[at] = i + 1;
    else
      t.idx[at] = i + 1;
    if (t.seg) t.seg[at] = s + 1;
    return at;
  });
  trianglePatternFinish(zq, t, code, n);
}

// Code 6: moves values written in assembled order (`assembled`) to their
// sorted places in t.values.
void trianglePatternGather(const ZqTriangleArrays& t, int n, const double* assembled);

// Sorts the indices of every segment [start[j], start[j + 1]) (0-based
// starts) that is not in order, and leaves in pos[p] the sorted place within
// its segment of the entry assembled at p (the identity for ordered
// segments, so 0 for a single entry).
void sortSegmentsWithPositions(ZQ_context* zq, int count, const int64_t* start, int64_t* idx, int64_t* pos);

// The union of two lists of symmetric entries (of either triangle, n
// unknowns) as a lower-triangle pattern: (row >= col) pairs ordered by
// column, then row, without duplicates, into *row and *col (typed
// allocators, at least one entry each). Returns the number of pairs.
int64_t lowerUnionPattern(ZQ_context* zq, int n, int64_t na, const int* ar, const int* ac, int64_t nb,
                          const int* br, const int* bc, int** row, int** col);
