// The interior-point (barrier) method as the solve driver calls it, and the
// release of its linear systems and cone data.
#pragma once

struct ZQ_context;

// Runs the barrier algorithm (effective algorithm 1 or 2) on the presolved
// problem until it ends: leaves request code 5 and the return code, or sets
// the restart flag to ask for a new pass.
void barrierMain(ZQ_context* zq);
// Release of the barrier's AUG and KKT systems, its cone block data and the
// quadratic form of its L2-norm constraints.
void barrierAUGfree(ZQ_context* zq);
void barrierKKTfree(ZQ_context* zq);
void freeSOConeConsStuff(ZQ_context* zq);
void freeConicAsQuadratic(ZQ_context* zq);
