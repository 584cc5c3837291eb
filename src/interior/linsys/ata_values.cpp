// A'A on a fixed pattern without memory per product.
#include "interior/linsys/ata_values.h"

#include <algorithm>

#include "runtime/alloc.h"

// Indexes a row-compressed matrix A by columns once, then forms the upper triangle of A'A for new
// values of A without allocating. The plan stores positions into the compressed rows, not values,
// so ataPlanValues must be given the same rowStart and colIdx as the build. The accumulator has to
// be all zero whenever a product row starts; the build zeroes it and each product row clears what
// it touched.
void ataPlanBuild(ZQ_context* zq, ZqAtaPlan* plan, int m, int n, const int64_t* rowStart,
                  const int64_t* colIdx) {
  const int64_t nnz = m > 0 ? rowStart[m] - rowStart[0] : 0;
  plan->n = n;
  zqAlloc(zq, &plan->colStart, int64_t(n) + 1);
  zqAlloc(zq, &plan->row, std::max<int64_t>(nnz, 1));
  zqAlloc(zq, &plan->pos, std::max<int64_t>(nnz, 1));
  zqAlloc(zq, &plan->acc, std::max(n, 1));
  std::fill(plan->colStart, plan->colStart + n + 1, 0);
  std::fill(plan->acc, plan->acc + n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p) ++plan->colStart[colIdx[p] + 1];
  for (int j = 0; j < n; ++j) plan->colStart[j + 1] += plan->colStart[j];
  for (int i = 0; i < m; ++i)
    for (int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p) {
      // colStart doubles as the write cursor of each column and so ends one column ahead; the
      // shift below restores it. Starts 0, 2, 3 become 2, 3, 3 and shift back to 0, 2, 3.
      const int64_t at = plan->colStart[colIdx[p]]++;
      plan->row[at] = i;
      plan->pos[at] = p;
    }
  for (int j = n; j > 0; --j) plan->colStart[j] = plan->colStart[j - 1];
  plan->colStart[0] = 0;
}

void ataPlanFree(ZqAtaPlan* plan) {
  zqFree(&plan->colStart);
  zqFree(&plan->row);
  zqFree(&plan->pos);
  zqFree(&plan->acc);
  plan->n = 0;
}

void ataPlanValues(ZqAtaPlan& plan, int m, int64_t nnz, const int64_t* rowStart, const int64_t* colIdx,
                   const double* val, int64_t ataNnz, const int* ataRow, const int* ataCol, double* out) {
  if (m == 0 || plan.n == 0 || nnz == 0) return;
  double* acc = plan.acc;
  // Row j of the product: every row r of A holding column j adds
  // a_rj a_rk to each column k >= j of that row, rows ascending.
  int64_t q = 0;
  while (q < ataNnz) {
    const int j = ataRow[q];
    int64_t end = q;
    while (end < ataNnz && ataRow[end] == j) ++end;
    for (int64_t t = plan.colStart[j]; t < plan.colStart[j + 1]; ++t) {
      const int64_t r = plan.row[t];
      const double wrj = val[plan.pos[t]];
      for (int64_t p = rowStart[r]; p < rowStart[r + 1]; ++p) {
        const int64_t k = colIdx[p];
        if (k >= j) acc[k] += wrj * val[p];
      }
    }
    for (int64_t e = q; e < end; ++e) out[e] = acc[ataCol[e]];
    // Clears just the columns the rows of this j can have touched, which costs less than refilling
    // all n entries.
    for (int64_t t = plan.colStart[j]; t < plan.colStart[j + 1]; ++t) {
      const int64_t r = plan.row[t];
      for (int64_t p = rowStart[r]; p < rowStart[r + 1]; ++p) acc[colIdx[p]] = 0.0;
    }
    q = end;
  }
}
