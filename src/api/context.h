// The solver context record shared by both interfaces.
#pragma once

#include <pthread.h>
#include <cstdint>

#include "zoquel.h"
#include "options/options.h"
#include "runtime/profile.h"

inline constexpr uint32_t kZqMagic = 0x4aec329a;

struct ZQ_context {
  // 1. Identity and role.
  uint32_t magic;
  ZQ_context* root;
  int host_created;
  int sticky_error;

  // 2. Options.
  ZqOptions opt;
  pthread_mutex_t mutex;
  ZqEffectiveOptions eff;

  // 3. User routines.
  ZQL_puts puts_fn;
  void* puts_user;

  // 14. Sub-records.
  ZqProfile* profile;

  // 15. Per-solve tail.
  int return_code;
  int request_code;
};
