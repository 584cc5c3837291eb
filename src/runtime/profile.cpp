// Wall-clock and CPU timers of a context and its profile record.
#include "runtime/profile.h"

#include <cstdlib>

ZqProfile* zqProfileCreate() { return static_cast<ZqProfile*>(std::calloc(1, sizeof(ZqProfile))); }

void zqProfileFree(ZqProfile** p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
}
