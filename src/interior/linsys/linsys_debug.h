// Diagnostic lines of the barrier's linear systems: they go to the summary
// debug file when debug is 1 and the barrier holds that file open, and are
// dropped otherwise. They never change the control flow.
#pragma once

struct ZQ_context;

void summIP(ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The same, only when outlev is positive as well.
void summIPout(ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Times a phase of a linear system in its wall-clock profile slot while
// debug is 1 (from construction to destruction).
class LinsysTimer {
 public:
  LinsysTimer(ZQ_context* zq, int slot);
  ~LinsysTimer();
  LinsysTimer(const LinsysTimer&) = delete;
  LinsysTimer& operator=(const LinsysTimer&) = delete;

 private:
  ZQ_context* zq_;
  int slot_;
};
