// The barrier main loop around barrierMain (declared in interior/barrier.h):
// the once-per-iteration new-point step, the end of a pass and the restart
// heuristic.
#pragma once

struct ZQ_context;

// New-point step after an accepted iteration: host-form multipliers, the
// point mapped to the host's space, the new-point routine and file. Non-zero
// tells the loop to end the pass at once.
int barrierNewpoint(ZQ_context* zq);
// End of a pass: the stored best point goes back into the context, the
// debug files close unless a restart follows, request code 5.
void barrierFinished(ZQ_context* zq);
// Restart heuristic: 1 when a restart was decided (the restart flag is then
// set), else 0.
int barrierRestartCheck(ZQ_context* zq);
