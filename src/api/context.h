// The solver context record shared by both interfaces.
#pragma once

#include <pthread.h>
#include <cstdint>
#include <cstdio>

#include "zoquel.h"
#include "options/options.h"
#include "runtime/profile.h"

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

  // ---- Sparse LDL^T factorisation (linalg/ma57*) --------------------------
  // Read by the multifrontal factorisation kernel through the context it is
  // handed. Kept together so that the rest of the record can change freely.
  //   neg_pivot_limit  the number of negative eigenvalues a caller accepts:
  //                    every caller of zql_ma57bd_ stores it before the call,
  //                    and the factorisation stops as soon as its count of
  //                    negative pivots exceeds it (INFO(24) then holds the
  //                    count, INFO(1) is left unchanged).
  //   growth_divisor   4 during every solve: a factor or work array that must
  //                    grow to a need k receives k + k/growth_divisor entries.
  int neg_pivot_limit;
  int growth_divisor;
  // ---- end of the sparse LDL^T block -------------------------------------
};
