// Sparse matrix handles of the library's parallel sparse back end (the
// counterpart of a vendor inspector-executor interface): a CSR matrix with
// 64-bit indices, matrix-vector products that use OpenMP threads, an
// optional transposed copy built by the optimisation step for repeated
// transposed products, and the upper triangle of A^T D A. Statuses: 0
// success, 2 out of memory, 3 invalid value.
#pragma once

#include <cstdint>

struct ZqSparseMatrix;

inline constexpr int kZqSparseStatusSuccess = 0;
inline constexpr int kZqSparseStatusAllocFailed = 2;
inline constexpr int kZqSparseStatusInvalidValue = 3;

enum ZqSparseOperation { kZqSparseOpNoTrans = 10, kZqSparseOpTrans = 11 };
enum ZqSparseMatrixType { kZqSparseGeneral = 20, kZqSparseSymmetric = 21, kZqSparseDiagonal = 24 };
enum ZqSparseFill { kZqSparseLower = 40, kZqSparseUpper = 41 };
enum ZqSparseDiag { kZqSparseNonUnit = 50, kZqSparseUnit = 51 };
enum ZqSparseStage { kZqSparseStageCount = 90, kZqSparseStageFull = 91 };

struct ZqSparseDescr {
  ZqSparseMatrixType type;
  ZqSparseFill fill;
  ZqSparseDiag diag;
};

// Wraps caller arrays (not copied; they must outlive the handle). rowEnd[i]
// ends row i; indices count from `base` (0 or 1). values may be NULL for a
// pattern-only handle.
int zqSparseCreateCsr(ZqSparseMatrix** a, int base, int64_t rows, int64_t cols,
                      const int64_t* rowStart, const int64_t* rowEnd, const int64_t* colIdx,
                      const double* values);
int zqSparseSetMvHint(ZqSparseMatrix* a, ZqSparseOperation op, ZqSparseDescr descr, int calls);
int zqSparseOptimize(ZqSparseMatrix* a);
// y := alpha op(A) x + beta y (a symmetric descriptor uses the stored triangle).
int zqSparseMv(ZqSparseOperation op, double alpha, const ZqSparseMatrix* a, ZqSparseDescr descr,
               const double* x, double beta, double* y);
// C := upper triangle of op(A) B A for op = transposed; B is a diagonal
// matrix (descriptor type diagonal, non-unit: the stored values; unit: the
// identity, B may be NULL). Rows of C ascend, columns ascend within a row.
// The count stage builds the row pointers only.
int zqSparseSypr(ZqSparseOperation op, const ZqSparseMatrix* a, const ZqSparseMatrix* b,
                 ZqSparseDescr descrB, ZqSparseMatrix** c, ZqSparseStage stage);
int zqSparseExportCsr(const ZqSparseMatrix* a, int* base, int64_t* rows, int64_t* cols,
                      const int64_t** rowStart, const int64_t** rowEnd, const int64_t** colIdx,
                      const double** values);
int zqSparseDestroy(ZqSparseMatrix* a);
