// The barrier's debug files.
#include "interior/bar_debug.h"

#include "core/context.h"
#include "runtime/debug_files.h"

int openBarrierDebugFiles(ZQ_context* zq) {
  closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
  return openDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
}

void closeBarrierDebugFiles(ZQ_context* zq) { closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier); }

void printDebugHeadBar(ZQ_context* /*zq*/) {}

void printDebugIterBar(ZQ_context* /*zq*/) {}
