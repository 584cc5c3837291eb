// The solver context record shared by both interfaces.
#pragma once

#include <pthread.h>
#include <cstdint>
#include <cstdio>

#include "zoquel.h"
#include "options/options.h"
#include "runtime/profile.h"
#include "linalg/kernel_profile.h"  // linear-algebra kernels block

struct ZqBlasTable;  // linear-algebra kernels block

inline constexpr uint32_t kZqMagic = 0x4aec329a;

struct ZQ_context {
  // 1. Identity and role.
  uint32_t magic;
  ZQ_context* root;
  int host_created;
  int role[8];  // MIP sub-problem, MIP model copy, tree-search task, multistart,
                // multi-algorithm, tuner, SQP QP sub-problem, QCQP relaxation
  int sub_kind;
  int solving;
  int sticky_error;

  // 2. Options.
  ZqOptions opt;
  pthread_mutex_t mutex;
  ZqEffectiveOptions eff;

  // 3. User routines.
  ZQL_puts puts_fn;
  void* puts_user;

  // 5. Output state.
  FILE* log_file;

  // 14. Sub-records.
  ZqProfile* profile;
  int blas_initialized;

  // 15. Per-solve tail.
  int return_code;
  int request_code;

  // ---- Linear-algebra kernels (BLAS back end, kernel profile, least squares) ----
  // Owned by src/linalg. Released by endBlasLapack and LSQfree.
  ZqBlasTable* blas_table;      // run-time BLAS library and its routines (blasoption 2), or NULL
  int blas_mkl_in_use;          // 1 when the linked CBLAS serves the BLAS layer (read by thread set-up)
  ZqKernelProfile kernel_prof;  // call counters and per-thread-safe time totals of the kernels
  // Least-squares problem as defined by the host (counts, residuals, Jacobian in coordinates).
  int lsq_n;                    // variables (columns of J)
  int lsq_nres;                 // residuals (rows of J)
  int64_t lsq_nnzj;             // entries of J
  double* lsq_res;              // [lsq_nres] residual values
  double* lsq_jac;              // [lsq_nnzj] values of J in coordinate order
  int64_t* lsq_jac_row;         // [lsq_nnzj] 0-based residual index of each entry
  int64_t* lsq_jac_col;         // [lsq_nnzj] 0-based variable index of each entry
  // Compressed-row copy of J and the Gauss-Newton Hessian pattern (built per solve).
  int64_t* lsq_csr_map;         // [lsq_nnzj] CSR position -> coordinate entry
  double* lsq_csr_val;          // [lsq_nnzj]
  int* lsq_csr_col;             // [lsq_nnzj]
  int64_t* lsq_csr_col64;       // [lsq_nnzj]
  int64_t* lsq_csr_ptr;         // [lsq_nres + 1]
  int lsq_gn_product_only;      // 1: Gauss-Newton Hessian applied only through J and J^T products
  int64_t app_nnzH;             // Hessian pattern (upper triangle, 0-based)
  int* app_hess_row;
  int* app_hess_col;
  double* app_hess_val;
  // ---- end of linear-algebra kernels block ----
};
