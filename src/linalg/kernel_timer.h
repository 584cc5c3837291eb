// Scoped timer of a kernel call: runs only when the option `debug` is 1 and
// adds its time to the kernel profile of the context when it goes out of
// scope, so every return path stops it.
#pragma once

#include "core/context.h"
#include "linalg/kernel_profile.h"
#include "options/option_rows.h"

class ZqKernelTimer {
 public:
  ZqKernelTimer(ZQ_context* zq, int slot, bool vectorPrimitive = false)
      : zq_(zq->opt.debug == optWord("debug", "problem") ? zq : nullptr), slot_(slot), vector_(vectorPrimitive) {
    if (zq_) start_ = zqKernelClock();
  }
  ~ZqKernelTimer() {
    if (zq_) zqKernelProfileAdd(zq_, slot_, zqKernelClock() - start_, vector_);
  }
  ZqKernelTimer(const ZqKernelTimer&) = delete;
  ZqKernelTimer& operator=(const ZqKernelTimer&) = delete;

 private:
  ZQ_context* zq_;
  int slot_;
  bool vector_;
  double start_ = 0.0;
};
