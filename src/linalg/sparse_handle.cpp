// Parallel sparse back end: CSR handles, products and A^T D A.
#include "linalg/sparse_handle.h"

#include <omp.h>

#include <algorithm>
#include <new>
#include <vector>

// Readers go through the raw pointers whether the arrays belong to the caller or to the handle:
// zqSparseCreateCsr stores the caller's pointers, while zqSparseSypr points them at the own_
// vectors. Entry p of row i lies in row_start[i] - base <= p < row_end[i] - base, and its column
// is col[p] - base.
struct ZqSparseMatrix {
  int base = 0;
  int64_t rows = 0, cols = 0;
  const int64_t* row_start = nullptr;
  const int64_t* row_end = nullptr;
  const int64_t* col = nullptr;
  // Null marks a pattern-only handle, which zqSparseMv and the full stage of zqSparseSypr reject.
  const double* val = nullptr;
  // Arrays owned by the handle (products, transposed copy).
  std::vector<int64_t> own_ptr, own_col;
  std::vector<double> own_val;
  // The transposed copy is 0-based whatever base says, so loops over it subtract nothing.
  std::vector<int64_t> t_ptr, t_idx;
  std::vector<double> t_val;
  // Set after the copy is completely filled; zqSparseMv reads the t_ arrays only when it is true.
  bool has_transpose = false;
  int hint_op = 0;
  int hint_calls = 0;
};

namespace {

// Products below this many stored entries run on one thread.
constexpr int64_t kParallelEntries = 20000;

// Measures the span from the first row's start to the last row's end. With base 1, row_start[0] =
// 1 and a last row_end of 6 it gives 5 - 0 = 5. The test on rows avoids reading row_end[-1] for an
// empty matrix.
int64_t nnzOf(const ZqSparseMatrix* a) {
  return a->rows > 0 ? a->row_end[a->rows - 1] - a->base - (a->row_start[0] - a->base) : 0;
}

}  // namespace

// Checks the dimensions and the base but does not read the arrays, so pointers and indices must
// already agree with base. On failure *a stays null.
int zqSparseCreateCsr(ZqSparseMatrix** a, int base, int64_t rows, int64_t cols,
                      const int64_t* rowStart, const int64_t* rowEnd, const int64_t* colIdx,
                      const double* values) {
  *a = nullptr;
  if (rows < 0 || cols < 0 || (base != 0 && base != 1)) return kZqSparseStatusInvalidValue;
  auto* m = new (std::nothrow) ZqSparseMatrix;
  if (!m) return kZqSparseStatusAllocFailed;
  m->base = base;
  m->rows = rows;
  m->cols = cols;
  m->row_start = rowStart;
  m->row_end = rowEnd;
  m->col = colIdx;
  m->val = values;
  *a = m;
  return kZqSparseStatusSuccess;
}

// Records the hint without acting on it; zqSparseOptimize reads it later, so the hint has to come
// first.
int zqSparseSetMvHint(ZqSparseMatrix* a, ZqSparseOperation op, ZqSparseDescr, int calls) {
  if (!a) return kZqSparseStatusInvalidValue;
  a->hint_op = op;
  a->hint_calls = calls;
  return kZqSparseStatusSuccess;
}

// Builds A^T with a counting sort over the columns: count, prefix sum, place. The values are
// copied, so a later change in the caller's value array does not reach an existing copy.
int zqSparseOptimize(ZqSparseMatrix* a) {
  if (!a) return kZqSparseStatusInvalidValue;
  // A transposed copy pays off only over repeated transposed products; then
  // A^T x runs as independent row products.
  if (a->hint_op != kZqSparseOpTrans || a->hint_calls < 2 || !a->val || a->has_transpose)
    return kZqSparseStatusSuccess;
  try {
    // Counts go one slot to the right, so that the prefix sum turns them into starts. Column
    // counts 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
    a->t_ptr.assign(a->cols + 1, 0);
    const int64_t nnz = nnzOf(a);
    a->t_idx.resize(nnz);
    a->t_val.resize(nnz);
    for (int64_t i = 0; i < a->rows; ++i)
      for (int64_t p = a->row_start[i] - a->base; p < a->row_end[i] - a->base; ++p)
        ++a->t_ptr[a->col[p] - a->base + 1];
    for (int64_t j = 0; j < a->cols; ++j) a->t_ptr[j + 1] += a->t_ptr[j];
    // A separate cursor advances while entries are placed, which leaves t_ptr intact as the row
    // starts of A^T.
    std::vector<int64_t> cursor(a->t_ptr.begin(), a->t_ptr.end() - 1);
    for (int64_t i = 0; i < a->rows; ++i)
      for (int64_t p = a->row_start[i] - a->base; p < a->row_end[i] - a->base; ++p) {
        const int64_t q = cursor[a->col[p] - a->base]++;
        // Rows are visited in ascending order, so the row indices within each column ascend too.
        a->t_idx[q] = i;
        a->t_val[q] = a->val[p];
      }
  } catch (const std::bad_alloc&) {
    // has_transpose is still false here, so products keep using the caller's arrays.
    return kZqSparseStatusAllocFailed;
  }
  a->has_transpose = true;
  return kZqSparseStatusSuccess;
}

// The symmetric descriptor is tested before op, since A^T = A makes op irrelevant there. Otherwise
// the choice is row products, row products over the transposed copy, or a serial scatter.
int zqSparseMv(ZqSparseOperation op, double alpha, const ZqSparseMatrix* a, ZqSparseDescr descr,
               const double* x, double beta, double* y) {
  if (!a || !a->val) return kZqSparseStatusInvalidValue;
  const int base = a->base;
  const bool parallel = nnzOf(a) >= kParallelEntries;
  // With beta zero y is overwritten instead of multiplied, so NaN or unset contents do not
  // survive. The row loops below treat beta the same way.
  auto scale = [&](int64_t len) {
    for (int64_t i = 0; i < len; ++i) y[i] = beta == 0.0 ? 0.0 : beta * y[i];
  };
  if (descr.type == kZqSparseSymmetric) {
    // One stored triangle: each thread takes a block of rows, forms their
    // row products directly and gathers the mirrored contributions in a
    // private buffer over the columns its block reaches; the buffers are
    // then added column by column. No atomics, and the result does not
    // depend on the scheduling.
    const int64_t n = a->rows;
    std::vector<std::vector<double>> part;
    std::vector<int64_t> lo, hi;
    bool failed = false;
#pragma omp parallel if (parallel)
    {
      const int nt = omp_get_num_threads(), t = omp_get_thread_num();
#pragma omp single
      {
        try {
          part.resize(nt);
          lo.assign(nt, 0);
          hi.assign(nt, 0);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
      }
      if (!failed) {
        // Contiguous blocks that cover all rows without overlap: n = 10 on 4 threads gives the
        // bounds 0, 2, 5, 7, 10.
        const int64_t r0 = n * t / nt, r1 = n * (t + 1) / nt;
        // A block without entries keeps these values, which gives an empty buffer with lo = n and
        // hi = 0, a range no column falls into when the buffers are added.
        int64_t cmin = n, cmax = -1;
        for (int64_t i = r0; i < r1; ++i)
          for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p) {
            cmin = std::min(cmin, a->col[p] - base);
            cmax = std::max(cmax, a->col[p] - base);
          }
        lo[t] = cmin;
        hi[t] = cmax + 1;
        bool ok = true;
        try {
          part[t].assign(cmax >= cmin ? size_t(cmax - cmin + 1) : 0, 0.0);
        } catch (const std::bad_alloc&) {
          ok = false;
        }
        if (!ok) {
#pragma omp atomic write
          failed = true;
        } else {
          double* buf = part[t].data();
          for (int64_t i = r0; i < r1; ++i) {
            double s = 0.0;
            const double xi = x[i];
            for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p) {
              const int64_t j = a->col[p] - base;
              s += a->val[p] * x[j];
              // The diagonal entry is already in s, so mirroring it would count it twice. The
              // buffer starts at column cmin, hence the shift.
              if (j != i) buf[j - cmin] += a->val[p] * xi;
            }
            // Each row belongs to one block, so this write needs no lock. Beta is applied here,
            // before the mirrored parts are added.
            y[i] = alpha * s + (beta == 0.0 ? 0.0 : beta * y[i]);
          }
        }
      }
#pragma omp barrier
      // The barrier has to come first: the sum reads other threads' buffers and adds to y values
      // they wrote. It also lets all threads see the same failed flag, so either all of them enter
      // the shared loop or none does.
      if (!failed) {
#pragma omp for schedule(static)
        for (int64_t j = 0; j < n; ++j) {
          double s = 0.0;
          for (int u = 0; u < nt; ++u)
            if (j >= lo[u] && j < hi[u]) s += part[u][j - lo[u]];
          // The buffers hold products without alpha, so it is applied here.
          y[j] += alpha * s;
        }
      }
    }
    return failed ? kZqSparseStatusAllocFailed : kZqSparseStatusSuccess;
  }
  if (op == kZqSparseOpNoTrans) {
#pragma omp parallel for schedule(dynamic, 256) if (parallel)
    for (int64_t i = 0; i < a->rows; ++i) {
      double s = 0.0;
      for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p)
        s += a->val[p] * x[a->col[p] - base];
      y[i] = alpha * s + (beta == 0.0 ? 0.0 : beta * y[i]);
    }
    return kZqSparseStatusSuccess;
  }
  if (a->has_transpose) {
#pragma omp parallel for schedule(dynamic, 256) if (parallel)
    for (int64_t j = 0; j < a->cols; ++j) {
      double s = 0.0;
      for (int64_t q = a->t_ptr[j]; q < a->t_ptr[j + 1]; ++q) s += a->t_val[q] * x[a->t_idx[q]];
      y[j] = alpha * s + (beta == 0.0 ? 0.0 : beta * y[j]);
    }
    return kZqSparseStatusSuccess;
  }
  // Entries of different rows may hit the same y[j], so this path runs serially. All of y must be
  // scaled before the first addition.
  scale(a->cols);
  for (int64_t i = 0; i < a->rows; ++i) {
    const double xi = alpha * x[i];
    for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p)
      y[a->col[p] - base] += a->val[p] * xi;
  }
  return kZqSparseStatusSuccess;
}

// Computes C row by row from a column-wise copy of A. For A = [1 2; 0 3] and weights 2, 1, row 0
// gets 2*1 = 2 and 2*2 = 4, and row 1 gets 4*2 + 3*3 = 17.
int zqSparseSypr(ZqSparseOperation op, const ZqSparseMatrix* a, const ZqSparseMatrix* b,
                 ZqSparseDescr descrB, ZqSparseMatrix** c, ZqSparseStage stage) {
  *c = nullptr;
  if (!a || op != kZqSparseOpTrans || descrB.type != kZqSparseDiagonal)
    return kZqSparseStatusInvalidValue;
  const bool values = stage == kZqSparseStageFull;
  if (values && !a->val) return kZqSparseStatusInvalidValue;
  const bool weighted = descrB.diag == kZqSparseNonUnit;
  // The weights are read as b->val[i] for row i, without looking at B's pattern, so B must store
  // one value per row in row order.
  if (weighted && (!b || !b->val || b->rows != a->rows)) return kZqSparseStatusInvalidValue;
  const int base = a->base;
  const int64_t n = a->cols, m = a->rows;
  auto* out = new (std::nothrow) ZqSparseMatrix;
  if (!out) return kZqSparseStatusAllocFailed;
  try {
    // Columns of A as rows of A^T (row lists of every column).
    std::vector<int64_t> tp(n + 1, 0), ti(nnzOf(a));
    std::vector<double> tv(values ? ti.size() : 0);
    for (int64_t i = 0; i < m; ++i)
      for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p) ++tp[a->col[p] - base + 1];
    for (int64_t j = 0; j < n; ++j) tp[j + 1] += tp[j];
    {
      std::vector<int64_t> cursor(tp.begin(), tp.end() - 1);
      for (int64_t i = 0; i < m; ++i)
        for (int64_t p = a->row_start[i] - base; p < a->row_end[i] - base; ++p) {
          const int64_t q = cursor[a->col[p] - base]++;
          ti[q] = i;
          // The weight enters through this factor alone; pass 2 multiplies by the plain a->val, so
          // it counts once.
          if (values) tv[q] = a->val[p] * (weighted ? b->val[i] : 1.0);
        }
    }
    // Row j of C: columns k >= j reached from j through a shared row of A.
    // Pass 1 counts, pass 2 fills; each thread keeps its own marker and
    // accumulator over the columns.
    out->own_ptr.assign(n + 1, 0);
    int64_t* ptr = out->own_ptr.data();
    const bool parallel = ti.size() >= uint64_t(kParallelEntries);
#pragma omp parallel if (parallel)
    {
      // Stamping with j makes each row's marks distinct, so nothing is cleared between rows; -1
      // matches no column.
      std::vector<int64_t> mark(n, -1);
#pragma omp for schedule(dynamic, 64)
      for (int64_t j = 0; j < n; ++j) {
        int64_t cnt = 0;
        for (int64_t q = tp[j]; q < tp[j + 1]; ++q) {
          const int64_t r = ti[q];
          for (int64_t p = a->row_start[r] - base; p < a->row_end[r] - base; ++p) {
            const int64_t k = a->col[p] - base;
            if (k >= j && mark[k] != j) {
              mark[k] = j;
              ++cnt;
            }
          }
        }
        // Each iteration writes its own slot, so threads do not collide. The prefix sum waits
        // until all counts are in.
        ptr[j + 1] = cnt;
      }
    }
    for (int64_t j = 0; j < n; ++j) ptr[j + 1] += ptr[j];
    if (values) {
      out->own_col.resize(ptr[n]);
      out->own_val.resize(ptr[n]);
      int64_t* oc = out->own_col.data();
      double* ov = out->own_val.data();
#pragma omp parallel if (parallel)
      {
        std::vector<int64_t> mark(n, -1);
        std::vector<double> acc(n, 0.0);
        std::vector<int64_t> list;
#pragma omp for schedule(dynamic, 64)
        for (int64_t j = 0; j < n; ++j) {
          list.clear();
          for (int64_t q = tp[j]; q < tp[j + 1]; ++q) {
            const int64_t r = ti[q];
            const double wrj = tv[q];
            for (int64_t p = a->row_start[r] - base; p < a->row_end[r] - base; ++p) {
              const int64_t k = a->col[p] - base;
              if (k < j) continue;
              if (mark[k] != j) {
                mark[k] = j;
                list.push_back(k);
              }
              acc[k] += wrj * a->val[p];
            }
          }
          // Columns are found in the order the rows of A reveal them, so they are sorted before
          // being stored.
          std::sort(list.begin(), list.end());
          int64_t pos = ptr[j];
          for (int64_t k : list) {
            oc[pos] = k;
            ov[pos++] = acc[k];
            // Clearing just the touched columns readies the accumulator for the next row without a
            // pass over all n.
            acc[k] = 0.0;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    delete out;
    return kZqSparseStatusAllocFailed;
  }
  out->rows = out->cols = n;
  out->base = 0;
  // Taken after the vectors have their final size, since a resize could move their storage. Both
  // pointers share one array, row_end starting one element later.
  out->row_start = out->own_ptr.data();
  out->row_end = out->own_ptr.data() + 1;
  // After the count stage columns and values are null, and only the row pointers may be read.
  out->col = values ? out->own_col.data() : nullptr;
  out->val = values ? out->own_val.data() : nullptr;
  *c = out;
  return kZqSparseStatusSuccess;
}

// Hands out the handle's own pointers, not copies; those of a product end with zqSparseDestroy.
int zqSparseExportCsr(const ZqSparseMatrix* a, int* base, int64_t* rows, int64_t* cols,
                      const int64_t** rowStart, const int64_t** rowEnd, const int64_t** colIdx,
                      const double** values) {
  if (!a) return kZqSparseStatusInvalidValue;
  *base = a->base;
  *rows = a->rows;
  *cols = a->cols;
  *rowStart = a->row_start;
  *rowEnd = a->row_end;
  *colIdx = a->col;
  *values = a->val;
  return kZqSparseStatusSuccess;
}

// Frees the vectors inside the handle, while arrays passed to zqSparseCreateCsr stay with the
// caller. Null is accepted, as delete ignores it.
int zqSparseDestroy(ZqSparseMatrix* a) {
  delete a;
  return kZqSparseStatusSuccess;
}
