// The solver context record shared by both interfaces.
#pragma once

#include <pthread.h>
#include <cstdint>
#include <cstdio>

#include "zoquel.h"
#include "options/options.h"
#include "runtime/profile.h"

struct ZqModel;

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

  // ---- Fields read and written by the model record and its structure
  // records; each belongs to a group of the full record above (named in its
  // comment) and moves there when the record is completed. ----
  int app_n;               // 8. number of variables
  int app_m;               // 8. number of constraints
  int least_squares;       // 1. 1 when the problem states residuals
  ZqModel* model;          // 7. model record of the current interface
  int* con_types;          // 8. [m] constraint structure type: -1 none,
                           //    0 general, 1 linear, 2 quadratic, 3 L2-norm
  // ---- end of the model-record fields ----
};
