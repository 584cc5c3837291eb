// Wall-clock and CPU timers of a context and its profile record.
#pragma once

struct ZqProfile {
  int placeholder;
};

// A zero-filled profile record, or nullptr when memory runs out.
ZqProfile* zqProfileCreate();
void zqProfileFree(ZqProfile** p);
