// Sparse format conversions and row norms.
#include "linalg/sparse_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/context.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "linalg/vector.h"

namespace {

// Low-memory conversion, written once for rows (major = row) and columns.
void lowMemCompress(ZQ_context* zq, int sortLines, int checkDuplicates, int nlines, int nother,
                    int64_t nnz, const int64_t* major, const int64_t* minor, int64_t* outNnz,
                    int64_t* ptr, int* idx, int64_t* map) {
  // Holds the line lengths first and is then cleared to serve as the fill position within each
  // line.
  ZqWork<int> count(zq, std::max(nlines, nother));
  ciset(zq, std::max(nlines, nother), 0, count.get(), 1);
  for (int64_t k = 0; k < nnz; ++k) ++count[major[k]];
  ptr[0] = 0;
  int64_t longest = 0;
  for (int i = 0; i < nlines; ++i) {
    ptr[i + 1] = ptr[i] + count[i];
    longest = std::max<int64_t>(longest, count[i]);
  }
  ciset(zq, nlines, 0, count.get(), 1);
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t r = major[k];
    const int64_t p = ptr[r] + count[r]++;
    idx[p] = static_cast<int>(minor[k]);
    // The map runs from output to input: the value for place p is input value map[p]. Entries of a
    // line keep their input order until the sort.
    map[p] = k;
  }
  if (sortLines && longest > 1) {
    // Stable sort of each out-of-order line by index. The buffer is sized by
    // the longest line, which may exceed the index range when duplicates
    // are present.
    void* raw = nullptr;
    // One buffer serves every line. Pairing each index with its map value keeps the two together
    // through the sort.
    zql_malloc(zq, &raw, longest * int64_t(sizeof(std::pair<int, int64_t>)));
    auto* buf = static_cast<std::pair<int, int64_t>*>(raw);
    for (int i = 0; i < nlines; ++i) {
      const int64_t b = ptr[i], e = ptr[i + 1];
      bool ordered = true;
      // Equal neighbours count as ordered, so a line that is already non-decreasing is left
      // untouched.
      for (int64_t p = b + 1; p < e && ordered; ++p) ordered = idx[p] >= idx[p - 1];
      if (ordered) continue;
      for (int64_t p = b; p < e; ++p) buf[p - b] = {idx[p], map[p]};
      std::stable_sort(buf, buf + (e - b),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      for (int64_t p = b; p < e; ++p) {
        idx[p] = buf[p - b].first;
        map[p] = buf[p - b].second;
      }
    }
    zql_free(&raw);
  }
  if (checkDuplicates && nlines > 0) {
    for (int i = 0; i < nlines; ++i)
      for (int64_t p = ptr[i] + 1; p < ptr[i + 1]; ++p)
        if (idx[p] == idx[p - 1]) zql_printf(zq, "TBD: Handle Duplicate entry!\n");
  }
  *outNnz = nnz;
}

// Full-memory conversion: global stable counting sort by the minor index,
// then placement by the major index; map input -> output.
void fullCompress(ZQ_context* zq, int checkDuplicates, int nlines, int nother, int64_t nnz,
                  const int* major, const int* minor, int64_t* outNnz, int64_t* ptr, int* idx,
                  int64_t* map) {
  // Covers both dimensions, so the counting array is large enough whichever index is the minor
  // one.
  const int range = std::max(nlines, nother);
  ZqWork<int64_t> counts(zq, int64_t(range) + 1);
  ZqWork<int64_t> order(zq, nnz);
  ciset_nnzint(zq, int64_t(range) + 1, 0, counts.get(), 1);
  // Counting one place higher makes counts[c] the first place of index c after the running sum.
  // Minor indices 2, 0, 2 with range 3 give 0, 1, 0, 2 and then 0, 1, 1, 3, so order becomes 1, 0,
  // 2.
  for (int64_t k = 0; k < nnz; ++k) ++counts[minor[k] + 1];
  for (int i = 0; i < range; ++i) counts[i + 1] += counts[i];
  for (int64_t k = 0; k < nnz; ++k) order[counts[minor[k]]++] = k;
  ZqWork<int64_t> cursor(zq, nlines);
  ciset_nnzint(zq, nlines, 0, cursor.get(), 1);
  for (int64_t k = 0; k < nnz; ++k) ++cursor[major[k]];
  ptr[0] = 0;
  for (int i = 0; i < nlines; ++i) ptr[i + 1] = ptr[i] + cursor[i];
  ciset_nnzint(zq, nlines, 0, cursor.get(), 1);
  // Entries arrive by ascending minor index, so each line is filled in sorted order without a sort
  // of its own, and duplicates end up side by side in input order.
  for (int64_t s = 0; s < nnz; ++s) {
    const int64_t k = order[s];
    const int r = major[k];
    const int64_t p = ptr[r] + cursor[r]++;
    idx[p] = minor[k];
    // Runs from input to output, the reverse of the low-memory map: input value k belongs at place
    // map[k].
    map[k] = p;
  }
  if (checkDuplicates) {
    for (int i = 0; i < nlines; ++i)
      for (int64_t p = ptr[i] + 1; p < ptr[i + 1]; ++p)
        if (idx[p] == idx[p - 1])
          zql_printf(zq, "TBD: Add handling for duplicate entries (%d/%d)\n", int(p - 1), int(p));
  }
  *outNnz = nnz;
}

}  // namespace

// Rows are the major index. Coordinates are 0-based, and lines are left in input order unless
// sortRows is set.
void coordinateToCRSLowMem(ZQ_context* zq, int sortRows, int checkDuplicates, int nrows, int ncols,
                           int64_t nnz, const int64_t* rows, const int64_t* cols, int64_t* outNnz,
                           int64_t* rowPtr, int* colIdx, int64_t* map) {
  lowMemCompress(zq, sortRows, checkDuplicates, nrows, ncols, nnz, rows, cols, outNnz, rowPtr,
                 colIdx, map);
}

// The same conversion with the roles swapped: columns become the lines and row numbers the stored
// indices.
void coordinateToCCSLowMem(ZQ_context* zq, int sortColumns, int checkDuplicates, int nrows,
                           int ncols, int64_t nnz, const int64_t* rows, const int64_t* cols,
                           int64_t* outNnz, int* rowIdx, int64_t* colPtr, int64_t* map) {
  lowMemCompress(zq, sortColumns, checkDuplicates, ncols, nrows, nnz, cols, rows, outNnz, colPtr,
                 rowIdx, map);
}

// The unnamed argument is ignored, because the counting sort delivers sorted rows in any case.
void coordinateToCRS(ZQ_context* zq, int, int checkDuplicates, int nrows, int ncols, int64_t nnz,
                     const int* rows, const int* cols, int64_t* outNnz, int64_t* rowPtr,
                     int* colIdx, int64_t* map) {
  fullCompress(zq, checkDuplicates, nrows, ncols, nnz, rows, cols, outNnz, rowPtr, colIdx, map);
}

// As for rows, with the dimensions and coordinate arrays exchanged; the columns come out sorted
// whatever the unnamed argument says.
void coordinateToCCS(ZQ_context* zq, int, int checkDuplicates, int nrows, int ncols, int64_t nnz,
                     const int* rows, const int* cols, int64_t* outNnz, int64_t* colPtr,
                     int* rowIdx, int64_t* map) {
  fullCompress(zq, checkDuplicates, ncols, nrows, nnz, cols, rows, outNnz, colPtr, rowIdx, map);
}

// Expands one stored triangle into the full symmetric pattern. Each line must store its diagonal
// entry exactly once, since the length formula counts on it. fullCounts and fullPtr are both
// outputs.
void triToFullStructure(ZQ_context* zq, int n, const int* triCounts, const int64_t* triPtr,
                        const int* triIdx, int* fullCounts, int64_t* fullPtr, int* fullIdx) {
  ZqWork<int> occ(zq, n);
  ciset(zq, n, 0, occ.get(), 1);
  for (int64_t p = triPtr[0]; p < triPtr[n]; ++p) ++occ[triIdx[p]];
  // Own entries plus mirrored ones, less one because the diagonal is in both counts. For n = 2
  // with lines {0, 1} and {1}, triCounts is 2, 1 and occ is 1, 2, so both full lines have length
  // 2.
  for (int i = 0; i < n; ++i) fullCounts[i] = triCounts[i] + occ[i] - 1;
  fullPtr[0] = 0;
  for (int i = 0; i < n; ++i) fullPtr[i + 1] = fullPtr[i] + fullCounts[i];
  // The lengths now live in fullPtr, so fullCounts can restart as fill positions; it is back at
  // the line lengths when the loop ends.
  ciset(zq, n, 0, fullCounts, 1);
  for (int i = 0; i < n; ++i)
    for (int64_t p = triPtr[i]; p < triPtr[i + 1]; ++p) {
      const int j = triIdx[p];
      fullIdx[fullPtr[i] + fullCounts[i]++] = j;
      // The diagonal is its own mirror image and must be written once. If the triangle's lines are
      // ascending, the full lines come out ascending too.
      if (j != i) fullIdx[fullPtr[j] + fullCounts[j]++] = i;
    }
}

// Walks the triangle in exactly the order triToFullStructure does, so each value lands beside its
// index. A change to the order of one loop must be made in the other. The pattern is not rebuilt,
// so new values can be expanded on their own.
void triToFullValues(ZQ_context* zq, int n, const int64_t* triPtr, const int* triIdx,
                     const double* triVal, const int64_t* fullPtr, double* fullVal) {
  ZqWork<int> cursor(zq, n);
  ciset(zq, n, 0, cursor.get(), 1);
  for (int i = 0; i < n; ++i)
    for (int64_t p = triPtr[i]; p < triPtr[i + 1]; ++p) {
      const int j = triIdx[p];
      fullVal[fullPtr[i] + cursor[i]++] = triVal[p];
      if (j != i) fullVal[fullPtr[j] + cursor[j]++] = triVal[p];
    }
}

// Sums absolute values per row. Row numbers are 1-based here and column numbers are not used. A
// row with entries 3 and -4 gets 7, an empty row 0.
void computeMatrixRowNorms1(ZQ_context* zq, int nrows, int64_t nnz, const double* values,
                            const int* rows, const int*, double* norms) {
  cdset(zq, nrows, norms, 1, 0.0);
  for (int64_t k = 0; k < nnz; ++k) norms[rows[k] - 1] += std::fabs(values[k]);
}

// Euclidean norm per row, with the index base chosen by oneBased. Entries 3 and -4 give 5.
// Duplicate coordinates are squared separately, not added first.
void computeMatrixRowNorms2(ZQ_context* zq, int oneBased, int nrows, int64_t nnz,
                            const double* values, const int* rows, const int*, double* norms) {
  cdset(zq, nrows, norms, 1, 0.0);
  const int shift = oneBased ? 1 : 0;
  for (int64_t k = 0; k < nnz; ++k) norms[rows[k] - shift] += values[k] * values[k];
  // The roots wait until all entries are in, because a row's entries may be scattered through the
  // input.
  for (int i = 0; i < nrows; ++i) norms[i] = std::sqrt(norms[i]);
}
