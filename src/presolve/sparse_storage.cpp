// Row-compressed store with per-row spare room.
#include "presolve/sparse_storage.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/output.h"
#include "presolve/presolve.h"
#include "runtime/alloc.h"

namespace {

// Truncates to whole entries: with spare 2 and growth 1.5, a row of 3 gives 6. Callers read the
// result in two ways. The constructors take it as the row's total span, entries included, while
// resetBuffers adds it on top of the entries.
int64_t rowRoom(const SparseStorage* s, int64_t len) {
  return static_cast<int64_t>(s->spare + static_cast<double>(len) * s->growth);
}

// Needs nRows and capacity set beforehand. One extra row span is allocated as an end marker, so
// that rows[row + 1].start is valid for the last row too.
void allocArrays(ZQ_context* zq, SparseStorage* s) {
  const int64_t cap = std::max<int64_t>(s->capacity, 1);
  zqAlloc(zq, &s->values, cap);
  zqAlloc(zq, &s->cols, cap);
  void* block = nullptr;
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(ZqRowSpan)) * (s->nRows + 1));
  s->rows = static_cast<ZqRowSpan*>(block);
}

// allocArrays for a store being built: when memory runs out the store is
// released before the failure unwinds on.
void allocArraysOrRelease(ZQ_context* zq, SparseStorage*& s) {
  // The store is taken by reference because the destructor also clears the caller's pointer. The
  // arrays not yet allocated still hold what newStore gave them.
  try {
    allocArrays(zq, s);
  } catch (...) {
    SparseStorageDestruct(&s);
    throw;
  }
}

SparseStorage* newStore(ZQ_context* zq, int nRows, int nCols, double growth, int spare) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(SparseStorage));
  auto* s = static_cast<SparseStorage*>(block);
  *s = SparseStorage{};
  s->nRows = nRows;
  s->nCols = nCols;
  s->growth = growth;
  s->spare = spare;
  return s;
}

// Merges the sorted change list into the row: `modify(k, col, old)` gives
// the new value of the k-th change column. Exact zeros and results below
// zeroTol in magnitude are not written.
template <class Modify>
int mergeRow(ZQ_context* zq, SparseStorage* s, int row, const int* changeCols, int count, double zeroTol,
             Modify&& modify) {
  // Expects the stored row in ascending column order and the change columns distinct. A repeated
  // column would be met a second time after its stored entry was passed, and would be inserted
  // again with an old value of 0.
  ZqRowSpan& span = s->rows[row];
  const int64_t len = span.end - span.start;
  // The change list may arrive unsorted; walk it in column order.
  ZqWork<int> order(zq, count);
  for (int k = 0; k < count; ++k) order[k] = k;
  std::sort(order.get(), order.get() + count, [&](int a, int b) { return changeCols[a] < changeCols[b]; });
  // The result is built aside because a row that gains columns would overwrite entries not yet
  // read if it were merged in place.
  ZqWork<int> outCols(zq, len + count);
  ZqWork<double> outVals(zq, len + count);
  int64_t out = 0;
  auto put = [&](int col, double v) {
    // This test covers changed columns only; untouched entries are copied whatever their size.
    // With zeroTol 0 just exact zeros are dropped, which is how a modifier deletes an entry.
    if (v == 0.0 || std::fabs(v) < zeroTol) return;
    outCols[out] = col;
    outVals[out] = v;
    ++out;
  };
  int64_t p = span.start;
  int k = 0;
  while (p < span.end && k < count) {
    const int kk = order[k];
    const int col = changeCols[kk];
    if (s->cols[p] == col) {
      put(col, modify(kk, col, s->values[p]));
      ++p;
      ++k;
    } else if (s->cols[p] < col) {
      outCols[out] = s->cols[p];
      outVals[out] = s->values[p];
      ++out;
      ++p;
    } else {
      // The column is not stored in the row, so it is new fill and its old value counts as 0.
      put(col, modify(kk, col, 0.0));
      ++k;
    }
  }
  for (; p < span.end; ++p) {
    outCols[out] = s->cols[p];
    outVals[out] = s->values[p];
    ++out;
  }
  for (; k < count; ++k) put(changeCols[order[k]], modify(order[k], changeCols[order[k]], 0.0));
  // The row is rewritten from its old start, so its growth must fit in getBufferSize. A row of 3
  // that gains 2 columns needs at least 2 free slots, or it would run into the next row. Room is
  // requested beforehand through setMissingRowBuffer or setMissingColBuffer and granted by
  // checkMissingBuffers.
  for (int64_t q = 0; q < out; ++q) {
    s->cols[span.start + q] = outCols[q];
    s->values[span.start + q] = outVals[q];
  }
  s->nnz += out - len;
  span.end = span.start + out;
  return static_cast<int>(out);
}

}  // namespace

// The entries must come grouped by ascending row, since a single cursor k walks them once and
// stops at an entry whose row does not match. Columns within a row are stored as given, and
// mergeRow later relies on them ascending. With null values every row is empty and has no room
// until resetBuffers runs.
SparseStorage* SparseStorageConstruct(ZQ_context* zq, int nRows, int nCols, int64_t nnz, const double* values,
                                      const int* cols, double growth, const int* rowIdx, int spare) {
  SparseStorage* s = newStore(zq, nRows, nCols, growth, spare);
  s->capacity = static_cast<int64_t>(static_cast<double>(nnz) * growth + static_cast<double>(nRows) * spare);
  allocArraysOrRelease(zq, s);
  int64_t pos = 0;
  int64_t k = 0;
  for (int r = 0; r < nRows; ++r) {
    s->rows[r].start = pos;
    int64_t len = 0;
    if (values) {
      while (k < nnz && rowIdx[k] == r) {
        s->values[pos + len] = values[k];
        s->cols[pos + len] = cols[k];
        ++len;
        ++k;
      }
    }
    s->rows[r].end = pos + len;
    // With growth 1.5 and spare 2, a row of 4 spans 8 slots, 4 of them free. An empty row takes no
    // slots here, unlike in TransposeConstruct, where it still gets the spare room.
    if (len > 0) pos += std::max(rowRoom(s, len), len);  // the span holds the entries
  }
  s->rows[nRows].start = s->rows[nRows].end = std::max(pos, nRows > 0 ? pos : 0);
  if (s->rows[nRows].start > s->capacity) s->capacity = s->rows[nRows].start;
  s->nnz = values ? k : 0;
  return s;
}

void SparseStorageDestruct(SparseStorage** store) {
  if (!store || !*store) return;
  SparseStorage* s = *store;
  zqFree(&s->values);
  zqFree(&s->cols);
  void* rows = s->rows;
  zql_free(&rows);
  void* block = s;
  zql_free(&block);
  *store = nullptr;
}

// Counts the entries per column, lays out the spans, then scatters the entries. Source rows are
// visited in ascending order, so each new row comes out sorted, as mergeRow requires.
SparseStorage* TransposeConstruct(ZQ_context* zq, const SparseStorage* src) {
  ZqWork<int64_t> count(zq, src->nCols + 1);
  SparseStorage* t = newStore(zq, src->nCols, src->nRows, src->growth, src->spare);
  for (int r = 0; r < src->nRows; ++r) {
    for (int64_t p = src->rows[r].start; p < src->rows[r].end; ++p) ++count[src->cols[p]];
  }
  int64_t cap = 0;
  for (int c = 0; c < src->nCols; ++c) cap += std::max(rowRoom(t, count[c]), count[c]);
  t->capacity = cap;
  allocArraysOrRelease(zq, t);
  int64_t pos = 0;
  for (int c = 0; c < src->nCols; ++c) {
    // The end starts equal to the start and serves as the write cursor of the scatter pass below.
    t->rows[c].start = t->rows[c].end = pos;
    pos += std::max(rowRoom(t, count[c]), count[c]);
  }
  t->rows[src->nCols].start = t->rows[src->nCols].end = pos;
  for (int r = 0; r < src->nRows; ++r) {
    for (int64_t p = src->rows[r].start; p < src->rows[r].end; ++p) {
      ZqRowSpan& span = t->rows[src->cols[p]];
      t->cols[span.end] = r;
      t->values[span.end] = src->values[p];
      ++span.end;
    }
  }
  t->nnz = src->nnz;
  return t;
}

// Free slots between the row's last entry and the start of the next row.
int getBufferSize(const SparseStorage* s, int row) {
  return static_cast<int>(s->rows[row + 1].start - s->rows[row].end);
}

int getRowSize(const SparseStorage* s, int row) { return static_cast<int>(s->rows[row].end - s->rows[row].start); }

void removeRow(SparseStorage* s, int row) {
  s->nnz -= s->rows[row].end - s->rows[row].start;
  // Collapsing the span onto the next row's start leaves this row no room and hands its slots to
  // the row before it, whose getBufferSize grows accordingly. The starts stay in order, so
  // neighbouring rows need no move.
  s->rows[row].start = s->rows[row].end = s->rows[row + 1].start;
}

int replace2ColsInRow(ZQ_context* zq, SparseStorage* s, int row, int colA, int colB, double delta, double zeroTol) {
  const int cols[2] = {colA, colB};
  // colA leaves the row; colB gets old + delta.
  return mergeRow(zq, s, row, cols, colA == colB ? 1 : 2, zeroTol, [&](int k, int, double old) {
    if (colA == colB) return old + delta - old;
    return k == 0 ? 0.0 : old + delta;
  });
}

int updateCoeffInRow(ZQ_context* zq, SparseStorage* s, int row, int col, double delta, double zeroTol) {
  return mergeRow(zq, s, row, &col, 1, zeroTol, [&](int, int, double old) { return old + delta; });
}

int pivotRowInOtherRow(ZQ_context* zq, SparseStorage* s, int row, int pivotPos, int count, const int* pivotCols,
                       double rowCoef, double zeroTol, const double* pivotVals) {
  // Eliminates the pivot column by subtracting a multiple of the pivot row. Take a row {1: 2, 4:
  // 3} with rowCoef 2 and a pivot row {1: 2, 5: 4} with pivotPos 0. The ratio is 1, column 1 goes,
  // column 4 stays 3 and column 5 enters as -4.
  const double ratio = rowCoef / pivotVals[pivotPos];
  return mergeRow(zq, s, row, pivotCols, count, zeroTol, [&](int k, int, double old) {
    // Returns an exact zero instead of computing the difference, so that rounding cannot leave a
    // tiny entry in the eliminated column.
    if (k == pivotPos) return 0.0;
    return old - pivotVals[k] * ratio;
  });
}

int changeRowValues(ZQ_context* zq, SparseStorage* s, int row, const int* cols, const double* vals, int count,
                    const int* increment) {
  // A null increment means every value overwrites. An overwrite with 0 deletes the entry, and an
  // increment on an absent column stores vals[k] itself.
  return mergeRow(zq, s, row, cols, count, 0.0,
                  [&](int k, int, double old) { return increment && increment[k] ? old + vals[k] : vals[k]; });
}

// The modifier is called once per listed column, in ascending column order, with k as the position
// in cols and 0 as the old value of an absent column. Returning 0 removes the entry.
int changeRow(ZQ_context* zq, SparseStorage* s, int row, const int* cols, int count, ZqRowModifier modifier,
              void* userData) {
  return mergeRow(zq, s, row, cols, count, 0.0,
                  [&](int k, int col, double old) { return modifier(k, col, userData, old); });
}

ZqSparseVector* constructSparseVector(ZQ_context* zq, int n) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(ZqSparseVector));
  auto* v = static_cast<ZqSparseVector*>(block);
  *v = ZqSparseVector{};
  try {
    zqAlloc(zq, &v->indices, std::max(n, 1));
    zqAlloc(zq, &v->values, std::max(n, 1));
  } catch (...) {
    destructSparseVector(&v);
    throw;
  }
  return v;
}

void destructSparseVector(ZqSparseVector** vector) {
  if (!vector || !*vector) return;
  zqFree(&(*vector)->indices);
  zqFree(&(*vector)->values);
  void* block = *vector;
  zql_free(&block);
  *vector = nullptr;
}

// The vector must have been constructed with room for the whole row. Removed columns are skipped
// in the copy but stay in the store; a null removed array or a negative skipCol skips nothing.
void SparseStorageFillRow(ZQ_context*, const SparseStorage* s, int row, ZqSparseVector* v, const int* removed,
                          int skipCol) {
  int n = 0;
  for (int64_t p = s->rows[row].start; p < s->rows[row].end; ++p) {
    const int c = s->cols[p];
    if (c == skipCol || (removed && removed[c])) continue;
    v->indices[n] = c;
    v->values[n] = s->values[p];
    ++n;
  }
  v->n = n;
}

void resetBuffers(ZQ_context* zq, SparseStorage* s, const int* extra) {
  int64_t cap = 0;
  for (int r = 0; r < s->nRows; ++r) {
    const int64_t len = s->rows[r].end - s->rows[r].start;
    // A request is a minimum for the free room, not an addition to it. With spare 2, growth 0.5
    // and a row of 4, the free room is 4; a request of 3 changes nothing, while one of 10 gives 14
    // slots in total. The same expression advances pos below, and the two must stay equal.
    cap += len + std::max<int64_t>(rowRoom(s, len), extra ? extra[r] : 0);
  }
  SparseStorage fresh = *s;
  fresh.values = nullptr;
  fresh.cols = nullptr;
  fresh.rows = nullptr;
  fresh.capacity = cap;
  allocArrays(zq, &fresh);
  int64_t pos = 0;
  for (int r = 0; r < s->nRows; ++r) {
    const int64_t len = s->rows[r].end - s->rows[r].start;
    std::copy(s->values + s->rows[r].start, s->values + s->rows[r].end, fresh.values + pos);
    std::copy(s->cols + s->rows[r].start, s->cols + s->rows[r].end, fresh.cols + pos);
    fresh.rows[r].start = pos;
    fresh.rows[r].end = pos + len;
    pos += len + std::max<int64_t>(rowRoom(s, len), extra ? extra[r] : 0);
  }
  fresh.rows[s->nRows].start = fresh.rows[s->nRows].end = pos;
  // The old arrays can go only now that the rows are copied. Pointers into values, cols or rows
  // taken before the call are stale afterwards, while the store's own address stays valid.
  zqFree(&s->values);
  zqFree(&s->cols);
  void* rows = s->rows;
  zql_free(&rows);
  *s = fresh;
}

void setMissingColRowBuffer(ZQ_context* zq, int index, int amount, int** request, int size) {
  // The array is created on the first request, and amounts for the same index add up until
  // checkMissingBuffers consumes them.
  if (!*request) zqAlloc(zq, request, std::max(size, 1));
  (*request)[index] += amount;
}

void setMissingRowBuffer(ZQ_context* zq, ZqPresolve* record, int row, int amount) {
  setMissingColRowBuffer(zq, row, amount, &record->missingRowBuffer, record->rowStore->nRows);
}

void setMissingColBuffer(ZQ_context* zq, ZqPresolve* record, int col, int amount) {
  // The rows of the column store are the problem's columns, so its nRows is the length of the
  // request array.
  setMissingColRowBuffer(zq, col, amount, &record->missingColBuffer, record->colStore->nRows);
}

// Returns 0 when requests were pending and 1 when there was nothing to do. After a 0, positions
// held into either store must be looked up again.
int checkMissingBuffers(ZQ_context* zq, ZqPresolve* record) {
  int rebuilt = 0;
  struct Side {
    int** request;
    SparseStorage* store;
    const char* text;
  } sides[2] = {{&record->missingColBuffer, record->colStore, "Resetting CW-jacobian buffers: %d -> %d\n"},
                {&record->missingRowBuffer, record->rowStore, "Resetting RW-jacobian buffers: %d -> %d\n"}};
  for (Side& side : sides) {
    if (!*side.request) continue;
    if (side.store) {
      const int64_t before = side.store->capacity;
      resetBuffers(zq, side.store, *side.request);
      if (zq->opt.presolve_dbg > 1) {
        zql_printf(zq, side.text, static_cast<int>(before), static_cast<int>(side.store->capacity));
      }
    }
    // Dropping the request array lets the next round of requests start from zero.
    zqFree(side.request);
    rebuilt = 1;
  }
  return rebuilt ? 0 : 1;
}

int64_t computeNAlloc(const SparseStorage* s) {
  return static_cast<int64_t>(static_cast<double>(s->nRows) * s->spare + static_cast<double>(s->nnz) * s->growth);
}

int64_t computeRowAlloc(const SparseStorage* s, int len) { return s->nRows == 0 ? 0 : rowRoom(s, len); }

// Checks the span order only: no row ends before it starts or reaches into the next one. Column
// order, nnz and capacity are not looked at.
int checkSparseStorageConsistency(const SparseStorage* s) {
  for (int r = 0; r < s->nRows; ++r) {
    if (s->rows[r].start > s->rows[r].end || s->rows[r].end > s->rows[r + 1].start) return 0;
  }
  return 1;
}
