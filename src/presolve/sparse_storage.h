// The matrix store of the presolve: a row-compressed sparse matrix in which
// every row owns a stretch of free places behind its entries, so that a
// reduction can change one row in place without moving the others. The
// presolve keeps the linear part of the Jacobian twice, by rows and by
// columns (the transpose). A change that does not fit files a spare-room
// request; the store is rebuilt with that room at the end of the pass.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;

struct ZqRowSpan {
  int64_t start;
  int64_t end;  // one past the last entry; the row's room runs to the next start
};

struct SparseStorage {
  int nRows;
  int nCols;
  int64_t nnz;
  int64_t capacity;
  double growth;  // room factor per entry
  int spare;      // extra places per row
  double* values;
  int* cols;      // increasing within a row
  ZqRowSpan* rows;  // [nRows + 1], the last a sentinel
};

struct ZqSparseVector {
  int n;
  int* indices;
  double* values;
};

// A store of nRows rows; when values is given, loads the nnz coordinate
// entries (grouped by row in increasing row order, increasing columns in a
// row). A row with len entries gets spare + len * growth places, a row
// without entries none.
SparseStorage* SparseStorageConstruct(ZQ_context* zq, int nRows, int nCols, int64_t nnz, const double* values,
                                      const int* cols, double growth, const int* rowIdx, int spare);
void SparseStorageDestruct(SparseStorage** store);
// The column-wise copy, with the same growth, spare and entries.
SparseStorage* TransposeConstruct(ZQ_context* zq, const SparseStorage* store);

int getBufferSize(const SparseStorage* store, int row);
int getRowSize(const SparseStorage* store, int row);
// Empties the row and gives it no room.
void removeRow(SparseStorage* store, int row);

// Row updates; each returns the new length of the row. Results whose
// magnitude is below zeroTol are dropped (exact zeros always). The result
// must fit into the row's span: callers check before they call.
int replace2ColsInRow(ZQ_context* zq, SparseStorage* store, int row, int colA, int colB, double delta,
                      double zeroTol);
int updateCoeffInRow(ZQ_context* zq, SparseStorage* store, int row, int col, double delta, double zeroTol);
int pivotRowInOtherRow(ZQ_context* zq, SparseStorage* store, int row, int pivotPos, int count, const int* pivotCols,
                       double rowCoef, double zeroTol, const double* pivotVals);
int changeRowValues(ZQ_context* zq, SparseStorage* store, int row, const int* cols, const double* vals, int count,
                    const int* increment);
typedef double (*ZqRowModifier)(int k, int col, void* userData, double oldValue);
int changeRow(ZQ_context* zq, SparseStorage* store, int row, const int* cols, int count, ZqRowModifier modifier,
              void* userData);

// A vector with room for n entries; running out of memory part-way releases
// what was made before unwinding.
ZqSparseVector* constructSparseVector(ZQ_context* zq, int n);
void destructSparseVector(ZqSparseVector** vector);

// Owns a vector until an operation record takes it (release), so that a
// failure between its construction and the recording frees it.
class ZqSparseVectorOwner {
 public:
  explicit ZqSparseVectorOwner(ZqSparseVector* v) : v_(v) {}
  ~ZqSparseVectorOwner() { destructSparseVector(&v_); }
  ZqSparseVectorOwner(const ZqSparseVectorOwner&) = delete;
  ZqSparseVectorOwner& operator=(const ZqSparseVectorOwner&) = delete;
  ZqSparseVector* get() const { return v_; }
  void release() { v_ = nullptr; }

 private:
  ZqSparseVector* v_;
};
// The entries of row whose column is not marked in removed (may be NULL)
// and is not skipCol, from position 0; sets vector->n.
void SparseStorageFillRow(ZQ_context* zq, const SparseStorage* store, int row, ZqSparseVector* vector,
                          const int* removed, int skipCol);
// Rebuilds the store so that row r has max(spare + len * growth, extra[r])
// free places (extra may be NULL).
void resetBuffers(ZQ_context* zq, SparseStorage* store, const int* extra);

void setMissingRowBuffer(ZQ_context* zq, ZqPresolve* record, int row, int amount);
void setMissingColBuffer(ZQ_context* zq, ZqPresolve* record, int col, int amount);
void setMissingColRowBuffer(ZQ_context* zq, int index, int amount, int** request, int size);
// Applies the spare-room requests of a pass: 0 when a store was rebuilt,
// 1 when nothing was requested.
int checkMissingBuffers(ZQ_context* zq, ZqPresolve* record);

int64_t computeNAlloc(const SparseStorage* store);
int64_t computeRowAlloc(const SparseStorage* store, int len);
int checkSparseStorageConsistency(const SparseStorage* store);
