// Diagnostic lines of the barrier's linear systems.
#include "interior/linsys/linsys_debug.h"

#include <cstdarg>
#include <cstdio>

#include "core/context.h"
#include "interior/barrier.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"

namespace {

// Writes the diagnostic lines through one gate: both variadic functions hand their arguments here,
// and a line is dropped unless debug is 1, the file is open and, for summIPout, outlev is
// positive.
void writeLine(ZQ_context* zq, bool needOutlev, const char* fmt, va_list ap) {
  if (zq->opt.debug != 1 || !zq->drv.dbg_bar) return;
  FILE* f = zq->drv.dbg_bar->stream[0];  // zdbg_summIP.log
  if (!f || (needOutlev && zq->opt.outlev <= 0)) return;
  std::vfprintf(f, fmt, ap);
}

}  // namespace

void summIP(ZQ_context* zq, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  writeLine(zq, false, fmt, ap);
  va_end(ap);
}

void summIPout(ZQ_context* zq, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  writeLine(zq, true, fmt, ap);
  va_end(ap);
}

// Slot -1 remembers that debug was off, so the destructor never stops a timer that was not
// started.
LinsysTimer::LinsysTimer(ZQ_context* zq, int slot) : zq_(zq), slot_(zq->opt.debug == 1 ? slot : -1) {
  if (slot_ >= 0) startTimer(zq_->profile, slot_);
}

LinsysTimer::~LinsysTimer() {
  if (slot_ >= 0) stopTimer(zq_->profile, slot_);
}
