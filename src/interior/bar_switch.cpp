// Switching between the main phase and the feasibility phase at every
// barrier initialisation.
#include "interior/bar_switch.h"

#include "core/context.h"
#include "interior/barrier.h"

void switchInitialize(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqBarLoopFields& L = b->loopx;
  zq->drv.restart = 0;
  b->backToMain = 0;
  if (b->barrierMode == 4) {
    b->barrierMode = 3;
    ++L.feasPhaseEntries;
  } else if (b->barrierMode == 1 || b->barrierMode == 5) {
    b->barrierMode = 2;
    L.switchCount = 0;
  }
  L.mode2Iters = 0;
  L.mode3Iters = 0;
  L.feasPhaseChecks = 0;
  // The evaluation layer's copy: its quasi-Newton update starts afresh in
  // the first iteration of a mode.
  zq->bev.mode = b->barrierMode;
  zq->bev.main_iters = 0;
  zq->bev.feas_iters = 0;
}
