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

  // ---- Fields read by the run-time utilities (random numbers, profile
  // report, presolved-to-host constraint map). They belong to the groups
  // named on each line and move there when the record is completed.
  int ran_state;              // 6. random-number state, seeded from ms_seed
  int app_m;                  // 8. number of host constraints
  int* app_conBndType;        // 8. [m] constraint bound type (0 free ... 4 equal)
  int pre_m;                  // 9. number of presolved constraints
  int* pre_conIndex;          // 9. [m] presolved row of host constraint i, < 0 removed
  int* pre_conRangeIndex;     // 9. [m] second presolved row of a split range, < 0 none
  int nfeval;                 // 13. objective and constraint evaluations
  int ngeval;                 // 13. gradient evaluations
  int nheval;                 // 13. Hessian evaluations
  int nhvprod;                // 13. Hessian-vector products
  int nlapack;                // 13. dense-routine calls (debug profile)
  // ---- end of the run-time utilities' fields
};
