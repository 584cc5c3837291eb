// Plain-text dumps of sparse matrices and vectors.
#include "runtime/matrix_dump.h"

#include <cstdio>

#include "core/output.h"
#include "zoquel.h"

namespace {

// Reports a failed open itself, so callers only turn null into the return code. The caller closes
// the file.
FILE* openDump(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) std::fprintf(stderr, "Error opening %s.\n", path);
  return f;
}

// Compressed rows or columns: "<label> k, (start, end), " and the entries.
int exportCompressed(const char* label, int nmajor, const double* values, const int* minor,
                     const int64_t* starts, const char* path, int base) {
  FILE* f = openDump(path);
  if (!f) return ZQ_RC_OPEN_FILE_ERR;
  if (base == 0 || base == 1) {
    // starts must hold nmajor + 1 entries, because each row or column ends where the next one
    // starts.
    for (int r = 0; r < nmajor; ++r) {
      // With base 1 and starts 1, 3, 4, row 0 covers entries 0 to 1 and is printed as (0, 2), row
      // 1 as (2, 3). Only the stored pointers and indices are shifted; r itself counts from 0 in
      // either base.
      const int64_t start = starts[r] - base;
      const int64_t end = starts[r + 1] - base;
      std::fprintf(f, "%s %d, (%lld, %lld), \n", label, r, (long long)start, (long long)end);
      for (int64_t p = start; p < end; ++p) {
        const int idx = minor[p] - base;
        // The last entry ends the line instead of adding a separator. An empty row or column
        // prints its header alone.
        if (p < end - 1) {
          std::fprintf(f, " (%d, %1.12f) ; ", idx, values[p]);
        } else {
          std::fprintf(f, "(%d, %1.12f)\n", idx, values[p]);
        }
      }
    }
  }
  std::fclose(f);
  return 0;
}

}  // namespace

// Entries are written in the order given, with no sorting and no merging of duplicate positions.
int exportCOOmatrixToCsv(ZQ_context*, int64_t nnz, const double* values, const int* rows,
                         const int* cols, const char* path, int base) {
  FILE* f = openDump(path);
  if (!f) return ZQ_RC_OPEN_FILE_ERR;
  if (base == 0 || base == 1) {
    for (int64_t k = 0; k < nnz; ++k) {
      std::fprintf(f, "%d ; %d ; %1.12f\n", rows[k] - base, cols[k] - base, values[k]);
    }
  }
  std::fclose(f);
  return 0;
}

// Shares its writer with the column version: here the starts delimit rows and the minor indices
// are columns.
int exportCSRmatrixToCsv(ZQ_context*, int nrows, const double* values, const int64_t* rowStart,
                         const int* colIdx, const char* path, int base) {
  return exportCompressed("Row", nrows, values, colIdx, rowStart, path, base);
}

// Same layout with the roles swapped: the starts delimit columns and the minor indices are rows.
int exportCCSmatrixToCsv(ZQ_context*, int ncols, const double* values, const int* rowIdx,
                         const int64_t* colStart, const char* path, int base) {
  return exportCompressed("Column", ncols, values, rowIdx, colStart, path, base);
}

// Fixed notation with 12 decimals, as in the matrix dumps, hides very small values: 1e-13 is
// written as 0.000000000000. With n of 0 or less the file is created empty.
int exportDblVectorToCsv(ZQ_context*, int n, const double* values, const char* path) {
  FILE* f = openDump(path);
  if (!f) return ZQ_RC_OPEN_FILE_ERR;
  for (int i = 0; i < n; ++i) std::fprintf(f, "%d ; %1.12f\n", i, values[i]);
  std::fclose(f);
  return 0;
}

// Shows six decimals, fewer than the file dumps, so values that differ here in later digits look
// equal.
void displayVec(ZQ_context* zq, const double* v, int n) {
  zql_printf(zq, "v=\n");
  for (int i = 0; i < n; ++i) zql_printf(zq, "%1.6f\n", v[i]);
}
