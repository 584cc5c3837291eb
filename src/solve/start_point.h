// The start-point generator shared by the problem definition and the solve
// driver.
#pragma once

struct ZQ_context;

// Makes an initial point for the app_n variables from the generator state
// *state. fresh = 0 perturbs the given x, fresh = 1 starts from nothing;
// keepWide = 0 with the active-set or SQP algorithm keeps the point inside
// the bounds without moving it away from them (narrow mode); mode 1 and 3
// keep the random value where it is admissible, mode 2 perturbs it only
// slightly. Every result of a variable with lo <= up lies within its finite
// bounds. The same state gives the same point.
void chooseInitialX(ZQ_context* zq, int* state, int fresh, int keepWide, int mode,
                    const double* lo, const double* up, double* x);
