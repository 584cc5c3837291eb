// Least-squares Jacobian structure.
#include "linalg/lsq_structure.h"

#include "core/context.h"
#include "linalg/sparse_convert.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"
#include "linalg/vector.h"

namespace {

constexpr int kHessGaussNewton = 7;
constexpr int kAlgorithmCg = 2, kAlgorithmActive = 3;

}  // namespace

void LSQfree(ZQ_context* zq) {
  zql_free_nnzint(&zq->lsq_csr_map);
  zql_free_int(&zq->lsq_csr_col);
  zql_free_nnzint(&zq->lsq_csr_col64);
  zql_free_double(&zq->lsq_csr_val);
  zql_free_nnzint(&zq->lsq_csr_ptr);
}

int LSQinitialize(ZQ_context* zq, int* flag) {
  LSQfree(zq);
  *flag = 0;
  if (zq->eff.hessopt != kHessGaussNewton) return 0;
  // The test reads the algorithm the user set, whereas hessopt above is the effective value.
  if (zq->opt.algorithm == kAlgorithmCg || zq->opt.algorithm == kAlgorithmActive) {
    *flag = 1;
    return 0;
  }
  const int nres = zq->lsq_r, n = zq->lsq_n;
  const int64_t nnz = zq->lsq_nnzJ;
  // Overwrites the Jacobian values with ones, since only the pattern matters here. Real values
  // must be evaluated afterwards.
  cdset_nnzint(zq, nnz, zq->lsq_jac, 1, 1.0);
  zql_malloc_nnzint(zq, &zq->lsq_csr_map, nnz);
  zql_malloc_int(zq, &zq->lsq_csr_col, nnz);
  zql_malloc_nnzint(zq, &zq->lsq_csr_col64, nnz);
  zql_malloc_nnzint(zq, &zq->lsq_csr_ptr, int64_t(nres) + 1);
  zql_malloc_double(zq, &zq->lsq_csr_val, nnz);
  int64_t outNnz = 0;
  coordinateToCRSLowMem(zq, 1, 0, nres, n, nnz, zq->lsq_jac_index_rsds, zq->lsq_jac_index_vars, &outNnz,
                        zq->lsq_csr_ptr, zq->lsq_csr_col, zq->lsq_csr_map);
  for (int64_t k = 0; k < nnz; ++k) {
    // The map gives the coordinate position of each CSR entry: if map[0] is 2, the first CSR value
    // comes from lsq_jac[2].
    zq->lsq_csr_val[k] = zq->lsq_jac[zq->lsq_csr_map[k]];
    zq->lsq_csr_col64[k] = zq->lsq_csr_col[k];
  }
  // First of two passes: it counts the entries of the product, which sizes the Hessian arrays for
  // the pass that fills them.
  int st = getNnzATA_CSR(zq, nres, n, nnz, zq->lsq_csr_ptr, zq->lsq_csr_col, zq->lsq_csr_col64,
                         &zq->app_nnzH);
  if (st != 0) {
    LSQfree(zq);
    return st;
  }
  zql_malloc_int(zq, &zq->hess_index_rows, zq->app_nnzH);
  zql_malloc_int(zq, &zq->hess_index_cols, zq->app_nnzH);
  zql_malloc_double(zq, &zq->hess, zq->app_nnzH);
  // zq->hess is not passed, so this call fills only the row and column indices of the pattern.
  st = multiplyATA_CSR(zq, 0, nres, n, nnz, zq->lsq_csr_val, zq->lsq_csr_ptr, zq->lsq_csr_col,
                       zq->lsq_csr_col64, nullptr, zq->app_nnzH, zq->hess_index_rows,
                       zq->hess_index_cols, nullptr);
  if (st != 0) {
    // Releases only the CSR copy; the Hessian arrays allocated above stay with the problem.
    LSQfree(zq);
    return st;
  }
  return 0;
}
