// Plain-text dumps of sparse matrices and vectors: debugging aids.
//
// Files are opened with mode "w" at the given path. With base 1 the indices
// and start pointers given are 1-based and are reduced by one before they are
// used and printed; with base 0 they are used as they are; any other base
// writes an empty file. Each returns 0, or -505 after writing
// "Error opening <path>." to standard error when the file cannot be opened.
#pragma once

#include <cstdint>

struct ZQ_context;

// One line "row ; column ; value" per entry.
int exportCOOmatrixToCsv(ZQ_context* zq, int64_t nnz, const double* values, const int* rows,
                         const int* cols, const char* path, int base);
// Per row a header "Row r, (start, end), " and its (column, value) pairs.
int exportCSRmatrixToCsv(ZQ_context* zq, int nrows, const double* values,
                         const int64_t* rowStart, const int* colIdx, const char* path, int base);
// Per column a header "Column c, (start, end), " and its (row, value) pairs.
int exportCCSmatrixToCsv(ZQ_context* zq, int ncols, const double* values, const int* rowIdx,
                         const int64_t* colStart, const char* path, int base);
// One line "index ; value" per element.
int exportDblVectorToCsv(ZQ_context* zq, int n, const double* values, const char* path);

// Prints "v=" and one element per line through zql_printf.
void displayVec(ZQ_context* zq, const double* v, int n);
