// Small pieces shared by the model-definition calls of the callback,
// quadratic-term, L2-norm, objective and residual families: the range line
// of index errors, temporary arrays that are released on every way out of a
// call, and a context lock that can be given up and taken again.
#pragma once

#include <pthread.h>

#include <cmath>
#include <cstdint>

#include "core/context.h"
#include "runtime/alloc.h"

// Second line of every index error; %d is the bound.
#define ZQ_RANGE_LINE "       The index should be less than %d and non-negative.\n"

// The context mutex, held from construction; unlock() and lock() give it up
// around a call of another entry that takes it itself (the mutex is not
// recursive). Released at the end of the scope when held.
class ZqRelock {
 public:
  explicit ZqRelock(ZQ_context* zq) : zq_(zq) { lock(); }
  ~ZqRelock() { unlock(); }
  ZqRelock(const ZqRelock&) = delete;
  ZqRelock& operator=(const ZqRelock&) = delete;
  void lock() {
    if (!held_) pthread_mutex_lock(&zq_->mutex);
    held_ = true;
  }
  void unlock() {
    if (held_) pthread_mutex_unlock(&zq_->mutex);
    held_ = false;
  }

 private:
  ZQ_context* zq_;
  bool held_ = false;
};

inline bool zqIsFinite(double v) { return std::isfinite(v); }
